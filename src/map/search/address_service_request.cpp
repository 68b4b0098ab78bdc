/*
 * Sends one HTTP request to an address service and returns the status and body, or throws when the
 * exchange ends without a response. The status is passed on unjudged, so the caller has to check
 * it.
 */
#include "map/search/address_service_request.h"

#include "api/http/http_client_options.h"
#include "api/http/http_endpoint.h"
#include "api/http/http_endpoint_client.h"

#include <chrono>

namespace map {

std::string addressServiceLabel(const QUrl &url)
{
    // A path and query such as /search/json?key=k#top is cut to /search/json, which keeps the key
    // out of error messages.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

QCoro::Task<AddressServiceAnswer> sendAddressServiceRequest(QByteArray method, QUrl url, AddressServiceHeaders headers,
                                                           QByteArray body)
{
    api::HttpClientOptions options;
    // Only scheme, host and port remain here; the full address goes to the exchange separately.
    options.baseAddress = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    options.headers = std::move(headers);
    options.transferTimeout = std::chrono::seconds(30);
    const std::string label = addressServiceLabel(url);
    // The exchange's own failure text may quote the whole address; it is not passed on.
    const api::detail::HttpExchange exchange = co_await api::detail::exchange(
        options, method, url, api::StringRequestBody(std::nullopt, QString::fromUtf8(body)));
    if (exchange.outcome != api::detail::HttpExchange::Outcome::Response)
        throw AddressServiceError("The address service " + label + " could not be reached" +
                                  (exchange.status ? " (status " + std::to_string(exchange.status) + ")" : std::string()));
    // An absent body becomes an empty one, so callers need no separate case for it.
    co_return AddressServiceAnswer{exchange.status, exchange.body ? exchange.body->toUtf8() : QByteArray()};
}

} // namespace map
