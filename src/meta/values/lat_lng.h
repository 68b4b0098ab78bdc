#pragma once

#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A geographic point in degrees.
struct LatLng {
    double latitude = 0;
    double longitude = 0;

    // A new GeographyData of this point, with pin set.
    miravolt_api::GeographyData coordinates() const;

    friend bool operator==(const LatLng &, const LatLng &) = default;
};

} // namespace meta
