// The channel factory and the grpc++ HTTP/2 channel, against the fixture server.
#include "api/api.h"
#include "api/asset_service_client.h"
#include "api/transport/client_channel_factory.h"
#include "api/transport/grpc_channel.h"
#include "api/transport/grpc_module_channel.h"
#include "api/transport/http_client_channel.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/support/client_interceptor.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::runTask;
using testing_support::waitFor;

std::shared_ptr<api::Channel> makeChannel(const QString &address, bool http2)
{
    api::HttpClientOptions options{QUrl(address), {}, http2};
    return runTask(api::makeClientChannelFromHttpClientOptions(QUrl(address), options));
}

TEST(ClientChannelFactoryTest, TheHttp2FlagPicksGrpcAndTheSchemeGivesTheDefaultPort)
{
    EXPECT_NE(std::dynamic_pointer_cast<api::GrpcChannel>(makeChannel("http://127.0.0.1:8080", true)), nullptr);
    const std::map<QString, std::pair<QString, QString>> webCases = {
        {"http://127.0.0.1:8080/api", {"http", "127.0.0.1:8080"}},
        {"http://127.0.0.1", {"http", "127.0.0.1:80"}},
        {"https://srv.invalid", {"https", "srv.invalid:443"}},
        {"grpcs://srv.invalid:9000", {"https", "srv.invalid:9000"}},
    };
    for (const auto &[address, expected] : webCases) {
        SCOPED_TRACE(address.toStdString());
        auto channel = std::dynamic_pointer_cast<api::HttpClientChannel>(makeChannel(address, false));
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->connection().scheme(), expected.first);
        EXPECT_EQ(channel->connection().authority(), expected.second);
    }
}

TEST(ClientChannelFactoryTest, GrpcChannelsGetTheFixedArguments)
{
    grpc_channel_args args;
    grpc::ChannelArguments arguments = api::grpc_module::channelArguments();
    arguments.SetChannelArgs(&args);
    std::map<std::string, int> values;
    for (std::size_t i = 0; i < args.num_args; ++i) {
        if (args.args[i].type == GRPC_ARG_INTEGER)
            values[args.args[i].key] = args.args[i].value.integer;
    }
    EXPECT_EQ(values[GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS], 300'000);
    EXPECT_EQ(values[GRPC_ARG_MIN_RECONNECT_BACKOFF_MS], 3'000'000);
    EXPECT_EQ(values[GRPC_ARG_KEEPALIVE_TIMEOUT_MS], 20'000);
    EXPECT_EQ(values[GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS], 0);
    EXPECT_EQ(values[GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH], 67'108'864);
    EXPECT_EQ(values.count(GRPC_ARG_KEEPALIVE_TIME_MS), 0u);
}

// A change whose answer names the asset with its new, 16 MiB long description.
QCoro::Task<std::pair<api::Response<miravolt_api::ChangeSetResult>, bool>> bigUpdate(std::shared_ptr<api::Channel> channel,
                                                                                     QString token, std::string text)
{
    api::CallOptions options;
    options.metadata.add("authorization", "Bearer " + token.toUtf8());
    options.timeout = 60s;
    miravolt_api::AssetRecordChangeSet change;
    change.set_assetid(3);
    change.add_changes("AssetDescription");
    change.mutable_updated()->set_assetdescription(std::move(text));
    auto response = co_await api::Api(channel, options).asset().updateAsset(change);
    const bool onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    co_return std::pair{std::move(response), onUiThread};
}

TEST(ClientChannelFactoryTest, A16MiBResponseArrivesOverBothChannelsOnTheUiThread)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    const QString token = server.apiToken();
    const std::string text(16 * 1024 * 1024, 'x');
    for (bool http2 : {false, true}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "gRPC-Web");
        const auto channel = makeChannel(server.baseUrl().toString(), http2);

        const auto [response, onUiThread] = runTask(bigUpdate(channel, token, text), 60s);

        ASSERT_TRUE(response.ok()) << response.status.message.toStdString();
        EXPECT_EQ(response.message.objectname().size(), text.size());
        EXPECT_TRUE(onUiThread);
    }
    const QJsonArray calls = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject()["transport"].toString(), QStringLiteral("grpc-web"));
    EXPECT_EQ(calls[1].toObject()["transport"].toString(), QStringLiteral("grpc"));
}

TEST(GrpcChannelTest, AStatusAndTheMetadataPassThrough)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    server.injectFault(QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "status"}, {"code", 5},
                                   {"message", "not found"}});
    api::CallOptions options;
    options.metadata.add("authorization", "Bearer " + server.apiToken().toUtf8());
    options.metadata.add("x-app-version", "4.5.12");
    const auto channel = makeChannel(server.baseUrl().toString(), true);

    const auto response = runTask(api::Api(channel, options).asset().getAsset(google::protobuf::Int32Value()));

    EXPECT_EQ(response.status, (api::Status{api::StatusCode::NotFound, QStringLiteral("not found")}));
    const QJsonObject call = server.journal(QStringLiteral("AssetService/GetAsset"))[0].toObject();
    EXPECT_EQ(call["metadata"].toObject()["x-app-version"].toString(), QStringLiteral("4.5.12"));
}

// Notes the thread on which the grpc++ channel holding it is destroyed.
class ReleaseWitness final : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    explicit ReleaseWitness(std::atomic<QThread *> &thread) : m_thread(thread) {}
    ~ReleaseWitness() override { m_thread = QThread::currentThread(); }
    grpc::experimental::Interceptor *CreateClientInterceptor(grpc::experimental::ClientRpcInfo *) override
    {
        return nullptr;
    }

private:
    std::atomic<QThread *> &m_thread;
};

// A call whose stream and channel are dropped while grpc++ still runs it (at once, when
// the call holds the last reference to the channel, or once it has been read to its end): the
// channel is destroyed on the thread that made the call, never on one of grpc++'s own, whose
// completion queue it would tear down under that thread.
TEST(GrpcChannelTest, ACallOutlivingItsStreamAndChannelReleasesTheChannelOnTheCallersThread)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    const std::string target = "127.0.0.1:" + std::to_string(server.port());
    const api::MethodInfo method{"/miravolt_api.AssetService/GetAsset", api::CallKind::Unary};
    for (int round = 0; round < 10; ++round) {
        const bool readToItsEnd = round % 2 == 1;
        SCOPED_TRACE(readToItsEnd ? "read to its end" : "dropped at once");
        std::atomic<QThread *> releasedOn = nullptr;
        {
            std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> witness;
            witness.push_back(std::make_unique<ReleaseWitness>(releasedOn));
            api::GrpcChannel channel(api::grpc_module::wrapChannel(grpc::experimental::CreateCustomChannelWithInterceptors(
                target, grpc::InsecureChannelCredentials(), api::grpc_module::channelArguments(), std::move(witness))));
            const std::unique_ptr<api::CallStream> stream = channel.start(method, {QByteArray()}, {});
            if (readToItsEnd) {
                while (runTask(stream->next()))
                    ;
                EXPECT_EQ(stream->status().code, api::StatusCode::Unauthenticated);
            }
        }
        waitFor([&] { return releasedOn != nullptr; });
        EXPECT_EQ(releasedOn.load(), QThread::currentThread());
    }
}

} // namespace
