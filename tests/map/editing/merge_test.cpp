// Merging drawn lines, rings and free shapes into a record's geometry over GEOS, and packing the
// result into the location the record stores.
#include "map/editing/free_shape_editor.h"
#include "map/editing/geometry_editor_facade.h"
#include "map/editing/line_editor.h"
#include "map/editing/polygon_editor.h"
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"

#include "editing_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace merge_test {

using editing_testing::assetItem;
using editing_testing::locationText;
using editing_testing::messageOf;
using editing_testing::path;
using editing_testing::pinAt;
using editing_testing::xy;
using map::FreeShapeEditor;
using map::GeometryEditorFacade;
using map::LineEditor;
using map::PolygonEditor;

// Text puts longitude first. The shell spans 140 to 150 by -40 to -30, and the hole spans 144 to
// 146 by -36 to -34, which leaves room for a new ring either around the hole or wholly inside it.
// Moving either ring changes what the two tests below exercise.
const char *const holedPolygon =
    "POLYGON ((140 -40, 150 -40, 150 -30, 140 -30, 140 -40), (144 -36, 146 -36, 146 -34, 144 -34, 144 -36))";

TEST(LineMergeTest, ANewLineJoinsOrReplacesTheExistingLines)
{
    // path takes longitude then latitude, as the text does, while a braced meta::LatLng takes
    // latitude first. Swapping the two here would still compile.
    const map::LatLngList drawn = path({{147, -39}, {148, -40}});
    struct Case {
        const char *existing;
        bool editSelected;
        const char *merged;
    };
    // Without the flag the drawn line is appended, and a single line grows into a MULTILINESTRING.
    // With it, the drawn line takes the place of the last one, so a single line stays a
    // LINESTRING. An existing polygon or point is dropped rather than kept beside the line.
    const std::vector<Case> cases{
        {"LINESTRING (145 -37, 146 -38)", false, "MULTILINESTRING ((145 -37, 146 -38), (147 -39, 148 -40))"},
        {"LINESTRING (145 -37, 146 -38)", true, "LINESTRING (147 -39, 148 -40)"},
        {"MULTILINESTRING ((1 1, 2 2), (3 3, 4 4), (5 5, 6 6))", false,
         "MULTILINESTRING ((1 1, 2 2), (3 3, 4 4), (5 5, 6 6), (147 -39, 148 -40))"},
        // The last line is replaced, whichever was picked.
        {"MULTILINESTRING ((1 1, 2 2), (3 3, 4 4), (5 5, 6 6))", true,
         "MULTILINESTRING ((1 1, 2 2), (3 3, 4 4), (147 -39, 148 -40))"},
        {"", false, "LINESTRING (147 -39, 148 -40)"},
        {"", true, "LINESTRING (147 -39, 148 -40)"},
        {"POLYGON ((1 -1, 2 -1, 2 -2, 1 -1))", false, "LINESTRING (147 -39, 148 -40)"},
        {"POINT (145 -37)", true, "LINESTRING (147 -39, 148 -40)"},
    };
    // The existing text and the flag are printed on failure, because the same text occurs with
    // both flag values and would not identify the case alone.
    for (const Case &c : cases)
        EXPECT_EQ(LineEditor::mergeOrEditLine(c.existing, drawn, c.editSelected), c.merged)
            << c.existing << (c.editSelected ? " editing the selection" : "");
}

TEST(LineMergeTest, ALineOfOnePointOrAnUnreadableTextFails)
{
    // One point is too few for a line, even with nothing to merge it into.
    EXPECT_THROW(LineEditor::mergeOrEditLine("", path({{145, -37}}), false), map::GeometryError);
    // The existing text breaks off after a comma. A line merge reports that as an error, unlike a
    // free shape merge, which drops an existing text it cannot read.
    EXPECT_THROW(LineEditor::mergeOrEditLine("LINESTRING (145 -37,", path({{1, 1}, {2, 2}}), false),
                 map::GeometryError);
    // Two equal points make no line GEOS accepts.
    EXPECT_NE(messageOf<std::invalid_argument>([] { LineEditor::mergeOrEditLine("", path({{1, 1}, {1, 1}}), false); }), "");
}

TEST(PolygonMergeTest, ARingIsClosedOnlyWhenItsEndsDiffer)
{
    // The three points are open, so the first is repeated at the end to close the ring: three
    // points in, four written.
    EXPECT_EQ(PolygonEditor::mergeOrEdit("", path({{1, -1}, {2, -1}, {2, -2}})), "POLYGON ((1 -1, 2 -1, 2 -2, 1 -1))");
    // Here the last point already equals the first. Adding another would leave a doubled end point
    // in the text, so the result must match the one above exactly.
    EXPECT_EQ(PolygonEditor::mergeOrEdit("", path({{1, -1}, {2, -1}, {2, -2}, {1, -1}})),
              "POLYGON ((1 -1, 2 -1, 2 -2, 1 -1))");
    // Two points and the closing one are no ring.
    const std::string error = messageOf<std::invalid_argument>([] { PolygonEditor::mergeOrEdit("", path({{1, -1}, {2, -1}})); });
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix is left free.
    EXPECT_EQ(error.rfind("Invalid merged geometry: Too few points", 0), 0u) << error;
}

TEST(PolygonMergeTest, ARingAroundEveryHoleReplacesTheShellAndKeepsTheHoles)
{
    // The new ring spans 142 to 148 by -38 to -32. It is smaller than the old shell but still
    // surrounds the hole at 144 to 146, so the hole stays valid and is carried over unchanged.
    EXPECT_EQ(PolygonEditor::mergeOrEdit(holedPolygon, path({{142, -38}, {148, -38}, {148, -32}, {142, -32}})),
              "POLYGON ((142 -38, 148 -38, 148 -32, 142 -32, 142 -38), (144 -36, 146 -36, 146 -34, 144 -34, 144 -36))");
}

TEST(PolygonMergeTest, AMergeThatWouldLeaveAHoleOutsideItsShellIsRefused)
{
    // Inside the hole: the shell is the matching ring, so the hole would lie outside the new one.
    const std::string error = messageOf<std::invalid_argument>([] {
        PolygonEditor::mergeOrEdit(holedPolygon, path({{144.5, -35.5}, {145.5, -35.5}, {145.5, -34.5}, {144.5, -34.5}}));
    });
    // Only the prefix is pinned. It shows that the merged result was rejected, not that the drawn
    // points failed to form a ring.
    EXPECT_EQ(error.rfind("Invalid merged geometry: ", 0), 0u) << error;
}

TEST(PolygonMergeTest, ARingClearOfThePolygonIsAddedAfterIt)
{
    // The right edge of this square lies at longitude 145.1. Both rings below start just beyond
    // its lower right corner, so the gap is the difference from 145.1.
    const std::string old = "POLYGON ((145 -37, 145.1 -37, 145.1 -36.9, 145 -36.9, 145 -37))";
    // The gap is 145.11 - 145.1 = 0.01 degrees, far above the 0.00001 that counts as touching. The
    // second ring below leaves 0.000005, which is under it.
    EXPECT_EQ(PolygonEditor::mergeOrEdit(old, path({{145.11, -37}, {145.2, -37}, {145.2, -36.9}})),
              "MULTIPOLYGON (((145 -37, 145.1 -37, 145.1 -36.9, 145 -36.9, 145 -37)), "
              "((145.11 -37, 145.2 -37, 145.2 -36.9, 145.11 -37)))");
    // Within 0.00001 degrees of it, the ring replaces its shell.
    EXPECT_EQ(PolygonEditor::mergeOrEdit(old, path({{145.100005, -37}, {145.2, -37}, {145.2, -36.9}})),
              "POLYGON ((145.100005 -37, 145.2 -37, 145.2 -36.9, 145.100005 -37))");
}

TEST(PolygonMergeTest, AMultiPolygonChangesTheMemberTheRingMatches)
{
    // The squares lie far apart, so a ring can overlap one, neither or both of them.
    const std::string two = "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -2, 1 -1)), ((5 -5, 6 -5, 6 -6, 5 -6, 5 -5)))";
    // The ring starts inside the second square, at 5.5 -5.5, and misses the first. It replaces the
    // second member in place, and the order of the members is kept.
    EXPECT_EQ(PolygonEditor::mergeOrEdit(two, path({{5.5, -5.5}, {7, -5.5}, {7, -7}, {5.5, -7}})),
              "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -2, 1 -1)), ((5.5 -5.5, 7 -5.5, 7 -7, 5.5 -7, 5.5 -5.5)))");
    // A ring clear of both members becomes a third one, written last.
    EXPECT_EQ(PolygonEditor::mergeOrEdit(two, path({{8, -8}, {9, -8}, {9, -9}})),
              "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -2, 1 -1)), ((5 -5, 6 -5, 6 -6, 5 -6, 5 -5)), "
              "((8 -8, 9 -8, 9 -9, 8 -8)))");
    // A ring reaching both members would make them equal: refused.
    EXPECT_NE(messageOf<std::invalid_argument>([&] { PolygonEditor::mergeOrEdit(two, path({{1.5, -1.5}, {5.5, -1.5}, {5.5, -5.5}})); }),
              "");
    // Any other existing kind gives the new polygon alone.
    EXPECT_EQ(PolygonEditor::mergeOrEdit("LINESTRING (1 1, 2 2)", path({{8, -8}, {9, -8}, {9, -9}})),
              "POLYGON ((8 -8, 9 -8, 9 -9, 8 -8))");
}

TEST(FreeShapeMergeTest, StrokesFollowTheExistingMembersOrStandAlone)
{
    const std::string strokes = "MULTILINESTRING ((145.2 -37, 145.3 -37.1), (145.4 -37, 145.5 -37.1))";
    const std::string polygon = "POLYGON ((145 -37, 145.1 -37, 145.1 -36.9, 145 -37))";
    // The MULTILINESTRING is taken apart here: each stroke becomes a LINESTRING member of its own,
    // placed after the polygon, with no multi part nested in the collection.
    EXPECT_EQ(FreeShapeEditor::merge(polygon, strokes),
              "GEOMETRYCOLLECTION (POLYGON ((145 -37, 145.1 -37, 145.1 -36.9, 145 -37)), "
              "LINESTRING (145.2 -37, 145.3 -37.1), LINESTRING (145.4 -37, 145.5 -37.1))");
    // With nothing to join, the strokes keep their MULTILINESTRING form. A missing text and an
    // empty one give the same result.
    EXPECT_EQ(FreeShapeEditor::merge(std::nullopt, strokes), strokes);
    EXPECT_EQ(FreeShapeEditor::merge("", strokes), strokes);
    // An empty existing geometry gives the shape alone.
    EXPECT_EQ(FreeShapeEditor::merge("GEOMETRYCOLLECTION EMPTY", "LINESTRING (1 1, 2 2)"), "LINESTRING (1 1, 2 2)");
}

TEST(FreeShapeMergeTest, ABrokenExistingTextNeverBlocksAValidShape)
{
    const std::string strokes = "MULTILINESTRING ((145.2 -37, 145.3 -37.1))";
    // The text ends in the middle of a coordinate. Getting the strokes back unchanged shows that
    // the unreadable part was dropped without an error reaching the caller.
    EXPECT_EQ(FreeShapeEditor::merge("POLYGON ((145 -37, 145.1", strokes), strokes);
    EXPECT_EQ(FreeShapeEditor::merge("MULTIPOINT (1 2, 3 4", strokes), strokes);
    // A self-crossing polygon stored before would make the collection invalid.
    EXPECT_EQ(FreeShapeEditor::merge("POLYGON ((1 1, 3 3, 3 1, 1 3, 1 1))", strokes), strokes);
}

TEST(FreeShapeMergeTest, AShapeThatReadsAsNothingOrWhoseRepairIsEmptyFails)
{
    // The list holds an empty text, two EMPTY geometries and a word that is no geometry text. They
    // share one message, so a caller cannot tell them apart by it.
    for (const char *nothing : {"", "LINESTRING EMPTY", "GEOMETRYCOLLECTION EMPTY", "strokes"})
        EXPECT_EQ(messageOf<std::invalid_argument>([&] { FreeShapeEditor::merge(std::nullopt, nothing); }), "Invalid geometry") << nothing;
    // A polygon without area buffers to nothing.
    EXPECT_EQ(messageOf<std::invalid_argument>([] { FreeShapeEditor::merge("LINESTRING (1 1, 2 2)", "POLYGON ((1 1, 2 2, 3 3, 1 1))"); }),
              "Invalid polygon geometry");
    // A self-crossing one is repaired into a valid shape.
    const std::string repaired = FreeShapeEditor::merge(std::nullopt, "POLYGON ((1 1, 3 3, 3 1, 1 3, 1 1))");
    // The edges 1 1 to 3 3 and 3 1 to 1 3 cross at 2 2. The test asks only that the repaired text
    // decodes to a usable geography, not which shape the repair yields.
    EXPECT_FALSE(map::isBadGeography(map::Geography::decode(repaired))) << repaired;
}

TEST(GeometryPackingTest, TheTextIsPackedWithItsCentroidAndItsPinFlag)
{
    const GeometryEditorFacade facade;
    const map::MappedItem item = assetItem(locationText("LINESTRING (145 -37, 146 -38)"));
    // The position passed lies well away from both lines, so a result that kept it would differ
    // clearly from the centroid.
    const miravolt_api::GeographyData merged =
        facade.addLineToItem(item, meta::LatLng{-30, 140}, path({{147, -39}, {148, -40}}), false);
    EXPECT_EQ(merged.wkt().value(), "MULTILINESTRING ((145 -37, 146 -38), (147 -39, 148 -40))");
    EXPECT_FALSE(merged.pin());
    // Both lines have the same length and so the same weight. Their midpoints are 145.5 -37.5 and
    // 147.5 -39.5, whose mean is 146.5 -38.5.
    EXPECT_DOUBLE_EQ(merged.longitude(), 146.5) << "the centroid, not the position given";
    EXPECT_DOUBLE_EQ(merged.latitude(), -38.5);

    struct Case {
        const char *text;
        bool pin;
    };
    // The flag depends on how the text is spelled: the point with a space before its bracket gives
    // true, and the same point without that space gives false.
    for (const Case &c : {Case{"POINT (145 -37)", true}, Case{"MULTIPOINT ((145 -37), (146 -38))", true},
                          Case{"POINT(145 -37)", false}, Case{"LINESTRING (145 -37, 146 -38)", false}})
        EXPECT_EQ(facade.updateItemGeography(item, meta::LatLng{-30, 140}, c.text, false).pin(), c.pin) << c.text;

    // A text that reads as no geometry keeps the position given; without a valid one it fails.
    const miravolt_api::GeographyData unread =
        facade.updateItemGeography(item, meta::LatLng{-30, 140}, "LINESTRING (1 1, 1 1)", false);
    // The line has two equal points, so no centroid comes from it and the given position is stored
    // as it is.
    EXPECT_EQ(unread.latitude(), -30);
    EXPECT_EQ(unread.longitude(), 140);
    try {
        // Latitude 95 is outside the range of -90 to 90, so the position cannot stand in for the
        // centroid either.
        facade.updateItemGeography(item, meta::LatLng{95, 140}, "LINESTRING (1 1, 1 1)", false);
        // This is reached only when nothing was thrown. It records a failure without leaving the
        // test.
        ADD_FAILURE() << "packed without a valid centroid";
    } catch (const std::logic_error &error) {
        // std::invalid_argument derives from std::logic_error, so a geometry error of that type
        // would land here too. The exact message tells them apart.
        EXPECT_STREQ(error.what(), "Failed to create valid MappedItem with updated geometry");
    }
}

TEST(GeometryPackingTest, AFreeShapeWithDrawNewReplacesTheExistingGeometry)
{
    const GeometryEditorFacade facade;
    // The polygon is valid and could be merged, so its absence from the first result below comes
    // from the flag alone.
    const map::MappedItem item = assetItem(locationText("POLYGON ((145 -37, 145.1 -37, 145.1 -36.9, 145 -37))"));
    const std::string strokes = "MULTILINESTRING ((145.2 -37, 145.3 -37.1))";
    EXPECT_EQ(facade.addFreeShapeToItem(item, meta::LatLng{-37, 145}, strokes, true).wkt().value(), strokes);
    // Checking the opening word is enough here, since the free shape tests above pin the full
    // collection text.
    EXPECT_EQ(facade.addFreeShapeToItem(item, meta::LatLng{-37, 145}, strokes, false).wkt().value().rfind("GEOMETRYCOLLECTION (", 0),
              0u);
    // A pin has no text: the polygon stands alone.
    EXPECT_EQ(facade.addPolygonToItem(assetItem(pinAt(-37, 145)), meta::LatLng{-37, 145}, path({{1, -1}, {2, -1}, {2, -2}}))
                  .wkt()
                  .value(),
              "POLYGON ((1 -1, 2 -1, 2 -2, 1 -1))");
}

} // namespace merge_test
