#include "api/http/transfer_http_client.h"

#include "meta/results/http_service_error.h"
#include "meta/log/logging_client.h"
#include "meta/results/platform_error_adapter.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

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
        TransferResponse{status.toInt(), reply->rawHeaderPairs(), reply->readAll(),
                         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()});
}

namespace {

meta::HttpServiceError transferError(const QNetworkRequest &request, const QByteArray &verb, int status,
                                     const std::string &message)
{
    const QUrl url = request.url();
    return meta::HttpServiceError(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString(),
                                  verb.toStdString(), url.path().toStdString(), status, std::nullopt, std::nullopt,
                                  std::nullopt, message);
}

} // namespace

QCoro::Task<meta::Result<int>> TransferHttpClient::download(QNetworkRequest request, QString path,
                                                            DownloadProgress progress) const
{
    const QByteArray verb = QByteArrayLiteral("GET");
    if (m_setupError)
        co_return transferError(request, verb, 0, *m_setupError);
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        co_return transferError(request, verb, 0, "Cannot write " + path.toStdString() + ": "
                                                      + file->errorString().toStdString());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (m_securityContext)
        request.setSslConfiguration(*m_securityContext);

    auto network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    // The body is written as it comes; a disk slower than the network holds back the reading
    // rather than the memory filling up. A larger buffer reads no faster: with 4 MiB the
    // download's peak memory grew by 20-37 MiB, with 1 MiB by 7-9 MiB.
    reply->setReadBufferSize(1 << 20);
    QList<QSslError> sslErrors;
    bool writeFailed = false;
    QNetworkReply *raw = reply.get();
    QSaveFile *target = file.get();
    const auto drain = [raw, target, &writeFailed] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray bytes = raw->readAll();
        if (status.toInt() == 200 && !writeFailed && target->write(bytes) != bytes.size())
            writeFailed = true;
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
    const bool complete = raw->error() == QNetworkReply::NoError
        || (code != 200 && raw->error() >= QNetworkReply::ContentAccessDenied);
    if (!complete) {
        file->cancelWriting();
        co_return transferError(request, verb, meta::PlatformErrorAdapter::isSocketError(raw->error()) ? 503 : 0,
                                "The download broke off: " + raw->errorString().toStdString());
    }
    if (code != 200) {
        file->cancelWriting();
        co_return meta::Result<int>::success(code);
    }
    if (writeFailed || !file->commit())
        co_return transferError(request, verb, 0, "Cannot write " + path.toStdString() + ": "
                                                      + file->errorString().toStdString());
    co_return meta::Result<int>::success(code);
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
