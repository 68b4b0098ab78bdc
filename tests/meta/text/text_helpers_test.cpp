/*
 * Checks the small text helpers and filterOutNull, which drops empty elements from containers and
 * from asynchronous streams and hands on the values inside the rest.
 */
#include "meta/runtime/filter_out_null.h"
#include "meta/text/text_helpers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace meta;

namespace {

TEST(TextHelpers, TrimRemovesOnlySurroundingDoubleQuotes)
{
    // The raw strings hold their quotes as they stand: ""a"b"" loses two at each end and keeps the
    // one in the middle. Spaces inside the quotes stay.
    EXPECT_EQ(trim(R"(""a"b"")"), R"(a"b)");
    EXPECT_EQ(trim(R"(" a ")"), " a ");
    EXPECT_EQ(trim(R"("""")"), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(ltrim(R"(""a"")"), R"(a"")");
    EXPECT_EQ(rtrim(R"(""a"")"), R"(""a)");
}

TEST(TextHelpers, Capitalize)
{
    // Letters after the first are lowered, and an accented first letter is raised too.
    EXPECT_EQ(capitalize(QStringLiteral("hELLO")), QStringLiteral("Hello"));
    EXPECT_EQ(capitalize(QString()), QString());
    EXPECT_EQ(capitalize(QStringLiteral("élan")), QStringLiteral("Élan"));
}

TEST(TextHelpers, FilterOutNullOfSequences)
{
    std::vector<std::optional<int>> mixed{1, std::nullopt, 3, std::nullopt};
    std::vector<int> present;
    for (int v : filterOutNull(mixed))
        present.push_back(v);
    EXPECT_EQ(present, (std::vector<int>{1, 3}));

    std::vector<std::optional<int>> none{std::nullopt, std::nullopt};
    EXPECT_TRUE(std::ranges::empty(filterOutNull(none)));

    // Shared pointers work like optionals: the null one is skipped and the loop sees the string
    // itself.
    std::vector<std::shared_ptr<const std::string>> pointers{nullptr, std::make_shared<const std::string>("a")};
    std::vector<std::string> texts;
    for (const std::string &t : filterOutNull(pointers))
        texts.push_back(t);
    EXPECT_EQ(texts, (std::vector<std::string>{"a"}));
}

QCoro::AsyncGenerator<std::optional<int>> events()
{
    co_yield std::nullopt;
    co_yield 2;
    co_yield std::nullopt;
    co_yield 5;
}

QCoro::Task<std::vector<int>> collect(QCoro::AsyncGenerator<int> stream)
{
    std::vector<int> out;
    QCORO_FOREACH(int v, stream) {
        out.push_back(v);
    }
    co_return out;
}

TEST(TextHelpers, FilterOutNullOfStreams)
{
    // Four events with two nulls leave 2 and 5, in order.
    EXPECT_EQ(testing_support::runTask(collect(filterOutNull(events()))), (std::vector<int>{2, 5}));
}

} // namespace
