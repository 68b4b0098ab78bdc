#pragma once

#include "api/channel.h"
#include "api/transport/channel_credentials.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace api {

class HttpTransportStream;

// The connection of one gRPC-Web channel: host, port and credentials, and the set of open
// streams. It never connects by itself: every call opens its own HTTP request.
class HttpClientConnection : public QObject {
    Q_OBJECT

public:
    HttpClientConnection(QString host, int port, ChannelCredentials credentials, QObject *parent = nullptr);
    ~HttpClientConnection() override;

    // A new stream for the method path ("/miravolt_api.AssetService/GetAsset").
    std::unique_ptr<HttpTransportStream> makeRequest(const QByteArray &path, std::vector<QByteArray> requests,
                                                     const CallOptions &options);
    // Terminates every open stream and empties the set.
    void shutdown();

    // "host:port".
    QString authority() const;
    // "https" for secure credentials, else "http".
    QString scheme() const;
    // The TLS context of each request: none for plain text; the pinned chain alone or the
    // platform's roots, offering only "http/1.1". Throws the unreadable-chain error for a
    // pinned chain without certificate.
    std::optional<QSslConfiguration> securityContext() const;

    const std::set<HttpTransportStream *> &streams() const { return m_streams; }

private:
    friend class HttpTransportStream;
    void remove(HttpTransportStream *stream) { m_streams.erase(stream); }

    QString m_host;
    int m_port;
    ChannelCredentials m_credentials;
    std::set<HttpTransportStream *> m_streams;
};

} // namespace api
