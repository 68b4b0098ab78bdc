// The zoom table, snapping bounds to the interval grid, and map positions.
#include "map/geometry/map_position.h"
#include "map/geometry/zoom_levels.h"

#include <gtest/gtest.h>

#include <functional>

namespace zoom_levels_test {

using map::LatLngIntervalConverter;

TEST(ZoomLevelsTest, TheTableAsGiven)
{
    // The degrees are rounded values, not 360 / 2^level: level 7 holds 2.813 where halving gives
    // 2.8125. They are compared exactly, so the expected list has to be literals and cannot be
    // computed.
    const double degrees[] = {360,   180,   90,    45,    22.5,  11.25, 5.625,  2.813,   1.406,  0.703,   0.352,
                              0.176, 0.088, 0.044, 0.022, 0.011, 0.005, 0.003, 0.001, 0.0005, 0.00025, 0.00013};
    // Checked with ASSERT because the loop below indexes up to 21.
    ASSERT_EQ(map::zoomLevels.size(), 22u);
    for (int level = 0; level < 22; ++level) {
        EXPECT_EQ(map::zoomLevels[level].level, level);
        EXPECT_EQ(map::zoomLevels[level].tileSize, 256);
        EXPECT_EQ(map::zoomLevels[level].degrees, degrees[level]) << level;
    }
    // Compares addresses: maxZoomLevel must refer to the table's last entry, and an equal copy
    // would fail.
    EXPECT_EQ(&map::maxZoomLevel, &map::zoomLevels.back());
    EXPECT_EQ(map::maxZoomLevel.level, 21);
}

TEST(LatLngIntervalConverterTest, TileWidthAndDecimalPlaces)
{
    const LatLngIntervalConverter &converter = map::defaultLatLngIntervalConverter();
    EXPECT_EQ(&converter, &map::defaultLatLngIntervalConverter());
    // The same width as level 16 in the zoom table.
    EXPECT_EQ(converter.tileWidthDegrees(), 0.005);
    EXPECT_EQ(converter._decimalPlaces(), 2);
}

TEST(LatLngIntervalConverterTest, SnapsOutwardToTheGrid)
{
    const LatLngIntervalConverter &converter = map::defaultLatLngIntervalConverter();
    // The results agree with moving each edge outward by n tile widths and then rounding. With n =
    // 2 the shift is 0.01: south -33.8649 becomes -33.8749, is floored to -33.875 and rounds to
    // -33.88; east 151.2101 becomes 151.2201 and rounds to 151.22.
    const meta::LatLngBounds snapped =
        converter.snapToInterval(meta::LatLngBounds({-33.8649, 151.2012}, {-33.8601, 151.2101}), 2);
    EXPECT_EQ(snapped.south(), -33.88);
    EXPECT_EQ(snapped.west(), 151.19);
    EXPECT_EQ(snapped.north(), -33.85);
    EXPECT_EQ(snapped.east(), 151.22);
    // The sign of n does not matter: down for the south-west corner, up for the north-east.
    EXPECT_EQ(converter.snapToInterval(meta::LatLngBounds({-33.8649, 151.2012}, {-33.8601, 151.2101}), -2), snapped);

    // Kept on the globe.
    EXPECT_EQ(converter.snapToLowerInterval({-89.999, 100}, 3).latitude, -90);
    // Three tile widths would give 180.01, so the longitude stops at 180 and does not wrap to the
    // western side.
    EXPECT_EQ(converter.snapToUpperInterval({10, 179.995}, 3).longitude, 180);
    EXPECT_EQ(converter.snapToUpperInterval({89.999, 10}, 3).latitude, 90);
    EXPECT_EQ(converter.snapToLowerInterval({10, -179.999}, 3).longitude, -180);
}

TEST(LatLngIntervalConverterTest, RoundsDownToTheIntervalThenHalvesAwayFromZero)
{
    const LatLngIntervalConverter &converter = map::defaultLatLngIntervalConverter();
    struct Case {
        double x;
        double rounded;
    };
    // The first step floors to a multiple of 0.0005, towards minus infinity, so negative inputs
    // grow in magnitude; the second rounds to two decimals.
    const Case cases[] = {
        {-33.875, -33.88},   // an exact binary half goes away from zero
        {33.875, 33.88},
        {0.125, 0.13},       // printf would give 0.12 (ties to even)
        {-0.125, -0.13},
        {2.675, 2.67},       // 2.675 is 2.67499999… in binary, floored to 2.6745 first
        {151.1912, 151.19},  // 151.191 after the floor
        {-33.8501, -33.85},  // -33.8505 after the floor
        {151.2201, 151.22},
        {0, 0},
        {12.0004, 12},       // the floor to 1/2000 keeps 12
    };
    for (const Case &c : cases)
        EXPECT_EQ(converter._roundToInterval(c.x), c.rounded) << c.x;
}

TEST(MapPositionTest, EqualWhenCentreBoundsAndZoomAreEqual)
{
    const meta::LatLngBounds bounds({-34, 151}, {-33, 152});
    const map::MapPosition a{{-33.5, 151.5}, bounds, 16.0};
    EXPECT_EQ(a, (map::MapPosition{{-33.5, 151.5}, bounds, 16.0}));
    // Equal positions must hash alike; nothing is asked of the hashes of unequal ones.
    EXPECT_EQ(std::hash<::map::MapPosition>()(a), std::hash<::map::MapPosition>()(map::MapPosition{{-33.5, 151.5}, bounds, 16.0}));
    // Each of the next three differs from a in one member only, so leaving that member out of the
    // comparison fails one line.
    EXPECT_NE(a, (map::MapPosition{{-33.5, 151.5}, bounds, std::nullopt}));
    EXPECT_NE(a, (map::MapPosition{{-33.5, 151.5}, std::nullopt, 16.0}));
    EXPECT_NE(a, (map::MapPosition{{-33.5, 151.6}, bounds, 16.0}));
    EXPECT_EQ((map::MapPosition{{-33.5, 151.5}, std::nullopt, std::nullopt}),
              (map::MapPosition{{-33.5, 151.5}, std::nullopt, std::nullopt}));
}

} // namespace zoom_levels_test
