/*
 * Turns a latitude and longitude pair into the wire message for a pinned point.
 */
#include "meta/values/lat_lng.h"

namespace meta {

miravolt_api::GeographyData LatLng::coordinates() const
{
    miravolt_api::GeographyData data;
    data.set_latitude(latitude);
    data.set_longitude(longitude);
    data.set_pin(true);
    return data;
}

} // namespace meta
