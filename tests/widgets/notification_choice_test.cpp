/*
 * Checks the functions that choose which notifications of a feed a scope presents, and the one
 * that names the error file of a job. The builders below give each notification a timestamp picked
 * by the test; the fake feed stores it and hands back the pointer that the expectations compare
 * with. Nothing is drawn here: filter and feed go in, a list, a single notification or null comes
 * out.
 */
#include "fake_notification_feed.h"

#include "widgets/notifications/notification_choice.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets;

meta::RecordKey assetKey(int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

meta::FailurePtr failure(const std::string &text)
{
    return std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, text);
}

meta::OpNotification info(std::string text, std::optional<meta::RecordKey> key, std::int64_t at)
{
    meta::InfoNotification n{.message = std::move(text), .recordKey = std::move(key)};
    n.timestamp = at;
    return n;
}

meta::OpNotification recordError(const meta::RecordKey &key, std::int64_t at)
{
    return meta::RecordErrorNotification{.error = failure("record"), .recordKey = key, .timestamp = at};
}

meta::OpNotification unknownError(std::int64_t at)
{
    return meta::UnknownErrorNotification{.error = failure("unknown"), .timestamp = at};
}

TEST(NotificationChoice, WhichNotificationsAScopePresents)
{
    widgets_testing::FakeNotificationFeed feed;
    // Posted out of time order on purpose: this error has timestamp 5 and goes in first, yet the
    // unbound case with record errors expects it last, after 3 and 4.
    const auto unknown = feed.post(unknownError(5));
    const auto mine = feed.post(recordError(assetKey(1), 3));
    const auto other = feed.post(recordError(assetKey(2), 4));
    const auto general = feed.post(info("general", std::nullopt, 1));
    const auto aboutMine = feed.post(info("mine", assetKey(1), 2));
    const auto aboutOther = feed.post(info("other", assetKey(2), 2));

    struct Case {
        const char *name;
        NotificationScopeFilter filter;
        std::vector<meta::OpNotificationPtr> errors;
        std::vector<meta::OpNotificationPtr> informations;
    };
    const auto filter = [](std::optional<meta::RecordKey> key, bool showRecordErrors) {
        NotificationScopeFilter f;
        f.recordKey = std::move(key);
        f.showRecordErrors = showRecordErrors;
        return f;
    };
    // A bound filter takes its own record's errors whatever the flag says, plus informations with
    // that key or with none. An unbound one takes the unknown error, adds record errors only when
    // asked, and leaves informations about a record alone.
    const std::vector<Case> cases = {
        {"bound to a record", filter(assetKey(1), false), {mine}, {general, aboutMine}},
        {"bound, record errors asked for too", filter(assetKey(1), true), {mine}, {general, aboutMine}},
        {"unbound", filter(std::nullopt, false), {unknown}, {general}},
        {"unbound with record errors", filter(std::nullopt, true), {mine, other, unknown}, {general}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scopeErrors(feed, c.filter), c.errors) << c.name;
        EXPECT_EQ(scopeInformations(feed, c.filter), c.informations) << c.name;
    }
    (void)aboutOther;
}

TEST(NotificationChoice, ErrorsFirstOldestFirstAndTheSameMillisecondByIdentity)
{
    widgets_testing::FakeNotificationFeed feed;
    // With timestamp 1 this is older than every error and still comes out last, because errors go
    // before informations.
    const auto laterInfo = feed.post(info("i", std::nullopt, 1));
    const auto second = feed.post(unknownError(7));
    const auto first = feed.post(unknownError(7));
    const auto oldest = feed.post(unknownError(2));
    EXPECT_EQ(nextNotification(feed, {}), oldest);
    // The third argument lists notifications to pass over. It grows by one each time, which walks
    // through the whole order; of the two errors at 7 the one posted earlier comes first, and null
    // marks the end.
    EXPECT_EQ(nextNotification(feed, {}, {oldest}), second);
    EXPECT_EQ(nextNotification(feed, {}, {oldest, second}), first);
    EXPECT_EQ(nextNotification(feed, {}, {oldest, second, first}), laterInfo);
    EXPECT_EQ(nextNotification(feed, {}, {oldest, second, first, laterInfo}), nullptr);
}

TEST(NotificationChoice, JobErrorFileNameKeepsTheJobIdInsideTheFolder)
{
    EXPECT_EQ(jobErrorsFileName(1700000000123, "job-42_a"), "Logbook_Action-1700000000123-job-42_a.errors.csv");
    // Slashes, backslashes and dots are dropped while letters, digits, hyphen and underscore stay,
    // so "../../etc/passwd" shrinks to "etcpasswd" and cannot name another folder.
    EXPECT_EQ(jobErrorsFileName(5, "../../etc/passwd"), "Logbook_Action-5-etcpasswd.errors.csv");
    EXPECT_EQ(jobErrorsFileName(5, "a/b\\c"), "Logbook_Action-5-abc.errors.csv");
}

} // namespace
