#pragma once

#include "api/http/http_client_options.h"
#include "api/http/to_document_url.h"
#include "meta/results/result.h"

#include <QByteArrayView>

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace api {
class HttpUploadConnection;
}

namespace api {

// The answer of one transfer request: status, reason phrase, headers and the whole body.
struct TransferResponse {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    // The status line's reason phrase ("Not Found"); empty when the answer gave none.
    QByteArray reason;

    // The first value of the header `name` (any case), or empty.
    QByteArray header(const QByteArray &name) const;
};

// What went wrong with an upload request that got no HTTP answer: the error code of its
// HttpServiceError (status 503 or 0), so that callers can tell the kinds apart.
enum class TransferFailureKind { connectionTimeout, transferTimeout, cancelled, connectionError, badCertificate, other };

// The error code an upload request's failure carries for `kind` ("transfer_connection_timeout", …).
std::string transferFailureCode(TransferFailureKind kind);
// The kind of an upload request's failure, by its error code; none for a failure that is not
// one (an HTTP answer, any other failure).
std::optional<TransferFailureKind> transferFailureKind(const meta::Failure &failure);

// The most bytes an answer read whole into memory may have (send(), and the answers of the
// uploads): a report's PDF fits; a larger answer is broken off as it arrives and fails with
// "The answer is larger than 256 MiB". download() streams into a file and has no such bound.
inline constexpr qint64 kMaxTransferAnswerBytes = 256 * 1024 * 1024;

// The HTTP client of file downloads and uploads. It trusts what the API session's connection
// trusts; when that trust could not be set up, every request fails with the set-up error
// rather than falling back to the platform's roots.
class TransferHttpClient {
public:
    // (bytes received, total bytes announced or -1 when the answer announces none).
    using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
    // (bytes of the body sent, the body's length).
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    // Sees each piece of a file range as it is read for sending: (offset in the file, bytes).
    // A piece may be read again when the request is sent again.
    using BodyObserver = std::function<void(qint64 fileOffset, QByteArrayView bytes)>;

    TransferHttpClient() = default;
    explicit TransferHttpClient(std::optional<QSslConfiguration> securityContext)
        : m_securityContext(std::move(securityContext))
    {
    }
    static TransferHttpClient failing(std::string setupError);

    // The TLS context every request uses: none means the platform's default.
    const std::optional<QSslConfiguration> &securityContext() const { return m_securityContext; }
    const std::optional<std::string> &setupError() const { return m_setupError; }

    // Sends `body` with `verb` ("GET", "POST", "PUT" …); redirects are not followed. A failure
    // that leaves no HTTP response is an HttpServiceError with status 503 (socket error) or 0;
    // so is an answer of more than `maxAnswerBytes`, broken off as it arrives.
    QCoro::Task<meta::Result<TransferResponse>> send(QNetworkRequest request, QByteArray verb, QByteArray body = {},
                                                     qint64 maxAnswerBytes = kMaxTransferAnswerBytes) const;

    // GETs `request` into the file `path`, streamed as it arrives (its folder is made when
    // missing). The bytes go into a temporary file beside the target, which replaces the
    // target only when the whole body of a 200 answer has arrived; any other answer, or a
    // connection lost on the way, leaves no file behind. Answers the HTTP status of an answer
    // that came whole (200 or not); a transfer that broke off, or a failure that leaves no
    // HTTP response, is an HttpServiceError (status 503 for a socket error, else 0).
    QCoro::Task<meta::Result<int>> download(QNetworkRequest request, QString path,
                                            DownloadProgress progress = {}) const;

    // Sends `body` as send() does, but a failure that leaves no HTTP response carries its
    // TransferFailureKind as error code, as the uploads below do. Like sendFileRange(), it goes
    // out on the client's kept upload connection (HTTP/1.1, no proxy of Qt's HTTP stack's
    // own, the client's TLS context), shared by the client's copies.
    QCoro::Task<meta::Result<TransferResponse>> sendBody(QNetworkRequest request, QByteArray verb,
                                                         QByteArray body) const;

    // Sends the bytes [begin, end) of the file `path` as the body, streamed from the file,
    // on the kept upload connection: the requests of one upload (its blocks) reuse it.
    // Every HTTP status is an answer. A failure that leaves no HTTP response is an
    // HttpServiceError whose error code names its TransferFailureKind; so is a file that
    // cannot be read (kind other).
    QCoro::Task<meta::Result<TransferResponse>> sendFileRange(QNetworkRequest request, QByteArray verb, QString path,
                                                              qint64 begin, qint64 end, UploadProgress progress = {},
                                                              BodyObserver observer = {}) const;

    // POSTs a multipart form whose one field `field` is the file `path`, under `filename` with
    // the media type `contentType` (a text that is no media type fails before sending). The
    // file is streamed; answers and failures as for sendFileRange.
    QCoro::Task<meta::Result<TransferResponse>> sendMultipartFile(QNetworkRequest request, QByteArray field,
                                                                  QString path, QString filename, QString contentType,
                                                                  UploadProgress progress = {}) const;

private:
    // The connection manager of the uploads, made at the first and shared by the client's
    // copies, so that the requests of one upload (its blocks) reuse one connection.
    std::shared_ptr<QNetworkAccessManager> uploadNetwork() const;
    // The connection of sendBody() and sendFileRange(), made at the first.
    std::shared_ptr<HttpUploadConnection> uploadConnection() const;

    std::optional<QSslConfiguration> m_securityContext;
    std::optional<std::string> m_setupError;
    mutable std::shared_ptr<QNetworkAccessManager> m_uploadNetwork;
    mutable std::shared_ptr<HttpUploadConnection> m_uploadConnection;
};

// The transfer client for the API session `session` answers (the platform's trust without
// one). A set-up failure is logged at debug level and yields a client whose requests fail.
QCoro::Task<TransferHttpClient> makeTransferHttpClient(ApiSessionOptionsProvider session);

} // namespace api
