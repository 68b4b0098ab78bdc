#pragma once

// What the editing tests share: points written as (longitude, latitude) like the texts they
// come from, and mapped items of a record's location.

#include "map/editing/wkt_geometry.h"
#include "map/geometry/mapped_item.h"
#include "meta/keys/object_key.h"

#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

namespace editing_testing {

// The point at x = longitude, y = latitude.
inline meta::LatLng xy(double longitude, double latitude) { return meta::LatLng{latitude, longitude}; }

// Points from (longitude, latitude) pairs.
inline map::LatLngList path(std::initializer_list<std::pair<double, double>> pairs)
{
    map::LatLngList points;
    for (const auto &[x, y] : pairs)
        points.push_back(xy(x, y));
    return points;
}

inline miravolt_api::GeographyData locationText(const std::string &wkt)
{
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value(wkt);
    return location;
}

inline miravolt_api::GeographyData pinAt(double latitude, double longitude)
{
    return meta::LatLng{latitude, longitude}.coordinates();
}

// The item of asset 12 at the location.
inline map::MappedItem assetItem(miravolt_api::GeographyData location)
{
    return map::MappedItem(std::move(location), -1, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 12}), {},
                           "Pump 12");
}

// The message of the Exception `run` throws, or "" when it throws none.
template <typename Exception = std::exception, typename Run>
std::string messageOf(Run run)
{
    try {
        run();
    } catch (const Exception &error) {
        return error.what();
    }
    return {};
}

inline std::string wktOf(const miravolt_api::GeographyData &location)
{
    return location.has_wkt() ? location.wkt().value() : std::string();
}

} // namespace editing_testing
