#include "session_test_data.h"

#include "api/network/network_status.h"
#include "meta/results/err.h"
#include "meta/future/clear_session_cache.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/http_service_error.h"
#include "meta/results/result_hooks.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace api;
using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FakeConnectivityService;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

const std::string apiHost = "https://api.example.org";
const std::string otherHost = "https://other.example.org";

meta::FailurePtr grpcError(int code, const std::string &host, std::string message = "failed")
{
    return std::make_shared<meta::GrpcServiceError>(code, std::move(message), host);
}

// A store on a fake clock and a fake connectivity service whose first report ("ethernet")
// has taken effect; the session store's API session is at `apiHost`, version 4.4.3.
class NetworkStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = session_testing::apiSession(session_testing::info(), session_testing::summary("4.4.3"));
        SessionDependencies::install({.currentApiSession = [this] { return session ? &*session : nullptr; }});
        scope = std::make_unique<ScopedNetworkStatus>(connectivity);
        connect(status(), &meta::StoreBase::changed, [this] { ++triggers; });
        connect(status(), &NetworkStatus::connectionChanged, [this](bool c) { changes.push_back(c); });
        clock.advance(2s);
        ASSERT_EQ(status().appliedConnectivity(), "ethernet");
        triggers = 0;
        changes.clear();
    }
    void TearDown() override
    {
        scope.reset();
        SessionDependencies::install({});
    }

    NetworkStatus &status() { return scope->store(); }

    template <typename Signal, typename F>
    void connect(NetworkStatus &store, Signal signal, F f)
    {
        QObject::connect(&store, signal, &store, std::move(f));
    }

    void dispatched(const meta::Completion<> &completion)
    {
        processPendingEvents();
        ASSERT_TRUE(completion.isCompleted());
    }

    FakeClock clock;
    FakeConnectivityService connectivity{{"ethernet"}};
    std::optional<MiravoltApiSession> session;
    std::unique_ptr<ScopedNetworkStatus> scope;
    int triggers = 0;
    std::vector<bool> changes;
};

TEST_F(NetworkStatusTest, ReportsWithinTheDebounceCountAsOneChangeAndTheLastWins)
{
    connectivity.report({"none"});
    EXPECT_EQ(status().deviceConnectivity(), "none");
    clock.advance(1s);
    connectivity.report({"wifi"});
    clock.advance(999ms);
    EXPECT_EQ(status().appliedConnectivity(), "ethernet");
    EXPECT_EQ(triggers, 0);
    clock.advance(1ms);
    EXPECT_EQ(status().appliedConnectivity(), "wifi");
    EXPECT_EQ(triggers, 1);

    // The same kind again, from the system or through the action, changes nothing.
    triggers = 0;
    connectivity.report({"wifi"});
    dispatched(setDeviceConnectivity("wifi"));
    dispatched(setDeviceConnectivity(""));
    clock.advance(5s);
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(status().appliedConnectivity(), "wifi");
}

TEST_F(NetworkStatusTest, ALossToldWithinTheDebounceIsUndoneWhenTheNetworkIsBackBeforeItEnds)
{
    connectivity.report({"none"});
    // Something else tells the listeners meanwhile; the connection reads the latest report.
    dispatched(clearApiConnectivityError(apiHost));
    EXPECT_EQ(changes, std::vector<bool>{false});
    clock.advance(1s);
    connectivity.report({"ethernet"});
    clock.advance(1s);
    EXPECT_EQ(status().appliedConnectivity(), "ethernet");
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(NetworkStatusTest, LosingTheNetworkAfterASignInIsAChange)
{
    // The store was made before any session, and nothing was reported while signed in.
    scope.reset();
    session.reset();
    scope = std::make_unique<ScopedNetworkStatus>(connectivity);
    connect(status(), &NetworkStatus::connectionChanged, [this](bool c) { changes.push_back(c); });
    clock.advance(2s);
    session = session_testing::apiSession(session_testing::info(), session_testing::summary("4.4.3"));
    connectivity.report({"none"});
    clock.advance(2s);
    EXPECT_EQ(changes, std::vector<bool>{false});
    connectivity.report({"ethernet"});
    clock.advance(2s);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(NetworkStatusTest, ALossRightAfterTheStartIsAChange)
{
    // The device starts connected and loses the network within the debounce.
    scope.reset();
    scope = std::make_unique<ScopedNetworkStatus>(connectivity);
    EXPECT_EQ(status().appliedConnectivity(), "ethernet");
    connect(status(), &NetworkStatus::connectionChanged, [this](bool c) { changes.push_back(c); });
    clock.advance(1s);
    connectivity.report({"none"});
    clock.advance(2s);
    EXPECT_EQ(status().appliedConnectivity(), "none");
    EXPECT_EQ(changes, std::vector<bool>{false});
}

TEST_F(NetworkStatusTest, ConnectedFollowsTheLatestReport)
{
    connectivity.report({"none"});
    EXPECT_FALSE(status().connected(apiHost));
    EXPECT_FALSE(status().connected(otherHost));
    EXPECT_EQ(triggers, 0);
    clock.advance(2s);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(changes, std::vector<bool>{false});

    connectivity.report({"wifi"});
    EXPECT_TRUE(status().connected(apiHost));
}

TEST_F(NetworkStatusTest, ANewConnectionKindForgetsTheServersErrors)
{
    dispatched(setApiConnectivityError(grpcError(14, apiHost)));
    dispatched(setApiConnectivityError(grpcError(14, otherHost)));
    ASSERT_FALSE(status().connected(apiHost));

    // Back to the kind already applied: the errors stay.
    connectivity.report({"none"});
    connectivity.report({"ethernet"});
    clock.advance(2s);
    EXPECT_FALSE(status().connected(apiHost));
    EXPECT_FALSE(status().connected(otherHost));

    connectivity.report({"wifi"});
    EXPECT_FALSE(status().connected(apiHost));
    clock.advance(2s);
    EXPECT_TRUE(status().connected(apiHost));
    EXPECT_TRUE(status().connected(otherHost));
}

TEST_F(NetworkStatusTest, ApiErrorsReachListenersAfterFiveSeconds)
{
    dispatched(setApiConnectivityError(grpcError(14, apiHost)));
    EXPECT_FALSE(status().connected(apiHost));
    EXPECT_TRUE(status().connected(otherHost));
    clock.advance(4999ms);
    EXPECT_EQ(triggers, 0);
    clock.advance(1ms);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(changes, std::vector<bool>{false});

    // A successful call clears the error and tells the listeners at once.
    dispatched(clearApiConnectivityError(apiHost));
    EXPECT_TRUE(status().connected(apiHost));
    EXPECT_EQ(triggers, 2);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(NetworkStatusTest, AnErrorClearedWithinTheDelayIsNeverHeardOf)
{
    dispatched(setApiConnectivityError(grpcError(14, apiHost)));
    clock.advance(1s);
    dispatched(clearApiConnectivityError(apiHost));
    EXPECT_EQ(triggers, 1);
    clock.advance(10s);
    EXPECT_EQ(triggers, 1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NetworkStatusTest, ClearingAConnectedHostTriggersNothing)
{
    dispatched(clearApiConnectivityError(apiHost));
    dispatched(clearApiConnectivityError(""));
    EXPECT_EQ(triggers, 0);
}

TEST_F(NetworkStatusTest, OnlyConnectivityErrorsOfAKnownServerAreKept)
{
    struct Case {
        const char *name;
        meta::FailurePtr failure;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"unavailable", grpcError(14, apiHost), true},
        {"cancelled", grpcError(1, apiHost), true},
        {"aborted", grpcError(10, apiHost), true},
        {"unauthenticated", grpcError(16, apiHost), true},
        {"undecodable content type", grpcError(2, apiHost, "Failed to decode response: bad Content-Type text/html"),
         true},
        {"decoding without content type", grpcError(2, apiHost, "Failed to decode response"), false},
        {"not found", grpcError(5, apiHost), false},
        {"deadline exceeded", grpcError(4, apiHost), false},
        {"no host", grpcError(14, ""), false},
        {"HTTP 503", std::make_shared<meta::HttpServiceError>(apiHost, "GET", "/auth", 503), false},
        {"plain err", std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "no session"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isHostConnectivityError(*c.failure), c.kept) << c.name;
        dispatched(setApiConnectivityError(c.failure));
        EXPECT_EQ(status().connected(apiHost), !c.kept) << c.name;
        dispatched(clearApiConnectivityError(apiHost));
    }
    dispatched(setApiConnectivityError(meta::FailurePtr{}));
    EXPECT_TRUE(status().connected(apiHost));
}

TEST_F(NetworkStatusTest, SwitchedOffNoHostIsConnected)
{
    status().setNetworkSwitchedOff(true);
    EXPECT_TRUE(status().networkSwitchedOff());
    EXPECT_FALSE(status().connected(apiHost));
    EXPECT_FALSE(status().connected(otherHost));
    EXPECT_EQ(triggers, 0);
    clock.advance(2s);
    EXPECT_EQ(status().appliedConnectivity(), "none");
    EXPECT_EQ(changes, std::vector<bool>{false});

    // Switching on asks the system again.
    connectivity.setCurrent({"wifi"});
    const int checks = connectivity.checks;
    status().setNetworkSwitchedOff(false);
    EXPECT_EQ(connectivity.checks, checks + 1);
    EXPECT_TRUE(status().connected(apiHost));
    clock.advance(2s);
    EXPECT_EQ(status().appliedConnectivity(), "wifi");
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(NetworkStatusTest, NetworkIsUnavailableOnlyWhenTheReportSaysNone)
{
    struct Case {
        std::vector<std::string> report;
        bool available;
    };
    for (const Case &c : {Case{{"wifi"}, true}, Case{{"other"}, true}, Case{{}, true}, Case{{"none"}, false},
                          Case{{"ethernet", "none"}, false}}) {
        connectivity.setCurrent(c.report);
        const int checks = connectivity.checks;
        EXPECT_EQ(runTask(status().isNetworkAvailable()), c.available) << c.report.size();
        EXPECT_EQ(connectivity.checks, checks + 1);
    }
}

TEST_F(NetworkStatusTest, TheAvailabilityNotifierTellsChangesOnly)
{
    std::vector<bool> told;
    QObject::connect(&status(), &NetworkStatus::networkAvailableChanged, [&](bool a) { told.push_back(a); });
    EXPECT_TRUE(status().networkAvailable());
    status().setNetworkAvailable(true);
    status().setNetworkAvailable(false);
    status().setNetworkAvailable(false);
    status().setNetworkAvailable(true);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST_F(NetworkStatusTest, ConnectionChangesFollowTheCurrentApiServerOnly)
{
    dispatched(setApiConnectivityError(grpcError(14, otherHost)));
    clock.advance(5s);
    EXPECT_EQ(triggers, 1);
    dispatched(clearApiConnectivityError(otherHost));
    EXPECT_TRUE(changes.empty());

    dispatched(setApiConnectivityError(grpcError(14, apiHost)));
    clock.advance(5s);
    dispatched(setApiConnectivityError(grpcError(14, apiHost, "again")));
    clock.advance(5s);
    EXPECT_EQ(changes, std::vector<bool>{false});

    // Without an API session there is no current server, and so no connection.
    dispatched(clearApiConnectivityError(apiHost));
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    session.reset();
    dispatched(meta::clearSessionCache());
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
}

TEST_F(NetworkStatusTest, ResultsAskTheStoreWhetherAHostIsConnected)
{
    ASSERT_EQ(&networkStatusToken.store(), &status());
    dispatched(setApiConnectivityError(grpcError(14, apiHost)));
    EXPECT_FALSE(meta::hostConnected(apiHost));
    EXPECT_TRUE(meta::hostConnected(otherHost));
    scope.reset();
    EXPECT_TRUE(meta::hostConnected(apiHost));
    scope = std::make_unique<ScopedNetworkStatus>(connectivity);
}

TEST(ResponseTimesHeaderTest, Parse)
{
    struct Case {
        const char *header;
        std::optional<ResponseTimesHeader> times;
    };
    for (const Case &c : {Case{"1500,250", ResponseTimesHeader{1500, 250}}, Case{"1500, 250 ", ResponseTimesHeader{1500, 250}},
                          Case{"0.5,2,9", ResponseTimesHeader{0.5, 2}}, Case{"12", std::nullopt},
                          Case{"x,3", std::nullopt}, Case{"3,", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(ResponseTimesHeader::parse(c.header), c.times) << c.header;
}

TEST_F(NetworkStatusTest, ResponseTimesTextNeedsApi402)
{
    const ResponseTimesHeader times{1500, 250};
    EXPECT_EQ(times.toString(), "API response time: 1.500 sec, SQL response time: 0.250 sec");
    session = session_testing::apiSession(session_testing::info(), session_testing::summary("4.0.2"));
    EXPECT_EQ(times.toString(), "API response time: 1.500 sec, SQL response time: 0.250 sec");
    session = session_testing::apiSession(session_testing::info(), session_testing::summary("4.0.1"));
    EXPECT_EQ(times.toString(), "");
    session.reset();
    EXPECT_EQ(times.toString(), "");
}

TEST_F(NetworkStatusTest, ClearingTheSessionCacheResetsTheResponseTimes)
{
    NetworkStatus::setResponseTimes({1500, 250});
    dispatched(meta::clearSessionCache());
    EXPECT_EQ(NetworkStatus::responseTimes(), ResponseTimesHeader{});
    EXPECT_EQ(NetworkStatus::responseTimes().toString(), "API response time: 0.000 sec, SQL response time: 0.000 sec");
    EXPECT_EQ(triggers, 1);
}

} // namespace
