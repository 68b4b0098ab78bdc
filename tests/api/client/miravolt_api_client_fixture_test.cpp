// The API client against the fixture server over both transports: the metadata and deadlines
// the server receives, a deadline that expires, the response times, connectivity failures as
// the network status sees them, the streams, and a slow call that outlives its channel.
#include "api/asset_service_client.h"
#include "api/client/miravolt_api_client.h"
#include "api/export_to_excel_client.h"
#include "api/network/network_status.h"
#include "api/session/session_dependencies.h"
#include "api/system_service_client.h"
#include "meta/results/failure_queries.h"
#include "meta/future/clear_session_cache.h"
#include "meta/results/http_service_error.h"

#include "client_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include "../../lists/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using client_testing::describe;
using testing_support::FixtureServer;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Sends real calls through the client to the shared fixture server and compares what the caller
// gets with what the server journals and what the network status reports. The scripted provider
// hands out the session, the counting factory makes real channels, and faults injected beforehand
// shape the answers. The number of channels made tells whether a failure kept the cached channel
// or had it replaced at the next call. The suites run over gRPC-Web and HTTP/2, and those about
// delayed notices use a fake clock.
QCoro::Task<api::Response<miravolt_api::AssetEntity>> getAsset(const api::Api &api, int id = 3)
{
    google::protobuf::Int32Value request;
    request.set_value(id);
    return api.asset().getAsset(request);
}

// A second method beside getAsset, so a fault injected for one leaves the other free to show how
// the client goes on.
QCoro::Task<api::Response<miravolt_api::GetSystemSettingsResult>> getSystemSettings(const api::Api &api)
{
    return api.system().getSystemSettings(miravolt_api::GetSystemSettingsQuery());
}

// The demo register's assets in pages of three: three messages.
api::ResponseStream<miravolt_api::FindResult> exportAssets(const api::Api &api)
{
    // The register's eight assets come as messages of 3, 3 and 2 rows.
    miravolt_api::RunSQLRequest request;
    request.set_limit(3);
    return api.exportToExcel().exportSQLResult(request);
}

// A "grpc-timeout" value ("59998m", "60S") in milliseconds.
double timeoutMilliseconds(const QString &value)
{
    // The last character is the unit and the rest the amount: "59998m" is 59998 ms, and "60S" is
    // 60 * 1000 = 60000 ms.
    const double amount = value.chopped(1).toDouble();
    switch (value.back().toLatin1()) {
    case 'H': return amount * 3'600'000;
    case 'M': return amount * 60'000;
    case 'S': return amount * 1000;
    case 'm': return amount;
    case 'u': return amount / 1000;
    case 'n': return amount / 1'000'000;
    // An unknown unit gives a negative time, which fails the caller's lower bound.
    default: return -1;
    }
}

// Runs the event loop until `task` is done (or 10 s have passed).
template <typename T>
void waitForTask(const testing_support::StartedTask<T> &task)
{
    // Running out of time is not reported from here, so a caller checks isDone() before it reads
    // the value.
    lists_testing::waitUntil([&] { return task.isDone(); }, 10'000);
}

// Both transports; the parameter is the session's HTTP/2 flag.
class ClientFixtureTest : public testing::TestWithParam<bool> {
protected:
    ClientFixtureTest()
    {
        // The server is shared by the tests, so calls and faults left by an earlier one must go
        // first.
        server.reset();
        session_testing::installConfiguration();
        provider.session = session;
        // Points into the provider's session, so a test that changes it changes the current
        // session too. The optional must hold a session whenever this is asked.
        api::SessionDependencies::install({.currentApiSession = [this] { return &*provider.session; }});
    }

    ~ClientFixtureTest() override { api::SessionDependencies::install({}); }

    // Made here and not in the constructor, so that a derived fixture can put its clock in place
    // before the status starts timers.
    void SetUp() override { network.emplace(connectivity); }

    bool http2() const { return GetParam(); }
    api::NetworkStatus &status() { return network->store(); }

    // Reads "success" for a result without an error, otherwise the failure's kind, code, text and
    // host on one line.
    template <typename Reply>
    std::string outcome(const meta::Result<Reply> &result)
    {
        return describe(result.error());
    }

    // Gives an empty object when there was no call: the count is reported as a failure, and the
    // caller can still read fields without indexing an empty array.
    QJsonObject onlyCall(const QString &method)
    {
        const QJsonArray calls = server.journal(method);
        EXPECT_EQ(calls.size(), 1);
        return calls.isEmpty() ? QJsonObject() : calls[0].toObject();
    }

    FixtureServer &server = FixtureServer::shared();
    const std::string host = server.baseUrl().toString().toStdString();
    api::MiravoltApiSession session =
        client_testing::connectedSession(server.baseUrl().toString(), server.apiToken(), "4.4.3", http2());
    client_testing::ScriptedProvider provider;
    // Real channels, so calls reach the server and are still counted. The factory empties the
    // client's channel cache when it is made, so the counts of a test start at 0.
    client_testing::CountingChannelFactory factory{client_testing::CountingChannelFactory::Real};
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
    client_testing::NetworkReports reports;
    testing_support::FakeConnectivityService connectivity;
    // Optional because its start and end are tied to the clock in the derived fixture.
    std::optional<api::ScopedNetworkStatus> network;
};

TEST_P(ClientFixtureTest, TheServerReceivesTheShortVersionAndTheTokenOnlyWithOne)
{
    struct Case {
        std::optional<QString> version;
        bool withToken;
        QString appVersion;
    };
    for (const Case &c : {Case{QStringLiteral("4.5.12.3"), true, QStringLiteral("4.5.12")},
                          Case{std::nullopt, false, QStringLiteral("na")}}) {
        SCOPED_TRACE(c.appVersion.toStdString());
        // Without this the second round would find the first round's call in the journal as well.
        server.control("DELETE", QStringLiteral("journal"));
        // Takes the place of the fixture's package information for this round. Its destructor
        // leaves no source installed, so each round makes its own.
        client_testing::FakePackageInfo installed(c.version);
        // Starts from the unchanged session, so dropping the token in one round can't carry over
        // into another.
        provider.session = client_testing::changed(session, [&](auto &fields) {
            if (!c.withToken)
                fields.accessToken.reset();
        });

        runTask(provider.client().call([](const api::Api &api) { return getAsset(api); }));

        const QJsonObject call = onlyCall(QStringLiteral("AssetService/GetAsset"));
        // The session's HTTP/2 flag selects native gRPC; without it the call goes out as gRPC-Web.
        EXPECT_EQ(call["transport"].toString(), http2() ? QStringLiteral("grpc") : QStringLiteral("grpc-web"));
        const QJsonObject metadata = call["metadata"].toObject();
        EXPECT_EQ(metadata["x-app-version"].toString(), c.appVersion);
        if (c.withToken)
            EXPECT_EQ(metadata["authorization"].toString(), QStringLiteral("Bearer ") + *session.accessToken());
        else
            EXPECT_FALSE(metadata.contains(QStringLiteral("authorization")));
    }
}

TEST_P(ClientFixtureTest, OnlyHttp2SendsTheDeadlineAndOnlyWhenThereIsOne)
{
    const api::MiravoltApiClient client = provider.client();
    runTask(client.call([](const api::Api &api) { return getAsset(api); }));
    // An explicit nullopt turns the deadline off, while leaving the argument out, as above, uses
    // the client's default.
    runTask(client.call([](const api::Api &api) { return getAsset(api, 4); }, std::nullopt));

    const QJsonArray calls = server.journal(QStringLiteral("AssetService/GetAsset"));
    ASSERT_EQ(calls.size(), 2);
    const QJsonObject timed = calls[0].toObject()["metadata"].toObject();
    if (http2()) {
        ASSERT_TRUE(timed.contains(QStringLiteral("grpc-timeout")));
        const double ms = timeoutMilliseconds(timed["grpc-timeout"].toString());
        // The header carries the time left when the request is sent, for example 59998 ms of a
        // minute, so the check is a range and not an exact value.
        EXPECT_GT(ms, 59'000);
        EXPECT_LE(ms, 60'000);
    } else {
        // Over gRPC-Web the deadline is kept by the client alone; the next test shows that it
        // still ends the call.
        EXPECT_FALSE(timed.contains(QStringLiteral("grpc-timeout")));
    }
    EXPECT_FALSE(calls[1].toObject()["metadata"].toObject().contains(QStringLiteral("grpc-timeout")));
}

TEST_P(ClientFixtureTest, AnExpiredDeadlineEndsTheCallInTimeAndKeepsTheChannel)
{
    // The server answers only after 20 s; the 300 ms deadline ends the call long before (the
    // bound leaves room for a loaded machine, the answer's code shows which ended it).
    server.injectFault(QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "delay"}, {"delayMs", 20000}});
    const api::MiravoltApiClient client = provider.client();
    QElapsedTimer elapsed;
    elapsed.start();

    const auto result = runTask(client.call([](const api::Api &api) { return getAsset(api); }, 300ms));

    EXPECT_LT(elapsed.elapsed(), 10000);
    ASSERT_TRUE(result.isFailure());
    const auto *failure = dynamic_cast<const meta::GrpcServiceError *>(result.error().get());
    ASSERT_NE(failure, nullptr) << outcome(result);
    // Code 4 is gRPC's "deadline exceeded", which tells this end apart from a late answer or a
    // lost connection.
    EXPECT_EQ(failure->code(), 4) << outcome(result);
    EXPECT_EQ(failure->host(), host);
    EXPECT_TRUE(meta::timedOut(result));
    processPendingEvents();
    // A slow answer is no connectivity failure, so the server still counts as connected.
    EXPECT_TRUE(status().connected(host));

    EXPECT_TRUE(runTask(client.call([](const api::Api &api) { return getAsset(api); })).isSuccess());
    // The call after the timeout went out on the same channel.
    EXPECT_EQ(factory.made(), 1);
}

TEST_P(ClientFixtureTest, ResponseTimesComeFromTheHeaderOfAUnaryResponse)
{
    const api::MiravoltApiClient client = provider.client();
    // Sets the header the server sends with its responses and makes one call, so that the client
    // reads it.
    const auto callWith = [&](const char *header) {
        server.updateSettings(QJsonObject{{"responseTimes", header}});
        ASSERT_TRUE(runTask(client.call([](const api::Api &api) { return getAsset(api); })).isSuccess());
    };
    // The text for a current API session of that version.
    api::MiravoltApiSession current = session;
    // Replaces the fixture's source with a local session, so the version can change without
    // affecting the session the calls are made with.
    api::SessionDependencies::install({.currentApiSession = [&current] { return &current; }});
    const auto shownFor = [&](std::string apiVersion) {
        current = client_testing::changed(session, [&](auto &fields) { fields.summary = session_testing::summary(apiVersion); });
        return api::NetworkStatus::responseTimes().toString();
    };
    const std::string measured = "API response time: 1.500 sec, SQL response time: 0.250 sec";

    callWith("1500,250");
    // The header holds the API time and then the SQL time in milliseconds: "1500,250" is shown as
    // 1.500 and 0.250 seconds.
    EXPECT_EQ(api::NetworkStatus::responseTimes(), (api::ResponseTimesHeader{1500, 250}));
    EXPECT_EQ(shownFor("4.0.2"), measured);
    // The version decides only whether the text is shown: 4.0.1 hides the times that 4.0.2 has
    // just shown from the same values.
    EXPECT_EQ(shownFor("4.0.1"), "");

    // One header has a single number and the other a part that is no number. Neither overwrites
    // the last times that could be read.
    for (const char *unreadable : {"12", "x,3"}) {
        SCOPED_TRACE(unreadable);
        callWith(unreadable);
        EXPECT_EQ(shownFor("4.0.2"), measured);
    }

    meta::clearSessionCache.dispatch();
    processPendingEvents();
    // Clearing the session cache sets the times to zero; it doesn't remove the text.
    EXPECT_EQ(shownFor("4.0.2"), "API response time: 0.000 sec, SQL response time: 0.000 sec");
}

TEST_P(ClientFixtureTest, AUnifiedCallGathersEveryPageInOrder)
{
    miravolt_api::FindResult accumulator;
    const auto result = runTask(provider.client().unifiedCall(exportAssets, accumulator));
    processPendingEvents();

    ASSERT_TRUE(result.isSuccess()) << outcome(result);
    // Rows are gathered from the three messages, but the two columns appear once and not once per
    // message.
    EXPECT_EQ(client_testing::columnAliases(accumulator), (std::vector<std::string>{"AssetID", "AssetDescription"}));
    EXPECT_EQ(client_testing::firstCells(accumulator), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The whole stream reports one success for the host, not one per message.
    EXPECT_EQ(reports.cleared, std::vector<std::string>{host});
}

TEST_P(ClientFixtureTest, StreamDataCountsFromOneAndReportsChunkErrorsAtTheEnd)
{
    std::vector<int> indexes;
    const auto result = runTask(provider.client().callServerStreamData(
        exportAssets, [&](const miravolt_api::FindResult &, int index) -> QCoro::Task<void> {
            // Recorded before the throw, so the indexes show that later chunks are still delivered
            // after one has failed.
            indexes.push_back(index);
            throw std::runtime_error("cannot store the chunk");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of the task it returns.
            co_return;
        }));
    processPendingEvents();

    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3}));
    // The three chunk errors become one failure with code 2, gRPC's "unknown", after the stream
    // has been read to its end.
    EXPECT_EQ(outcome(result), "GrpcServiceError 2 Stream completed with 3 chunk-level error(s) @" + host);
    EXPECT_TRUE(reports.errors.empty());
    // An error in handling a chunk says nothing about the connection, so neither a failure nor a
    // success is reported for the host.
    EXPECT_TRUE(reports.cleared.empty());
    EXPECT_TRUE(runTask(provider.client().call(getSystemSettings)).isSuccess());
    // The server ended the stream properly, so its channel is used again.
    EXPECT_EQ(factory.made(), 1);
}

TEST_P(ClientFixtureTest, AStreamThatFailsReturnsItsErrorAndReplacesTheChannel)
{
    // The server sends two messages and then fails, so the third page never arrives.
    server.injectFault(QJsonObject{{"method", "ExportToExcel/ExportSQLResult"},
                                   {"kind", "streamError"},
                                   {"after", 2},
                                   {"code", "data_loss"},
                                   {"message", "stream broke"}});
    std::vector<int> indexes;
    const auto result = runTask(provider.client().callServerStreamData(
        exportAssets, [&](const miravolt_api::FindResult &, int index) -> QCoro::Task<void> {
            indexes.push_back(index);
            co_return;
        }));
    processPendingEvents();

    EXPECT_EQ(indexes, (std::vector<int>{1, 2}));
    // Code 15 is gRPC's "data loss"; the server's own code and text reach the caller unchanged.
    EXPECT_EQ(outcome(result), "GrpcServiceError 15 stream broke @" + host);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_TRUE(runTask(provider.client().call(getSystemSettings)).isSuccess());
    // Unlike the chunk errors above, a failure of the stream itself drops the channel, and the
    // next call makes a second one.
    EXPECT_EQ(factory.made(), 2);
}

TEST_P(ClientFixtureTest, ASlowCallFinishesOnTheChannelAnotherCallsFailureReplaced)
{
    const api::MiravoltApiClient client = provider.client();
    // This first call makes the channel that both the slow and the failing call then share.
    ASSERT_TRUE(runTask(client.call(getSystemSettings)).isSuccess());
    server.injectFault(QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "delay"}, {"delayMs", 800}});
    server.injectFault(QJsonObject{{"method", "SystemService/GetSystemSettings"}, {"kind", "status"}, {"code", "unavailable"}});

    // Started but not awaited, so it is still open for its 800 ms delay while the next call fails.
    auto slow = testing_support::startTask(client.call([](const api::Api &api) { return getAsset(api); }));
    const auto failed = runTask(client.call(getSystemSettings));
    EXPECT_EQ(outcome(failed), "GrpcServiceError 14 injected status @" + host);
    // The failure only drops the channel from use; a new one is made when a later call needs it,
    // so the count is still 1.
    EXPECT_EQ(factory.made(), 1);

    waitForTask(slow);
    ASSERT_TRUE(slow.isDone());
    ASSERT_TRUE(slow.value().isSuccess()) << outcome(slow.value());
    // The answer arrives over the dropped channel: the open call keeps it working until it ends.
    EXPECT_EQ(slow.value().value()->assetid(), 3);
    EXPECT_EQ(factory.made(), 1);

    EXPECT_TRUE(runTask(client.call(getSystemSettings)).isSuccess());
    EXPECT_EQ(factory.made(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ClientFixtureTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

// The same on the fake clock, to see when the network status's listeners hear of a failure.
class ConnectivityFixtureTest : public ClientFixtureTest {
protected:
    // The clock comes before the base set-up, because the network status made there takes its
    // timers from it.
    void SetUp() override
    {
        clock.emplace();
        ClientFixtureTest::SetUp();
        clock->advance(2s); // the device's first report takes effect
    }

    void TearDown() override
    {
        // Lets timers that are still waiting, such as the five-second delay of a failure, run out
        // while the status exists.
        clock->advance(10s);
        network.reset(); // before the clock its timers came from
    }

    // A member of the derived class, so it is destroyed before the base's network status. This is
    // why TearDown resets the status by hand.
    std::optional<testing_support::FakeClock> clock;
};

TEST_P(ConnectivityFixtureTest, AConnectivityFailureReachesListenersAfterFiveSecondsAndASuccessEndsIt)
{
    struct Case {
        const char *name;
        QJsonObject fault;
        std::string message; // part of the failure's message; empty: any
    };
    // Qt sends an HTTP/1.1 request once more when the server closed the connection without
    // answering, so a dropped connection over gRPC-Web takes two drops.
    std::vector<Case> cases = {
        {"dropped connection", QJsonObject{{"kind", "drop"}, {"count", http2() ? 1 : 2}}, ""},
    };
    // The same failure in the form each transport knows it: a gRPC status over HTTP/2, a gateway's
    // HTTP 502 over gRPC-Web. Both must end as code 14.
    if (http2())
        cases.push_back({"unavailable", QJsonObject{{"kind", "status"}, {"code", "unavailable"}}, "injected status"});
    else
        cases.push_back({"HTTP 502", QJsonObject{{"kind", "http502"}}, "HttpConnection status 502"});

    QSignalSpy changes(&status(), &meta::StoreBase::changed);
    QSignalSpy connection(&status(), &api::NetworkStatus::connectionChanged);
    const api::MiravoltApiClient client = provider.client();
    // Makes a channel before the first case, so each case starts with one in use and can count its
    // replacement.
    ASSERT_TRUE(runTask(client.call(getSystemSettings)).isSuccess());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spies live across the cases; emptied here, their entry 0 is this case's loss and
        // entry 1 its recovery.
        changes.clear();
        connection.clear();
        ASSERT_TRUE(status().connected(host));
        const int channels = factory.made();
        QJsonObject fault = c.fault;
        fault["method"] = "AssetService/GetAsset";
        server.injectFault(fault);

        const auto result = runTask(client.call([](const api::Api &api) { return getAsset(api); }));
        processPendingEvents();

        // No fault may be left over. This confirms how many requests the call took, and a
        // remaining drop would hit a later one.
        EXPECT_TRUE(server.control("GET", QStringLiteral("faults"))["faults"].toArray().isEmpty());
        const auto *failure = dynamic_cast<const meta::GrpcServiceError *>(result.error().get());
        ASSERT_NE(failure, nullptr) << outcome(result);
        EXPECT_EQ(failure->code(), 14) << outcome(result);
        EXPECT_NE(failure->message().value_or("").find(c.message), std::string::npos) << outcome(result);
        // Asked directly, the status knows of the loss at once; only the notice to listeners is
        // held back.
        EXPECT_FALSE(status().connected(host));
        // 4900 ms and then 100 ms more reach exactly 5 s: no notice just before the limit, one at
        // it.
        clock->advance(4900ms);
        EXPECT_EQ(changes.count(), 0);
        clock->advance(100ms);
        EXPECT_EQ(changes.count(), 1);
        ASSERT_EQ(connection.count(), 1);
        EXPECT_FALSE(connection.at(0).at(0).toBool());

        EXPECT_TRUE(runTask(client.call(getSystemSettings)).isSuccess());
        processPendingEvents();
        // The failed call itself made no channel; the one added is from the successful call after
        // it.
        EXPECT_EQ(factory.made(), channels + 1);
        EXPECT_TRUE(status().connected(host));
        ASSERT_EQ(connection.count(), 2);
        // The recovery is announced without advancing the clock, so only bad news is delayed.
        EXPECT_TRUE(connection.at(1).at(0).toBool());
    }
}

TEST_P(ConnectivityFixtureTest, NotFoundAndHttpErrorsLeaveTheServerConnected)
{
    QSignalSpy changes(&status(), &meta::StoreBase::changed);
    const auto result = runTask(provider.client().call([](const api::Api &api) { return getAsset(api, 999999); }));
    // Only the start is compared, since the text after it is the server's. Code 5 is gRPC's "not
    // found": the server did answer, so it is reachable.
    EXPECT_EQ(outcome(result).rfind("GrpcServiceError 5 ", 0), 0u) << outcome(result);
    // Sent by hand through the connectivity action for the same host. An HTTP service error, even
    // a 503, must not mark the server as disconnected.
    api::setApiConnectivityError.dispatch(meta::FailurePtr(std::make_shared<meta::HttpServiceError>(
        host, "POST", "/auth", 503, std::nullopt, std::string("Service Unavailable"))));
    processPendingEvents();

    EXPECT_TRUE(status().connected(host));
    // Past the five-second delay, so a notice that was only held back would have shown by now.
    clock->advance(6s);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(runTask(provider.client().call(getSystemSettings)).isSuccess());
    // Neither error cost the channel: the last call used the one made for the first.
    EXPECT_EQ(factory.made(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ConnectivityFixtureTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

} // namespace
