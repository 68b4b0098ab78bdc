// The gRPC-Web channel: requests as the fixture server journals them, responses a scripted
// peer writes byte for byte, and the life of a call under the fake clock.
#include "api/api.h"
#include "api/asset_service_client.h"
#include "api/transport/channel_limits.h"
#include "api/transport/grpc_web_frame_decoder.h"
#include "api/transport/http_client_channel.h"
#include "api/transport/http_transport_stream.h"
#include "meta/log/console.h"
#include "meta/results/errors.h"
#include "meta/results/grpc_service_error.h"
#include "../http/scripted_http_server.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::httpResponse;
using testing_support::runTask;
using testing_support::ScriptedHttpServer;

const api::MethodInfo unaryMethod{"/miravolt_api.AssetService/GetAsset", api::CallKind::Unary};
const api::MethodInfo streamMethod{"/miravolt_api.OfflineDataService/GetDownloadedData", api::CallKind::ServerStreaming};
const api::MethodInfo uploadMethod{"/miravolt_api.DocumentService/AddNewDocumentImport", api::CallKind::ClientStreaming};

QByteArray trailerFrame(const QByteArray &block)
{
    QByteArray frame(5, '\0');
    frame[0] = char(0x80);
    qToBigEndian<quint32>(quint32(block.size()), frame.data() + 1);
    return frame + block;
}

const QByteArray okTrailers = trailerFrame("grpc-status: 0\r\ngrpc-message: \r\n");

QByteArray grpcWebHead(const QList<QByteArray> &extra = {})
{
    return httpResponse("HTTP/1.1 200 OK", QList<QByteArray>{"Content-Type: application/grpc-web+proto", "Connection: close"} + extra);
}

struct Outcome {
    std::vector<QByteArray> messages;
    api::Status status;
    api::Metadata headers;
};

QCoro::Task<Outcome> readAll(std::unique_ptr<api::CallStream> call)
{
    Outcome outcome;
    while (std::optional<QByteArray> message = co_await call->next())
        outcome.messages.push_back(*message);
    outcome.status = call->status();
    outcome.headers = call->headers();
    co_return outcome;
}

api::HttpClientChannel channelTo(const ScriptedHttpServer &server)
{
    return api::HttpClientChannel(QStringLiteral("127.0.0.1"), server.port(), api::ChannelCredentials::insecure());
}

class GrpcWebFixtureTest : public testing::Test {
protected:
    void SetUp() override { server.reset(); }

    api::Api api() const
    {
        api::CallOptions options;
        options.metadata.add("authorization", "Bearer " + token.toUtf8());
        options.metadata.add("x-app-version", "4.5.12");
        options.timeout = 60s;
        return api::Api(channel, options);
    }

    FixtureServer &server = FixtureServer::shared();
    QString token = server.apiToken();
    std::shared_ptr<api::HttpClientChannel> channel = std::make_shared<api::HttpClientChannel>(
        QStringLiteral("127.0.0.1"), server.port(), api::ChannelCredentials::insecure());
};

TEST_F(GrpcWebFixtureTest, AUnaryCallIsOnePostWithTheMetadataAsHeaders)
{
    server.updateSettings(QJsonObject{{"responseTimes", "12.5,3"}});
    google::protobuf::Int32Value id;
    id.set_value(3);

    const auto response = runTask(api().asset().getAsset(id));

    ASSERT_TRUE(response.ok()) << response.status.message.toStdString();
    EXPECT_EQ(response.message.assetid(), 3);
    EXPECT_EQ(response.headers.value("response-times"), QByteArray("12.5,3"));
    const QJsonArray calls = server.journal(QStringLiteral("AssetService/GetAsset"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    EXPECT_EQ(call["transport"].toString(), QStringLiteral("grpc-web"));
    EXPECT_EQ(call["request"].toInt(), 3);
    const QJsonObject headers = call["metadata"].toObject();
    EXPECT_EQ(headers["authorization"].toString(), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(headers["x-app-version"].toString(), QStringLiteral("4.5.12"));
    EXPECT_EQ(headers["content-type"].toString(), QStringLiteral("application/grpc-web+proto"));
    EXPECT_EQ(headers["x-grpc-web"].toString(), QStringLiteral("1"));
    EXPECT_EQ(headers["x-user-agent"].toString(), QStringLiteral("miravolt-grpc-web/0.1"));
    EXPECT_FALSE(headers.contains(QStringLiteral("grpc-timeout")));
}

TEST_F(GrpcWebFixtureTest, AStatusInTheTrailersIsPercentDecoded)
{
    server.injectFault(QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "status"}, {"code", 5},
                                   {"message", "not found"}});
    const auto response = runTask(api().asset().getAsset(google::protobuf::Int32Value()));

    EXPECT_EQ(response.status, (api::Status{api::StatusCode::NotFound, QStringLiteral("not found")}));
}

TEST(GrpcWebRequestTest, RequestBodiesAreFramedAndStreamMessagesArriveWhileTheStreamIsOpen)
{
    ScriptedHttpServer server;
    server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("first"), true);
    server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("stored") + okTrailers);
    auto channel = channelTo(server);

    auto stream = channel.start(streamMethod, {"job"}, {});
    const auto first = runTask(stream->next());
    ASSERT_EQ(first, QByteArray("first"));
    server.write(0, api::GrpcWebFrameDecoder::encodeMessage("second") + okTrailers);
    server.close(0);
    const auto rest = runTask(readAll(std::move(stream)));
    const auto upload = runTask(readAll(channel.start(uploadMethod, {"a", "bc"}, {})));

    EXPECT_EQ(rest.messages, std::vector<QByteArray>{"second"});
    EXPECT_TRUE(rest.status.ok());
    EXPECT_TRUE(upload.status.ok());
    EXPECT_TRUE(server.requestHead(0).startsWith("POST /miravolt_api.OfflineDataService/GetDownloadedData HTTP/1.1"));
    EXPECT_EQ(server.requestBody(0), QByteArray("\x00\x00\x00\x00\x03job", 8));
    EXPECT_EQ(server.requestBody(1), QByteArray("\x00\x00\x00\x00\x01" "a" "\x00\x00\x00\x00\x02" "bc", 13));
}

// One row per response the peer gives: the status the call ends with.
struct RejectionCase {
    const char *name;
    QByteArray response;
    api::StatusCode code;
    QString message;
    bool printed;
    // Whether the peer keeps the connection open after the response given.
    bool hold = false;
};

TEST(GrpcWebRejectionTest, EveryRejectedResponseEndsTheCallWithItsStatus)
{
    const QByteArray big = QByteArray("\x00\x04\x00\x00\x01", 5);
    const std::vector<RejectionCase> cases = {
        {"502", httpResponse("HTTP/1.1 502 Bad Gateway", {"Content-Length: 3"}, "bad"), api::StatusCode::Unavailable,
         "HttpConnection status 502", true},
        {"302", httpResponse("HTTP/1.1 302 Found", {"Location: /x", "Content-Length: 0"}), api::StatusCode::Unavailable,
         "HttpConnection status 302", true},
        {"html", httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8", "Content-Length: 4"}, "<p/>"),
         api::StatusCode::Unavailable, "HttpConnection bad Content-Type text/html", true},
        {"no type, empty", httpResponse("HTTP/1.1 200 OK", {"Content-Length: 0"}), api::StatusCode::Unavailable,
         "HttpConnection no response returned", true},
        {"no type, body", httpResponse("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ab"), api::StatusCode::Unavailable,
         "HttpConnection missing Content-Type", true},
        {"frame type 1", grpcWebHead() + QByteArray("\x01\x00\x00\x00\x00", 5), api::StatusCode::Unimplemented,
         "Invalid frame type: 1", true, true},
        {"trailers only",
         httpResponse("HTTP/1.1 200 OK", {"Content-Type: application/grpc-web+proto", "grpc-status: 16",
                                          "grpc-message: token%20expired", "Content-Length: 0"}),
         api::StatusCode::Unauthenticated, "token expired", false},
        {"cut inside a frame", grpcWebHead() + QByteArray("\x00\x00\x00\x00\x40\x08\x01", 7), api::StatusCode::Internal,
         "the response ended inside a frame", true},
        {"no status", grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("m"), api::StatusCode::Internal,
         "the response ended without a status", true},
        {"oversized frame", grpcWebHead() + big, api::StatusCode::ResourceExhausted,
         "grpc: received message larger than max (67108865 vs. 67108864)", true, true},
    };
    for (const RejectionCase &row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedHttpServer server;
        server.queue(row.response, row.hold);
        auto channel = channelTo(server);
        meta::ConsoleCapture console;

        const auto outcome = runTask(readAll(channel.start(unaryMethod, {"x"}, {})));

        EXPECT_EQ(outcome.status.code, row.code);
        EXPECT_EQ(outcome.status.message, row.message);
        EXPECT_TRUE(outcome.messages.empty() || row.code == api::StatusCode::Internal);
        const std::string line = "Request Error: " + row.message.toStdString() + "\n";
        EXPECT_EQ(console.text(), row.printed ? line : std::string());
        EXPECT_TRUE(channel.connection().streams().empty());
    }
    // The oversized frame's text is the one the display rules know.
    EXPECT_EQ(meta::Errors::displayValue(meta::GrpcServiceError(
                  8, "grpc: received message larger than max (67108865 vs. 67108864)", "h")),
              "The data requested is more than what can be sent.\n\nConsider using a filter to limit results or "
              "reduce the number of fields displayed.");
}

// Qt's network stack joins a repeated response header itself, with ", ", before the
// transport sees the headers; the joined value arrives as one metadata entry.
TEST(GrpcWebRejectionTest, RepeatedResponseHeadersArriveAsOneEntryAndAClosedPortIsUnavailable)
{
    ScriptedHttpServer server;
    server.queue(grpcWebHead({"x-test: a", "x-test: b"}) + api::GrpcWebFrameDecoder::encodeMessage("m") + okTrailers);
    auto channel = channelTo(server);
    const auto outcome = runTask(readAll(channel.start(unaryMethod, {"x"}, {})));
    ASSERT_TRUE(outcome.status.ok());
    int entries = 0;
    for (const auto &[name, value] : outcome.headers.entries())
        entries += name == "x-test";
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(outcome.headers.value("x-test"), QByteArray("a, b"));

    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    api::HttpClientChannel closed(QStringLiteral("127.0.0.1"), port, api::ChannelCredentials::insecure());
    const auto refused = runTask(readAll(closed.start(unaryMethod, {"x"}, {})));
    EXPECT_EQ(refused.status.code, api::StatusCode::Unavailable);
    EXPECT_EQ(refused.status.message.toStdString(),
              "SocketException: Connection refused, address = 127.0.0.1, port = " + std::to_string(port));
}

TEST(GrpcWebLifecycleTest, TerminateClosesOnceAndInTheStartingTurnSendsNothing)
{
    testing_support::FakeClock clock;
    ScriptedHttpServer server;
    server.queue(grpcWebHead(), true);
    auto channel = channelTo(server);

    auto early = channel.start(unaryMethod, {"x"}, {});
    auto *earlyStream = static_cast<api::HttpTransportStream *>(early.get());
    earlyStream->terminate();
    earlyStream->terminate();
    testing_support::processPendingEvents();
    EXPECT_FALSE(earlyStream->requestSent());
    EXPECT_EQ(early->status().code, api::StatusCode::Cancelled);

    auto late = channel.start(unaryMethod, {"x"}, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    static_cast<api::HttpTransportStream *>(late.get())->terminate();
    EXPECT_EQ(late->status().code, api::StatusCode::Cancelled);
    EXPECT_TRUE(channel.connection().streams().empty());
}

TEST(GrpcWebLifecycleTest, ShutdownEndsRunningCallsAndADeadlineEndsTheCallWithStatus4)
{
    testing_support::FakeClock clock;
    ScriptedHttpServer server;
    for (int i = 0; i < 3; ++i)
        server.queue(grpcWebHead(), true);
    auto channel = channelTo(server);

    auto first = channel.start(unaryMethod, {"x"}, {});
    auto second = channel.start(streamMethod, {"x"}, {});
    api::CallOptions limited;
    limited.timeout = 30s;
    auto timed = channel.start(unaryMethod, {"x"}, limited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 5000));

    clock.advance(29s);
    EXPECT_EQ(timed->status().code, api::StatusCode::Ok);
    clock.advance(1s);
    EXPECT_EQ(timed->status(), (api::Status{api::StatusCode::DeadlineExceeded, QStringLiteral("Deadline exceeded")}));

    EXPECT_EQ(channel.connection().streams().size(), 2u);
    channel.shutdown();
    EXPECT_TRUE(channel.connection().streams().empty());
    EXPECT_EQ(first->status().code, api::StatusCode::Cancelled);
    EXPECT_EQ(second->status().code, api::StatusCode::Cancelled);
    // Without a timeout there is no deadline at all.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(GrpcWebLifecycleTest, AStreamWithoutTrafficForTheIdleTimeoutEnds)
{
    testing_support::FakeClock clock;
    ScriptedHttpServer server;
    server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("first"), true);
    auto channel = channelTo(server);

    auto stream = channel.start(streamMethod, {"job"}, {});
    EXPECT_EQ(runTask(stream->next()), QByteArray("first"));
    clock.advance(api::channelIdleTimeout - 1s);
    EXPECT_EQ(stream->status().code, api::StatusCode::Ok);
    // Traffic starts the count again.
    server.write(0, api::GrpcWebFrameDecoder::encodeMessage("second"));
    EXPECT_EQ(runTask(stream->next()), QByteArray("second"));
    clock.advance(api::channelIdleTimeout - 1s);
    EXPECT_EQ(stream->status().code, api::StatusCode::Ok);
    clock.advance(1s);
    EXPECT_EQ(stream->status(), (api::Status{api::StatusCode::Unavailable, QStringLiteral("HttpConnection idle timeout")}));
    EXPECT_EQ(runTask(stream->next()), std::nullopt);
}

TEST(GrpcWebLifecycleTest, AConnectionNotOpenWithinTheConnectionTimeoutEndsTheCall)
{
    // A listener whose one place in its accept queue is taken: the kernel drops the
    // channel's connection attempts, so the connection never opens.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    testing_support::FakeClock clock;
    api::HttpClientChannel channel(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), api::ChannelCredentials::insecure());
    auto stream = channel.start(unaryMethod, {"x"}, {});
    testing_support::processPendingEvents();
    ASSERT_TRUE(static_cast<api::HttpTransportStream *>(stream.get())->requestSent());
    clock.advance(api::channelConnectionTimeout - 1s);
    EXPECT_EQ(stream->status().code, api::StatusCode::Ok);
    clock.advance(1s);
    EXPECT_EQ(stream->status(),
              (api::Status{api::StatusCode::Unavailable, QStringLiteral("HttpConnection connection timeout")}));
    ::close(filler);
    ::close(listener);
}

TEST(GrpcWebLifecycleTest, AUnaryCallCompletesWhileSixServerStreamsStayOpen)
{
    ScriptedHttpServer server;
    for (int i = 0; i < 6; ++i)
        server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("chunk"), true);
    server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("unary") + okTrailers);
    auto channel = channelTo(server);

    std::vector<std::unique_ptr<api::CallStream>> streams;
    for (int i = 0; i < 6; ++i)
        streams.push_back(channel.start(streamMethod, {"x"}, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 6; }, 5000));
    const auto unary = runTask(readAll(channel.start(unaryMethod, {"x"}, {})));

    EXPECT_TRUE(unary.status.ok());
    EXPECT_EQ(unary.messages, std::vector<QByteArray>{"unary"});
    EXPECT_EQ(channel.connection().streams().size(), 6u);
}

// Each call's network manager runs an HTTP thread; a stream closed outside its reply's
// signals ends it at once, so streams closed when no event loop runs any more (at exit) leave
// no thread behind to post into a destroyed application.
TEST(GrpcWebLifecycleTest, StreamsClosedOutsideTheirSignalsEndTheirHttpThreadsAtOnce)
{
    // The operating system keeps the first 15 bytes of a thread's name.
    const auto httpThreads = [] {
        int count = 0;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            count += name.starts_with("QNetworkAccessM") ? 1 : 0;
        }
        return count;
    };
    // Ended threads may take a moment to leave the list; no event is processed meanwhile.
    const auto settlesAt = [&](int expected) {
        const QDeadlineTimer deadline(2000);
        while (httpThreads() != expected && !deadline.hasExpired())
            std::this_thread::yield();
        return httpThreads();
    };
    ScriptedHttpServer server;
    for (int i = 0; i < 4; ++i)
        server.queue(grpcWebHead() + api::GrpcWebFrameDecoder::encodeMessage("chunk"), true);
    auto channel = channelTo(server);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int before = settlesAt(0);
    std::vector<std::unique_ptr<api::CallStream>> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(channel.start(streamMethod, {"x"}, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 4; }, 5000));
    ASSERT_EQ(settlesAt(before + 4), before + 4);

    streams.clear();
    EXPECT_EQ(settlesAt(before), before);
}

} // namespace
