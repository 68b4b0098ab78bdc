// The HTTP/2 module: grpc++ is loaded with the first HTTP/2 channel, not at the start, and a
// module that does not load fails the channel's calls with the reason.
#include "api/transport/client_channel_factory.h"
#include "api/transport/grpc_channel.h"
#include "support/run_task.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;

QByteArray mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

TEST(GrpcModuleTest, GrpcIsLoadedWithTheFirstHttp2ChannelOnly)
{
    EXPECT_FALSE(mappedLibraries().contains("libgrpc")) << "the program loads grpc++ at its start";
    const QUrl address(QStringLiteral("http://127.0.0.1:8080"));
    runTask(api::makeClientChannelFromHttpClientOptions(address, api::HttpClientOptions{address, {}, false}));
    EXPECT_FALSE(mappedLibraries().contains("miravolt_grpc"));

    const auto channel =
        runTask(api::makeClientChannelFromHttpClientOptions(address, api::HttpClientOptions{address, {}, true}));

    ASSERT_NE(std::dynamic_pointer_cast<api::GrpcChannel>(channel), nullptr);
    const QByteArray mapped = mappedLibraries();
    EXPECT_TRUE(mapped.contains("miravolt_grpc.so"));
    EXPECT_TRUE(mapped.contains("libgrpc++"));
}

TEST(GrpcModuleTest, AModuleThatDoesNotLoadFailsEveryCallWithStatus14AndTheReason)
{
    // A file that is no library at all, and a library without the entry point.
    for (const QString &path : {QStringLiteral("/nonexistent/miravolt_grpc.so"), QStringLiteral("libm.so.6")}) {
        SCOPED_TRACE(path.toStdString());
        api::GrpcChannel channel(QStringLiteral("127.0.0.1"), 8080, api::ChannelCredentials::insecure(), {path});

        for (int call = 0; call < 2; ++call) {
            const auto stream = channel.start({"/miravolt_api.AssetService/GetAsset", api::CallKind::Unary}, {QByteArray()}, {});
            EXPECT_EQ(runTask(stream->next()), std::nullopt);
            EXPECT_EQ(stream->status().code, api::StatusCode::Unavailable);
            const QString text = stream->status().message;
            EXPECT_TRUE(text.startsWith(QStringLiteral("the HTTP/2 transport cannot be loaded: "))) << text.toStdString();
            EXPECT_TRUE(text.contains(path == QStringLiteral("libm.so.6") ? QStringLiteral("miravoltOpenGrpcChannel") : path))
                << text.toStdString();
        }
    }
}

} // namespace
