// The layers of a shape being drawn and of the searched place, as the map data source stacks
// them: which layers one, two and three points give, their red dotted style, and which pins
// drop.
#include "map/layers/geo_fencing_layers.h"
#include "map/layers/map_data_source.h"
#include "map/layers/marker_faces.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/search/map_location_search_data_source.h"

#include <gtest/gtest.h>

using namespace map;

namespace geo_fencing_layers_test {

// Reduces the stack to its layer ids and keeps their order, so a comparison covers which layers
// exist and how they are stacked.
std::vector<QString> ids(const std::vector<StackedLayer> &stack)
{
    std::vector<QString> out;
    for (const StackedLayer &layer : stack)
        out.push_back(layer.id);
    return out;
}

// The points do not lie on one line, so they enclose an area.
const std::vector<meta::LatLng> three = { { -37.81, 144.96 }, { -37.82, 144.97 }, { -37.83, 144.96 } };

TEST(GeoFencingLayers, PointsGivePinsThenTheLineThenTheAreaOutsideLineMode)
{
    MapDataSource source(nullptr);
    const QString markers = QStringLiteral("markers");
    // `drawnPoints()` hands out a reference, so each step below replaces the points of the same
    // drawing. One point gives pins, two add the line in front of them in the stack, and three put
    // the area between line and pins.
    source.startNewDrawing(GeometryType::polygon);
    source.drawnPoints() = { three[0] };
    EXPECT_EQ(ids(stackedLayers(source)), std::vector<QString> { QStringLiteral("geo_fencing_pins") });
    source.drawnPoints() = { three[0], three[1] };
    EXPECT_EQ(ids(stackedLayers(source)),
        (std::vector<QString> { QStringLiteral("geo_fencing_line"), QStringLiteral("geo_fencing_pins") }));
    source.drawnPoints() = three;
    EXPECT_EQ(ids(stackedLayers(source)),
        (std::vector<QString> { QStringLiteral("geo_fencing_line"), QStringLiteral("geo_fencing_area"),
            QStringLiteral("geo_fencing_pins") }));
    // The same three points give no area here, so the geometry type decides that and not the
    // number of points.
    source.startNewDrawing(GeometryType::lineString);
    source.drawnPoints() = three;
    EXPECT_EQ(ids(stackedLayers(source)),
        (std::vector<QString> { QStringLiteral("geo_fencing_line"), QStringLiteral("geo_fencing_pins") }));
}

TEST(GeoFencingLayers, RedDottedTwoPixelsAndAFillOfAlpha38)
{
    const PolylineLayer line = buildGeoFencingPolylineLayer(three);
    ASSERT_EQ(line.lines.size(), 1u);
    EXPECT_EQ(line.lines[0].width, 2);
    EXPECT_EQ(line.lines[0].color, 0xFFF44336u);
    EXPECT_EQ(line.lines[0].pattern, StrokePattern::dotted(1.5));
    EXPECT_TRUE(line.culling);
    EXPECT_EQ(line.cullingMargin, 10);

    const PolygonLayer area = buildGeoFencingPolygonLayer(three);
    ASSERT_EQ(area.polygons.size(), 1u);
    EXPECT_EQ(area.polygons[0].borderWidth, 2);
    // The red of the line with another alpha: 0x26 is 38 of 255, about 15 percent opaque.
    EXPECT_EQ(area.polygons[0].fillColor, 0x26F44336u);
    // The ring is passed on as drawn, without repeating the first point at its end.
    EXPECT_EQ(area.polygons[0].points, three);
    EXPECT_TRUE(area.polygons[0].holes.empty());
}

// A pin that does not drop still has an animation, but one of zero length, so the duration tells
// the two apart.
bool animates(const MapMarker &marker)
{
    return marker.face->animation().duration.count() > 0;
}

TEST(GeoFencingLayers, APinDropsOncePerPointUntilTheDrawingIsReset)
{
    MapDataSource source(nullptr);
    // The builder is given just the points and a flag, yet it remembers between calls which points
    // have dropped. That memory is reset through a data source, and starting with a reset keeps
    // pins built earlier in the same process from affecting the result.
    source.resetDrawingState();
    // The repeated point still gets its own marker, but as the first one has already dropped, the
    // second stands still.
    const std::vector<meta::LatLng> twice = { three[0], three[0], three[1] };
    const MarkerLayer first = buildGeoFencingMarkerLayer(twice, false);
    ASSERT_EQ(first.markers.size(), 3u);
    EXPECT_TRUE(animates(first.markers[0]));
    EXPECT_FALSE(animates(first.markers[1]));
    EXPECT_TRUE(animates(first.markers[2]));
    EXPECT_EQ(first.markers[0].size, QSizeF(36, 36));
    EXPECT_EQ(first.markers[0].alignment, MarkerAlignment::BottomCenter);

    const MarkerLayer again = buildGeoFencingMarkerLayer(twice, false);
    EXPECT_FALSE(animates(again.markers[0]) || animates(again.markers[2]));
    // Point mode drops every pin on every build.
    const MarkerLayer pointMode = buildGeoFencingMarkerLayer(twice, true);
    // This includes the duplicate and the points the two earlier builds had already dropped.
    EXPECT_TRUE(animates(pointMode.markers[0]) && animates(pointMode.markers[1]) && animates(pointMode.markers[2]));

    source.resetDrawingState();
    EXPECT_TRUE(animates(buildGeoFencingMarkerLayer({ three[2] }, false).markers[0]));
}

TEST(GeoFencingLayers, TheSearchedPlaceIsOneMarkerWithItsText)
{
    const MarkerLayer layer
        = buildSearchedLocationMarkerLayer({ "p1", "12 Harbour Street, Auckland", meta::LatLng { -36.85, 174.76 } });
    ASSERT_EQ(layer.markers.size(), 1u);
    EXPECT_EQ(layer.markers[0].size, QSizeF(37, 41));
    EXPECT_EQ(layer.markers[0].alignment, MarkerAlignment::Center);
    // The place's text is kept as the tooltip of the marker's face.
    EXPECT_EQ(layer.markers[0].face->toolTip(), QStringLiteral("12 Harbour Street, Auckland"));

    MapDataSource source(nullptr);
    source.searchDataSource().setResult(
        LocationSearchResult { "p1", "12 Harbour Street", meta::LatLng { -36.85, 174.76 } });
    // Nothing is being drawn in this source, so the searched place is the whole stack.
    EXPECT_EQ(ids(stackedLayers(source)), std::vector<QString> { QStringLiteral("searched_location") });
}

} // namespace geo_fencing_layers_test
