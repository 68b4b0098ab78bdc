#pragma once

#include "api/http/http_client_options.h"
#include "api/http/to_document_url.h"
#include "meta/results/result.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace api {

// The answer of one transfer request: status, headers and the whole body.
struct TransferResponse {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    // The status line's reason phrase ("Not Found"); empty when the answer gave none.
    QByteArray reason;
};

// The HTTP client of file downloads and uploads. It trusts what the API session's connection
// trusts; when that trust could not be set up, every request fails with the set-up error
// rather than falling back to the platform's roots.
class TransferHttpClient {
public:
    // (bytes received, total bytes announced or -1 when the answer announces none).
    using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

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
    // that leaves no HTTP response is an HttpServiceError with status 503 (socket error) or 0.
    QCoro::Task<meta::Result<TransferResponse>> send(QNetworkRequest request, QByteArray verb,
                                                     QByteArray body = {}) const;

    // GETs `request` into the file `path`, streamed as it arrives (its folder is made when
    // missing). The bytes go into a temporary file beside the target, which replaces the
    // target only when the whole body of a 200 answer has arrived; any other answer, or a
    // connection lost on the way, leaves no file behind. Answers the HTTP status of an answer
    // that came whole (200 or not); a transfer that broke off, or a failure that leaves no
    // HTTP response, is an HttpServiceError (status 503 for a socket error, else 0).
    QCoro::Task<meta::Result<int>> download(QNetworkRequest request, QString path,
                                            DownloadProgress progress = {}) const;

private:
    std::optional<QSslConfiguration> m_securityContext;
    std::optional<std::string> m_setupError;
};

// The transfer client for the API session `session` answers (the platform's trust without
// one). A set-up failure is logged at debug level and yields a client whose requests fail.
QCoro::Task<TransferHttpClient> makeTransferHttpClient(ApiSessionOptionsProvider session);

} // namespace api
