/*
 * Decides whether an address belongs to the production services environment and turns pasted text
 * into bytes to store. The address check compares scheme, host and effective port, so path and
 * query play no part in it.
 */
#include "admin/certificate_rules.h"

#include "api/session/miravolt_services_endpoint_configuration.h"

#include <QSslCertificate>

#include <optional>

namespace admin {

namespace {

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int standard = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    // An https address without a port yields 443 and so equals one that spells out port 443; other
    // schemes without a port yield -1.
    return url.port(standard);
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QUrl productionServicesAddress()
{
    const auto environments = api::MiravoltServicesEndpointConfiguration::alternatives();
    return environments.empty() ? QUrl() : environments.front().servicesAddress();
}

bool isProductionServicesAddress(const QUrl &address)
{
    const QUrl production = productionServicesAddress();
    // Without environments the production address is an empty QUrl, and these checks answer false
    // before an equally empty address could match it.
    return production.isValid() && !production.host().isEmpty() && sameOrigin(address, production);
}

std::optional<QByteArray> chainToStore(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text.toUtf8();
}

bool holdsCertificate(const QByteArray &chain)
{
    return !QSslCertificate::fromData(chain, QSsl::Pem).isEmpty();
}

} // namespace admin
