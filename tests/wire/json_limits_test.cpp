// The limits of every JSON text reader, and the two message readers holding to them (their
// count of message levels is in their own tests); the library's literals, which the build's
// copy of its header declares and wire/json_text.cpp defines.
#include "miravolt_software/api_v4/documents.pb.h"
#include "wire/forms/numbered_json.h"
#include "wire/forms/proto3_json.h"
#include "wire/json_limits.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string arrays(int levels)
{
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

} // namespace

TEST(JsonLimits, CountsNestingOutsideTexts)
{
    const std::string nesting = "more than 64 levels of nested objects and arrays";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {arrays(64), std::nullopt},
        {arrays(65), nesting},
        {"{\"a\":" + arrays(63) + "}", std::nullopt},
        {"{\"a\":" + arrays(64) + "}", nesting},
        // Brackets inside texts, escaped quotes included, are no nesting.
        {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", std::nullopt},
        // Closing brackets never count below zero, so they cannot hide an opening run.
        {std::string(10, ']') + arrays(65), nesting},
        {"", std::nullopt},
        {"not json at all {", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(wire::jsonLimitError(text), expected) << text.substr(0, 80);

    std::string big(static_cast<std::size_t>(wire::kMaxMessageBytes), ' ');
    EXPECT_EQ(wire::jsonLimitError(big), std::nullopt);
    big.push_back(' ');
    EXPECT_EQ(wire::jsonLimitError(big), "more than 67108864 bytes");
}

TEST(JsonLimits, ParsingRefusesWhatBreaksThem)
{
    EXPECT_EQ(wire::parseJson(arrays(64)).dump().size(), 128u);
    EXPECT_THROW(wire::parseJson(arrays(65)), wire::JsonLimitError);
    EXPECT_THROW(wire::parseJson("[1,"), nlohmann::ordered_json::parse_error);
    EXPECT_TRUE(wire::parseJsonOrDiscarded(arrays(65)).is_discarded());
    EXPECT_TRUE(wire::parseJsonOrDiscarded("[1,").is_discarded());
    EXPECT_EQ(wire::parseJsonOrDiscarded("{\"a\":[1]}").dump(), "{\"a\":[1]}");
}

TEST(JsonLimits, MessageReadersHoldToThem)
{
    using Read = wire::ReadOutcome (*)(std::string_view, google::protobuf::Message &);
    const std::vector<std::pair<const char *, Read>> readers{
        {"numbered", wire::mergeFromNumberedJson},
        {"proto3", wire::mergeFromProto3Json},
    };
    for (const auto &[name, read] : readers) {
        miravolt_api::Criteria criteria;
        const wire::ReadOutcome deep = read("{\"1\":" + arrays(wire::kMaxMessageJsonDepth) + "}", criteria);
        ASSERT_FALSE(deep) << name;
        EXPECT_EQ(deep.error(), "The JSON text has more than 194 levels of nested objects and arrays.") << name;
        // One level less is the reader's own business (here: a field of the wrong kind).
        const wire::ReadOutcome shallower = read("{\"1\":" + arrays(wire::kMaxMessageJsonDepth - 1) + "}", criteria);
        ASSERT_FALSE(shallower) << name;
        EXPECT_EQ(shallower.error().find("levels"), std::string::npos) << name << ": " << shallower.error();
    }
}

TEST(JsonLimits, TheLibrarysLiteralsParseAsTheLibraryDoes)
{
    using namespace nlohmann::literals;
    const nlohmann::json value = R"({"b":[1,2],"a":"x"})"_json;
    EXPECT_EQ(value.dump(), R"({"a":"x","b":[1,2]})");
    EXPECT_EQ(value.at("/b/1"_json_pointer), 2);
    EXPECT_THROW(static_cast<void>("[1,"_json), nlohmann::json::parse_error);
}
