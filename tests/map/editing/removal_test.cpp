// Removing the part a long press picked from a record's geometry: pins and points are marked for
// deletion, a line or ring leaves the rest written in the editing form, and what was not
// picked keeps its holes.
#include "map/editing/geometry_collection_editor.h"
#include "map/editing/geometry_editor_facade.h"
#include "map/geometry/geography.h"
#include "map/geometry/mapped_item.h"

#include "editing_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace removal_test {

using editing_testing::assetItem;
using editing_testing::locationText;
using editing_testing::path;
using editing_testing::pinAt;
using editing_testing::wktOf;
using map::GeometryCollectionEditor;
using map::GeometryEditorFacade;

// Latitude comes first. The point is far from the parts whose centroid is checked below, so a
// result that carried it instead of the centroid would show.
const meta::LatLng somewhere{-30, 140};

// The points the editing model gives the part of `existing` at `index` once flattened: what a
// long press on it hands to the removal.
map::LatLngList pickedPoints(const std::string &existing, std::size_t index)
{
    // Extraction keeps a multi part as one entry, and flattening splits it, so the index counts
    // single parts. A MULTIPOLYGON of two plain rings offers 0 and 1.
    const std::vector<map::WktGeometry> parts =
        GeometryCollectionEditor::flattenGeometries(GeometryCollectionEditor::extractGeometries(existing));
    // The index must name a line or a polygon. A point holds a single position, so std::get would
    // throw, and at throws when the index is past the end. For a polygon with a hole the list runs
    // through the shell and then the hole.
    return std::get<map::LatLngList>(parts.at(index).coordinates);
}

miravolt_api::GeographyData removedFrom(const std::string &existing, const map::LatLngList &points)
{
    return GeometryEditorFacade().removeSelectedGeometryFromExisting(assetItem(locationText(existing)), points, somewhere);
}

// Presence is tested instead of values, because an unset number reads as zero and would look like
// a real coordinate. A removed pin does not pass this check, since it keeps its pin flag.
bool onlyShouldDelete(const miravolt_api::GeographyData &data)
{
    return data.shoulddelete() && !data.has_pin() && !data.has_latitude() && !data.has_longitude() && !data.has_wkt();
}

TEST(GeometryRemovalTest, APinOrAPointIsMarkedForDeletion)
{
    const GeometryEditorFacade facade;
    // The cases are a pin without text, a point text, and the same point in lower case with
    // leading blanks. The last shows that neither case nor leading space hides a point.
    for (const miravolt_api::GeographyData &location :
         {pinAt(-37, 145), locationText("POINT (145 -37)"), locationText("  point(145 -37)")}) {
        // The list of picked points is empty: a record that is a single point is marked whatever
        // was picked.
        const miravolt_api::GeographyData removed =
            facade.removeSelectedGeometryFromExisting(assetItem(location), {}, somewhere);
        EXPECT_TRUE(removed.pin() && removed.shoulddelete()) << location.DebugString();
        EXPECT_FALSE(removed.has_wkt());
    }
    // Without a text nothing is removed.
    miravolt_api::GeographyData bare;
    // Position alone, with neither a pin flag nor a text. Comparing the serialized bytes also
    // covers fields this test does not name.
    bare.set_latitude(-37);
    bare.set_longitude(145);
    EXPECT_EQ(facade.removeSelectedGeometryFromExisting(assetItem(bare), {}, somewhere).SerializeAsString(),
              bare.SerializeAsString());
}

TEST(GeometryRemovalTest, TheOnlyRingLeavesOnlyTheDeletionMarkAndOneOfTwoLeavesAPolygon)
{
    const std::string one = "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -1)))";
    EXPECT_TRUE(onlyShouldDelete(removedFrom(one, pickedPoints(one, 0))));

    const std::string two = "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -1)), ((5 -5, 6 -5, 6 -6, 5 -5)))";
    const miravolt_api::GeographyData left = removedFrom(two, pickedPoints(two, 0));
    // A single remaining member is written as a POLYGON, without the multi wrapper. Whole numbers
    // carry one decimal, which marks the editing form.
    EXPECT_EQ(wktOf(left), "POLYGON ((5.0 -5.0, 6.0 -5.0, 6.0 -6.0, 5.0 -5.0))");
    EXPECT_FALSE(left.pin());
    EXPECT_FALSE(left.shoulddelete());
    // The remaining part is a triangle, so its centroid is the mean of its corners: (5 + 6 + 6) /
    // 3 = 5.6667.
    EXPECT_NEAR(left.longitude(), 5.6667, 1e-4) << "the centroid of what is left";
}

TEST(GeometryRemovalTest, ALineOfAMultiLineStringOrOfACollectionIsRemovedAlone)
{
    const std::string lines = "MULTILINESTRING ((1 1, 2 2), (3 3, 4 4), (5 5, 6 6))";
    // Index 1 is the middle line. The outer two keep their order, and as two remain the text stays
    // a MULTILINESTRING.
    EXPECT_EQ(wktOf(removedFrom(lines, pickedPoints(lines, 1))), "MULTILINESTRING ((1.0 1.0, 2.0 2.0), (5.0 5.0, 6.0 6.0))");
    // Picked the other way round, it is the same line.
    EXPECT_EQ(wktOf(removedFrom(lines, path({{2, 2}, {1, 1}}))), "MULTILINESTRING ((3.0 3.0, 4.0 4.0), (5.0 5.0, 6.0 6.0))");
    // With one line left the wrapper goes, and the result is a plain LINESTRING.
    EXPECT_EQ(wktOf(removedFrom("MULTILINESTRING ((1 1, 2 2), (3 3, 4 4))", path({{1, 1}, {2, 2}}))),
              "LINESTRING (3.0 3.0, 4.0 4.0)");

    const std::string collection = "GEOMETRYCOLLECTION (LINESTRING (1 1, 2 2), POLYGON ((1 -1, 2 -1, 2 -2, 1 -1)))";
    // Index 1 is the polygon. A collection reduced to one member is written as that member alone.
    EXPECT_EQ(wktOf(removedFrom(collection, pickedPoints(collection, 1))), "LINESTRING (1.0 1.0, 2.0 2.0)");
    // Nothing is left to write, so the result holds the deletion mark and no text or position.
    EXPECT_TRUE(onlyShouldDelete(removedFrom("LINESTRING (1 1, 2 2)", path({{1, 1}, {2, 2}}))));
    EXPECT_EQ(wktOf(removedFrom("GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (1 1, 2 2))", path({{1, 1}, {2, 2}}))),
              "POINT (1.0 2.0)");
    // A part that matches nothing leaves every part.
    EXPECT_EQ(wktOf(removedFrom(collection, path({{7, 7}, {8, 8}}))),
              "GEOMETRYCOLLECTION (LINESTRING (1.0 1.0, 2.0 2.0), POLYGON ((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0)))");
}

TEST(GeometryRemovalTest, APolygonWithAHoleThatWasNotPickedIsSavedAsItWas)
{
    const std::string holed =
        "POLYGON ((140 -40, 150 -40, 150 -30, 140 -30, 140 -40), (144 -36, 146 -36, 146 -34, 144 -34, 144 -36))";
    // The holed polygon comes second, so index 0 picks the line and index 1 picks the polygon.
    const std::string collection = "GEOMETRYCOLLECTION (LINESTRING (145 -37, 146 -38), " + holed + ")";
    const std::string left = wktOf(removedFrom(collection, pickedPoints(collection, 0)));
    EXPECT_EQ(left, "POLYGON ((140.0 -40.0, 150.0 -40.0, 150.0 -30.0, 140.0 -30.0, 140.0 -40.0), "
                    "(144.0 -36.0, 146.0 -36.0, 146.0 -34.0, 144.0 -34.0, 144.0 -36.0))");
    // The saved text writes 140.0 where the original has 140, so the two strings differ. Decoding
    // both and comparing the geometries shows that the shape itself did not change.
    const map::GeographyPtr kept = map::Geography::decode(left);
    ASSERT_EQ(kept->kind(), map::GeographyKind::polygon);
    EXPECT_TRUE(map::_geometryEqualsSafe(kept->geometry(), map::Geography::decode(holed)->geometry()));

    // Picked by the points the editing model gives it, the holed polygon itself goes.
    EXPECT_EQ(wktOf(removedFrom(collection, pickedPoints(collection, 1))), "LINESTRING (145.0 -37.0, 146.0 -38.0)");
}

TEST(GeometryRemovalTest, AMultiPolygonKeepsItsHoledMembersWhenARingOrAnotherPartGoes)
{
    // The first member is plain and the second has a hole. The editing model leaves holed members
    // out when it reads a MULTIPOLYGON, so index 0 is the only one pickedPoints can use here.
    const std::string multi = "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -1)), "
                              "((5 -5, 6 -5, 6 -6, 5 -6, 5 -5), (5.2 -5.2, 5.4 -5.2, 5.4 -5.4, 5.2 -5.2)))";
    // The holed member survives although the model's list of rings does not contain it, so the
    // kept text cannot be built from that list alone.
    EXPECT_EQ(wktOf(removedFrom(multi, pickedPoints(multi, 0))),
              "POLYGON ((5.0 -5.0, 6.0 -5.0, 6.0 -6.0, 5.0 -6.0, 5.0 -5.0), (5.2 -5.2, 5.4 -5.2, 5.4 -5.4, 5.2 -5.2))");

    // Removing the line leaves the MULTIPOLYGON as the sole member. It loses the collection around
    // it but keeps its own wrapper, as it still has two polygons.
    const std::string collection = "GEOMETRYCOLLECTION (LINESTRING (7 7, 8 8), " + multi + ")";
    EXPECT_EQ(wktOf(removedFrom(collection, path({{7, 7}, {8, 8}}))),
              "MULTIPOLYGON (((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0)), "
              "((5.0 -5.0, 6.0 -5.0, 6.0 -6.0, 5.0 -6.0, 5.0 -5.0), (5.2 -5.2, 5.4 -5.2, 5.4 -5.4, 5.2 -5.2)))");
}

TEST(GeometryRemovalTest, ThePickedPointsAreWrappedByTheirShapeAndTheExistingKind)
{
    const map::LatLngList ring = path({{1, -1}, {2, -1}, {2, -2}, {1, -1}});
    // The second argument is just the start of a text, enough to tell its kind. The closed ring
    // becomes a POLYGON, not a MULTIPOLYGON.
    EXPECT_EQ(GeometryCollectionEditor::wrapSelectedGeometry(ring, "MULTIPOLYGON (").type, "POLYGON");
    const map::WktGeometry line = GeometryCollectionEditor::wrapSelectedGeometry(path({{1, 1}, {2, 2}}), "MULTILINESTRING (");
    // For an existing MULTILINESTRING the picked line is wrapped as a multi part holding one line.
    // The same points beside a collection give a plain LINESTRING.
    EXPECT_EQ(line, (map::WktGeometry{"MULTILINESTRING", map::LatLngLists{path({{1, 1}, {2, 2}})}}));
    EXPECT_EQ(GeometryCollectionEditor::wrapSelectedGeometry(path({{1, 1}, {2, 2}}), "GEOMETRYCOLLECTION (").type,
              "LINESTRING");
    // A text the editing model refuses fails the removal.
    EXPECT_THROW(removedFrom("MULTIPOINT ((1 2), (3 4))", path({{1, 2}})), map::UnsupportedGeometryError);
}

} // namespace removal_test
