#pragma once

// The readers of the address-search services' answers. Each takes the body as it came and
// gives its results, or throws AddressAnswerError naming what is wrong (never a value found).

#include "map/search/location_search_provider.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace map {

class AddressAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The place autocomplete answer: one result without location per element of "suggestions"
// (a missing array reads as empty).
std::vector<LocationSearchResult> readPlaceSuggestions(std::string_view body);

// The place details answer: the point of its "location". Fails with "Location missing in
// response" without a body or a "location", and "Invalid lat/lng values" without numbers.
meta::LatLng readPlaceLocation(std::string_view body);

// The address search answer: the elements of "results" with a non-empty
// "address"."freeformAddress" and a "position", in order.
std::vector<LocationSearchResult> readAddressResults(std::string_view body);

} // namespace map
