// The device connections page's rules without a display: the cell texts, which connections
// are listed and in what order, what the body shows for each state of the list, the request
// that ends a connection, and the ending of one.
#include "admin/device_connections_rules.h"

#include "api/session/miravolt_services_session.h"
#include "meta/results/err.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace device_connections_test {

using admin::DeviceConnectionsBody;
using testing_support::runTask;

// Sets just the fields these rules are checked on; braces value-initialise the rest. An expired
// connection is marked by its own flag, so a test has to pass it along with the negative time.
api::SessionTokenInfo connectionOf(std::string id, std::string device, long long minutes, bool expired = false)
{
    api::SessionTokenInfo connection{};
    connection.id = std::move(id);
    connection.deviceId = std::move(device);
    connection.timeRemainingInMinutes = minutes;
    connection.expired = expired;
    return connection;
}

TEST(DeviceConnectionRules, MinutesReadAsMinutesHoursOrDays)
{
    // The values sit on both sides of each change of unit. 60 still reads as minutes, while 61 /
    // 60 gives 1 hour and 119 / 60 is cut down to 1 as well. Days start at 1500 and not at 1440:
    // 1499 / 60 reads as 24 hours, 1500 / 1440 as 1 day. Zero and negative times take the plural
    // and stay in minutes.
    const std::vector<std::pair<long long, QString>> cases{
        {1, "1 minute"},  {0, "0 minutes"},  {60, "60 minutes"},  {61, "1 hour"},     {119, "1 hour"},
        {120, "2 hours"}, {1499, "24 hours"}, {1500, "1 day"},    {2880, "2 days"},   {-5, "-5 minutes"},
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(admin::formatMinutes(minutes), text) << minutes;
}

TEST(DeviceConnectionRules, ApplicationDeviceIdsLoseThePrefixAndOrganisation)
{
    // The prefix and the segment after it go, and later slashes stay: "app/42/Reports/x" leaves
    // "Reports/x".
    EXPECT_EQ(admin::formatDeviceId("app/42/Reports/x"), "Reports/x");
    EXPECT_EQ(admin::formatDeviceId("app/42/Reports"), "Reports");
    // With nothing behind the prefix the result is empty text, not the id unchanged.
    EXPECT_EQ(admin::formatDeviceId("app/"), "");
    EXPECT_EQ(admin::formatDeviceId("device-7"), "device-7");
    // The prefix is matched by case, so "App/" counts as an ordinary device id and is shown whole.
    EXPECT_EQ(admin::formatDeviceId("App/42/Reports"), "App/42/Reports");
}

TEST(DeviceConnectionRules, OnlyApplicationConnectionsAreListedShortestTimeFirst)
{
    // The desktop connection has only 1 minute left, less than "a" or "d", so its absence shows
    // that it is filtered out and not just sorted away. The expired one is kept: times of 500, -5
    // and 60 come out as -5, 60, 500, that is c, d, a.
    const admin::DeviceConnections shown = admin::shownDeviceConnections({
        connectionOf("a", "app/1/A", 500),
        connectionOf("b", "desktop-7", 1),
        connectionOf("c", "app/1/C", -5, true),
        connectionOf("d", "app/1/D", 60),
    });
    // A fatal check, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].id, "c");
    EXPECT_EQ(shown[1].id, "d");
    EXPECT_EQ(shown[2].id, "a");
}

TEST(DeviceConnectionRules, EndingChoosesTheLeaseOrTheSessionEndpoint)
{
    const auto session = [](const char *services, const char *signIn) {
        return api::MiravoltServicesSession(api::SessionInfo(QUrl(services), QUrl(signIn), "device"));
    };
    // The two sessions differ in whether the services address and the sign-in address are the
    // same. That decides the path for ending a session when no lease id is given.
    const api::MiravoltServicesSession split = session("https://services.test", "https://id.test");
    const api::MiravoltServicesSession joint = session("https://one.test", "https://one.test");

    // A lease id that is not empty selects the lease endpoint and is sent in the body as "ID".
    const admin::EndSessionCommand lease("lease-1", joint);
    EXPECT_EQ(lease.endpoint().method, "POST");
    EXPECT_EQ(lease.endpoint().path, "/api/licences/end-lease");
    EXPECT_EQ(lease.body(), (api::JsonBody{{"ID", "lease-1"}}));

    // An empty id means ending the session itself. The body is then an empty JSON object and
    // carries no "ID" entry with empty text.
    const admin::EndSessionCommand own(QString(), split);
    EXPECT_EQ(own.endpoint().path, "/sessions/end-session");
    EXPECT_EQ(own.body(), api::JsonBody::object());
    EXPECT_EQ(admin::EndSessionCommand(QString(), joint).endpoint().path, "/api/accounts/end-session");
    EXPECT_TRUE(lease.query().empty());
}

TEST(DeviceConnectionRules, TheBodyFollowsTheListsState)
{
    // The page's own value: it goes stale after 30 seconds and is not persisted.
    const meta::FutureValue<admin::DeviceConnections> value = admin::deviceConnectionsValue();
    EXPECT_EQ(value.key(), "device_connections");
    EXPECT_EQ(value.maxAge(), std::chrono::seconds(30));
    EXPECT_EQ(value.persistValue(), meta::PersistValue::No);

    using State = meta::FutureValueState<admin::DeviceConnections>;
    // The states below are put together by hand from this definition, so its loader is left empty.
    const auto definition = std::make_shared<const meta::FutureValueDefinition<admin::DeviceConnections>>(
        "device_connections_test", meta::FutureValueLoader<admin::DeviceConnections>(), std::chrono::seconds(30),
        meta::PersistValue::No);
    // Neither a result nor a failure has arrived, which the body shows as loading and not as an
    // empty list.
    const State never(definition, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(admin::deviceConnectionsBody(never).kind, DeviceConnectionsBody::Kind::Loading);
    EXPECT_EQ(admin::deviceConnectionsBody(never).message, "loading ...");

    const auto failed = State::withResult(
        never, meta::Result<admin::DeviceConnections>(meta::Err(meta::ErrStatusCode::unhandled, "Leases are down")));
    EXPECT_EQ(admin::deviceConnectionsBody(*failed).kind, DeviceConnectionsBody::Kind::Failure);
    EXPECT_EQ(admin::deviceConnectionsBody(*failed).message, "Leases are down");

    // The load succeeds with one connection, but it is no application's. Emptiness is therefore
    // judged on the filtered rows and not on what the server returned.
    const auto onlyDesktop = State::withResult(
        never, meta::Result<admin::DeviceConnections>::success({connectionOf("b", "desktop-7", 10)}));
    EXPECT_EQ(admin::deviceConnectionsBody(*onlyDesktop).kind, DeviceConnectionsBody::Kind::Empty);
    EXPECT_EQ(admin::deviceConnectionsBody(*onlyDesktop).message, "No device connections.");

    const auto listed = State::withResult(
        never, meta::Result<admin::DeviceConnections>::success({connectionOf("a", "app/1/A", 10)}));
    EXPECT_EQ(admin::deviceConnectionsBody(*listed).kind, DeviceConnectionsBody::Kind::Table);
    EXPECT_EQ(admin::deviceConnectionsBody(*listed).rows.size(), 1u);
}

TEST(DeviceConnectionRules, EndingClearsTheSelectionAndReportsAFailure)
{
    // The state gets its way of ending a session as a function. This one notes the id and then
    // refuses, so a single run covers both the request and the failure path.
    std::vector<QString> sent;
    admin::DeviceConnectionsState state([&](QString id) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
        sent.push_back(id);
        co_return meta::Result<api::EmptyResponse>(meta::Err(meta::ErrStatusCode::unhandled, "lease is held"));
    });
    int changes = 0;
    QObject::connect(&state, &admin::DeviceConnectionsState::changed, [&] { ++changes; });
    // Row 0 is selected from the start, which is why choosing it again below must not emit
    // changed.
    EXPECT_TRUE(state.isRowSelected(0));
    state.changeSelectedRow(0);
    EXPECT_EQ(changes, 0) << "choosing the selected row again redraws nothing";
    state.changeSelectedRow(2);
    EXPECT_TRUE(state.isRowSelected(2));

    meta::FailurePtr reported;
    // The task runs to its end before the checks, so the callback has already filled the captured
    // failure.
    runTask(state.endSession("lease-9", [&](meta::FailurePtr failure) { reported = std::move(failure); }));
    EXPECT_EQ(sent, std::vector<QString>{"lease-9"});
    // The selection is cleared to -1 even though the request failed.
    EXPECT_EQ(state.selectedRow(), -1);
    // Stops here if no failure was reported, since the next line dereferences it.
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->toString(), "lease is held");
}

} // namespace device_connections_test
