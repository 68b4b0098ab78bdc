// A server stream far larger than the backlog, read slowly over both channels against the
// fixture server. It runs alone (the suite's other tests would only slow both ends), so that
// the reader is slow and the server is fast.
#include "api/transport/channel_limits.h"
#include "api/transport/client_channel_factory.h"
#include "api/transport/grpc_call_stream.h"
#include "api/transport/http_transport_stream.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::runTask;
using testing_support::waitFor;

class FixtureStreamVolumeTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        server.reset();
        const QUrl address = server.baseUrl();
        channel = runTask(api::makeClientChannelFromHttpClientOptions(address, api::HttpClientOptions{address, {}, GetParam()}));
    }

    FixtureServer &server = FixtureServer::shared();
    QString token = server.apiToken();
    std::shared_ptr<api::Channel> channel;
};

// The received messages a call stream holds for its reader, and their bytes.
std::pair<std::size_t, qsizetype> backlogOf(const api::CallStream &stream)
{
    if (const auto *grpc = dynamic_cast<const api::GrpcCallStream *>(&stream))
        return {grpc->queuedMessages(), grpc->queuedBytes()};
    const auto &web = dynamic_cast<const api::HttpTransportStream &>(stream);
    return {web.queuedMessages(), web.queuedBytes()};
}

TEST_P(FixtureStreamVolumeTest, AFastServerStreamReadSlowlyHoldsOnlyTheBacklogAndKeepsItsOrder)
{
    constexpr int count = 10'000;
    constexpr int size = 64 * 1024;
    server.injectFault(QJsonObject{{"method", "OfflineDataService/GetDownloadedData"},
                                   {"kind", "volume"},
                                   {"messages", count},
                                   {"bytes", size}});
    api::CallOptions options;
    options.metadata.add("authorization", "Bearer " + token.toUtf8());
    options.timeout = 600s;
    const std::unique_ptr<api::CallStream> stream = channel->start(
        {"/miravolt_api.OfflineDataService/GetDownloadedData", api::CallKind::ServerStreaming}, {QByteArray()}, options);

    std::size_t mostMessages = 0;
    qsizetype mostBytes = 0;
    int received = 0;
    bool inOrder = true;
    for (;;) {
        // The slow reader: before each read, the server has filled all the room it is given.
        const std::size_t room = std::min<std::size_t>(api::maxBackloggedMessages, std::size_t(count - received));
        waitFor([&] { return backlogOf(*stream).first >= room; });
        const auto [messages, bytes] = backlogOf(*stream);
        mostMessages = std::max(mostMessages, messages);
        mostBytes = std::max(mostBytes, bytes);
        const std::optional<QByteArray> message = runTask(stream->next());
        if (!message)
            break;
        inOrder = inOrder && message->size() == size && qFromBigEndian<quint32>(message->constData() + 8) == quint32(received);
        ++received;
    }

    EXPECT_EQ(stream->status().code, api::StatusCode::Ok) << stream->status().message.toStdString();
    EXPECT_EQ(received, count);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(mostMessages, api::maxBackloggedMessages);
    EXPECT_LE(mostBytes, api::maxBackloggedBytes);
}

INSTANTIATE_TEST_SUITE_P(BothChannels, FixtureStreamVolumeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Http2" : "GrpcWeb"; });

} // namespace
