#pragma once

// One address found by an address-search service, and the interface of the services that find
// them. The run's providers, in order of preference, are installed at start-up.

#include "meta/values/lat_lng.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map {

struct LocationSearchResult {
    // The service's id of the place.
    std::string placeId;
    // The text shown to the user.
    std::string text;
    // None while the service has not given the coordinates.
    std::optional<meta::LatLng> location;

    friend bool operator==(const LocationSearchResult &, const LocationSearchResult &) = default;
};

class LocationSearchProvider {
public:
    virtual ~LocationSearchProvider() = default;

    // Whether the provider can be used now; `force` reads its configuration afresh.
    virtual QCoro::Task<bool> configure(bool force) = 0;
    // The addresses matching `text` near `near`; throws when the service cannot be asked or
    // answers in another shape.
    virtual QCoro::Task<std::vector<LocationSearchResult>> search(meta::LatLng near, std::string text) = 0;
    // The point of a place, or none.
    virtual QCoro::Task<std::optional<meta::LatLng>> getCoordinates(std::string placeId) = 0;
};

using LocationSearchProviderPtr = std::shared_ptr<LocationSearchProvider>;

// The run's providers in order of preference; empty until start-up installs them.
std::vector<LocationSearchProviderPtr> &locationSearchProviderList();

// The providers named in `names` ("GoogleLocationSearchProvider",
// "AzureLocationSearchProvider"), in that order; an unknown name is skipped.
std::vector<LocationSearchProviderPtr> makeLocationSearchProviders(const std::vector<std::string> &names);

} // namespace map
