#pragma once

#include "api/http/http_client_options.h"
#include "api/http/to_document_url.h"
#include "meta/results/result.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoroTask>

#include <optional>
#include <string>

namespace api {

// The answer of one transfer request: status, headers and the whole body.
struct TransferResponse {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
};

// The HTTP client of file downloads and uploads. It trusts what the API session's connection
// trusts; when that trust could not be set up, every request fails with the set-up error
// rather than falling back to the platform's roots.
class TransferHttpClient {
public:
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

private:
    std::optional<QSslConfiguration> m_securityContext;
    std::optional<std::string> m_setupError;
};

// The transfer client for the API session `session` answers (the platform's trust without
// one). A set-up failure is logged at debug level and yields a client whose requests fail.
QCoro::Task<TransferHttpClient> makeTransferHttpClient(ApiSessionOptionsProvider session);

} // namespace api
