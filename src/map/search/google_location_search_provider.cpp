/*
 * Asks the places service for address suggestions and later for the coordinates of one place,
 * because the suggestion request asks only for ids and texts. A successful configure() comes
 * first: it stores the access key both requests carry and the headers search() sends. In search()
 * a missing host or a failed request throws to the caller, while getCoordinates() turns the same
 * failures into a logged message and no value. Error bodies pass through withoutSent() before they
 * are logged.
 */
#include "map/search/google_location_search_provider.h"

#include "map/search/address_answers.h"
#include "map/search/address_service_request.h"
#include "map/search/search_configuration.h"

#include "api/session/deployment_configuration.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <exception>

namespace map {

namespace {

void logInvalid(std::string message)
{
    meta::debugLog()(meta::Result<>(meta::Err(meta::ErrStatusCode::invalid_argument, std::move(message))));
}

// The places service's address with `path` (already encoded), or none without a configured host.
std::optional<QUrl> placesUrl(const QString &path)
{
    const std::optional<QString> &host = api::DeploymentConfiguration::current().placesSearchHost();
    if (!host || host->isEmpty())
        return std::nullopt;
    QString base = *host;
    // The paths given here begin with a slash, so a host ending in "//" loses both of its own and
    // the joined address has exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

// `body` with every occurrence of the secrets and the searched text cut out: the service may
// echo what it was sent.
std::string withoutSent(QByteArray body, const std::vector<std::string> &sent)
{
    // The match is on exact bytes: with "Main St" sent, "no match for Main St" becomes "no match
    // for …", while "main st" would stay.
    for (const std::string &text : sent) {
        if (!text.empty())
            body.replace(QByteArray::fromStdString(text), "…");
    }
    return body.toStdString();
}

} // namespace

// Losing the session or the feature wipes the key and headers, so getCoordinates() then stops at
// its empty-key check. Without force, a provider already configured answers at once and reads
// nothing.
QCoro::Task<bool> GoogleLocationSearchProvider::configure(bool force)
{
    const std::optional<SearchConfigurationSession> session = searchConfigurationSession();
    if (!session || !session->features.googleplacessearch()) {
        m_accessKey.clear();
        m_headers.clear();
        m_configured = false;
        co_return false;
    }
    if (!force && m_configured)
        co_return true;
    const std::optional<miravolt_api::GooglePlacesSearchConfiguration> configuration =
        co_await googlePlacesSearchConfiguration(*session);
    // An earlier configuration is kept when none comes.
    if (!configuration)
        co_return false;
    m_accessKey = configuration->access_key();
    m_headers = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("X-Goog-Api-Key"), QString::fromStdString(m_accessKey)},
        {QStringLiteral("X-Goog-FieldMask"),
         QStringLiteral("suggestions.placePrediction.placeId,suggestions.placePrediction.text.text")},
    };
    m_configured = true;
    co_return true;
}

QCoro::Task<std::vector<LocationSearchResult>> GoogleLocationSearchProvider::search(meta::LatLng, std::string text)
{
    // Blank text is answered without a request, so it needs neither a host nor a key.
    if (QString::fromStdString(text).trimmed().isEmpty())
        co_return {};
    const std::optional<QUrl> url = placesUrl(QStringLiteral("/v1/places:autocomplete"));
    if (!url)
        throw AddressServiceError("No host of the places service is configured");
    // The request carries no position, which is why the point parameter has no name; the region
    // codes narrow the suggestions instead.
    const QJsonObject body{
        {QStringLiteral("input"), QString::fromStdString(text)},
        {QStringLiteral("languageCode"), QStringLiteral("en")},
        {QStringLiteral("includedRegionCodes"), QJsonArray{QStringLiteral("au"), QStringLiteral("nz")}},
    };
    const AddressServiceAnswer answer = co_await sendAddressServiceRequest(
        "POST", *url, m_headers, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A refused request counts as no suggestions rather than an error, so the caller's search goes
    // on. The typed text is cut from the log along with the key.
    if (answer.status != 200) {
        const std::vector<std::string> sent{m_accessKey, text};
        logInvalid(withoutSent(answer.body, sent));
        co_return {};
    }
    co_return readPlaceSuggestions(answer.body.toStdString());
}

QCoro::Task<std::optional<meta::LatLng>> GoogleLocationSearchProvider::getCoordinates(std::string placeId)
{
    if (m_accessKey.empty()) {
        logInvalid("API key is missing");
        co_return std::nullopt;
    }
    try {
        // The id comes from the service's answer: it is one path segment, whatever it holds.
        const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(placeId)));
        // An id "a/b" arrives here as "a%2Fb", so its slash cannot add a path segment.
        const std::optional<QUrl> url = placesUrl(QStringLiteral("/v1/places/") + segment);
        if (!url)
            throw AddressServiceError("No host of the places service is configured");
        // The stored headers cannot be reused: their field mask names suggestion fields, while
        // this answer must hold the location.
        AddressServiceHeaders headers;
        headers.emplace_back(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        headers.emplace_back(QStringLiteral("X-Goog-Api-Key"), QString::fromStdString(m_accessKey));
        headers.emplace_back(QStringLiteral("X-Goog-FieldMask"), QStringLiteral("location"));
        const AddressServiceAnswer answer = co_await sendAddressServiceRequest("GET", *url, std::move(headers));
        if (answer.status != 200) {
            const std::vector<std::string> sent{m_accessKey};
            logInvalid(withoutSent(answer.body, sent));
            co_return std::nullopt;
        }
        co_return readPlaceLocation(answer.body.toStdString());
    } catch (const std::exception &e) {
        logInvalid(e.what());
    }
    co_return std::nullopt;
}

} // namespace map
