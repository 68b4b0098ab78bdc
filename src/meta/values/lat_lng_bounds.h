#pragma once

#include "meta/values/lat_lng.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A geographic rectangle with north, south, east and west edges.
class LatLngBounds {
public:
    // The bounds spanning two corners, whatever their order.
    LatLngBounds(LatLng corner1, LatLng corner2);

    double north() const { return m_north; }
    double south() const { return m_south; }
    double east() const { return m_east; }
    double west() const { return m_west; }
    LatLng center() const;

    // The wire form: lat1 = north, lng1 = east, lat2 = south, lng2 = west.
    miravolt_api::LatLngBounds apiType() const;
    // True when the centre, rounded to 2 decimal places, has latitude 0 or longitude 0: such
    // bounds stand for unset ones.
    bool isEmpty() const;

    friend bool operator==(const LatLngBounds &, const LatLngBounds &) = default;

private:
    double m_north;
    double m_south;
    double m_east;
    double m_west;
};

// The bounds spanning the corners (lat1, lng1) and (lat2, lng2) of the wire form.
LatLngBounds geoType(const miravolt_api::LatLngBounds &bounds);

} // namespace meta
