#pragma once

// The camera position the map reports when it moves: centre, bounds and zoom.

#include "meta/values/lat_lng.h"
#include "meta/values/lat_lng_bounds.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace map {

struct MapPosition {
    meta::LatLng center;
    std::optional<meta::LatLngBounds> bounds;
    std::optional<double> zoom;

    // Equal centres, bounds and zooms; an absent value equals only an absent one.
    friend bool operator==(const MapPosition &, const MapPosition &) = default;
};

} // namespace map

// The sum of the hashes of the centre, the bounds and the zoom.
template <>
struct std::hash<::map::MapPosition> {
    std::size_t operator()(const ::map::MapPosition &position) const noexcept;
};
