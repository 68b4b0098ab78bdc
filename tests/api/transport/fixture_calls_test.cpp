// Unary, server-streaming and client-streaming calls over both channels against the fixture
// server, and the requests of the gRPC-Web channel as the server journals them.
#include "api/api.h"
#include "api/asset_service_client.h"
#include "api/document_service_client.h"
#include "api/export_to_excel_client.h"
#include "api/transport/client_channel_factory.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::runTask;
using testing_support::waitFor;

class FixtureCallsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        server.reset();
        const QUrl address = server.baseUrl();
        channel = runTask(api::makeClientChannelFromHttpClientOptions(address, api::HttpClientOptions{address, {}, http2()}));
    }

    bool http2() const { return GetParam(); }

    api::Api api() const
    {
        api::CallOptions options;
        options.metadata.add("authorization", "Bearer " + token.toUtf8());
        options.metadata.add("x-app-version", "4.5.12");
        options.timeout = 60s;
        return api::Api(channel, options);
    }

    // The one journal entry of `method`, checked for the transport and the request headers.
    QJsonObject journalled(const QString &method)
    {
        const QJsonArray calls = server.journal(method);
        EXPECT_EQ(calls.size(), 1);
        const QJsonObject call = calls.isEmpty() ? QJsonObject() : calls[0].toObject();
        const QJsonObject headers = call["metadata"].toObject();
        EXPECT_EQ(headers["authorization"].toString(), QStringLiteral("Bearer ") + token);
        EXPECT_EQ(headers["x-app-version"].toString(), QStringLiteral("4.5.12"));
        if (http2()) {
            EXPECT_EQ(call["transport"].toString(), QStringLiteral("grpc"));
            // grpc++ sends the deadline with the call.
            EXPECT_TRUE(headers.contains(QStringLiteral("grpc-timeout")));
        } else {
            EXPECT_EQ(call["transport"].toString(), QStringLiteral("grpc-web"));
            EXPECT_EQ(headers["content-type"].toString(), QStringLiteral("application/grpc-web+proto"));
            EXPECT_EQ(headers["x-grpc-web"].toString(), QStringLiteral("1"));
            EXPECT_EQ(headers["x-user-agent"].toString(), QStringLiteral("miravolt-grpc-web/0.1"));
            EXPECT_FALSE(headers.contains(QStringLiteral("grpc-timeout")));
        }
        return call;
    }

    FixtureServer &server = FixtureServer::shared();
    QString token = server.apiToken();
    std::shared_ptr<api::Channel> channel;
};

TEST_P(FixtureCallsTest, AUnaryCallSucceeds)
{
    google::protobuf::Int32Value id;
    id.set_value(3);

    const auto response = runTask(api().asset().getAsset(id));

    ASSERT_TRUE(response.ok()) << response.status.message.toStdString();
    EXPECT_EQ(response.message.assetid(), 3);
    EXPECT_EQ(journalled(QStringLiteral("AssetService/GetAsset"))["request"].toInt(), 3);
}

TEST_P(FixtureCallsTest, AServerStreamDeliversItsFirstMessageWhileTheServerHoldsTheStream)
{
    server.updateSettings(QJsonObject{{"holdStreams", true}});
    miravolt_api::RunSQLRequest request;
    request.set_limit(2);
    auto stream = api().exportToExcel().exportSQLResult(request);

    // The server sends the next page only once released, so this message came on its own.
    const std::optional<miravolt_api::FindResult> first = runTask(stream.next());

    ASSERT_TRUE(first.has_value()) << stream.status().message.toStdString();
    EXPECT_EQ(first->recordset().rows_size(), 2);
    EXPECT_TRUE(first->recordset().cursor().more());
    EXPECT_FALSE(stream.isFinished());
    int rows = first->recordset().rows_size();
    const int total = first->recordset().totalcount();
    int pages = 1;
    bool more = true;
    while (more) {
        server.control("POST", QStringLiteral("release"));
        const std::optional<miravolt_api::FindResult> page = runTask(stream.next());
        ASSERT_TRUE(page.has_value()) << stream.status().message.toStdString();
        rows += page->recordset().rows_size();
        more = page->recordset().cursor().more();
        ++pages;
    }
    EXPECT_EQ(runTask(stream.next()), std::nullopt);
    EXPECT_TRUE(stream.status().ok()) << stream.status().message.toStdString();
    EXPECT_GT(pages, 2);
    EXPECT_EQ(rows, total);
    EXPECT_EQ(journalled(QStringLiteral("ExportToExcel/ExportSQLResult"))["request"].toObject()["Limit"].toInt(), 2);
}

TEST_P(FixtureCallsTest, AClientStreamSendsEveryRequestInOrder)
{
    std::vector<miravolt_api::AddNewDocumentImportCommand> chunks(3);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].set_filename("manuals.zip");
        chunks[i].set_chunk(std::string(1000 + i, char('a' + i)));
    }

    const auto response = runTask(api().documents().addNewDocumentImport(chunks));

    ASSERT_TRUE(response.ok()) << response.status.message.toStdString();
    EXPECT_FALSE(response.message.jobid().empty());
    const QJsonArray received = journalled(QStringLiteral("DocumentService/AddNewDocumentImport"))["request"].toArray();
    ASSERT_EQ(received.size(), 3);
    for (qsizetype i = 0; i < received.size(); ++i) {
        const QByteArray chunk = QByteArray::fromBase64(received[i].toObject()["chunk"].toString().toLatin1());
        EXPECT_EQ(chunk, QByteArray(1000 + i, char('a' + i)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothChannels, FixtureCallsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

} // namespace
