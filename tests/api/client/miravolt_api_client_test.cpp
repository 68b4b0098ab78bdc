// The API client over recording channels: the call road with its one retry, the metadata and
// deadlines, the shared channel and when it is replaced, the outcomes and what the network
// status hears of them, and the rows of a unified call.
#include "api/asset_service_client.h"
#include "api/client/miravolt_api_client.h"
#include "api/export_to_excel_client.h"
#include "api/network/network_status.h"
#include "api/offline_data_service_client.h"
#include "api/system_service_client.h"
#include "api/session/session_dependencies.h"
#include "meta/results/failure_queries.h"

#include "client_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using client_testing::connectedSession;
using client_testing::describe;
using testing_support::RecordingChannel;
using testing_support::processPendingEvents;
using testing_support::runTask;

// The server of the default session, spelled as failures and the network status name it. The
// expected texts end in "@" plus this value, so a change of the default session's host has to be
// made here too.
const std::string host = "https://api.example.org";

// The unary call of most tests, passed to the client as a function of the Api it is given, so that
// a retry can run it again over a renewed session. The recording channel answers with the queued
// replies, whatever id is asked for.
QCoro::Task<api::Response<miravolt_api::AssetEntity>> getAssetThree(const api::Api &api)
{
    google::protobuf::Int32Value id;
    id.set_value(3);
    return api.asset().getAsset(id);
}

// The server stream used with both `unifiedCall` and `callServerStreamData`, so that differences
// between those two show up on the same request.
api::ResponseStream<miravolt_api::FindResult> exportRows(const api::Api &api)
{
    return api.exportToExcel().exportSQLResult(miravolt_api::RunSQLRequest());
}

miravolt_api::AssetEntity asset(int id)
{
    miravolt_api::AssetEntity entity;
    entity.set_assetid(id);
    return entity;
}

// An empty vector gives a reply without messages whose status stays at its default, which is the
// "empty response" case. The element type then has to be written out at the call, since it says
// nothing by its contents.
template <typename Message>
RecordingChannel::Reply reply(const std::vector<Message> &messages)
{
    RecordingChannel::Reply out;
    for (const Message &message : messages)
        out.messages.push_back(RecordingChannel::encode(message));
    return out;
}

// A refusal: a status and no messages, unlike an empty reply, which has neither a message nor an
// error.
RecordingChannel::Reply failed(api::StatusCode code, const QString &message)
{
    RecordingChannel::Reply out;
    out.status = api::Status{code, message};
    return out;
}

RecordingChannel::Reply answered(int assetId = 3)
{
    return reply(std::vector{asset(assetId)});
}

// A record set page: `columns` aliases and rows whose one cell is the given number.
miravolt_api::FindResult page(std::vector<std::string> columns, std::vector<int> rows)
{
    miravolt_api::FindResult result;
    // Creates the record set even when both lists are empty, so a page without columns still
    // carries one.
    auto *set = result.mutable_recordset();
    for (const std::string &alias : columns)
        set->add_columns()->set_alias(alias);
    // Each row gets one cell however many columns there are: page({"AssetID", "Description"}, {2,
    // 3}) has two columns and two rows of one cell.
    for (int row : rows)
        set->add_rows()->add_columns()->set_int32value(row);
    return result;
}

class MiravoltApiClientTest : public testing::Test {
protected:
    MiravoltApiClientTest()
    {
        session_testing::installConfiguration();
        provider.session = session;
        clock.advance(2s); // the network status takes the device's first report
    }

    ~MiravoltApiClientTest() override
    {
        // Lets the network status's timers run out before the clock goes.
        clock.advance(10s);
        // Puts the defaults back. A test may have installed functions that refer to its local
        // variables, which are gone by now, and they must not be left for the next test.
        api::SessionDependencies::install({});
    }

    // Gives one line to compare: "success" when there is no error, "Err <status> <message>" for a
    // plain failure, and "GrpcServiceError <code> <message> @<host>" for one from a call.
    template <typename Reply>
    std::string outcome(const meta::Result<Reply> &result)
    {
        return describe(result.error());
    }

    // Reads the fixture's own factory, so it is no use in tests that put a local factory in its
    // place. At least one call must have been recorded.
    const RecordingChannel::Call &lastCall() const { return factory.recorder.calls().back(); }

    // The order of these members matters: the clock is built before the network status whose
    // timers run on it, and destroyed after it.
    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    // Supplies the recording channels and counts how many were made. A test that declares another
    // factory in a loop has that one used instead, and each round starts without a channel left
    // from the round before.
    client_testing::CountingChannelFactory factory;
    // Collects what the client fires at the network status: the failures in `errors`, the hosts
    // whose error is cleared in `cleared`.
    client_testing::NetworkReports reports;
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
    // The base from which tests derive variants with `changed`. It stays as it is; what the client
    // gets is `provider.session`.
    api::MiravoltApiSession session = connectedSession();
    client_testing::ScriptedProvider provider;
};

TEST_F(MiravoltApiClientTest, AProviderFailureComesBackRetyped)
{
    // The failure is the answer to the first question, before there is a session to call with. So
    // the provider is asked once, no channel is made, and the failure comes back as the result
    // type of the call.
    provider.fails = std::make_shared<meta::Err>(meta::ErrStatusCode::must_authenticate, "password_required");

    const auto result = runTask(provider.client().call(getAssetThree));

    EXPECT_EQ(outcome(result), "Err must_authenticate password_required");
    EXPECT_EQ(provider.asked.size(), 1u);
    EXPECT_EQ(factory.made(), 0);
}

TEST_F(MiravoltApiClientTest, AProviderThatThrowsGivesAFailureNotAnException)
{
    const api::MiravoltApiClient client = provider.client();
    const auto ignore = [](const miravolt_api::FindResult &, int) -> QCoro::Task<void> { co_return; };
    miravolt_api::FindResult rows;

    // A re-authentication that throws, on the retry of a unary call.
    factory.recorder.queueReply(failed(api::StatusCode::Unauthenticated, "expired"));
    // The refusal makes the client ask the provider a second time, and this question throws. The
    // exception's text ends up in an `unhandled` failure instead of leaving the task.
    provider.renew = [](const meta::FailurePtr &) -> client_testing::ScriptedProvider::Answer {
        throw std::runtime_error("flow broke");
    };
    EXPECT_EQ(outcome(runTask(client.call(getAssetThree))), "Err unhandled flow broke");

    // A provider that throws at the first question, for each entry point.
    provider.onAsk = [] { throw std::runtime_error("store gone"); };
    EXPECT_EQ(outcome(runTask(client.call(getAssetThree))), "Err unhandled store gone");
    EXPECT_EQ(outcome(runTask(client.unifiedCall(exportRows, rows))), "Err unhandled store gone");
    EXPECT_EQ(outcome(runTask(client.callServerStreamData(exportRows, ignore))), "Err unhandled store gone");
}

TEST_F(MiravoltApiClientTest, NoSessionOrNoServerHostGivesNoSessionWithoutAChannel)
{
    // A session is of no use without a host to connect to: an empty address has none, and "/api"
    // is only a path. Both are treated like a missing session.
    const std::vector<std::pair<const char *, std::optional<api::MiravoltApiSession>>> cases = {
        {"no API session", std::nullopt},
        {"a resource server without host", client_testing::connectedSession(QString())},
        {"a resource server that is a path", client_testing::connectedSession(QStringLiteral("/api"))},
    };
    // Inside this loop `answered` is the session of the case and hides the helper function of the
    // same name.
    for (const auto &[name, answered] : cases) {
        SCOPED_TRACE(name);
        provider.session = answered;
        const auto result = runTask(provider.client().call(getAssetThree));
        EXPECT_EQ(outcome(result), "Err cancelled no session");
        // The predicate has to recognise this failure, since a provider uses it to tell a missing
        // session, which must not start a re-authentication, from a refused one.
        EXPECT_TRUE(meta::noSession(*result.error()));
    }
    EXPECT_EQ(factory.made(), 0);
}

TEST_F(MiravoltApiClientTest, OnlyAReauthenticationRetriesAndOnlyOnce)
{
    // As the session store's provider: a new session for a not-authenticated failure, any
    // other failure answered back.
    const api::MiravoltApiSession renewed = connectedSession(QStringLiteral("https://api.example.org"), QStringLiteral("T2"));
    const auto reauthenticating = [renewed](const meta::FailurePtr &failure) {
        if (meta::notAuthenticatedWithService(*failure) && !meta::noSession(*failure))
            return client_testing::ScriptedProvider::Answer::success(renewed);
        return client_testing::ScriptedProvider::Answer(failure->castError());
    };
    const auto refusing = [](const meta::FailurePtr &) {
        return client_testing::ScriptedProvider::Answer(
            meta::Err(meta::ErrStatusCode::must_authenticate, "password_required"));
    };

    struct Case {
        const char *name;
        std::vector<RecordingChannel::Reply> replies;
        std::function<client_testing::ScriptedProvider::Answer(const meta::FailurePtr &)> renew;
        // How many times the call reaches the channel, the first time included.
        std::size_t executions;
        std::string expected;
    };
    // The client leaves the decision to the provider. For "not found" the provider hands the
    // failure back, so there is one execution and the result is that failure. For "unauthenticated
    // twice" it answers with a session, the call goes out again, and the second refusal is
    // returned without a third question.
    const std::vector<Case> cases = {
        {"not found", {failed(api::StatusCode::NotFound, "gone")}, reauthenticating, 1,
         "GrpcServiceError 5 gone @" + host},
        {"unauthenticated, then renewed", {failed(api::StatusCode::Unauthenticated, "expired"), answered()},
         reauthenticating, 2, "success"},
        {"unauthenticated twice",
         {failed(api::StatusCode::Unauthenticated, "expired"), failed(api::StatusCode::Unauthenticated, "again")},
         reauthenticating, 2, "GrpcServiceError 16 again @" + host},
        {"the provider answers a failure", {failed(api::StatusCode::Unauthenticated, "expired")}, refusing, 1,
         "Err must_authenticate password_required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client_testing::CountingChannelFactory counting;
        for (const RecordingChannel::Reply &r : c.replies)
            counting.recorder.queueReply(r);
        provider.renew = c.renew;
        provider.asked.clear();

        const auto result = runTask(provider.client().call(getAssetThree));

        EXPECT_EQ(outcome(result), c.expected);
        ASSERT_EQ(counting.recorder.calls().size(), c.executions);
        // Two questions in all four cases: one with a null failure before the call, and one with
        // the failure of the first execution. A failed retry adds none, which is what limits the
        // retries to one.
        ASSERT_EQ(provider.asked.size(), 2u);
        EXPECT_EQ(provider.asked[0], nullptr);
        EXPECT_NE(provider.asked[1], nullptr);
        // The token of the renewed session travels with the retry.
        if (c.executions == 2) {
            EXPECT_EQ(counting.recorder.calls()[1].options.metadata.value("authorization"), "Bearer T2");
        }
    }
}

TEST_F(MiravoltApiClientTest, OfflineModeAwaitsTheNetworkCheckBeforeAskingForTheSession)
{
    std::vector<std::string> steps;
    meta::Completion<> checked;
    // Both functions are needed: the first says offline mode is active, the second is the check
    // that the client then has to wait for.
    api::SessionDependencies::install({
        .offlineModeActive = [] { return true; },
        .checkNetworkForClient = [&]() -> QCoro::Task<void> {
            steps.push_back("check");
            // The copy shares its state with `checked`, so completing the original below resumes
            // this wait.
            co_await meta::Completion<>(checked);
            steps.push_back("checked");
        },
    });
    provider.onAsk = [&] { steps.push_back("provider"); };
    factory.recorder.queueReply(answered());

    // Started without waiting for its end, because the call cannot finish until `checked` is
    // completed further down.
    auto call = testing_support::startTask(provider.client().call(getAssetThree));
    processPendingEvents();
    // The check is still pending, and the provider has not been asked. A session taken before the
    // check could be out of date by the time the check is over.
    EXPECT_EQ(steps, std::vector<std::string>{"check"});

    checked.complete();
    processPendingEvents();
    ASSERT_TRUE(call.isDone());
    EXPECT_TRUE(call.value().isSuccess());
    EXPECT_EQ(steps, (std::vector<std::string>{"check", "checked", "provider"}));
}

TEST_F(MiravoltApiClientTest, MetadataCarriesTheShortVersionAndTheTokenWhenThereIsOne)
{
    struct Case {
        std::optional<QString> version;
        std::optional<QString> token;
        QByteArray appVersion;
        std::optional<QByteArray> authorization;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("4.5.12.3"), QStringLiteral("T"), "4.5.12", "Bearer T"},
        {QStringLiteral("4512"), std::nullopt, "4512", std::nullopt},
        {QString(), QStringLiteral("T"), "na", "Bearer T"},
        {std::nullopt, std::nullopt, "na", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.appVersion.toStdString());
        client_testing::FakePackageInfo installed(c.version);
        provider.session = client_testing::changed(session, [&](auto &fields) { fields.accessToken = c.token; });
        factory.recorder.queueReply(answered());

        runTask(provider.client().call(getAssetThree));

        const api::Metadata &metadata = lastCall().options.metadata;
        EXPECT_EQ(metadata.value("x-app-version"), c.appVersion);
        // Without a token the entry must be absent altogether, not present as "Bearer " with
        // nothing after it.
        EXPECT_EQ(metadata.value("authorization"), c.authorization);
    }
}

TEST_F(MiravoltApiClientTest, DeadlinesOfTheThreeEntryPoints)
{
    const api::MiravoltApiClient client = provider.client();
    const auto ignore = [](const miravolt_api::FindResult &, int) -> QCoro::Task<void> { co_return; };
    miravolt_api::FindResult rows;

    // No reply is queued in this test: the options are recorded when the call goes out, whatever
    // comes of it.
    runTask(client.call(getAssetThree));
    EXPECT_EQ(lastCall().options.timeout, std::optional<meta::Duration>(60s));
    // An explicit nullopt means no deadline, which differs from leaving the argument out, where
    // the 60 seconds apply.
    runTask(client.call(getAssetThree, std::nullopt));
    EXPECT_EQ(lastCall().options.timeout, std::nullopt);
    runTask(client.call(getAssetThree, 5s));
    EXPECT_EQ(lastCall().options.timeout, std::optional<meta::Duration>(5s));
    runTask(client.unifiedCall(exportRows, rows));
    EXPECT_EQ(lastCall().options.timeout, std::optional<meta::Duration>(60s));
    // A data stream gets 30 minutes by default, since it may run far longer than a call that
    // gathers its rows into one result.
    runTask(client.callServerStreamData(exportRows, ignore));
    EXPECT_EQ(lastCall().options.timeout, std::optional<meta::Duration>(1800s));
}

TEST_F(MiravoltApiClientTest, OneChannelServesTheSameIdentityAndConnectedState)
{
    struct Case {
        const char *name;
        std::function<void(api::MiravoltApiSession::Fields &)> change;
        int channels;
    };
    // The token does not count because it travels in the metadata of each call. Another database
    // changes the identity, and a null summary makes the session count as not connected, so either
    // one needs a new channel.
    const std::vector<Case> cases = {
        {"a new access token", [](auto &f) { f.accessToken = QStringLiteral("T2"); }, 1},
        {"HTTP/2 switched on", [](auto &f) { f.http2Enabled = true; }, 1},
        {"another database", [](auto &f) { f.sessionInfo = session_testing::info(QStringLiteral("D2"), QStringLiteral("A1")); }, 2},
        {"not connected any more", [](auto &f) { f.summary = nullptr; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client_testing::CountingChannelFactory counting;
        provider.session = session;
        // Each call is made by a new client, so a channel used twice is shared between clients and
        // not held by one of them.
        runTask(provider.client().call(getAssetThree));
        provider.session = client_testing::changed(session, c.change);
        runTask(provider.client().call(getAssetThree));

        EXPECT_EQ(counting.made(), c.channels);
        // The channel number each call ran on, in order: {1, 1} when the channel was kept, {1, 2}
        // when the second call got a new one.
        EXPECT_EQ(counting.callChannels, (std::vector<int>{1, c.channels}));
        // The HTTP/2 flag takes effect only with the next channel.
        EXPECT_FALSE(counting.options.front().http2);
    }
}

TEST_F(MiravoltApiClientTest, FailuresThatReplaceTheChannelAndThoseThatKeepIt)
{
    const api::MiravoltApiClient client = provider.client();
    const auto throwing = [](const miravolt_api::FindResult &, int) -> QCoro::Task<void> {
        throw std::runtime_error("bad chunk");
        // Makes the lambda a coroutine, so the exception is kept in its task and comes out where
        // the client awaits it, for each chunk in turn.
        co_return;
    };
    const auto ignore = [](const miravolt_api::FindResult &, int) -> QCoro::Task<void> { co_return; };

    struct Case {
        const char *name;
        std::optional<RecordingChannel::Reply> reply; // none when the call never reaches the channel
        std::function<void()> run;
        bool replaced;
    };
    miravolt_api::FindResult rows;
    // The same status can count differently: "not found" replaces the channel after a data stream,
    // but not after a unary or a unified call. Likewise an exception from the call itself replaces
    // it, while one from the chunk handler does not.
    const std::vector<Case> cases = {
        {"a connectivity error", failed(api::StatusCode::Unavailable, "down"), [&] { runTask(client.call(getAssetThree)); }, true},
        {"a thrown exception", std::nullopt,
         [&] {
             // There is no co_return here, so this throws as soon as it is called, before any task
             // exists. The client has to cover that moment as well.
             runTask(client.call([](const api::Api &) -> QCoro::Task<api::Response<miravolt_api::AssetEntity>> {
                 throw std::runtime_error("boom");
             }));
         },
         true},
        {"an empty response", reply(std::vector<miravolt_api::AssetEntity>{}), [&] { runTask(client.call(getAssetThree)); }, true},
        {"a stream error", failed(api::StatusCode::NotFound, "no job"),
         [&] { runTask(client.callServerStreamData(exportRows, ignore)); }, true},
        {"a unified call's connectivity error", failed(api::StatusCode::Unavailable, "down"),
         [&] { runTask(client.unifiedCall(exportRows, rows)); }, true},
        {"not found", failed(api::StatusCode::NotFound, "gone"), [&] { runTask(client.call(getAssetThree)); }, false},
        {"a unified call's not found", failed(api::StatusCode::NotFound, "gone"),
         [&] { runTask(client.unifiedCall(exportRows, rows)); }, false},
        {"chunk-level errors", reply(std::vector{page({}, {1}), page({}, {2})}),
         [&] { runTask(client.callServerStreamData(exportRows, throwing)); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        client_testing::CountingChannelFactory counting;
        counting.recorder.queueReply(answered());
        // A reply queued for a call that never reaches the channel would be left over and taken by
        // the closing call.
        if (c.reply)
            counting.recorder.queueReply(*c.reply);
        counting.recorder.queueReply(answered());

        runTask(client.call(getAssetThree));
        c.run();
        runTask(client.call(getAssetThree));

        // The first call makes channel 1, and the closing call shows what the case did to it: it
        // makes a second channel if the first was dropped, and otherwise the count stays at 1.
        EXPECT_EQ(counting.made(), c.replaced ? 2 : 1);
    }
}

TEST_F(MiravoltApiClientTest, TwoCallsStartedWithoutAChannelShareTheOneBeingMade)
{
    // With the gate in place no channel is finished until it is completed, so both calls are sure
    // to arrive while the first channel is still being made.
    factory.gate.emplace();
    factory.recorder.queueReply(answered(3));
    factory.recorder.queueReply(answered(4));
    const api::MiravoltApiClient client = provider.client();

    auto first = testing_support::startTask(client.call(getAssetThree));
    auto second = testing_support::startTask(client.call(getAssetThree));
    processPendingEvents();
    EXPECT_FALSE(first.isDone());
    EXPECT_FALSE(second.isDone());

    factory.gate->complete();
    processPendingEvents();

    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_TRUE(first.value().isSuccess());
    EXPECT_TRUE(second.value().isSuccess());
    EXPECT_EQ(factory.made(), 1);
    EXPECT_EQ(factory.callChannels, (std::vector<int>{1, 1}));
}

// What a call answers, and what the network status hears of it.
struct Outcome {
    const char *name;
    // Left at its default when `throws` is set, as that call ends before it reaches the channel.
    RecordingChannel::Reply reply;
    // When false, the test first reports the host as unreachable, so that the call starts from
    // that state.
    bool hostConnected = true;
    bool throws = false;
    std::string result;
    std::vector<std::string> reported; // the failures fired with setApiConnectivityError
    std::vector<std::string> cleared; // the hosts fired with clearApiConnectivityError
    bool connectedAfter = true;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const Outcome &outcome, std::ostream *out)
{
    *out << outcome.name;
}

class CallOutcomeTest : public MiravoltApiClientTest, public testing::WithParamInterface<Outcome> {};

TEST_P(CallOutcomeTest, IsAResultValueWithItsSideEffects)
{
    const Outcome &o = GetParam();
    if (!o.hostConnected) {
        api::setApiConnectivityError.dispatch(
            meta::FailurePtr(std::make_shared<meta::GrpcServiceError>(14, "down", host)));
        processPendingEvents();
        ASSERT_FALSE(network.store().connected(host));
        // Drops the failure fired just above to set the scene, so that only what the call itself
        // reports is compared.
        reports.errors.clear();
    }
    factory.recorder.queueReply(o.reply);
    const api::MiravoltApiClient client = provider.client();

    const auto result = o.throws
        ? runTask(client.call([](const api::Api &) -> QCoro::Task<api::Response<miravolt_api::AssetEntity>> {
              throw std::runtime_error("boom");
          }))
        : runTask(client.call(getAssetThree));
    processPendingEvents();

    EXPECT_EQ(outcome(result), o.result);
    std::vector<std::string> reported;
    for (const meta::FailurePtr &failure : reports.errors)
        reported.push_back(describe(failure));
    EXPECT_EQ(reported, o.reported);
    EXPECT_EQ(reports.cleared, o.cleared);
    EXPECT_EQ(network.store().connected(host), o.connectedAfter);
}

// Fields left out are checked too, as empty lists: an empty response and a thrown exception report
// nothing, and only the success clears the host. "Not found" is reported but leaves the host
// connected, because a server that answers so has been reached; "unavailable" disconnects it.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CallOutcomeTest,
    testing::Values(
        Outcome{.name = "an empty response from a connected server",
                .reply = reply(std::vector<miravolt_api::AssetEntity>{}),
                .result = "Err unimplemented operation failed: no readable value was returned from the server "
                          "(op=AssetEntity, host=" + host + ")"},
        Outcome{.name = "an empty response from a server counted unreachable",
                .reply = reply(std::vector<miravolt_api::AssetEntity>{}),
                .hostConnected = false,
                .result = "Err cancelled Service unavailable",
                .connectedAfter = false},
        Outcome{.name = "unavailable",
                .reply = failed(api::StatusCode::Unavailable, "down"),
                .result = "GrpcServiceError 14 down @" + host,
                .reported = {"GrpcServiceError 14 down @" + host},
                .connectedAfter = false},
        Outcome{.name = "not found",
                .reply = failed(api::StatusCode::NotFound, "gone"),
                .result = "GrpcServiceError 5 gone @" + host,
                .reported = {"GrpcServiceError 5 gone @" + host}},
        Outcome{.name = "a thrown exception", .throws = true, .result = "GrpcServiceError 2 call failed: boom @" + host},
        Outcome{.name = "success", .reply = answered(), .result = "success", .cleared = {host}}),
    [](const testing::TestParamInfo<Outcome> &info) {
        // GoogleTest does not accept spaces in test names, so "not found" becomes "not_found".
        // Names must still differ after this replacement.
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(MiravoltApiClientTest, AUnifiedCallTakesTheFirstColumnsAndEveryRowInOrder)
{
    // The first page has a row but no columns, so the columns come from the second, the first to
    // have any. "Other" arrives when columns are already there and is dropped, while its row 4 is
    // kept.
    factory.recorder.queueReply(reply(std::vector{
        page({}, {1}),
        page({"AssetID", "Description"}, {2, 3}),
        page({"Other"}, {4}),
    }));
    miravolt_api::FindResult accumulator;
    // The accumulator starts with a record set that is present but empty, which must not be taken
    // for one that already has its columns.
    accumulator.mutable_recordset();

    const auto result = runTask(provider.client().unifiedCall(exportRows, accumulator));
    processPendingEvents();

    ASSERT_TRUE(result.isSuccess()) << outcome(result);
    EXPECT_EQ(client_testing::columnAliases(accumulator), (std::vector<std::string>{"AssetID", "Description"}));
    EXPECT_EQ(client_testing::firstCells(accumulator), (std::vector<int>{1, 2, 3, 4}));
    // Cleared once for the whole stream, not once for each of its three messages.
    EXPECT_EQ(reports.cleared, std::vector<std::string>{host});
}

TEST_F(MiravoltApiClientTest, AUnifiedCallSkipsMessagesThatAreNotFindResults)
{
    miravolt_api::DownloadOfflineStreamDataResult chunk;
    factory.recorder.queueReply(reply(std::vector{chunk, chunk}));
    // Starts with one column and one row, so that both a lost and an added one would show.
    miravolt_api::FindResult accumulator = page({"AssetID"}, {7});

    const auto result = runTask(provider.client().unifiedCall(
        [](const api::Api &api) { return api.offLineData().getDownloadedData(miravolt_api::OfflineJobIDCommand()); },
        accumulator));

    ASSERT_TRUE(result.isSuccess()) << outcome(result);
    EXPECT_EQ(accumulator.recordset().columns_size(), 1);
    EXPECT_EQ(accumulator.recordset().rows_size(), 1);
}

TEST_F(MiravoltApiClientTest, AFixedClientServesTheAvailableFeaturesOfASessionBeingBuiltWithoutRetry)
{
    // The session layer's own available-features call, as installed by default.
    api::SessionDependencies::install({});
    miravolt_api::AvailableFeatures features;
    features.set_documents(true);
    // The answer queued behind the refusal would be taken by a retry, so the first call can only
    // fail if there is none.
    factory.recorder.queueReply(failed(api::StatusCode::Unauthenticated, "expired"));
    factory.recorder.queueReply(reply(std::vector{features}));
    // Its token "F" is found in the metadata at the end, which shows that the client uses the
    // session it was given and not the one of the fixture's provider.
    const api::MiravoltApiSession building =
        connectedSession(QStringLiteral("https://api.example.org"), QStringLiteral("F"));
    const auto &getAvailableFeatures = api::SessionDependencies::current().getAvailableFeatures;

    const auto refused = runTask(getAvailableFeatures(building));
    EXPECT_EQ(outcome(refused), "GrpcServiceError 16 expired @" + host);
    EXPECT_EQ(factory.recorder.calls().size(), 1u);

    const auto answeredCall = runTask(getAvailableFeatures(building));
    ASSERT_TRUE(answeredCall.isSuccess()) << outcome(answeredCall);
    EXPECT_TRUE(answeredCall.value()->documents());
    EXPECT_EQ(lastCall().path, "/miravolt_api.SystemService/GetAvailableFeatures");
    EXPECT_EQ(lastCall().options.metadata.value("authorization"), "Bearer F");
}

} // namespace
