#include "api/transport/http_transport_stream.h"

#include "api/transport/http_client_connection.h"
#include "meta/runtime/async.h"
#include "meta/log/console.h"
#include "meta/results/platform_error_adapter.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace api {

namespace {

// The product token of this gRPC-Web client.
constexpr const char *userAgent = "miravolt-grpc-web/0.1";

// What the reply may buffer from its socket ahead of the stream's reads; once full, Qt stops
// reading the socket until the stream reads.
constexpr qint64 replyReadBufferSize = 1024 * 1024;

std::optional<Status> statusOf(const Metadata &metadata)
{
    const std::optional<QByteArray> code = metadata.value("grpc-status");
    if (!code)
        return std::nullopt;
    bool ok = false;
    int number = code->trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 16)
        number = int(StatusCode::Unknown);
    const QByteArray message = QByteArray::fromPercentEncoding(metadata.value("grpc-message").value_or(QByteArray()));
    return Status{StatusCode(number), QString::fromUtf8(message)};
}

} // namespace

HttpTransportStream::HttpTransportStream(HttpClientConnection &connection, QByteArray path,
                                         std::vector<QByteArray> requests, const CallOptions &options)
    : m_connection(&connection), m_path(std::move(path)), m_requests(std::move(requests)),
      m_requestMetadata(options.metadata)
{
    if (options.timeout) {
        m_deadline = meta::clock().start(*options.timeout, this, [this] {
            fail(Status{StatusCode::DeadlineExceeded, QStringLiteral("Deadline exceeded")});
        });
    }
    meta::afterFrame(this, [this] { runRequest(); });
}

HttpTransportStream::~HttpTransportStream()
{
    terminate();
}

QCoro::Task<std::optional<QByteArray>> HttpTransportStream::next()
{
    std::optional<QByteArray> message = co_await MessageAwaiter(m_messages, m_ended, m_waiter);
    // A message taken makes room: read on what the reply holds.
    if (message && !m_closed) {
        readBody();
        settleFinishedReply();
    }
    co_return message;
}

void HttpTransportStream::terminate()
{
    finish(Status{StatusCode::Cancelled, QStringLiteral("Cancelled")});
}

void HttpTransportStream::runRequest()
{
    if (m_closed || !m_connection)
        return;
    std::optional<QSslConfiguration> context;
    try {
        context = m_connection->securityContext();
    } catch (const std::exception &e) {
        onRequestError(QString::fromStdString(e.what()));
        return;
    }

    QNetworkRequest request(QUrl(m_connection->scheme() + QStringLiteral("://") + m_connection->authority() +
                                 QString::fromLatin1(m_path)));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (context)
        request.setSslConfiguration(*context);
    // A name given more than once travels as one header with the values joined by ",".
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    for (const auto &[name, value] : m_requestMetadata.entries()) {
        auto same = std::find_if(headers.begin(), headers.end(), [&](const auto &h) { return h.first == name; });
        if (same != headers.end())
            same->second += ',' + value;
        else
            headers.emplace_back(name, value);
    }
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setRawHeader("Content-Type", "application/grpc-web+proto");
    request.setRawHeader("X-User-Agent", userAgent);
    request.setRawHeader("X-Grpc-Web", "1");

    // The requests of a client stream are all known here; they go as one body.
    QByteArray body;
    for (const QByteArray &message : m_requests)
        body += GrpcWebFrameDecoder::encodeMessage(message);
    m_requests.clear();

    // Each call has a client and a socket of its own, so that long server streams never
    // hold back other calls.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_reply = m_network->post(request, body);
    m_reply->setReadBufferSize(replyReadBufferSize);
    m_requestSent = true;
    m_connecting = meta::clock().start(channelConnectionTimeout, this, [this] {
        onRequestError(QStringLiteral("HttpConnection connection timeout"));
    });
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
    // Any of these shows the connection open; bytes sent keep the call from counting as idle.
    connect(reply, &QNetworkReply::requestSent, this, [this] { onConnected(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0)
            onConnected();
        watchIdle();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const InReplySignal inSignal(m_replySignalDepth);
        onConnected();
        watchIdle();
        if (!m_headersHandled)
            onHeadersReceived();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        const InReplySignal inSignal(m_replySignalDepth);
        onReadyRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        const InReplySignal inSignal(m_replySignalDepth);
        onFinished();
    });
}

bool HttpTransportStream::onHeadersReceived()
{
    if (m_headersHandled)
        return !m_closed;
    const QVariant code = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (!code.isValid())
        return false;
    m_headersHandled = true;
    if (code.toInt() != 200) {
        onRequestError(QStringLiteral("HttpConnection status %1").arg(code.toInt()));
        return false;
    }
    if (!m_reply->hasRawHeader("content-type")) {
        const QByteArray length = m_reply->rawHeader("content-length");
        onRequestError(!length.isNull() && length.trimmed() == "0"
                           ? QStringLiteral("HttpConnection no response returned")
                           : QStringLiteral("HttpConnection missing Content-Type"));
        return false;
    }
    const QByteArray mime = m_reply->rawHeader("content-type").split(';').first().trimmed().toLower();
    if (!mime.startsWith("application/grpc")) {
        onRequestError(QStringLiteral("HttpConnection bad Content-Type ") + QString::fromLatin1(mime));
        return false;
    }
    for (const auto &[name, value] : m_reply->rawHeaderPairs())
        m_headers.add(name, value);
    return true;
}

void HttpTransportStream::onConnected()
{
    if (m_connected || m_closed)
        return;
    m_connected = true;
    if (m_connecting)
        m_connecting->cancel();
    watchIdle();
}

void HttpTransportStream::watchIdle()
{
    if (m_idle)
        m_idle->cancel();
    m_idle.reset();
    if (m_closed || !m_connected || m_replyFinished || m_messages.full())
        return;
    m_idle = meta::clock().start(channelIdleTimeout, this, [this] {
        onRequestError(QStringLiteral("HttpConnection idle timeout"));
    });
}

void HttpTransportStream::onReadyRead()
{
    if (m_closed || !m_reply)
        return;
    onConnected();
    if (!onHeadersReceived())
        return;
    readBody();
}

void HttpTransportStream::readBody()
{
    if (m_closed || !m_reply || !m_headersHandled)
        return;
    // One frame at a time, so that the backlog never runs past its bound by more than one.
    while (!m_closed && m_reply && !m_messages.full()) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            break;
        const QByteArray bytes = m_reply->read(std::min<qint64>(available, m_decoder.bytesWanted()));
        if (bytes.isEmpty())
            break;
        takeFrames(bytes);
    }
    watchIdle();
}

void HttpTransportStream::takeFrames(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    std::vector<GrpcWebFrameDecoder::Frame> frames;
    const std::optional<Status> failure = m_decoder.feed(bytes, frames);
    bool queued = false;
    for (auto &frame : frames) {
        if (frame.isTrailers) {
            if (!m_trailerStatus) {
                m_trailers = std::move(frame.trailers);
                m_trailerStatus = statusOf(m_trailers);
            }
        } else if (!m_trailerStatus) {
            m_messages.push(std::move(frame.message));
            queued = true;
        }
    }
    // Only a message wakes the reader here: the trailers end the call once the response has
    // finished, and a reader woken before that would take the call for ended without status.
    if (queued)
        wake();
    if (failure)
        fail(*failure);
}

void HttpTransportStream::onFinished()
{
    if (m_closed || !m_reply)
        return;
    if (!m_headersHandled) {
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            onRequestError(networkErrorText());
            return;
        }
        if (!onHeadersReceived())
            return;
    }
    m_replyFinished = true;
    readBody();
    settleFinishedReply();
}

void HttpTransportStream::settleFinishedReply()
{
    // What the reply still holds waits for room in the backlog.
    if (m_closed || !m_reply || !m_replyFinished || m_reply->bytesAvailable() > 0)
        return;
    if (m_trailerStatus) {
        finish(*m_trailerStatus);
    } else if (m_reply->error() != QNetworkReply::NoError) {
        onRequestError(networkErrorText());
    } else if (m_decoder.hasPartialFrame()) {
        fail(Status{StatusCode::Internal, QStringLiteral("the response ended inside a frame")});
    } else if (std::optional<Status> status = statusOf(m_headers); status && m_messages.empty()) {
        // A response without body carries the status in its headers.
        finish(*status);
    } else {
        fail(Status{StatusCode::Internal, QStringLiteral("the response ended without a status")});
    }
}

QString HttpTransportStream::networkErrorText() const
{
    const QUrl url(m_connection ? m_connection->scheme() + QStringLiteral("://") + m_connection->authority()
                                : QString());
    return QString::fromStdString(meta::PlatformErrorAdapter::networkErrorText(
        url.host().toStdString(), url.port(), m_reply ? m_reply->error() : QNetworkReply::UnknownNetworkError,
        m_reply ? m_reply->errorString() : QString(), m_sslErrors));
}

void HttpTransportStream::onRequestError(const QString &text)
{
    meta::consolePrint(("Request Error: " + text).toStdString());
    if (m_closed)
        return;
    finish(Status{StatusCode::Unavailable, text});
}

void HttpTransportStream::fail(Status status)
{
    if (m_closed)
        return;
    meta::consolePrint(("Request Error: " + status.message).toStdString());
    finish(std::move(status));
}

void HttpTransportStream::finish(Status status)
{
    if (m_ended)
        return;
    m_ended = true;
    m_status = std::move(status);
    close();
    wake();
}

void HttpTransportStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    for (const meta::Timer &timer : {m_deadline, m_connecting, m_idle}) {
        if (timer)
            timer->cancel();
    }
    if (m_reply)
        m_reply->disconnect(this);
    // Deleting the manager aborts a running reply (its child) and ends the manager's HTTP
    // thread. Inside one of the reply's own signals that must wait for the event loop; else
    // it happens now, so that no HTTP thread outlives the stream, even one closed at exit
    // when no event loop runs any more.
    if (m_replySignalDepth > 0) {
        if (m_reply)
            m_reply->deleteLater();
        if (m_network)
            m_network.release()->deleteLater();
    } else {
        m_network.reset();
    }
    if (m_connection)
        m_connection->remove(this);
}

void HttpTransportStream::wake()
{
    wakeLater(this, m_waiter, m_wakePosted);
}

} // namespace api

#include "moc_http_transport_stream.cpp"
