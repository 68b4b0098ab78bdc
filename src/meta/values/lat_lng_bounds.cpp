/*
 * Normalises two opposite corners into north, south, east and west edges, and converts them to and
 * from the wire form. The edges are sorted by plain numeric comparison on construction, which the
 * other methods rely on.
 */
#include "meta/values/lat_lng_bounds.h"

#include <algorithm>
#include <cmath>

namespace meta {

LatLngBounds::LatLngBounds(LatLng corner1, LatLng corner2)
    : m_north(std::max(corner1.latitude, corner2.latitude)),
      m_south(std::min(corner1.latitude, corner2.latitude)),
      m_east(std::max(corner1.longitude, corner2.longitude)),
      m_west(std::min(corner1.longitude, corner2.longitude))
{
}

LatLng LatLngBounds::center() const { return LatLng{(m_north + m_south) / 2, (m_east + m_west) / 2}; }

miravolt_api::LatLngBounds LatLngBounds::apiType() const
{
    miravolt_api::LatLngBounds bounds;
    bounds.set_lat1(m_north);
    bounds.set_lng1(m_east);
    bounds.set_lat2(m_south);
    bounds.set_lng2(m_west);
    return bounds;
}

bool LatLngBounds::isEmpty() const
{
    const LatLng middle = center();
    // A centre latitude of 0.004 becomes 0.4 and rounds to 0, so the bounds count as empty; 0.006
    // becomes 0.6, rounds to 1 and does not.
    return std::round(middle.latitude * 100) == 0 || std::round(middle.longitude * 100) == 0;
}

LatLngBounds geoType(const miravolt_api::LatLngBounds &bounds)
{
    return LatLngBounds(LatLng{bounds.lat1(), bounds.lng1()}, LatLng{bounds.lat2(), bounds.lng2()});
}

} // namespace meta
