// The geometry layers as the map data source builds them, without painting: the cluster rule
// of both variants, the styles lines and polygons are drawn with, marker sizes and keys, the
// order-number groups, geometry collections, and where taps and long presses go.
#include "map/geometry/geography.h"
#include "map/layers/geometry_layers.h"
#include "map/layers/marker_faces.h"

#include "layers_test_support.h"

#include <gtest/gtest.h>

using namespace map;
using namespace layers_testing;

namespace geometry_layers_test {

// Common input for the builders. Passing the same pointers in `items` and `selected` marks items
// as selected. The threshold of 19 is the basis of the zoom levels used throughout these tests.
GeometryLayersInput inputAt(double zoom, std::vector<MappedItemPtr> items, std::vector<MappedItemPtr> selected = {})
{
    GeometryLayersInput input;
    input.clusteredMarkersZoomThreshold = 19;
    input.position.center = { -37.81, 144.96 };
    input.position.zoom = zoom;
    input.items = std::move(items);
    input.selectedItems = std::move(selected);
    return input;
}

TEST(GeometryLayersFlat, ClustersBelowTheThresholdAndDrawsGeometryFromIt)
{
    const std::vector<MappedItemPtr> items
        = { wktItem(kPoint, { .id = 1 }), wktItem(kLine, { .id = 2 }), wktItem(kPolygon, { .id = 3 }) };
    // Items cluster while zoom + 2 is below the threshold. At 17 the sum is 19, which is not below
    // 19, so 16.99 is still on the clustering side and 17.0 is the first zoom that draws geometry.
    const auto clustered = buildGeometryLayersFlat(inputAt(16.99, items));
    ASSERT_TRUE(clustered.clusterOptions);
    // The line and the polygon are in the cluster too, as markers, so the separate marker, line
    // and polygon layers stay empty.
    EXPECT_EQ(clustered.clusterOptions->markers.size(), 3u);
    EXPECT_EQ(clustered.clusterOptions->maxClusteringZoom, 20);
    EXPECT_TRUE(clustered.markerLayer.markers.empty());
    EXPECT_FALSE(clustered.polylineLayer);
    EXPECT_FALSE(clustered.polygonLayer);

    // Each item now goes to the layer of its own shape: one marker, one line and one polygon.
    const auto full = buildGeometryLayersFlat(inputAt(17.0, items));
    EXPECT_FALSE(full.clusterOptions);
    ASSERT_EQ(full.markerLayer.markers.size(), 1u);
    ASSERT_TRUE(full.polylineLayer);
    ASSERT_TRUE(full.polygonLayer);
    EXPECT_FALSE(full.polylineLayer->culling);
    EXPECT_EQ(full.polylineLayer->minimumHitbox, 10);
    EXPECT_EQ(full.polygonLayer->simplificationTolerance, 0.3);

    // With an editing layer the threshold is 1: nothing clusters.
    auto editing = inputAt(3, items);
    // Even at zoom 3 the sum is 5, well above a threshold of 1.
    editing.clusteredMarkersZoomThreshold = 1;
    EXPECT_FALSE(buildGeometryLayersFlat(editing).clusterOptions);
}

TEST(GeometryLayersFlat, StylesOfLinesAndPolygons)
{
    miravolt_api::Style noLine;
    // Has a fill opacity but no line style, which shows the default outline width of 3. Its
    // opacity of 0.5 does not count while the polygon is selected: the fill is then the selection
    // blue with alpha 0x26.
    meta::StyleExtensions::shapeFillOpacity(noLine, 0.5);
    // One row of the style table. `fill` is not compared for lines, so their rows put 0 there.
    struct Case {
        const char *name;
        std::string wkt;
        ItemSpec spec;
        bool selected;
        double width;
        std::uint32_t color;
        bool dotted;
        std::uint32_t fill; // polygons only
    };
    // Selection widens a line from 5 to 9 but leaves a polygon's outline at 5. Group 0 gets a grey
    // outline and a fully transparent fill even with opacity 1. A width of 1.5 becomes 2, while
    // 0.5 gives 3, the same as a shape without any width. An opacity above 1 is not clamped to
    // opaque but leaves the fill transparent.
    const std::vector<Case> cases = {
        { "selected line of width 5", kLine, { .style = lineStyle(5) }, true, 9, 0xFF3366FF, true, 0 },
        { "selected polygon of width 5", kPolygon, { .style = lineStyle(5) }, true, 5, 0xFF3366FF, true, 0x263366FF },
        { "selected polygon without line style", kPolygon, { .style = noLine }, true, 3, 0xFF3366FF, true, 0x263366FF },
        { "group 0 outline", kPolygon, { .group = 0, .style = shapeStyle(1) }, false, 3, 0xFF9E9E9E, false,
            0x00CDDC39 },
        { "width 1.5 draws 2", kLine, { .style = lineStyle(1.5) }, false, 2, 0xFF8BC34A, false, 0 },
        { "width 0.5 draws 3", kLine, { .style = lineStyle(0.5) }, false, 3, 0xFF8BC34A, false, 0 },
        { "fill opacity 0 is transparent", kPolygon, { .style = shapeStyle(0) }, false, 3, 0xFF8BC34A, false,
            0x00CDDC39 },
        { "fill opacity above 1 is transparent", kPolygon, { .style = shapeStyle(1.5) }, false, 3, 0xFF8BC34A, false,
            0x00CDDC39 },
        { "fill opacity 1 is opaque", kPolygon, { .style = shapeStyle(1) }, false, 3, 0xFF8BC34A, false, 0xFFCDDC39 },
    };
    for (const Case &c : cases) {
        // Adds the row's name to each failure in this pass, as the assertions below are shared by
        // all rows.
        SCOPED_TRACE(c.name);
        const auto object = wktItem(c.wkt, c.spec);
        // The selection holds the very same pointer as the items, not an equal copy.
        const auto layers = buildGeometryLayersFlat(inputAt(
            17, { object }, c.selected ? std::vector<MappedItemPtr> { object } : std::vector<MappedItemPtr> {}));
        // The shape decides which optional layer is read. The assertion in each branch ends the
        // test before an absent layer would be dereferenced.
        if (c.wkt == kLine) {
            ASSERT_TRUE(layers.polylineLayer);
            const MapPolyline &line = layers.polylineLayer->lines.at(0);
            EXPECT_EQ(line.width, c.width);
            EXPECT_EQ(line.color, c.color);
            EXPECT_EQ(line.pattern.kind == StrokePatternKind::Dotted, c.dotted);
        } else {
            ASSERT_TRUE(layers.polygonLayer);
            const MapPolygon &polygon = layers.polygonLayer->polygons.at(0);
            EXPECT_EQ(polygon.borderWidth, c.width);
            EXPECT_EQ(polygon.borderColor, c.color);
            EXPECT_EQ(polygon.pattern.kind == StrokePatternKind::Dotted, c.dotted);
            EXPECT_EQ(polygon.fillColor, c.fill);
        }
    }
}

TEST(GeometryLayersFlat, MarkersOnlyAndCollections)
{
    // At zoom 17 the polygon would be drawn as an area. `markersOnly` replaces it by a single
    // marker at its centroid.
    auto input = inputAt(17, { wktItem(kPolygon) });
    input.markersOnly = true;
    const auto markersOnly = buildGeometryLayersFlat(input);
    EXPECT_FALSE(markersOnly.polygonLayer);
    ASSERT_EQ(markersOnly.markerLayer.markers.size(), 1u);
    const auto centroid = *wktItem(kPolygon)->centroid();
    EXPECT_DOUBLE_EQ(markersOnly.markerLayer.markers[0].point.latitude, centroid.latitude);

    // The flat variant draws no part of a collection, neither its point nor its line. The variant
    // by order number does draw the members, as a later test shows.
    const auto collection = buildGeometryLayersFlat(inputAt(
        17, { wktItem("GEOMETRYCOLLECTION (POINT (144.96 -37.81), LINESTRING (144.96 -37.81, 144.97 -37.82))") }));
    EXPECT_TRUE(collection.markerLayer.markers.empty());
    EXPECT_FALSE(collection.polylineLayer);
}

TEST(GeometryLayersMarkers, SizesAndKeys)
{
    miravolt_api::Style icon;
    meta::StyleExtensions::font(icon,
        meta::Icon { meta::IconGlyph { 0xF0AD, std::string("FontAwesomeSolid"), std::string("fonts-font-awesome") },
            meta::Color::fromArgb(0xFF000000), 24 });
    struct Case {
        const char *name;
        ItemSpec spec;
        bool selected;
        double size;
    };
    // Each row sets a single trait, so the table gives the size for that trait alone and does not
    // tell which one wins when several apply.
    const std::vector<Case> cases = {
        { "selected", {}, true, 50 },
        { "group 0", { .group = 0 }, false, 33 },
        { "parent data", { .parent = true }, false, 33 },
        { "plain", {}, false, 25 },
        { "icon style", { .style = icon }, false, 34 },
        { "other style", { .style = lineStyle(2) }, false, 30 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = wktItem(kPoint, c.spec);
        const auto layers = buildGeometryLayersFlat(inputAt(
            17, { object }, c.selected ? std::vector<MappedItemPtr> { object } : std::vector<MappedItemPtr> {}));
        ASSERT_EQ(layers.markerLayer.markers.size(), 1u);
        EXPECT_EQ(layers.markerLayer.markers[0].size, QSizeF(c.size, c.size));
    }

    // The key is "[group,index]" followed by the object's key. An item with a single position has
    // no index, which is written as null, so group 4 gives "[4,null]".
    const auto point = wktItem(kPoint, { .id = 7, .group = 4 });
    EXPECT_EQ(mappedItemKey(*point, std::nullopt),
        QStringLiteral("[4,null]") + QString::fromStdString(meta::objectKeyString(point->objectKey())));

    // A multipoint yields one marker per point. They share the object's key, so the index is what
    // keeps their keys unique: "[3,0]", "[3,1]" and "[3,2]", with 3 as the group of an item whose
    // spec names none.
    const auto multi = wktItem("MULTIPOINT ((144.96 -37.81), (144.97 -37.82), (144.98 -37.83))", { .id = 8 });
    const auto layers = buildGeometryLayersFlat(inputAt(17, { multi }));
    ASSERT_EQ(layers.markerLayer.markers.size(), 3u);
    const QString suffix = QString::fromStdString(meta::objectKeyString(multi->objectKey()));
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(layers.markerLayer.markers[index].key, QStringLiteral("[3,%1]").arg(index) + suffix);
}

TEST(GeometryLayersMarkers, TapsAndLongPressesReachTheCallbacks)
{
    const auto object = wktItem(kPoint);
    std::vector<meta::LatLng> taps;
    std::vector<std::vector<MappedItemPtr>> selections;
    // Zoom 17 keeps the point out of a cluster, so it has a marker with callbacks of its own.
    auto input = inputAt(17, { object });
    input.onPointTap = [&](const meta::LatLng &point) { taps.push_back(point); };
    input.onSelect = [&](const std::vector<MappedItemPtr> &items) { selections.push_back(items); };
    const auto layers = buildGeometryLayersFlat(input);
    const MapMarker &marker = layers.markerLayer.markers.at(0);
    // A tap reports a position and a long press reports the item. Each list ends with exactly one
    // entry, so neither gesture sets off the other callback as well.
    marker.onTap();
    marker.onLongPress();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], *object->centroid());
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], std::vector<MappedItemPtr> { object });
}

TEST(GeometryLayersClusters, LongPressSelectsTheAssetsAndTheFaceShowsTheSelection)
{
    const auto first = wktItem(kPoint, { .id = 1 });
    const auto second = wktItem("POINT (144.961 -37.811)", { .id = 2 });
    const auto defect = wktItem("POINT (144.962 -37.812)", { .id = 3, .type = miravolt_api::ObjectType_Defect });
    std::vector<MappedItemPtr> selected;
    // The defect stands between the two assets and is not selected. This shows that it is filtered
    // out by type and not by its place in the list.
    auto input = inputAt(12, { first, defect, second }, { first, second });
    input.onSelect = [&](const std::vector<MappedItemPtr> &items) { selected = items; };
    const auto layers = buildGeometryLayersFlat(input);
    ASSERT_TRUE(layers.clusterOptions);
    // These point into the markers held by `layers`, so they are valid only as long as it lives.
    // The markers keep the order of the items, which makes `members[1]` the defect.
    std::vector<const MapMarker *> members;
    for (const MapMarker &marker : layers.clusterOptions->markers)
        members.push_back(&marker);
    // The defect is left out of the selection, and the two assets keep their input order.
    layers.clusterOptions->onLongPress(members);
    EXPECT_EQ(selected, (std::vector<MappedItemPtr> { first, second }));

    const auto face = layers.clusterOptions->clusterFace(members);
    // The cluster counts as selected although the defect in it is not, because its assets are. The
    // label still counts every member, hence 3.
    EXPECT_TRUE(face->selected());
    EXPECT_EQ(face->toolTip(), QStringLiteral("Selected"));
    // The label is not on the general face type, so the pointer is cast down to the cluster face
    // without a runtime check.
    EXPECT_EQ(std::static_pointer_cast<const ClusterGroupFace>(face)->label(), QStringLiteral("3"));
    // A cluster of only the defect holds no asset: not selected.
    EXPECT_FALSE(layers.clusterOptions->clusterFace({ members[1] })->selected());
}

// Layers by filter id: group 5 clusters until 12 at order 1, group 6 follows the flat rule at
// order 3.
std::optional<miravolt_api::MapViewFilter> layersByGroup(std::int32_t group)
{
    miravolt_api::MapViewFilter settings;
    if (group == 5) {
        settings.set_clusteruntil(12);
        settings.set_order(1);
        return settings;
    }
    if (group == 6) {
        // A limit of 0 means the layer sets none of its own, so the flat rule decides for this
        // group.
        settings.set_clusteruntil(0);
        settings.set_order(3);
        return settings;
    }
    // Any other group has no layer settings.
    return std::nullopt;
}

TEST(GeometryLayersByOrder, ClusterUntilAndOrderNumbers)
{
    const auto early = wktItem(kPolygon, { .id = 1, .group = 5 });
    const auto flat = wktItem(kLine, { .id = 2, .group = 6 });
    // 12.9 is the upper end of zoom level 12. A limit of 12 covers that whole level, so the
    // polygon still clusters here and is drawn from 13.0 on.
    auto input = inputAt(12.9, { early, flat });
    input.layerOf = layersByGroup;
    const auto at129 = buildGeometryLayersBasedOnOrderNumber(input);
    ASSERT_TRUE(at129.clusterOptions);
    // Both cluster at 12.9: the first by its limit, the second by the flat rule (12 + 2 < 19).
    EXPECT_EQ(at129.clusterOptions->markers.size(), 2u);
    ASSERT_TRUE(at129.mapObjectBasedOnOrderNumber);
    // Order 1 has its entry even while all its items are clustered, so `at(1)` finds an empty
    // group instead of throwing.
    EXPECT_TRUE(at129.mapObjectBasedOnOrderNumber->at(1).empty());

    input.position.zoom = 13.0;
    const auto at13 = buildGeometryLayersBasedOnOrderNumber(input);
    ASSERT_TRUE(at13.clusterOptions);
    EXPECT_EQ(at13.clusterOptions->markers.size(), 1u); // only the flat-rule line
    const auto &order1 = at13.mapObjectBasedOnOrderNumber->at(1);
    ASSERT_EQ(order1.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PolygonLayer>(order1[0]));

    input.position.zoom = 17.0;
    const auto at17 = buildGeometryLayersBasedOnOrderNumber(input);
    EXPECT_FALSE(at17.clusterOptions);
    // The numbers come highest first, although the item of order 1 is first in the input.
    EXPECT_EQ(at17.orderNumbersEntered, (std::vector<int> { 3, 1 }));
    ASSERT_TRUE(std::holds_alternative<PolylineLayer>(at17.mapObjectBasedOnOrderNumber->at(3).at(0)));
    // Drawn items are found only in the groups by order number. The flat marker, line and polygon
    // fields stay empty, so nothing is drawn twice.
    EXPECT_TRUE(at17.markerLayer.markers.empty());
    EXPECT_FALSE(at17.polylineLayer);
    EXPECT_FALSE(at17.polygonLayer);
}

TEST(GeometryLayersByOrder, CollectionMembersAreDrawnAndTheGateChoosesTheVariant)
{
    const auto collection = wktItem(
        "GEOMETRYCOLLECTION (POINT (144.96 -37.81), LINESTRING (144.96 -37.81, 144.97 -37.82), POINT (0 -37))",
        { .group = 6 });
    auto input = inputAt(17, { collection });
    input.layerOf = layersByGroup;
    {
        // Each gate has its own block so that the first one ends before the next begins. 4.3.5 is
        // the first version that gets the variant by order number, and 4.3.4 falls back to the
        // flat one.
        GateScope gate("4.3.5");
        const auto layers = buildGeometryLayers(input);
        ASSERT_TRUE(layers.mapObjectBasedOnOrderNumber);
        const auto &order3 = layers.mapObjectBasedOnOrderNumber->at(3);
        // The line, then the one valid point (a zero coordinate decodes to a bad geography).
        ASSERT_EQ(order3.size(), 2u);
        // Within a group the line comes before the markers, although the point is written first in
        // the collection.
        EXPECT_TRUE(std::holds_alternative<PolylineLayer>(order3[0]));
        EXPECT_EQ(std::get<MarkerLayer>(order3[1]).markers.size(), 1u);
    }
    {
        GateScope gate("4.3.4");
        EXPECT_FALSE(buildGeometryLayers(input).mapObjectBasedOnOrderNumber);
    }
}

TEST(ItemsNearPoint, TheEnvelopeTestLeavesTheAnswerOfTheExactTest)
{
    // The last item has a longitude of 0 and counts as a bad geography, so it must not appear in
    // any answer.
    const std::vector<MappedItemPtr> items = { wktItem(kPoint, { .id = 1 }), wktItem(kLine, { .id = 2 }),
        wktItem(kPolygon, { .id = 3 }), wktItem("MULTIPOINT ((144.961 -37.811), (144.969 -37.819))", { .id = 4 }),
        item(wktLocation("POINT (0 -37.81)"), { .id = 5 }) };
    for (const int zoom : { 12, 17, 20 }) {
        // The taps sweep a grid over the shapes and a margin of 0.002 degrees around them, so they
        // fall inside, near the edges and outside. Rounding adds up in the steps, but this does no
        // harm, as both answers are worked out for the same tap.
        for (double dx = -0.002; dx <= 0.012; dx += 0.0005) {
            for (double dy = -0.012; dy <= 0.002; dy += 0.0005) {
                const meta::LatLng tap { -37.81 + dy, 144.96 + dx };
                // The expected answer asks every valid item directly, without the envelope
                // shortcut. It is collected in list order, and since vectors compare by position,
                // `itemsNearPoint` has to keep that order too.
                std::vector<MappedItemPtr> exact;
                for (const auto &candidate : items)
                    if (!isBadGeography(candidate->geography())
                        && candidate->nearPoint(zoom, tap.longitude, tap.latitude))
                        exact.push_back(candidate);
                ASSERT_EQ(itemsNearPoint(items, zoom, tap), exact) << zoom << " " << dx << " " << dy;
            }
        }
    }
    // Items come back in the order of the list and not by distance, so the point, being first in
    // it, leads.
    EXPECT_EQ(itemsNearPoint(items, 17, { -37.81, 144.96 }).front(), items[0]);
}

} // namespace geometry_layers_test

namespace geometry_layers_test {

// A build in steps ends in the layers of a build at once, in both variants, however the items
// are split (a step past the end, an empty step, steps of one).
TEST(GeometryLayersBuild, StepsEndInTheLayersOfOneBuild)
{
    std::vector<MappedItemPtr> items;
    // The shape follows from id % 3 and the group from id % 2: id 4 is a point in group 5, id 9 a
    // polygon in group 6. That gives three of each shape, and each shape occurs in both groups.
    for (int id = 1; id <= 9; ++id)
        items.push_back(wktItem(id % 3 == 0 ? kPolygon : id % 3 == 1 ? kPoint : kLine, { .id = id, .group = 5 + id % 2 }));
    for (const char *gate : { "4.3.4", "4.3.5" }) {
        GateScope scope(gate);
        // At zoom 17 neither group clusters, as group 5 stops after 12 and the flat rule ends at
        // 17. All nine items are therefore drawn.
        auto input = inputAt(17, items);
        input.layerOf = layersByGroup;
        const GeometryLayers whole = buildGeometryLayers(input);
        // With nine items, 1 visits them singly, 4 leaves a last step of one item, and 100 reaches
        // past the end at once.
        for (const std::size_t step : { std::size_t(1), std::size_t(4), std::size_t(100) }) {
            GeometryLayersBuild build(input);
            std::size_t steps = 0;
            // `advance` returns true while items remain, so the call that visits the last item
            // already returns false and is not counted. Steps of 1 give 8, steps of 4 give 2 and a
            // step of 100 gives 0, which is (9 - 1) / step in whole numbers.
            while (build.advance(step))
                ++steps;
            EXPECT_EQ(steps, (items.size() - 1) / step) << gate << " step " << step;
            EXPECT_FALSE(build.finishing()) << "the last items were visited in this step";
            // One further call finds no items left. Only then does the build report that it is
            // finishing, which keeps the last visit and the closing work in separate steps.
            EXPECT_FALSE(build.advance(step));
            EXPECT_TRUE(build.finishing());
            const GeometryLayers stepped = build.finish();
            EXPECT_EQ(stepped.markerLayer.markers.size(), whole.markerLayer.markers.size());
            EXPECT_EQ(stepped.polygonLayer.has_value(), whole.polygonLayer.has_value());
            EXPECT_EQ(stepped.orderNumbersEntered, whole.orderNumbersEntered) << gate;
            // Must agree before the groups are compared, because the loop below dereferences the
            // stepped result whenever the whole one has groups.
            ASSERT_EQ(stepped.mapObjectBasedOnOrderNumber.has_value(), whole.mapObjectBasedOnOrderNumber.has_value());
            if (whole.mapObjectBasedOnOrderNumber) {
                for (const auto &[order, group] : *whole.mapObjectBasedOnOrderNumber)
                    EXPECT_EQ(stepped.mapObjectBasedOnOrderNumber->at(order).size(), group.size()) << order;
            }
            // Applies to the flat variant under 4.3.4. With order numbers the polygons are inside
            // the groups compared above.
            if (whole.polygonLayer) {
                EXPECT_EQ(stepped.polygonLayer->polygons.size(), whole.polygonLayer->polygons.size());
            }
        }
    }
}

} // namespace geometry_layers_test
