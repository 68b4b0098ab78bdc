/*
 * Pins the wire form of geographic bounds and points, including which corner goes into which field
 * and when bounds count as empty.
 */
#include "meta/values/lat_lng_bounds.h"

#include <gtest/gtest.h>

using meta::LatLng;
using meta::LatLngBounds;

namespace {

TEST(LatLngBoundsTest, WireFormRoundTripsWhateverTheCornerOrder)
{
    const LatLngBounds bounds(LatLng{-41.3, 174.7}, LatLng{-36.8, 175.2});
    const auto api = bounds.apiType();
    EXPECT_EQ(api.lat1(), -36.8); // north
    EXPECT_EQ(api.lng1(), 175.2); // east
    EXPECT_EQ(api.lat2(), -41.3); // south
    EXPECT_EQ(api.lng2(), 174.7); // west
    EXPECT_EQ(meta::geoType(api), bounds);

    // Both corners change places here, so reading must work out north, south, east and west from
    // the values and not from the field order.
    miravolt_api::LatLngBounds swapped;
    swapped.set_lat1(api.lat2());
    swapped.set_lng1(api.lng2());
    swapped.set_lat2(api.lat1());
    swapped.set_lng2(api.lng1());
    EXPECT_EQ(meta::geoType(swapped), bounds);
}

TEST(LatLngBoundsTest, BoundsCentredNearTheEquatorOrThePrimeMeridianAreEmpty)
{
    // One centre coordinate near zero is enough: the centre longitude is 170.5 here, yet (-1 +
    // 1.008) / 2 = 0.004 makes the bounds empty.
    EXPECT_TRUE(LatLngBounds(LatLng{-1, 170}, LatLng{1.008, 171}).isEmpty());      // centre latitude 0.004
    EXPECT_TRUE(LatLngBounds(LatLng{10, -0.004}, LatLng{11, 0.004}).isEmpty());   // centre longitude 0
    EXPECT_FALSE(LatLngBounds(LatLng{-1, 170}, LatLng{1.01, 171}).isEmpty());     // centre latitude 0.005
    // An unset message reads as zeros and is therefore empty too.
    EXPECT_TRUE(meta::geoType(miravolt_api::LatLngBounds()).isEmpty());
}

TEST(LatLngBoundsTest, CoordinatesOfAPointArePinned)
{
    const auto data = LatLng{-41.2865, 174.7762}.coordinates();
    EXPECT_EQ(data.latitude(), -41.2865);
    EXPECT_EQ(data.longitude(), 174.7762);
    EXPECT_TRUE(data.has_pin() && data.pin());
    EXPECT_FALSE(data.has_wkt());
}

} // namespace
