// The generated service clients and the Api facade over the recording channel.
#include "api/api.h"
#include "api/asset_service_client.h"
#include "api/create_logbook_action_service_client.h"
#include "api/defect_service_client.h"
#include "api/document_service_client.h"
#include "api/export_to_excel_client.h"
#include "api/log_book_service_client.h"
#include "api/offline_data_service_client.h"
#include "api/system_service_client.h"
#include "api/view_service_client.h"
#include "support/recording_channel.h"
#include "wire/forms/numbered_json.h"
#include "support/run_task.h"

#include <google/protobuf/util/message_differencer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using google::protobuf::util::MessageDifferencer;
using testing_support::RecordingChannel;
using testing_support::runTask;

api::CallOptions callOptions()
{
    api::CallOptions options;
    options.metadata.add("x-app-version", "4.5.12");
    options.metadata.add("authorization", "Bearer token");
    options.timeout = 60s;
    return options;
}

google::protobuf::Int32Value int32Value(int value)
{
    google::protobuf::Int32Value message;
    message.set_value(value);
    return message;
}

class ServiceClientTest : public testing::Test {
protected:
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    api::Api api { channel, callOptions() };
};

TEST_F(ServiceClientTest, AUnaryCallSendsTheEncodedRequestWithTheOptionsAndDecodesTheAnswer)
{
    miravolt_api::AssetEntity asset;
    asset.set_assetid(7);
    asset.set_status("In service");
    channel->queueReply({ { RecordingChannel::encode(asset) }, {}, { { "response-times", "12.5,3" } }, {} });

    // The facade and the client are gone before the call ends.
    const auto response = runTask(api::Api(channel, callOptions()).asset().getAsset(int32Value(7)));

    ASSERT_EQ(channel->calls().size(), 1u);
    const RecordingChannel::Call &call = channel->calls()[0];
    EXPECT_EQ(call.path, "/miravolt_api.AssetService/GetAsset");
    EXPECT_EQ(call.kind, api::CallKind::Unary);
    EXPECT_THAT(call.requests, testing::ElementsAre(QByteArray("\x08\x07", 2)));
    EXPECT_EQ(call.options.metadata, callOptions().metadata);
    EXPECT_EQ(call.options.timeout, 60s);

    EXPECT_TRUE(response.ok());
    EXPECT_TRUE(MessageDifferencer::Equals(response.message, asset));
    EXPECT_EQ(response.headers.value("Response-Times"), QByteArray("12.5,3"));
}

TEST_F(ServiceClientTest, KeysKeptFromTheClientsOwnJsonAreNotSent)
{
    // Read from a stored document that holds a key this client does not know.
    auto request = wire::fromJson<google::protobuf::Int32Value>(R"({"1":7,"999":"kept"})");
    ASSERT_TRUE(request.has_value());
    channel->queueReply({ { RecordingChannel::encode(miravolt_api::AssetEntity()) }, {}, {}, {} });
    runTask(api.asset().getAsset(*request));
    ASSERT_EQ(channel->calls().size(), 1u);
    EXPECT_THAT(channel->calls()[0].requests, testing::ElementsAre(QByteArray("\x08\x07", 2)));
}

TEST_F(ServiceClientTest, AServerStreamingCallSendsOneRequestAndYieldsEveryMessage)
{
    std::vector<QByteArray> chunks;
    for (int i = 0; i < 3; ++i) {
        miravolt_api::FindResult result;
        result.mutable_recordset()->set_count(i);
        chunks.push_back(RecordingChannel::encode(result));
    }
    channel->queueReply({ chunks, {}, { { "response-times", "1,2" } }, { { "grpc-status", "0" } } });

    miravolt_api::RunSQLRequest request;
    auto stream = api.exportToExcel().exportSQLResult(request);
    const auto counts = runTask([](api::ResponseStream<miravolt_api::FindResult> &s) -> QCoro::Task<std::vector<int>> {
        std::vector<int> seen;
        while (auto result = co_await s.next())
            seen.push_back(result->recordset().count());
        co_return seen;
    }(stream));

    EXPECT_THAT(counts, testing::ElementsAre(0, 1, 2));
    EXPECT_TRUE(stream.isFinished());
    EXPECT_TRUE(stream.status().ok());
    EXPECT_EQ(stream.headers().value("response-times"), QByteArray("1,2"));
    EXPECT_EQ(stream.trailers().value("grpc-status"), QByteArray("0"));
    ASSERT_EQ(channel->calls().size(), 1u);
    EXPECT_EQ(channel->calls()[0].path, "/miravolt_api.ExportToExcel/ExportSQLResult");
    EXPECT_EQ(channel->calls()[0].kind, api::CallKind::ServerStreaming);
    EXPECT_EQ(channel->calls()[0].requests.size(), 1u);
}

TEST_F(ServiceClientTest, AClientStreamingCallSendsEveryRequestAndAnswersTheOneResponse)
{
    std::vector<miravolt_api::AddNewDocumentImportCommand> parts(3);
    parts[0].set_filename("survey.zip");
    parts[1].set_chunk("PK\x03\x04");
    parts[2].set_chunk("rest");
    miravolt_api::AddImportDocumentResponse answer;
    answer.set_jobid("job-1");
    channel->queueReply({ { RecordingChannel::encode(answer) } });

    const auto response = runTask(api.documents().addNewDocumentImport(parts));

    ASSERT_EQ(channel->calls().size(), 1u);
    EXPECT_EQ(channel->calls()[0].path, "/miravolt_api.DocumentService/AddNewDocumentImport");
    EXPECT_EQ(channel->calls()[0].kind, api::CallKind::ClientStreaming);
    EXPECT_THAT(channel->calls()[0].requests,
        testing::ElementsAre(RecordingChannel::encode(parts[0]), RecordingChannel::encode(parts[1]),
            RecordingChannel::encode(parts[2])));
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.message.jobid(), "job-1");
}

TEST_F(ServiceClientTest, AFedCallOnAChannelThatCannotFeedStartsWithTheGatheredRequestsOnceFinished)
{
    channel->queueReply({ { QByteArray("reply") } });
    const api::MethodInfo method{"/miravolt_api.DocumentService/AddNewDocumentImport", api::CallKind::ClientStreaming};
    api::FedCall call = channel->startFed(method, {});
    EXPECT_TRUE(runTask(call.requests->write("one")));
    EXPECT_TRUE(runTask(call.requests->write("two")));
    EXPECT_TRUE(channel->calls().empty()) << "nothing starts before the feed is finished";
    auto reading = testing_support::startTask(call.responses->next());
    testing_support::processPendingEvents();
    EXPECT_FALSE(reading.isDone());
    call.requests->finish();
    EXPECT_FALSE(runTask(call.requests->write("late"))) << "a finished feed takes nothing";
    testing_support::waitFor([&] { return reading.isDone(); });
    EXPECT_EQ(reading.value(), QByteArray("reply"));
    ASSERT_EQ(channel->calls().size(), 1u);
    EXPECT_THAT(channel->calls()[0].requests, testing::ElementsAre(QByteArray("one"), QByteArray("two")));
}

TEST_F(ServiceClientTest, EveryGetterAccessBuildsANewClientOnTheSameChannelAndOptions)
{
    const api::AssetServiceClient first = api.asset();
    const api::AssetServiceClient second = api.asset();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(first.channel(), second.channel());
    EXPECT_EQ(first.channel().get(), channel.get());
    EXPECT_EQ(second.options().metadata, callOptions().metadata);
    EXPECT_EQ(second.options().timeout, 60s);
}

TEST_F(ServiceClientTest, PathsKeepTheServiceAndMethodNamesAsDeclared)
{
    const google::protobuf::StringValue key;
    const struct {
        std::function<void()> call;
        const char *path;
    } cases[] = {
        { [&] { api.exportToExcel().getDataForZirePlus({}); }, "/miravolt_api.ExportToExcel/GetDataForZirePlus" },
        { [&] { api.exportToExcel().getDataForExportToExcel({}); },
            "/miravolt_api.ExportToExcel/GetDataForExportToExcel" },
        { [&] { api.createLogbookAction().createLogBookAction({}); },
            "/miravolt_api.CreateLogbookActionService/CreateLogBookAction" },
        { [&] { api.logBook().createLogBookAction({}); }, "/miravolt_api.LogBookService/CreateLogBookAction" },
        { [&] { api.asset().getAssetConditionHistory(key); }, "/miravolt_api.AssetService/GetAssetConditionHistory" },
        { [&] { api.asset().xGetAssetConditionHistory(key); }, "/miravolt_api.AssetService/XGetAssetConditionHistory" },
        { [&] { api.defect().xGetDefectHistory(key); }, "/miravolt_api.DefectService/XGetDefectHistory" },
        { [&] { api.asset().createAction({}); }, "/miravolt_api.AssetService/CreateAction" },
        { [&] { api.asset().createActionForAsset({}); }, "/miravolt_api.AssetService/CreateActionForAsset" },
        { [&] { api.view().copyFilterCommand({}); }, "/miravolt_api.ViewService/CopyFilterCommand" },
        { [&] { api.view().runSQLForQuery({}); }, "/miravolt_api.ViewService/RunSQLForQuery" },
        { [&] { api.view().findMapObjectsStream({}); }, "/miravolt_api.ViewService/FindMapObjectsStream" },
        { [&] { api.offLineData().getDownloadedData({}); }, "/miravolt_api.OfflineDataService/GetDownloadedData" },
        { [&] { api.system().getAvailableFeatures({}); }, "/miravolt_api.SystemService/GetAvailableFeatures" },
    };
    for (const auto &c : cases) {
        c.call();
        ASSERT_FALSE(channel->calls().empty());
        EXPECT_EQ(channel->calls().back().path, c.path);
        EXPECT_EQ(channel->calls().back().requests.size(), 1u) << c.path;
    }
    testing_support::processPendingEvents();
}

TEST_F(ServiceClientTest, AUnaryCallThatFailsAnswersTheStatusAndNoMessage)
{
    miravolt_api::AssetEntity asset;
    asset.set_assetid(7);
    const QByteArray encoded = RecordingChannel::encode(asset);
    const struct {
        const char *what;
        RecordingChannel::Reply reply;
        api::Status status;
    } cases[] = {
        { "status from the server",
            { {}, { api::StatusCode::NotFound, "no asset 7" }, { { "response-times", "1,1" } }, {} },
            { api::StatusCode::NotFound, "no asset 7" } },
        { "status after a message", { { encoded }, { api::StatusCode::Unavailable, "gone" }, {}, {} },
            { api::StatusCode::Unavailable, "gone" } },
        { "no message", { {}, {}, {}, {} }, { api::StatusCode::Internal, "no response message" } },
        { "two messages", { { encoded, encoded }, {}, {}, {} },
            { api::StatusCode::Internal, "more than one response message" } },
        { "a message that does not decode", { { QByteArray("\x0F\x01", 2) }, {}, {}, {} },
            { api::StatusCode::Internal, "the response message does not decode" } },
        { "a second message that does not decode", { { encoded, QByteArray("\x0F\x01", 2) }, {}, {}, {} },
            { api::StatusCode::Internal, "the response message does not decode" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        channel->queueReply(c.reply);
        const auto response = runTask(api.asset().getAsset(int32Value(7)));
        EXPECT_FALSE(response.ok());
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.noMessage, c.reply.messages.empty() && c.reply.status.ok());
        EXPECT_FALSE(response.message.has_assetid());
        EXPECT_EQ(response.headers, c.reply.headers);
    }
    channel->queueReply({ {}, { api::StatusCode::NotFound, "no asset 7" }, {}, {} });
    EXPECT_EQ(runTask(api.asset().getAsset(int32Value(7))).status.message, "no asset 7");
}

TEST_F(ServiceClientTest, AStreamEndsWithTheServersStatusOrAtAMessageThatDoesNotDecode)
{
    miravolt_api::FindResult result;
    const QByteArray good = RecordingChannel::encode(result);
    const auto drain = []<typename Reply>(api::ResponseStream<Reply> &s) -> QCoro::Task<int> {
        int n = 0;
        while (co_await s.next())
            ++n;
        co_return n;
    };

    channel->queueReply({ { good, good }, { api::StatusCode::DeadlineExceeded, "deadline" }, {}, {} });
    auto failing = api.view().findMapObjectsStream({});
    EXPECT_EQ(runTask(drain(failing)), 2);
    EXPECT_EQ(failing.status(), (api::Status { api::StatusCode::DeadlineExceeded, "deadline" }));

    channel->queueReply({ { good, QByteArray("\x0A\x05", 2), good }, {}, {}, {} });
    auto undecodable = api.exportToExcel().getDataForExportToExcel({});
    EXPECT_EQ(runTask(drain(undecodable)), 1);
    EXPECT_EQ(undecodable.status().code, api::StatusCode::Internal);
}

} // namespace
