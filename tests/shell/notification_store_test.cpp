// The notification store: which notifications it keeps, its queries, its actions' notices
// and the clean-up of loading errors on reconnection.
#include "shell/models/notification_store.h"

#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "shell/start_up.h"
#include "sign_in_test_data.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;

namespace {

// Holds a status and a fixed text. The store's choice turns on the status: not_found is kept,
// while unhandled is dropped unless the notification's flag is set.
meta::FailurePtr err(meta::ErrStatusCode status)
{
    return std::make_shared<const meta::Err>(status, "failure");
}

// The code is the numeric gRPC status: the cases below use 3 (invalid argument), 7 (permission
// denied) and 14 (unavailable). Of these the first two are kept and 14 is dropped.
meta::FailurePtr grpc(int code)
{
    return std::make_shared<const meta::GrpcServiceError>(code, std::string("refused"), "https://api.example.org");
}

// Equal ids give equal keys and different ids different ones, which is what lets the tests tell
// "mine" (1) from "another" (2).
meta::RecordKey recordOf(int id)
{
    return meta::RecordKey(meta::RecordType::Object,
                           meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
}

// The members are built in the order they are declared and destroyed in reverse, so the network
// status is in place before the store is created and outlives it.
class NotificationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is also the connection's context object, so the connection ends with the
        // store.
        QObject::connect(&store(), &meta::StoreBase::changed, &store(), [this] { ++notices; });
    }

    OpNotificationStore &store() { return scoped.store(); }

    void send(meta::OpNotification n)
    {
        // Posting does not change the store at once; the handler runs when events are processed.
        // Tests that check the state in between call post themselves instead of this helper.
        post(std::move(n));
        processPendingEvents();
    }

    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    ScopedNotificationStore scoped;
    int notices = 0;
};

TEST_F(NotificationStoreTest, KeepsInformationsAlwaysAndErrorsOnlyForBusinessRulesOrWhenShownAlways)
{
    struct Case {
        const char *name;
        meta::OpNotification notification;
        bool stored;
    };
    // The flag at the end of the unhandled cases is the deciding input: the same record error with
    // the same status is dropped without it and kept with it.
    const Case cases[] = {
        {"information", meta::InfoNotification::of("saved"), true},
        {"record error, not found", meta::RecordErrorNotification::of(recordOf(1), err(meta::ErrStatusCode::not_found)), true},
        {"record error, bad request", meta::RecordErrorNotification::of(recordOf(1), grpc(3)), true},
        {"record error, permission denied", meta::RecordErrorNotification::of(recordOf(1), grpc(7)), true},
        {"record error, unhandled", meta::RecordErrorNotification::of(recordOf(1), err(meta::ErrStatusCode::unhandled)), false},
        {"record error, unhandled, always",
         meta::RecordErrorNotification::of(recordOf(1), err(meta::ErrStatusCode::unhandled), true), true},
        {"unknown error, not found", meta::UnknownErrorNotification::of(err(meta::ErrStatusCode::not_found)), true},
        {"unknown error, unavailable", meta::UnknownErrorNotification::of(grpc(14)), false},
        {"unknown error, unhandled, always",
         meta::UnknownErrorNotification{err(meta::ErrStatusCode::unhandled), true, 5}, true},
    };
    for (const Case &c : cases) {
        // A new store per case keeps the expected size at 0 or 1 instead of adding up over the
        // table. post takes no store, so this test relies on the innermost scoped store being the
        // one that receives it.
        ScopedNotificationStore fresh;
        int changes = 0;
        QObject::connect(&fresh.store(), &meta::StoreBase::changed, &fresh.store(), [&] { ++changes; });
        post(c.notification);
        processPendingEvents();
        EXPECT_EQ(fresh.store().notifications().size(), c.stored ? 1u : 0u) << c.name;
        // A dropped notification must not emit changed either, or listeners would refresh for
        // nothing.
        EXPECT_EQ(changes, c.stored ? 1 : 0) << c.name;
    }
}

TEST_F(NotificationStoreTest, StoresRepeatsKeepsAcceptanceOrderAndIsReadOnlyAfterTheHandlerRan)
{
    const meta::OpNotification error = meta::UnknownErrorNotification::of(err(meta::ErrStatusCode::not_found));
    post(error);
    EXPECT_TRUE(store().notifications().empty()) << "a read right after sending sees the old state";
    processPendingEvents();
    send(error);
    ASSERT_EQ(store().notifications().size(), 2u);
    // The list holds pointers, so this compares identity: sending the same error twice makes two
    // separate entries rather than merging them.
    EXPECT_NE(store().notifications()[0], store().notifications()[1]);

    // Two of the same millisecond compare equal; the first accepted stays first.
    const meta::OpNotification a = meta::InfoNotification{"a", std::nullopt, false, 100};
    const meta::OpNotification b = meta::InfoNotification{"b", std::nullopt, false, 100};
    // Neither is earlier than the other, so sorting by time could not decide their order; only the
    // order of acceptance does.
    EXPECT_FALSE(meta::earlier(a, b));
    EXPECT_FALSE(meta::earlier(b, a));
    send(b);
    send(a);
    // Entries 0 and 1 are the two errors from above, so b, sent first, is at 2 and a at 3.
    EXPECT_EQ(std::get<meta::InfoNotification>(*store().notifications()[2]).message, "b");
    EXPECT_EQ(std::get<meta::InfoNotification>(*store().notifications()[3]).message, "a");
}

TEST_F(NotificationStoreTest, ClearAndDismissNotifyOnlyWhenSomethingWasRemoved)
{
    send(meta::InfoNotification::of("one"));
    // Dismissal needs the very pointer the store holds, so it is fetched here before anything is
    // dismissed.
    const meta::OpNotificationPtr stored = store().notifications().front();
    // Sending already raised one notice; the count restarts so that what follows measures removals
    // alone.
    notices = 0;

    // An empty predicate matches nothing here; it does not mean "clear everything".
    clearNotifications(std::optional<NotificationPredicate>());
    // A newly built notification with the same message is not the stored object, so nothing is
    // removed and no notice follows.
    dismissNotification(std::make_shared<const meta::OpNotification>(meta::InfoNotification::of("one")));
    processPendingEvents();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(store().notifications().size(), 1u);

    dismissNotification(stored);
    processPendingEvents();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(store().notifications().empty());
}

TEST_F(NotificationStoreTest, ClearUnknownNotificationsBeforeKeepsTheOneOfThatMillisecond)
{
    // The flag is set because an unhandled error would otherwise be dropped on arrival and there
    // would be nothing to clear.
    send(meta::UnknownErrorNotification{err(meta::ErrStatusCode::unhandled), true, 99});
    send(meta::UnknownErrorNotification{err(meta::ErrStatusCode::unhandled), true, 100});
    send(meta::InfoNotification{"old info", std::nullopt, false, 1});
    // The limit is exclusive: 99 goes and 100 stays. The information stays although its time is 1,
    // since the call concerns unknown errors.
    clearUnknownNotificationsBefore(100);
    processPendingEvents();
    ASSERT_EQ(store().notifications().size(), 2u);
    EXPECT_EQ(meta::timestampOf(*store().notifications()[0]), 100);
    EXPECT_TRUE(std::holds_alternative<meta::InfoNotification>(*store().notifications()[1]));
}

TEST_F(NotificationStoreTest, ByRecordAndUnknownSplitTheNotifications)
{
    const meta::RecordKey mine = recordOf(1);
    send(meta::RecordErrorNotification::of(mine, err(meta::ErrStatusCode::not_found)));
    send(meta::InfoNotification::of("about mine", mine));
    // This one belongs to record 2, so it must turn up in neither of the two results below, which
    // together hold four of the five sent.
    send(meta::InfoNotification::of("about another", recordOf(2)));
    send(meta::InfoNotification::of("general"));
    send(meta::UnknownErrorNotification::of(err(meta::ErrStatusCode::not_found)));

    const auto byRecord = store().byRecord(mine.objectKey());
    ASSERT_EQ(byRecord.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<meta::RecordErrorNotification>(*byRecord[0]));
    EXPECT_EQ(std::get<meta::InfoNotification>(*byRecord[1]).message, "about mine");

    const auto unknown = store().unknown();
    // Unknown here means "tied to no record", so a general information counts as well as an
    // unknown error.
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(std::get<meta::InfoNotification>(*unknown[0]).message, "general");
    EXPECT_TRUE(std::holds_alternative<meta::UnknownErrorNotification>(*unknown[1]));
}

// Stands apart from the fixture because the connectivity has to start as "none" before the network
// status is created.
TEST(NotificationStoreReconnection, DropsLoadingErrorsOnlyWhenTheApiHostIsReachable)
{
    testing_support::FakeClock clock;
    sign_in_testing::installConfiguration();
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore session(preferences);
    api::setSession.dispatch(sign_in_testing::signedInModel(std::nullopt));
    processPendingEvents();
    // The host comes from the signed-in session, so it is read only after the session has been set
    // and its events processed.
    const std::string host = api::NetworkStatus::currentApiHost().value();

    testing_support::FakeConnectivityService connectivity({"none"});
    api::ScopedNetworkStatus network(connectivity);
    ScopedNotificationStore scoped;
    int notices = 0;
    QObject::connect(&scoped.store(), &meta::StoreBase::changed, &scoped.store(), [&] { ++notices; });
    // A timeout stands for the loading error. Its flag is set so that the store accepts it; the
    // not_found error after it is a business rule error and is kept without the flag.
    post(meta::UnknownErrorNotification{std::make_shared<const meta::Err>(meta::ErrStatusCode::deadline_exceeded, "slow"),
                                        true, 1});
    post(meta::UnknownErrorNotification::of(err(meta::ErrStatusCode::not_found)));
    processPendingEvents();
    ASSERT_EQ(scoped.store().notifications().size(), 2u);
    notices = 0;

    // Still unreachable: a change removes nothing.
    Q_EMIT network.store().changed();
    EXPECT_EQ(scoped.store().notifications().size(), 2u);
    EXPECT_EQ(notices, 0);

    connectivity.report({"wifi"});
    // Reporting wifi is not enough by itself: the host counts as connected here after three
    // seconds of fake time, which the next check confirms.
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(network.store().connected(host));
    ASSERT_EQ(scoped.store().notifications().size(), 1u);
    EXPECT_TRUE(meta::isGeneralBusinessRuleError(*meta::errorOf(*scoped.store().notifications()[0])));
    // The removal raises a single notice, and the surviving entry is the business rule error,
    // which a new connection cannot cure.
    EXPECT_EQ(notices, 1);
}

TEST(UncaughtErrors, ArePrintedAndPostedNotShownAlways)
{
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network(connectivity);
    ScopedNotificationStore scoped;
    std::vector<meta::UnknownErrorNotification> posted;
    // The wrapper notes the error and still passes it to post, so the store sees it as usual. It
    // captures locals by reference, so the previous poster must be put back before the test
    // returns.
    const meta::NotificationPoster previous = meta::setNotificationPoster([&](const meta::UnknownErrorNotification &n) {
        posted.push_back(n);
        post(n);
    });
    meta::ConsoleCapture console;

    runDetached([]() -> QCoro::Task<void> {
        // The throw comes after an await inside a detached task, so there is no caller that could
        // catch it.
        co_await meta::delay(std::chrono::milliseconds(0));
        throw std::runtime_error("the task broke");
    }());
    testing_support::waitFor([&] { return !posted.empty(); });
    EXPECT_TRUE(console.contains("the task broke ")) << console.text();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].signedOut);
    EXPECT_EQ(posted[0].error->errorCode(), "ErrStatusCode.unhandled");
    EXPECT_TRUE(scoped.store().notifications().empty()) << "an unhandled error not shown always is dropped";

    // A sign-out failure comes with the flag set and is kept.
    meta::sendNotification(meta::UnknownErrorNotification{err(meta::ErrStatusCode::unhandled), true, 1});
    processPendingEvents();
    EXPECT_EQ(scoped.store().notifications().size(), 1u);
    meta::setNotificationPoster(previous);
}

} // namespace
