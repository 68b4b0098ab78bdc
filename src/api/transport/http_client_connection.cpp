/*
 * Hands out call streams that the caller owns while keeping raw pointers to them; each stream
 * takes its URL parts and TLS context from here when it sends, and removes itself from the set as
 * it closes.
 */
#include "api/transport/http_client_connection.h"

#include "api/transport/http_transport_stream.h"

namespace api {

HttpClientConnection::HttpClientConnection(QString host, int port, ChannelCredentials credentials, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_credentials(std::move(credentials))
{
}

HttpClientConnection::~HttpClientConnection()
{
    // Streams may outlive the connection, so they are ended while the set they remove themselves
    // from still exists.
    shutdown();
}

std::unique_ptr<HttpTransportStream> HttpClientConnection::makeRequest(const QByteArray &path,
                                                                       std::vector<QByteArray> requests,
                                                                       const CallOptions &options)
{
    auto stream = std::make_unique<HttpTransportStream>(*this, path, std::move(requests), options);
    m_streams.insert(stream.get());
    return stream;
}

void HttpClientConnection::shutdown()
{
    // terminate() calls back into remove(), which would erase from the set during the loop; the
    // emptied member makes that a no-op.
    const std::set<HttpTransportStream *> open = std::exchange(m_streams, {});
    for (HttpTransportStream *stream : open)
        stream->terminate();
}

QString HttpClientConnection::authority() const
{
    // An IPv6 literal needs brackets to keep its colons apart from the port's: "::1" with port 443
    // gives "[::1]:443".
    const QString host = m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return host + QLatin1Char(':') + QString::number(m_port);
}

QString HttpClientConnection::scheme() const
{
    return m_credentials.secure ? QStringLiteral("https") : QStringLiteral("http");
}

std::optional<QSslConfiguration> HttpClientConnection::securityContext() const
{
    if (!m_credentials.secure)
        return std::nullopt;
    // A throw here is caught in the stream's runRequest(), which ends that call with status 14.
    QSslConfiguration context = m_credentials.securityContext();
    context.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return context;
}

} // namespace api

#include "moc_http_client_connection.cpp"
