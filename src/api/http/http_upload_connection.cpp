/*
 * Runs HTTP/1.1 requests one after another over a single kept socket, driven by the socket's
 * signals. send() builds the head, puts the request's state in m_exchange and calls start(), which
 * reuses the socket or connects a new one. writeHead() and pump() then feed the body as
 * onBytesWritten() reports progress, while onReadyRead() gathers the answer for parse(). Endings
 * that come after start() go through finish(), which destroys the exchange, stores m_outcome and
 * wakes send(). As m_exchange and m_outcome hold one request each, a second send() must wait for
 * the first to return.
 */
#include "api/http/http_upload_connection.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>

namespace api {

namespace {

// The body goes out in pieces of this size, and no more than the high-water mark waits in the
// socket's buffer: the memory of a request stays a few MiB whatever its body.
constexpr qint64 kPiece = 1 << 20;
constexpr qint64 kHighWater = 2 << 20;
// The most an answer's head may have.
constexpr qsizetype kMaxHead = 64 * 1024;
// What a chunked answer's reading waits for when no chunk's bytes are due.
constexpr qint64 kSizeLine = -1;
// Both markers are negative so that they cannot be taken for a chunk's byte count: parse() refuses
// negative sizes and turns size 0 into kTrailers.
constexpr qint64 kTrailers = -2;

QString originOf(const QUrl &url)
{
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return url.scheme().toLower() + "://" + url.host() + ":" + QString::number(url.port(secure ? 443 : 80));
}

bool isSecure(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Several socket errors may share one reply error, as the three TLS ones do; a code without a case
// here becomes UnknownNetworkError.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address has colons of its own, so it needs brackets to keep them apart from the one
    // before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = isSecure(url) ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

} // namespace

// The request under way and what has come of it so far.
struct HttpUploadConnection::Exchange {
    Request request;
    QByteArray head;
    std::unique_ptr<QFile> file;
    // The buffer pump() reads the file into, used again for each piece.
    QByteArray piece;
    qint64 bodySize = 0;
    // Body bytes handed to the socket, and bytes (head and body) the socket has written.
    qint64 queued = 0;
    qint64 written = 0;
    // The body count last given to the progress callback, kept so that the same count is not
    // reported twice.
    qint64 reported = 0;
    // These three decide in onSocketError() whether a failure may be answered by sending again.
    // `resent` is the one start() leaves alone, which limits a request to a single resend.
    bool reused = false;
    bool resent = false;
    bool answerStarted = false;
    QList<QSslError> sslErrors;

    // The answer as it is read.
    enum class Framing { length, chunked, untilClose };
    // Bytes received and not yet consumed; parse() cuts from the front what it has understood.
    QByteArray in;
    bool headRead = false;
    Framing framing = Framing::length;
    // Body bytes still due. With chunked framing it counts the current chunk, or is kSizeLine or
    // kTrailers.
    qint64 remaining = 0;
    bool closeAfter = false;
    Outcome answer;
};

HttpUploadConnection::HttpUploadConnection(std::optional<QSslConfiguration> context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (!m_exchange)
            return;
        Outcome outcome;
        outcome.error = QNetworkReply::OperationCanceledError;
        outcome.errorText = QStringLiteral("Operation canceled");
        outcome.timedOut = true;
        // The socket goes first: the answer to the abandoned request could still arrive on it and
        // be taken for the next one's.
        dropSocket();
        finish(std::move(outcome));
    });
}

// Defined here, where Exchange is a complete type, because the unique_ptr member needs that to
// delete it.
HttpUploadConnection::~HttpUploadConnection()
{
    dropSocket();
}

QCoro::Task<HttpUploadConnection::Outcome> HttpUploadConnection::send(Request request)
{
    m_outcome.reset();
    auto exchange = std::make_unique<Exchange>();
    exchange->request = std::move(request);
    Request &r = exchange->request;
    if (!r.path.isEmpty()) {
        exchange->file = std::make_unique<QFile>(r.path);
        if (!exchange->file->open(QIODevice::ReadOnly)) {
            Outcome unreadable;
            unreadable.unreadable = exchange->file->errorString();
            co_return unreadable;
        }
        // Checked before anything is sent, since the head promises the length of the whole range.
        // A failure up to here returns without touching the kept connection.
        if (exchange->file->size() < r.end) {
            Outcome unreadable;
            unreadable.unreadable = QStringLiteral("%1 is shorter than the %2 bytes to send").arg(r.path).arg(r.end);
            co_return unreadable;
        }
        exchange->bodySize = std::max<qint64>(0, r.end - r.begin);
    } else {
        exchange->bodySize = r.bytes.size();
    }
    QByteArray target = r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray head = r.verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(r.url) + "\r\n";
    for (const auto &[name, value] : r.headers) {
        // Both are written by this method from the URL and the real body size; passing on the
        // caller's would put them in the head twice.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 || name.compare("Host", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(exchange->bodySize) + "\r\n\r\n";
    exchange->head = std::move(head);
    m_exchange = std::move(exchange);
    start(false);
    // The outcome is tested, not the signal, because finish() may already have run inside start(),
    // in which case nothing is awaited. Its signal then arrives late, perhaps during the next
    // request, and this loop just goes back to waiting.
    while (!m_outcome)
        co_await qCoro(this, &HttpUploadConnection::exchangeEnded);
    Outcome outcome = std::move(*m_outcome);
    m_outcome.reset();
    co_return outcome;
}

// Begins the exchange, or begins it again after a failure on a kept connection. Everything counted
// or read so far is reset, while the request and its head stay as send() built them. On a resend
// the observer and the progress callback therefore start over from the beginning of the body.
void HttpUploadConnection::start(bool freshConnection)
{
    Exchange &x = *m_exchange;
    x.queued = 0;
    x.written = 0;
    x.reported = 0;
    x.answerStarted = false;
    x.in.clear();
    x.headRead = false;
    x.answer = Outcome();
    x.sslErrors.clear();
    // Needed for a resend as well as for the first try, because pump() has moved the file position
    // on.
    if (x.file && !x.file->seek(x.request.begin)) {
        Outcome unreadable;
        unreadable.unreadable = x.file->errorString();
        finish(std::move(unreadable));
        return;
    }
    const QString origin = originOf(x.request.url);
    // An https request also needs the handshake finished, so a socket that is connected but not
    // encrypted is replaced.
    const bool usable = m_socket && m_socket->state() == QAbstractSocket::ConnectedState
        && (!isSecure(x.request.url) || m_socket->isEncrypted());
    if (m_socket && (freshConnection || origin != m_origin || !usable))
        dropSocket();
    // Started before connecting, so the time spent on the connection and the TLS handshake counts
    // as idle time too.
    restartIdleTimer();
    if (m_socket) {
        x.reused = true;
        writeHead();
        return;
    }
    x.reused = false;
    m_origin = origin;
    connectSocket();
}

// Makes the socket and returns at once; the head is written later from a signal. Each handler
// compares its own socket with m_socket, so one that has been replaced cannot act on the current
// exchange.
void HttpUploadConnection::connectSocket()
{
    const QUrl &url = m_exchange->request.url;
    const bool secure = isSecure(url);
    auto *socket = new QSslSocket(this);
    m_socket = socket;
    connect(socket, &QAbstractSocket::connected, this, [this, socket, secure] {
        if (socket != m_socket)
            return;
        // Each piece goes out at once: the end of a body does not wait for the server's
        // acknowledgement of what went before.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!secure && m_exchange)
            writeHead();
    });
    // For https the head is written from here and for http from `connected`, so it goes out once
    // per connection.
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (socket == m_socket && m_exchange)
            writeHead();
    });
    // The errors are only noted. As nothing tells the socket to ignore them, Qt fails the
    // handshake, and onSocketError() adds this list to the outcome.
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        if (socket == m_socket && m_exchange)
            m_exchange->sslErrors = errors;
    });
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        if (socket == m_socket)
            onReadyRead();
    });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket](qint64 bytes) {
        if (socket == m_socket)
            onBytesWritten(bytes);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket)
            onSocketError();
    });
    if (secure) {
        // Must come before connectToHostEncrypted(), as the handshake uses the configuration set
        // by then.
        if (m_context)
            socket->setSslConfiguration(*m_context);
        socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        socket->connectToHost(url.host(), quint16(url.port(80)));
    }
}

void HttpUploadConnection::writeHead()
{
    m_socket->write(m_exchange->head);
    pump();
}

// Tops up the socket's buffer and returns; onBytesWritten() calls it again as the buffer drains.
// It may end the exchange, so callers must not use m_exchange afterwards without a check.
void HttpUploadConnection::pump()
{
    Exchange &x = *m_exchange;
    // The mark is tested before a piece is added, so the buffer may pass it by up to one piece.
    // With a 300-byte head waiting and nothing sent meanwhile, two 1 MiB pieces go in and the loop
    // stops at 2 MiB + 300 bytes.
    while (x.queued < x.bodySize && m_socket->bytesToWrite() < kHighWater) {
        const qint64 size = std::min(kPiece, x.bodySize - x.queued);
        if (x.file) {
            x.piece.resize(size);
            const qint64 read = x.file->read(x.piece.data(), size);
            // Nothing read although bytes are due: a read error, or a file that became shorter
            // after send() checked it. The promised length can no longer be met, so the connection
            // is given up. A merely short read is fine, as `queued` grows by what was read.
            if (read <= 0) {
                Outcome unreadable;
                unreadable.unreadable = x.file->errorString();
                dropSocket();
                finish(std::move(unreadable));
                return;
            }
            // The observer gets the offset in the file, not in the body, and a view of `piece`
            // that the next read overwrites.
            if (x.request.observer)
                x.request.observer(x.request.begin + x.queued, QByteArrayView(x.piece.constData(), read));
            m_socket->write(x.piece.constData(), read);
            x.queued += read;
        } else {
            m_socket->write(x.request.bytes.constData() + x.queued, size);
            x.queued += size;
        }
    }
}

void HttpUploadConnection::onBytesWritten(qint64 bytes)
{
    if (!m_exchange)
        return;
    Exchange &x = *m_exchange;
    x.written += bytes;
    restartIdleTimer();
    // `written` includes the head, which is taken off here. With a 300-byte head and a 1000-byte
    // body, 200 bytes written count as 0 and 800 as 500. An empty body is thus never reported.
    const qint64 sent = std::clamp<qint64>(x.written - x.head.size(), 0, x.bodySize);
    if (sent != x.reported && x.request.progress) {
        x.reported = sent;
        x.request.progress(sent, x.bodySize);
    }
    // Checked again because the progress callback has run in between.
    if (m_exchange && m_socket)
        pump();
}

void HttpUploadConnection::onReadyRead()
{
    if (!m_exchange) {
        // Nothing is asked: whatever comes is no answer to keep the connection for.
        dropSocket();
        return;
    }
    m_exchange->in += m_socket->readAll();
    m_exchange->answerStarted = true;
    restartIdleTimer();
    parse();
}

// Takes as much of the answer as has arrived and returns when more is needed; the position is kept
// in the exchange, so the next readyRead continues from there. Once finish() has run, `x` refers
// to a destroyed object, which is why each failure returns at once.
void HttpUploadConnection::parse()
{
    Exchange &x = *m_exchange;
    const qint64 limit = x.request.maxAnswerBytes;
    const auto protocolFailure = [this](const char *text) {
        Outcome failed;
        failed.error = QNetworkReply::ProtocolFailure;
        failed.errorText = QString::fromLatin1(text);
        dropSocket();
        finish(std::move(failed));
    };
    const auto tooLarge = [this] {
        Outcome failed;
        failed.tooLarge = true;
        dropSocket();
        finish(std::move(failed));
    };
    while (!x.headRead) {
        const qsizetype end = x.in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (x.in.size() > kMaxHead)
                protocolFailure("The answer's head is too large");
            return;
        }
        const QList<QByteArray> lines = x.in.left(end).split('\n');
        x.in.remove(0, end + 4);
        const QByteArray statusLine = lines.front().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool numeric = false;
        const int status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !numeric || status < 100 || status > 999)
            return protocolFailure("The server's answer is not HTTP");
        // An interim answer (100 Continue): the real one follows.
        if (status < 200)
            continue;
        Outcome &answer = x.answer;
        answer.status = status;
        // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". Without a
        // second space the search yields the whole line, which is cleared below.
        answer.reason = statusLine.mid(statusLine.indexOf(' ', statusLine.indexOf(' ') + 1) + 1);
        if (parts.size() < 3)
            answer.reason.clear();
        bool chunked = false;
        std::optional<qint64> length;
        // HTTP/1.0 closes unless the server says keep-alive; HTTP/1.1 stays open unless it says
        // close.
        bool close = statusLine.startsWith("HTTP/1.0");
        for (qsizetype at = 1; at < lines.size(); ++at) {
            const QByteArray line = lines[at].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            answer.headers.append({name, value});
            const QByteArray lower = value.toLower();
            if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && lower.contains("chunked"))
                chunked = true;
            else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
            else if (name.compare("Connection", Qt::CaseInsensitive) == 0)
                close = lower.contains("close") || (close && !lower.contains("keep-alive"));
        }
        x.headRead = true;
        x.closeAfter = close;
        // These statuses have no body whatever their headers say; waiting for one would last until
        // the idle time-out.
        if (status == 204 || status == 304) {
            x.framing = Exchange::Framing::length;
            x.remaining = 0;
        } else if (chunked) {
            x.framing = Exchange::Framing::chunked;
            x.remaining = kSizeLine;
        } else if (length) {
            if (*length < 0)
                return protocolFailure("The answer's length is not a number");
            // Refused on the announced length, before the body is collected. A limit of 0 means no
            // bound.
            if (limit > 0 && *length > limit)
                return tooLarge();
            x.framing = Exchange::Framing::length;
            x.remaining = *length;
        } else {
            x.framing = Exchange::Framing::untilClose;
            x.closeAfter = true;
        }
    }

    Outcome &answer = x.answer;
    switch (x.framing) {
    case Exchange::Framing::length: {
        // With 1000 bytes due and 400 received, 400 are taken and 600 stay due for the next call.
        // Bytes beyond the length stay in `in`.
        const qint64 take = std::min<qint64>(x.remaining, x.in.size());
        answer.body += x.in.left(take);
        x.in.remove(0, take);
        x.remaining -= take;
        if (x.remaining > 0)
            return;
        break;
    }
    case Exchange::Framing::chunked:
        // For "5\r\nhello\r\n0\r\n\r\n" the size line sets 5, the loop waits for 7 bytes and takes
        // "hello", then size 0 switches to the trailers, where the empty line ends the body.
        for (;;) {
            if (x.remaining == kSizeLine) {
                // A chunk's size line.
                const qsizetype lineEnd = x.in.indexOf("\r\n");
                if (lineEnd < 0)
                    return;
                const QByteArray line = x.in.left(lineEnd);
                x.in.remove(0, lineEnd + 2);
                bool numeric = false;
                // The size is hexadecimal and anything after a ';' is dropped: "1a;x=y" means 26
                // bytes.
                const qint64 size = line.split(';').front().trimmed().toLongLong(&numeric, 16);
                if (!numeric || size < 0)
                    return protocolFailure("A chunk of the answer has no size");
                x.remaining = size == 0 ? kTrailers : size;
                if (limit > 0 && answer.body.size() + size > limit)
                    return tooLarge();
            }
            if (x.remaining == kTrailers) {
                // After the last chunk, its trailers up to an empty line.
                const qsizetype lineEnd = x.in.indexOf("\r\n");
                if (lineEnd < 0)
                    return;
                const bool last = lineEnd == 0;
                x.in.remove(0, lineEnd + 2);
                // This leaves the for loop; the break after the loop then leaves the switch.
                if (last)
                    break;
                continue;
            }
            // The chunk's bytes and the line break after them.
            if (x.in.size() < x.remaining + 2)
                return;
            answer.body += x.in.left(x.remaining);
            x.in.remove(0, x.remaining + 2);
            x.remaining = kSizeLine;
            if (limit > 0 && answer.body.size() > limit)
                return tooLarge();
        }
        break;
    case Exchange::Framing::untilClose:
        answer.body += x.in;
        x.in.clear();
        if (limit > 0 && answer.body.size() > limit)
            return tooLarge();
        // Complete when the server closes the connection (onSocketError).
        return;
    }
    // A body not sent whole, or an answer with more after it, leaves the connection unusable.
    if (x.closeAfter || x.queued < x.bodySize || !x.in.isEmpty())
        dropSocket();
    // Moved out first, as finish() destroys the exchange. If the socket was not dropped above, it
    // stays connected for the next send().
    Outcome outcome = std::move(x.answer);
    outcome.answered = true;
    finish(std::move(outcome));
}

void HttpUploadConnection::onSocketError()
{
    // Read before dropSocket(), which clears m_socket.
    const QAbstractSocket::SocketError error = m_socket->error();
    if (!m_exchange) {
        // The server closed the idle connection: the next request makes a new one.
        dropSocket();
        return;
    }
    Exchange &x = *m_exchange;
    // With no length given, the server's close is what marks the end of the body, so it counts as
    // success here.
    if (x.headRead && x.framing == Exchange::Framing::untilClose && error == QAbstractSocket::RemoteHostClosedError) {
        dropSocket();
        Outcome outcome = std::move(x.answer);
        outcome.answered = true;
        finish(std::move(outcome));
        return;
    }
    // Only a kept socket qualifies: the server may have closed it just as this request went out.
    // Once a byte of the answer has come, or on a new connection, the failure is reported instead.
    if (x.reused && !x.resent && !x.answerStarted
        && (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)) {
        x.resent = true;
        start(true);
        return;
    }
    Outcome failed;
    failed.error = replyError(error);
    failed.errorText = m_socket->errorString();
    failed.sslErrors = x.sslErrors;
    dropSocket();
    finish(std::move(failed));
}

// Callers drop the socket beforehand unless it may serve another request.
void HttpUploadConnection::finish(Outcome outcome)
{
    m_idle->stop();
    m_exchange.reset();
    m_outcome = std::move(outcome);
    // Told from the event loop: the waiting request goes on (and may send the next one) once
    // the socket's handler that ended this one has returned.
    QTimer::singleShot(0, this, [this] { Q_EMIT exchangeEnded(); });
}

// Forgets the socket and disconnects its signals before abort(), so closing it cannot call back
// into onSocketError(). It is deleted later because this often runs inside one of the socket's own
// signal handlers.
void HttpUploadConnection::dropSocket()
{
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    m_origin.clear();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Called at the start and whenever bytes move either way. With 30000 ms, a byte after 29 s puts
// the deadline at 59 s.
void HttpUploadConnection::restartIdleTimer()
{
    const int timeout = m_exchange ? m_exchange->request.idleTimeoutMs : 0;
    if (timeout > 0)
        m_idle->start(timeout);
    else
        m_idle->stop();
}

} // namespace api

#include "moc_http_upload_connection.cpp"
