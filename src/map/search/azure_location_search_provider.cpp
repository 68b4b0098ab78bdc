/*
 * Searches addresses through a URL template taken from the configuration of the current session. A
 * successful configure has to come first, since search returns nothing while m_configuration is
 * empty. A search fills the template, checks the resulting address, sends the request and hands
 * the body of a successful answer to readAddressResults.
 */
#include "map/search/azure_location_search_provider.h"

#include "map/search/address_answers.h"
#include "map/search/address_service_request.h"
#include "map/search/search_configuration.h"

#include <QHostAddress>
#include <QUrl>

#include <charconv>
#include <stdexcept>

namespace map {

// Copies the text between matches and puts the encoded value in place of each match. The pattern's
// first capture group must be the variable's name. With a pattern that matches {name}, "q={query}"
// and the value "a b" give "q=a%20b". A name without a value throws, and values the template does
// not use are ignored.
QString expandAddressTemplate(const QString &templateText, const QRegularExpression &variable,
                              const std::map<QString, QString> &values)
{
    QString expanded;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = variable.globalMatch(templateText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        const auto found = values.find(name);
        if (found == values.end())
            throw std::invalid_argument("No value provided for variable " + name.toStdString());
        expanded += templateText.mid(last, match.capturedStart() - last);
        // Encoding keeps a typed & or # inside its own parameter, as %26 or %23.
        expanded += QString::fromLatin1(QUrl::toPercentEncoding(found->second));
        last = match.capturedEnd();
    }
    expanded += templateText.mid(last);
    return expanded;
}

bool isAddressSearchUrlAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QHostAddress does no name lookup: a host name other than localhost yields a null address,
    // which is not loopback.
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

// Writes the fewest digits that read back as the same double, without an exponent: 151.0 comes out
// as "151" and becomes "151.0", while -33.8688 stays as it is. A value too long for the buffer
// falls back to 17 digits, where an exponent may appear; the test for 'n' leaves nan and inf
// alone.
QString shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString::number(value, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

AzureLocationSearchProvider::AzureLocationSearchProvider(const QString &variablePattern) : m_variable(variablePattern)
{
}

// The session is read at each call, so losing it or the feature drops a configuration fetched
// earlier. Otherwise a stored one is kept unless `force` asks for a new fetch.
QCoro::Task<bool> AzureLocationSearchProvider::configure(bool force)
{
    const std::optional<SearchConfigurationSession> session = searchConfigurationSession();
    if (!session || !session->features.azureaddresssearch()) {
        m_configuration.reset();
        co_return false;
    }
    if (!force && m_configuration)
        co_return true;
    m_configuration = co_await azureSearchConfiguration(*session);
    co_return m_configuration.has_value();
}

QCoro::Task<std::vector<LocationSearchResult>> AzureLocationSearchProvider::search(meta::LatLng near, std::string text)
{
    if (!m_configuration)
        co_return {};
    // The comma is already encoded here, because the expansion encodes only the values it inserts.
    const QString templateText = QString::fromStdString(m_configuration->templateurl()) + QStringLiteral("&countrySet=AU%2CNZ");
    const QString address = expandAddressTemplate(templateText, m_variable,
                                                  {{QStringLiteral("accessKey"), QString::fromStdString(m_configuration->accesskey())},
                                                   {QStringLiteral("format"), QStringLiteral("json")},
                                                   {QStringLiteral("query"), QString::fromStdString(text)},
                                                   {QStringLiteral("lat"), shortestDecimal(near.latitude)},
                                                   {QStringLiteral("lon"), shortestDecimal(near.longitude)}});
    // Strict mode rejects a malformed address, where Qt's default mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw AddressServiceError("The address search template is not a valid address");
    // The address carries the access key: it goes over TLS only (plain http to this machine
    // is a local test service).
    if (!isAddressSearchUrlAllowed(url))
        throw AddressServiceError("The address search template of " + url.host().toStdString() + " is not an https address");
    const AddressServiceAnswer answer = co_await sendAddressServiceRequest("GET", url, {});
    // The request returns any status, so an error answer is stopped here before its body is read
    // as results.
    if (answer.status < 200 || answer.status >= 300)
        throw AddressServiceError("The address service " + addressServiceLabel(url) + " answered status " +
                                  std::to_string(answer.status));
    co_return readAddressResults(answer.body.toStdString());
}

QCoro::Task<std::optional<meta::LatLng>> AzureLocationSearchProvider::getCoordinates(std::string)
{
    throw SearchOperationUnsupported("unimplemented");
    // Never reached, but the keyword makes this a coroutine, so the exception surfaces when the
    // task is awaited.
    co_return std::nullopt;
}

} // namespace map
