// The drawing kinds and the default position of a map.
#include "map/geometry/geometry_kinds.h"
#include "map/geometry/map_geometry_data_source.h"

#include "map_settings.h"

#include <gtest/gtest.h>

namespace drawing_vocabulary_test {

using map::DrawingMode;
using map::GeometryAction;
using map::GeometryType;

// The extent is not an argument of defaultLocation but state it looks up, so each test calls
// loadExtent before it asks for a position.
class DefaultLocationTest : public map_testing::MapSettingsFixture {};

TEST_F(DefaultLocationTest, TheFixedPointWithoutExtentAndDevicePosition)
{
    loadExtent(std::nullopt);
    const map::MapPosition position = map::defaultLocation();
    EXPECT_EQ(position.center, (meta::LatLng{-34.92309197731903, 138.60646979485657}));
    EXPECT_EQ(position.zoom, 16.0);
    EXPECT_FALSE(position.bounds);
}

TEST_F(DefaultLocationTest, TheDevicePositionWithoutAnExtent)
{
    // With no extent loaded, the optional argument decides: given, it becomes the centre; left
    // out, the fixed point of the test above is used.
    loadExtent(std::nullopt);
    EXPECT_EQ(map::defaultLocation(meta::LatLng{-41.29, 174.78}).center, (meta::LatLng{-41.29, 174.78}));
}

TEST_F(DefaultLocationTest, TheCentreOfTheDefaultExtentWinsOverTheDevicePosition)
{
    // lat1 north, lng1 east, lat2 south, lng2 west.
    loadExtent(R"j({"1":-33.0,"2":152.0,"3":-34.0,"4":150.0})j");
    // The centre is the middle of each pair of edges: (-33 + -34) / 2 = -33.5 for latitude and
    // (152 + 150) / 2 = 151 for longitude. The device position passed here leaves no trace in the
    // result.
    const map::MapPosition position = map::defaultLocation(meta::LatLng{-41.29, 174.78});
    EXPECT_EQ(position.center, (meta::LatLng{-33.5, 151}));
    EXPECT_EQ(position.zoom, 16.0);
    // Only the centre is taken from the extent; its edges are not handed on as bounds, and the
    // zoom stays at 16.
    EXPECT_FALSE(position.bounds);
    EXPECT_EQ(map::defaultLocation().center, (meta::LatLng{-33.5, 151}));
}

TEST(DrawingVocabularyTest, KindsTurnIntoModes)
{
    EXPECT_EQ(map::drawingModeFor(GeometryType::polygon), DrawingMode::polygon);
    EXPECT_EQ(map::drawingModeFor(GeometryType::lineString), DrawingMode::line);
    EXPECT_EQ(map::drawingModeFor(GeometryType::freeArea), DrawingMode::freeArea);
    EXPECT_EQ(map::drawingModeFor(GeometryType::point), DrawingMode::point);
    // No geometry kind is a valid input and means that nothing is being drawn.
    EXPECT_EQ(map::drawingModeFor(std::nullopt), DrawingMode::none);
}

TEST(DrawingVocabularyTest, EnumerationsPrintTheirTypeAndName)
{
    // The type name is part of the text because enumerator names repeat across the types: polygon
    // is both a GeometryType and a DrawingMode, and selectArea both a GeometryAction and a
    // DrawingMode.
    EXPECT_EQ(map::toString(GeometryType::polygon), "GeometryType.polygon");
    EXPECT_EQ(map::toString(GeometryType::lineString), "GeometryType.lineString");
    EXPECT_EQ(map::toString(GeometryAction::selectArea), "GeometryAction.selectArea");
    EXPECT_EQ(map::toString(GeometryAction::createNew), "GeometryAction.createNew");
    EXPECT_EQ(map::toString(DrawingMode::freeArea), "DrawingMode.freeArea");
    EXPECT_EQ(map::toString(DrawingMode::none), "DrawingMode.none");
    EXPECT_EQ(map::toString(DrawingMode::selectArea), "DrawingMode.selectArea");
    EXPECT_EQ(map::toString(GeometryType::point), "GeometryType.point");
}

} // namespace drawing_vocabulary_test
