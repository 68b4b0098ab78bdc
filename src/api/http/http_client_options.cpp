/*
 * Derives two things from a server's connection settings: its authorization value and its TLS
 * trust. The trust comes from the certificate store's chain, which replaces the default
 * authorities when there is one.
 */
#include "api/http/http_client_options.h"

#include "api/http/certificate_store.h"
#include "meta/results/platform_error_adapter.h"

#include <QSslCertificate>

#include <stdexcept>

namespace api {

std::optional<QString> HttpClientOptions::authorizationHeader() const
{
    for (const auto &[name, value] : headers) {
        if (name.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QSslConfiguration pinnedSecurityContext(const QByteArray &pemChain)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pemChain, QSsl::Pem);
    // Qt reports unreadable PEM as an empty list, not as an error, so it has to be caught here.
    if (certificates.isEmpty())
        throw std::runtime_error(meta::PlatformErrorAdapter::unreadablePinnedChainText());
    // Starting from the default keeps the other TLS settings; only the authorities are replaced.
    QSslConfiguration context = QSslConfiguration::defaultConfiguration();
    // Only the chain: neither the platform's roots nor certificates fetched on demand.
    context.setCaCertificates(certificates);
    return context;
}

QCoro::Task<std::optional<QSslConfiguration>> HttpClientOptions::loadSecurityContext() const
{
    std::optional<QByteArray> chain = co_await CertificateStore::selectCertificate(baseAddress);
    if (!chain)
        co_return std::nullopt;
    co_return pinnedSecurityContext(*chain);
}

} // namespace api
