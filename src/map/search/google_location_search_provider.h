#pragma once

// Address search through the place autocomplete and place details of the places service,
// offered when the session's features list "GooglePlacesSearch"; the access key comes from the
// server's system service and the host from the deployment configuration.

#include "map/search/location_search_provider.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace map {

class GoogleLocationSearchProvider final : public LocationSearchProvider {
public:
    QCoro::Task<bool> configure(bool force) override;
    QCoro::Task<std::vector<LocationSearchResult>> search(meta::LatLng near, std::string text) override;
    QCoro::Task<std::optional<meta::LatLng>> getCoordinates(std::string placeId) override;

    // The kept access key; empty while not configured.
    const std::string &accessKey() const { return m_accessKey; }
    // The kept request headers; none while not configured.
    const std::vector<std::pair<QString, QString>> &headers() const { return m_headers; }

private:
    std::string m_accessKey;
    std::vector<std::pair<QString, QString>> m_headers;
    bool m_configured = false;
};

} // namespace map
