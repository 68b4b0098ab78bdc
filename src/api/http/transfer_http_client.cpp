/*
 * Sends HTTP requests and turns each outcome into either an answer or an HttpServiceError. send()
 * and download() build a network manager per call, sendMultipartFile() uses the client's kept
 * manager, and sendBody() and sendFileRange() go out on its kept HttpUploadConnection. The request
 * methods look at m_setupError before anything else, so a client made by failing() never reaches
 * the network. On the manager paths prepare() must run before the request is sent, and signals are
 * connected before the wait for finished(). An HTTP status, even 404 or 500, counts as an answer.
 * Failures of the three upload methods also carry a code from kFailureCodes, which
 * transferFailureKind() reads back.
 */
#include "api/http/transfer_http_client.h"

#include "api/http/answer_limit.h"
#include "api/http/http_upload_connection.h"

#include "meta/results/http_service_error.h"
#include "meta/log/logging_client.h"
#include "meta/results/platform_error_adapter.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <QCoroSignal>

#include <array>
#include <memory>

namespace api {

namespace {

// Read in both directions: transferFailureCode() looks up the text by kind, transferFailureKind()
// the kind by text. The texts must therefore stay distinct, and a new enumerator needs its own row
// here and a larger array size, or its failures read back as `other`.
constexpr std::array<std::pair<TransferFailureKind, const char *>, 6> kFailureCodes{{
    {TransferFailureKind::connectionTimeout, "transfer_connection_timeout"},
    {TransferFailureKind::transferTimeout, "transfer_timeout"},
    {TransferFailureKind::cancelled, "transfer_cancelled"},
    {TransferFailureKind::connectionError, "transfer_connection_error"},
    {TransferFailureKind::badCertificate, "transfer_bad_certificate"},
    {TransferFailureKind::other, "transfer_failed"},
}};

// Redirects are answers, cookies are neither sent nor kept, and the TLS context is the client's.
void prepare(QNetworkRequest &request, const std::optional<QSslConfiguration> &context)
{
    // Keeps Qt's stack on HTTP/1.1 for these requests.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A 302 comes back with its own status and headers, so the caller decides whether to go on to
    // the new location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Without a context the request keeps the TLS configuration it was handed in with.
    if (context)
        request.setSslConfiguration(*context);
}

} // namespace

QByteArray TransferResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    // An absent header and one with an empty value look the same to the caller.
    return {};
}

std::string transferFailureCode(TransferFailureKind kind)
{
    for (const auto &[k, code] : kFailureCodes)
        if (k == kind)
            return code;
    // Reached only by a kind without a row in the table; the text equals that of `other`.
    return "transfer_failed";
}

std::optional<TransferFailureKind> transferFailureKind(const meta::Failure &failure)
{
    // The pointer form of the cast yields null for another failure type instead of throwing, which
    // becomes "no kind" below.
    const auto *http = dynamic_cast<const meta::HttpServiceError *>(&failure);
    if (!http)
        return std::nullopt;
    const std::string code = http->errorCode();
    // Compares the std::string with the table's C string by content, not by address. A code from
    // elsewhere matches no row and gives nullopt.
    for (const auto &[kind, text] : kFailureCodes)
        if (code == text)
            return kind;
    return std::nullopt;
}

// Starts from a default client without a TLS context and sets only the error. The request methods
// return that error before they would use the missing context, so the platform's default trust is
// never used in its place.
TransferHttpClient TransferHttpClient::failing(std::string setupError)
{
    TransferHttpClient client;
    client.m_setupError = std::move(setupError);
    return client;
}

QCoro::Task<meta::Result<TransferResponse>> TransferHttpClient::send(QNetworkRequest request, QByteArray verb,
                                                                     QByteArray body, qint64 maxAnswerBytes) const
{
    // For a URL with the path /a/b and the query x=1, `host` keeps the scheme, host name and port,
    // and `path` becomes "/a/b". The query appears in neither, so it stays out of the error.
    const std::string host = request.url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString();
    const std::string path = request.url().path().toStdString();
    if (m_setupError)
        co_return meta::HttpServiceError(host, verb.toStdString(), path, 0, std::nullopt, std::nullopt, std::nullopt,
                                         *m_setupError);
    // `request` was taken by value, so these settings change this call's copy and not the caller's
    // object.
    prepare(request, m_securityContext);

    // Declared before the reply so that it is destroyed after it. The reply is the manager's
    // child: in the other order the manager would delete it first and the unique_ptr would delete
    // it a second time.
    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, verb, body));
    // Hooked up before the wait, because the bound has to act while bytes arrive. The shared flag
    // is read once the reply has finished.
    const std::shared_ptr<const bool> tooLarge = limitAnswerBytes(reply.get(), maxAnswerBytes);
    QList<QSslError> sslErrors;
    // Only notes the errors for the failure text. Since ignoreSslErrors() is not called, the
    // handshake still fails on them.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    // finished() is emitted once. Waiting for it after it has already gone out would suspend this
    // coroutine for good.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Tested before the status: a reply broken off for its size may already have a valid status
    // from its headers, and would otherwise pass for a full answer with a cut body.
    if (*tooLarge)
        co_return meta::HttpServiceError(host, verb.toStdString(), path, 0, std::nullopt, std::nullopt, std::nullopt,
                                         answerTooLargeText(maxAnswerBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The test is on the status and not on reply->error(), because Qt also reports an error for
    // answers such as 404. Only a reply without a status is a failure here.
    if (!status.isValid()) {
        const QUrl url = request.url();
        // The port in the text falls back to the scheme's default: 443 for https, 80 for anything
        // else, when the URL names none.
        co_return meta::HttpServiceError(
            host, verb.toStdString(), path, meta::PlatformErrorAdapter::isSocketError(reply->error()) ? 503 : 0,
            std::nullopt, std::nullopt, std::nullopt,
            meta::PlatformErrorAdapter::networkErrorText(url.host().toStdString(),
                                                         url.port(url.scheme() == QLatin1String("https") ? 443 : 80),
                                                         reply->error(), reply->errorString(), sslErrors));
    }
    co_return meta::Result<TransferResponse>::success(
        TransferResponse{status.toInt(), reply->rawHeaderPairs(), reply->readAll(),
                         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()});
}

namespace {

// Builds the failures of download() with the URL split as in send(): scheme and authority as the
// host, the path on its own, the query left out.
meta::HttpServiceError transferError(const QNetworkRequest &request, const QByteArray &verb, int status,
                                     const std::string &message)
{
    const QUrl url = request.url();
    return meta::HttpServiceError(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString(),
                                  verb.toStdString(), url.path().toStdString(), status, std::nullopt, std::nullopt,
                                  std::nullopt, message);
}

} // namespace

// Runs in three stages: open a QSaveFile, let drain() move the body into it while the reply runs,
// then judge the outcome. The order of the checks matters: no status, broken off, not 200, wrong
// length, and only then commit(), the one step that touches the target.
QCoro::Task<meta::Result<int>> TransferHttpClient::download(QNetworkRequest request, QString path,
                                                            DownloadProgress progress) const
{
    const QByteArray verb = QByteArrayLiteral("GET");
    if (m_setupError)
        co_return transferError(request, verb, 0, *m_setupError);
    // The result is not needed here: a folder that could not be made shows up as the failed open()
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Bytes go to a temporary file until commit(). Destroying the object without a commit discards
    // them, so an early return leaves an existing target as it was.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        co_return transferError(request, verb, 0, "Cannot write " + path.toStdString() + ": "
                                                      + file->errorString().toStdString());
    prepare(request, m_securityContext);

    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    // The body is written as it comes; a disk slower than the network holds back the reading
    // rather than the memory filling up. A larger buffer reads no faster: with 4 MiB the
    // download's peak memory grew by 20-37 MiB, with 1 MiB by 7-9 MiB.
    reply->setReadBufferSize(1 << 20);
    QList<QSslError> sslErrors;
    bool writeFailed = false;
    qint64 written = 0;
    // The lambdas and the wait use plain pointers; ownership stays with the unique_ptrs, which
    // live in the coroutine's frame until it ends.
    QNetworkReply *raw = reply.get();
    QSaveFile *target = file.get();
    // Takes whatever the reply has buffered. It reads even when the bytes are not wanted, because
    // the read buffer is bounded: left full, it would hold back the rest of the body and
    // finished() would not come.
    const auto drain = [raw, target, &writeFailed, &written] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray bytes = raw->readAll();
        // Only a 200 body belongs in the file. The text of an error page or a redirect is read and
        // dropped.
        if (status.toInt() == 200 && !writeFailed) {
            // write() returns -1 on an error, which never equals a size, so one comparison covers
            // both an error and a short write.
            if (target->write(bytes) != bytes.size())
                writeFailed = true;
            written += bytes.size();
        }
    };
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    if (progress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [progress](qint64 received, qint64 total) { progress(received, total); });
    }
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Picks up bytes that came without a readyRead() reaching drain(), for instance when the reply
    // had finished before the signal was connected. It must precede the length check, which relies
    // on `written`.
    drain();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        file->cancelWriting();
        const QUrl url = request.url();
        co_return transferError(
            request, verb, meta::PlatformErrorAdapter::isSocketError(raw->error()) ? 503 : 0,
            meta::PlatformErrorAdapter::networkErrorText(url.host().toStdString(),
                                                         url.port(url.scheme() == QLatin1String("https") ? 443 : 80),
                                                         raw->error(), raw->errorString(), sslErrors));
    }
    const int code = status.toInt();
    // Qt sets an error for HTTP statuses such as 404 too, with values from ContentAccessDenied
    // upwards, while connection and proxy errors lie below. A 404 with ContentNotFoundError thus
    // came whole, but a 404 with RemoteHostClosedError broke off. For a 200 no error at all is
    // accepted.
    const bool complete = raw->error() == QNetworkReply::NoError
        || (code != 200 && raw->error() >= QNetworkReply::ContentAccessDenied);
    if (!complete) {
        file->cancelWriting();
        co_return transferError(request, verb, meta::PlatformErrorAdapter::isSocketError(raw->error()) ? 503 : 0,
                                "The download broke off: " + raw->errorString().toStdString());
    }
    // Still a success of the transfer: a 404 gives success(404), and the caller has to look at the
    // number before it expects a file.
    if (code != 200) {
        file->cancelWriting();
        co_return meta::Result<int>::success(code);
    }
    // A connection closed before the announced length has come is not always an error of the
    // reply: the body is complete only when it holds every byte the answer announced (counted
    // where nothing was encoded, since a decoded body has another length).
    bool lengthKnown = false;
    // Stays false when the answer has no Content-Length, as with a chunked body; the comparison
    // below is then skipped.
    const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    const QByteArray encoding = raw->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    // With 1000 bytes announced and 600 written this fails as "600 of 1000 bytes came". The status
    // is a fixed 503, because the reply itself reports no error at this point and could not supply
    // one.
    if (lengthKnown && (encoding.isEmpty() || encoding == "identity") && written != announced) {
        file->cancelWriting();
        co_return transferError(request, verb, 503,
                                "The download broke off: " + std::to_string(written) + " of " + std::to_string(announced)
                                    + " bytes came");
    }
    // After a failed write the short circuit skips commit(), so a file with a gap cannot replace
    // the target. commit() can fail as well, and the target then keeps its former content.
    if (writeFailed || !file->commit())
        co_return transferError(request, verb, 0, "Cannot write " + path.toStdString() + ": "
                                                      + file->errorString().toStdString());
    co_return meta::Result<int>::success(code);
}

namespace {

// The counterpart of transferError() for uploads: it also passes the kind's code, which lets
// transferFailureKind() recover the kind from the finished error.
meta::HttpServiceError uploadFailure(const QNetworkRequest &request, const QByteArray &verb, int status,
                                     TransferFailureKind kind, const std::string &message)
{
    const QUrl url = request.url();
    return meta::HttpServiceError(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString(),
                                  verb.toStdString(), url.path().toStdString(), status, transferFailureCode(kind),
                                  message);
}

// Sorts a failure without an HTTP answer into a kind. `timed` only matters for a cancellation:
// awaitUpload() passes whether a transfer time-out was set, sendOnConnection() whether the
// connection reported one.
TransferFailureKind failureKind(QNetworkReply::NetworkError error, bool timed, const QList<QSslError> &sslErrors)
{
    // Certificate errors come first, since a refused certificate may end the reply with a
    // different error code; one noted error is enough to decide.
    if (!sslErrors.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
        return TransferFailureKind::badCertificate;
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransferFailureKind::connectionTimeout;
    case QNetworkReply::OperationCanceledError:
        // The client cancels nothing itself: a cancellation under a transfer time-out is the
        // time-out.
        return timed ? TransferFailureKind::transferTimeout : TransferFailureKind::cancelled;
    default:
        // Covers the remaining codes with the same isSocketError() test that callers use to choose
        // status 503, so `connectionError` goes together with 503 and `other` with 0.
        return meta::PlatformErrorAdapter::isSocketError(error) ? TransferFailureKind::connectionError
                                                                : TransferFailureKind::other;
    }
}

// Waits for the upload `reply` (which owns its manager's lifetime through `network`) and makes
// its answer or its failure.
QCoro::Task<meta::Result<TransferResponse>> awaitUpload(std::shared_ptr<QNetworkAccessManager> network,
                                                        std::unique_ptr<QNetworkReply> reply, QNetworkRequest request,
                                                        QByteArray verb, TransferHttpClient::UploadProgress progress)
{
    // The reply is the manager's child: it goes first (locals go before the parameters, in
    // reverse order).
    const std::shared_ptr<QNetworkAccessManager> manager = std::move(network);
    // Declared after `manager`, hence destroyed before it. Swapping the two lines would let the
    // manager delete its child while this pointer still owns it.
    const std::unique_ptr<QNetworkReply> owned = std::move(reply);
    QList<QSslError> sslErrors;
    QNetworkReply *raw = owned.get();
    // Uploads use the fixed bound; unlike send(), their callers cannot choose one.
    const std::shared_ptr<const bool> tooLarge = limitAnswerBytes(raw, kMaxTransferAnswerBytes);
    QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    if (progress) {
        // Qt closes a sent body with a report of (0, 0), which is no progress.
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [progress](qint64 sent, qint64 total) {
            if (sent != 0 || total != 0)
                progress(sent, total);
        });
    }
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Precedes the status check for the same reason as in send(): the headers may have arrived
    // before the body was broken off.
    if (*tooLarge)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other, answerTooLargeText(kMaxTransferAnswerBytes));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QUrl url = request.url();
        const QNetworkReply::NetworkError error = raw->error();
        co_return uploadFailure(
            request, verb, meta::PlatformErrorAdapter::isSocketError(error) ? 503 : 0,
            failureKind(error, request.transferTimeout() > 0, sslErrors),
            meta::PlatformErrorAdapter::networkErrorText(url.host().toStdString(),
                                                         url.port(url.scheme() == QLatin1String("https") ? 443 : 80),
                                                         error, raw->errorString(), sslErrors));
    }
    TransferResponse answer{status.toInt(), raw->rawHeaderPairs(), raw->readAll(),
                            raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()};
    co_return meta::Result<TransferResponse>::success(std::move(answer));
}

// type "/" subtype with the token characters of HTTP, and optional parameters.
bool isMediaType(const QString &text)
{
    // Static, so the pattern is compiled once. Anchoring makes the whole text count: "text/plain;
    // charset=utf-8" matches, "text" does not because the slash and subtype are missing.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+(\s*;\s*[^\r\n]*)?)")));
    return pattern.match(text).hasMatch();
}

// A quoted-string of a Content-Disposition parameter: quotes and backslashes escaped, line
// breaks dropped, so a file name cannot add header lines.
QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    // Working byte by byte is sound for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot equal a quote, a backslash or a line break. The name a"b becomes "a\"b"
    // with its surrounding quotes.
    for (const char c : text.toUtf8()) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

// Creates the manager on first use, which is why the member is mutable in a const method. A client
// copied after that shares the manager; one copied before holds a null pointer and makes its own.
std::shared_ptr<QNetworkAccessManager> TransferHttpClient::uploadNetwork() const
{
    if (!m_uploadNetwork)
        m_uploadNetwork = std::make_shared<QNetworkAccessManager>();
    return m_uploadNetwork;
}

std::shared_ptr<HttpUploadConnection> TransferHttpClient::uploadConnection() const
{
    // Made on first use like the manager above. The TLS context is handed over here, once, and not
    // with each request as prepare() does it.
    if (!m_uploadConnection)
        m_uploadConnection = std::make_shared<HttpUploadConnection>(m_securityContext);
    return m_uploadConnection;
}

namespace {

// Sends `body` on the client's kept upload connection and makes its answer or its failure as
// awaitUpload() does.
QCoro::Task<meta::Result<TransferResponse>> sendOnConnection(std::shared_ptr<HttpUploadConnection> connection,
                                                             QNetworkRequest request, QByteArray verb,
                                                             HttpUploadConnection::Request body)
{
    // Holding a reference in the coroutine keeps the connection alive while the request is under
    // way, even if the client that started it is gone.
    const std::shared_ptr<HttpUploadConnection> held = std::move(connection);
    // The callers fill in only the body's source and its callbacks; everything that derives from
    // the request is set here. prepare() plays no part, because the QNetworkRequest serves as a
    // carrier of URL, headers and time-out and is not itself sent.
    body.url = request.url();
    body.verb = verb;
    for (const QByteArray &name : request.rawHeaderList())
        body.headers.append({name, request.rawHeader(name)});
    body.idleTimeoutMs = request.transferTimeout();
    body.maxAnswerBytes = kMaxTransferAnswerBytes;
    // Copied because `body` is moved away on the next line, while the unreadable-file message
    // still needs the path.
    const QString path = body.path;
    QCoro::Task<HttpUploadConnection::Outcome> sending = held->send(std::move(body));
    const HttpUploadConnection::Outcome outcome = co_await std::move(sending);
    // A local read error is reported first and with status 0, as it says nothing about the server.
    if (outcome.unreadable)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other,
                                "Cannot read " + path.toStdString() + ": " + outcome.unreadable->toStdString());
    if (outcome.tooLarge)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other, answerTooLargeText(kMaxTransferAnswerBytes));
    // Past this test the outcome holds an HTTP answer, and whatever its status it is returned as a
    // success.
    if (!outcome.answered) {
        const QUrl url = request.url();
        co_return uploadFailure(
            request, verb, meta::PlatformErrorAdapter::isSocketError(outcome.error) ? 503 : 0,
            failureKind(outcome.error, outcome.timedOut, outcome.sslErrors),
            meta::PlatformErrorAdapter::networkErrorText(url.host().toStdString(),
                                                         url.port(url.scheme() == QLatin1String("https") ? 443 : 80),
                                                         outcome.error, outcome.errorText, outcome.sslErrors));
    }
    co_return meta::Result<TransferResponse>::success(
        TransferResponse{outcome.status, outcome.headers, outcome.body, outcome.reason});
}

} // namespace

QCoro::Task<meta::Result<TransferResponse>> TransferHttpClient::sendBody(QNetworkRequest request, QByteArray verb,
                                                                         QByteArray body) const
{
    if (m_setupError)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other, *m_setupError);
    HttpUploadConnection::Request sent;
    // `path` stays unset: the body comes from memory, in contrast to sendFileRange().
    sent.bytes = std::move(body);
    QCoro::Task<meta::Result<TransferResponse>> sending
        = sendOnConnection(uploadConnection(), std::move(request), std::move(verb), std::move(sent));
    co_return co_await std::move(sending);
}

QCoro::Task<meta::Result<TransferResponse>> TransferHttpClient::sendFileRange(QNetworkRequest request, QByteArray verb,
                                                                              QString path, qint64 begin, qint64 end,
                                                                              UploadProgress progress,
                                                                              BodyObserver observer) const
{
    if (m_setupError)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other, *m_setupError);
    HttpUploadConnection::Request sent;
    sent.path = std::move(path);
    sent.begin = begin;
    // Keeps the range from being negative: begin 100 with end 40 gives [100, 100), an empty body.
    sent.end = std::max(begin, end);
    // The wrapper is installed only when there is a callback, since calling an empty std::function
    // would throw. It drops (0, 0), as awaitUpload() does, so an empty body gives no such report.
    if (progress) {
        // As Qt's stack does, a body's progress is reported from its first byte sent.
        sent.progress = [progress](qint64 done, qint64 total) {
            if (done != 0 || total != 0)
                progress(done, total);
        };
    }
    sent.observer = std::move(observer);
    QCoro::Task<meta::Result<TransferResponse>> sending
        = sendOnConnection(uploadConnection(), std::move(request), std::move(verb), std::move(sent));
    co_return co_await std::move(sending);
}

// Checks the set-up error, the media type and the file in that order, all before a request exists,
// so these failures have status 0 and the kind `other`. The form is then sent through the kept
// manager and awaitUpload() makes the result.
QCoro::Task<meta::Result<TransferResponse>> TransferHttpClient::sendMultipartFile(QNetworkRequest request,
                                                                                  QByteArray field, QString path,
                                                                                  QString filename, QString contentType,
                                                                                  UploadProgress progress) const
{
    const QByteArray verb = QByteArrayLiteral("POST");
    if (m_setupError)
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other, *m_setupError);
    if (!isMediaType(contentType))
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other,
                                "\"" + contentType.toStdString() + "\" is not a media type");
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // A child of the form, so it is closed and deleted together with it, also on the early return
    // below.
    auto *file = new QFile(path, form.get());
    if (!file->open(QIODevice::ReadOnly))
        co_return uploadFailure(request, verb, 0, TransferFailureKind::other,
                                "Cannot read " + path.toStdString() + ": " + file->errorString().toStdString());
    QHttpPart part;
    // Both values pass through quoted(), since field and file name come from the caller and end up
    // inside a header line.
    part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(QString::fromUtf8(field))
                                                 + "; filename=" + quoted(filename));
    part.setRawHeader("Content-Type", contentType.toUtf8());
    // The part does not take ownership of the device. It reads from it during the sending, so the
    // file must live as long as the reply.
    part.setBodyDevice(file);
    form->append(part);
    prepare(request, m_securityContext);
    std::shared_ptr<QNetworkAccessManager> network = uploadNetwork();
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, verb, form.get()));
    // Sending does not take the form over either. The reply becomes its parent first and release()
    // follows, so the form has one owner afterwards and lasts until the reply is destroyed.
    form->setParent(reply.get());
    form.release();
    QCoro::Task<meta::Result<TransferResponse>> waiting
        = awaitUpload(std::move(network), std::move(reply), std::move(request), verb, std::move(progress));
    co_return co_await std::move(waiting);
}

// Has three outcomes: a default client without session options, a client with the loaded TLS
// context, or one whose requests fail with the text of the exception.
QCoro::Task<TransferHttpClient> makeTransferHttpClient(ApiSessionOptionsProvider session)
{
    try {
        // An empty provider and a provider that answers nothing are treated alike.
        std::optional<HttpClientOptions> options = session ? session() : std::nullopt;
        if (!options)
            co_return TransferHttpClient();
        // The await stands inside the try block, so an exception thrown while the context is
        // loading is caught below too and does not leave this coroutine.
        co_return TransferHttpClient(co_await options->loadSecurityContext());
    } catch (const std::exception &e) {
        meta::debugLog().debug(e.what());
        co_return TransferHttpClient::failing(e.what());
    }
}

} // namespace api
