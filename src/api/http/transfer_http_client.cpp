#include "api/http/transfer_http_client.h"

#include "meta/results/http_service_error.h"
#include "meta/log/logging_client.h"
#include "meta/results/platform_error_adapter.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroSignal>

#include <memory>

namespace api {

TransferHttpClient TransferHttpClient::failing(std::string setupError)
{
    TransferHttpClient client;
    client.m_setupError = std::move(setupError);
    return client;
}

QCoro::Task<meta::Result<TransferResponse>> TransferHttpClient::send(QNetworkRequest request, QByteArray verb,
                                                                     QByteArray body) const
{
    const std::string host = request.url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString();
    const std::string path = request.url().path().toStdString();
    if (m_setupError)
        co_return meta::HttpServiceError(host, verb.toStdString(), path, 0, std::nullopt, std::nullopt, std::nullopt,
                                         *m_setupError);
    const std::optional<QSslConfiguration> context = m_securityContext;
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (context)
        request.setSslConfiguration(*context);

    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, verb, body));
    QList<QSslError> sslErrors;
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors = errors; });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QUrl url = request.url();
        co_return meta::HttpServiceError(
            host, verb.toStdString(), path, meta::PlatformErrorAdapter::isSocketError(reply->error()) ? 503 : 0,
            std::nullopt, std::nullopt, std::nullopt,
            meta::PlatformErrorAdapter::networkErrorText(url.host().toStdString(),
                                                         url.port(url.scheme() == QLatin1String("https") ? 443 : 80),
                                                         reply->error(), reply->errorString(), sslErrors));
    }
    co_return meta::Result<TransferResponse>::success(
        TransferResponse{status.toInt(), reply->rawHeaderPairs(), reply->readAll()});
}

QCoro::Task<TransferHttpClient> makeTransferHttpClient(ApiSessionOptionsProvider session)
{
    try {
        std::optional<HttpClientOptions> options = session ? session() : std::nullopt;
        if (!options)
            co_return TransferHttpClient();
        co_return TransferHttpClient(co_await options->loadSecurityContext());
    } catch (const std::exception &e) {
        meta::debugLog().debug(e.what());
        co_return TransferHttpClient::failing(e.what());
    }
}

} // namespace api
