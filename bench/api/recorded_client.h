#pragma once

// What the benchmarks that call the API client without a server share: a fixed signed-in
// session, and the client channel factory answering one recording channel while a
// RecordedChannel lives.

#include "api/client/miravolt_api_client.h"
#include "api/transport/client_channel_factory.h"
#include "support/recording_channel.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace bench_api {

inline api::MiravoltApiSession apiSession()
{
    return api::MiravoltApiSession(api::MiravoltApiSession::Fields{
        .sessionInfo = api::SessionInfo(QUrl(QStringLiteral("https://services.example.org")),
                                        QUrl(QStringLiteral("https://id.example.org")), QStringLiteral("bench")),
        .accessToken = QStringLiteral("T"),
        .application = api::RegisteredApplication{"A1", "client", "https://api.example.org", "App", "4.4.3",
                                                  std::nullopt, true, "o1", "Org", true},
        .database = api::RegisteredDatabase{"D1", "conn", "o1", "Org", true},
    });
}

inline QCoro::Task<std::shared_ptr<api::Channel>> answer(std::shared_ptr<api::Channel> channel)
{
    co_return channel;
}

// Every channel the client makes while this lives is `channel` (owned here).
class RecordedChannel {
public:
    RecordedChannel() : m_previous(api::makeClientChannelFromHttpClientOptions)
    {
        const std::shared_ptr<api::Channel> shared(&channel, [](api::Channel *) {});
        api::makeClientChannelFromHttpClientOptions = [shared](QUrl, api::HttpClientOptions) {
            return answer(shared);
        };
    }
    ~RecordedChannel()
    {
        api::MiravoltApiClient::resetChannelCache();
        api::makeClientChannelFromHttpClientOptions = m_previous;
    }
    RecordedChannel(const RecordedChannel &) = delete;
    RecordedChannel &operator=(const RecordedChannel &) = delete;

    testing_support::RecordingChannel channel;

private:
    api::ClientChannelFactory m_previous;
};

} // namespace bench_api
