// The editing model: reading parts from well-known text with the pattern readers, splitting
// multi parts, the hit tests and sameness tests, and the editing form's writer.
#include "map/editing/geometry_collection_editor.h"
#include "map/editing/line_editor.h"
#include "map/editing/polygon_editor.h"
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"

#include "editing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace wkt_geometry_test {

using editing_testing::messageOf;
using editing_testing::path;
using editing_testing::xy;
using map::GeometryCollectionEditor;
using map::LatLngList;
using map::LatLngLists;
using map::LineEditor;
using map::PolygonEditor;
using map::WktGeometry;

TEST(WktReadingTest, ACollectionGivesOnePartPerMember)
{
    const std::vector<WktGeometry> parts = GeometryCollectionEditor::extractGeometries(
        "GEOMETRYCOLLECTION (POINT (145.1 -37.8), LINESTRING (145 -37, 146 -38))");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].type, "POINT");
    // Stops the test if the part holds something else, since std::get below would otherwise throw.
    ASSERT_TRUE(std::holds_alternative<meta::LatLng>(parts[0].coordinates));
    // The text gives longitude first, so the second number is the latitude. The values are
    // compared exactly: parsing must yield the same double as the literal.
    EXPECT_EQ(std::get<meta::LatLng>(parts[0].coordinates).latitude, -37.8);
    EXPECT_EQ(std::get<meta::LatLng>(parts[0].coordinates).longitude, 145.1);
    EXPECT_EQ(parts[1], (WktGeometry{"LINESTRING", path({{145, -37}, {146, -38}})}));
}

TEST(WktReadingTest, NestedCollectionsFlattenIntoOneList)
{
    // The point sits one collection down, the line two, and the polygon at the outer level. The
    // list follows the order of the text whatever the depth, so the polygon comes last.
    const std::vector<WktGeometry> parts = GeometryCollectionEditor::extractGeometries(
        "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (1 1, 2 2))), "
        "POLYGON ((1 1, 3 1, 3 3, 1 1)))");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (WktGeometry{"POINT", xy(1, 2)}));
    EXPECT_EQ(parts[1], (WktGeometry{"LINESTRING", path({{1, 1}, {2, 2}})}));
    EXPECT_EQ(parts[2], (WktGeometry{"POLYGON", path({{1, 1}, {3, 1}, {3, 3}, {1, 1}})}));
}

TEST(WktReadingTest, APolygonReadsAsEveryPairInOrderAndAMultiPolygonLosesItsHoledMembers)
{
    const LatLngList points = PolygonEditor::polygonFromWkt("POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))");
    // Shell and hole run together into eight points, closing points included, and nothing marks
    // where the hole begins. Code that needs the rings apart cannot recover them from this list.
    EXPECT_EQ(points, path({{0, 0}, {4, 0}, {4, 4}, {0, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 1}}));

    // The second member is dropped as a whole, shell included, not merely stripped of its hole.
    // Code that must keep such members cannot rely on this reading.
    const std::vector<WktGeometry> parts = GeometryCollectionEditor::extractGeometries(
        "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -1)), ((5 -5, 6 -5, 6 -6, 5 -5), (5.2 -5.2, 5.4 -5.2, 5.4 -5.4, 5.2 -5.2)))");
    // The remaining ring is still held in a part of type MULTIPOLYGON. Splitting it into a POLYGON
    // is the job of flattenGeometries.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (WktGeometry{"MULTIPOLYGON", LatLngLists{path({{1, -1}, {2, -1}, {2, -2}, {1, -1}})}}));

    // The blank group between the two lines adds no empty line and raises no error.
    EXPECT_EQ(LineEditor::multiLineFromWkt("MULTILINESTRING ((1 1, 2 2), ( ), (3 3, 4 4))"),
              (LatLngLists{path({{1, 1}, {2, 2}}), path({{3, 3}, {4, 4}})}));
}

TEST(WktReadingTest, KindsTheModelDoesNotEditAreRefusedByName)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // The message quotes the type, or the whole EMPTY text. Inside a collection it names the
    // member at fault, here LINESTRING EMPTY, and the readable point before it does not save the
    // call.
    const std::vector<Case> cases{
        {"MULTIPOINT (1 2, 3 4)", "Unsupported WKT type: MULTIPOINT"},
        {"POINT EMPTY", "Unsupported WKT type: POINT EMPTY"},
        {"", "Unsupported WKT type: "},
        {"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING EMPTY)", "Unsupported WKT type: LINESTRING EMPTY"},
        // The kind is read without regard to case, the point pattern with it.
        {"point(1 2)", "Invalid POINT WKT: point(1 2)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(messageOf([&] { GeometryCollectionEditor::extractGeometries(c.text); }), c.error) << c.text;
    // The kind comes back in upper case and without the coordinates, which is why the lower-case
    // text above gets as far as the point reader before it fails.
    EXPECT_EQ(map::wktKind("point(1 2)"), "POINT");
}

TEST(WktReadingTest, NumbersWithALeadingPlusOrPointOrAnExponentAreNotMatched)
{
    // Each text has one number in a form the point pattern rejects. The error repeats the full
    // text, so the expected message is built from it.
    for (const std::string text : {"POINT (+145 -37)", "POINT (.5 -37)", "POINT (1e5 -37)", "POINT (145 -3.7E1)"})
        EXPECT_EQ(messageOf([&] { PolygonEditor::pointFromWkt(text); }), "Invalid POINT WKT: " + text);
    // The line reader finds pairs anywhere: of "1.5e2 3" only "2 3" is a pair.
    EXPECT_EQ(LineEditor::lineFromWkt("LINESTRING (1.5e2 3, 145. -37)"), path({{2, 3}, {145, -37}}));
    // A third ordinate is not read.
    EXPECT_EQ(PolygonEditor::pointFromWkt("POINT(145 -37)"), xy(145, -37));
    // The 3 is not paired with the 4 across the comma, so the result is 1 2 and 4 5.
    EXPECT_EQ(LineEditor::lineFromWkt("LINESTRING Z (1 2 3, 4 5 6)"), path({{1, 2}, {4, 5}}));
    // Text the patterns cannot match gives empty lists, not errors.
    EXPECT_TRUE(LineEditor::lineFromWkt("LINESTRING (a b)").empty());
}

TEST(WktReadingTest, MultiPartsSplitIntoSingleParts)
{
    // Each multi part is replaced in place by its members: two lines, two polygons and the point
    // make five parts in the order of the text.
    const std::vector<WktGeometry> flat = GeometryCollectionEditor::flattenGeometries(GeometryCollectionEditor::extractGeometries(
        "GEOMETRYCOLLECTION (MULTILINESTRING ((1 1, 2 2), (3 3, 4 4)), "
        "MULTIPOLYGON (((1 -1, 2 -1, 2 -2, 1 -1)), ((5 -5, 6 -5, 6 -6, 5 -5))), POINT (7 7))"));
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_EQ(flat[0], (WktGeometry{"LINESTRING", path({{1, 1}, {2, 2}})}));
    EXPECT_EQ(flat[1], (WktGeometry{"LINESTRING", path({{3, 3}, {4, 4}})}));
    EXPECT_EQ(flat[2], (WktGeometry{"POLYGON", path({{1, -1}, {2, -1}, {2, -2}, {1, -1}})}));
    EXPECT_EQ(flat[3], (WktGeometry{"POLYGON", path({{5, -5}, {6, -5}, {6, -6}, {5, -5}})}));
    EXPECT_EQ(flat[4], (WktGeometry{"POINT", xy(7, 7)}));

    // Commas inside brackets do not split, so the line stays in one piece. The blank after a comma
    // is trimmed, and a trailing comma yields an empty last piece, which the caller has to expect.
    EXPECT_EQ(GeometryCollectionEditor::_splitTopLevel("POINT (1 2), LINESTRING (1 1, 2 2),"),
              (std::vector<std::string>{"POINT (1 2)", "LINESTRING (1 1, 2 2)", ""}));
}

TEST(WktReadingTest, CollectionsNestedDeeperThanTheGeographyReaderAllowsAreRefused)
{
    std::string text = "POINT (1 2)";
    // Each pass wraps the text once more, giving 70 nested collections around one point. The test
    // shows that this depth is refused but does not pin the exact limit.
    for (int i = 0; i < 70; ++i)
        text = "GEOMETRYCOLLECTION (" + text + ")";
    EXPECT_THROW(GeometryCollectionEditor::extractGeometries(text), map::GeometryError);
}

// One tap against one part. The name is printed on failure, since the coordinates differ only in
// far decimals.
struct HitCase {
    const char *name;
    meta::LatLng tap;
    WktGeometry part;
    bool hit;
};

TEST(WktHitTest, TapsHitPointsLinesAndPolygonsWithinTheirTolerances)
{
    const WktGeometry point{"POINT", xy(145, -37)};
    const WktGeometry line{"LINESTRING", path({{145, -37}, {146, -37}})};
    // The same square is given open and closed, and the cases below expect equal answers from
    // both, so a missing closing point must not change what counts as inside.
    const WktGeometry square{"POLYGON", path({{0.5, 0.5}, {4, 0.5}, {4, 4}, {0.5, 4}})};
    const WktGeometry closedSquare{"POLYGON", path({{0.5, 0.5}, {4, 0.5}, {4, 4}, {0.5, 4}, {0.5, 0.5}})};
    // A point is tested on each axis separately: 0.00001 off on both hits, though the straight
    // distance is about 0.000014. A line uses the real distance with a bound of 0.0002, so 0.00015
    // off on both axes past the end gives about 0.000212 and misses. Both bounds are inclusive,
    // and their cases start from zero, where the subtraction does not round. A line of one point
    // has no segment, so even a tap right on it misses.
    const std::vector<HitCase> cases{
        {"point 0.000005 away on both axes", xy(145.000005, -37.000005), point, true},
        {"point 0.00002 away in latitude", xy(145, -37.00002), point, false},
        {"point exactly at the bound", xy(0, 0), {"POINT", xy(0.00001, 0.00001)}, true},
        {"0.00019 from the segment", xy(145.5, -37.00019), line, true},
        {"0.00021 from the segment", xy(145.5, -37.00021), line, false},
        {"segment exactly at the bound", xy(0.5, 0.0002), {"LINESTRING", path({{0, 0}, {1, 0}})}, true},
        {"beyond the end, measured to the end", xy(146.00015, -37.00015), line, false},
        {"a line of one point", xy(145, -37), {"LINESTRING", path({{145, -37}})}, false},
        {"inside an open ring", xy(2, 2), square, true},
        {"inside a closed ring", xy(2, 2), closedSquare, true},
        {"outside an open ring", xy(5, 2), square, false},
        {"outside a closed ring", xy(5, 2), closedSquare, false},
    };
    for (const HitCase &c : cases)
        EXPECT_EQ(GeometryCollectionEditor::isPointInGeometry(c.tap, c.part), c.hit) << c.name;
    // Read as another type.
    EXPECT_FALSE(GeometryCollectionEditor::isPointInGeometry(xy(2, 2), closedSquare, std::string("LINESTRING")));
}

TEST(WktHitTest, ASegmentsDistanceRunsToItsNearerEndBeyondIt)
{
    const meta::LatLng a = xy(145, -37);
    const meta::LatLng b = xy(146, -37);
    // The tap lies on the line through the segment but one degree past its end. Measured to the
    // endless line, the distance would be 0.
    EXPECT_DOUBLE_EQ(LineEditor::_distancePointToSegment(xy(147, -37), a, b), 1.0);
    // One degree before the start and one above it, so the distance to the start is the square
    // root of 2.
    EXPECT_DOUBLE_EQ(LineEditor::_distancePointToSegment(xy(144, -36), a, b), std::sqrt(2.0));
    // This tap projects onto the middle of the segment, so the distance is the perpendicular one.
    EXPECT_DOUBLE_EQ(LineEditor::_distancePointToSegment(xy(145.5, -36.5), a, b), 0.5);
    // Both ends are equal, so there is no length to project on or divide by. The distance is taken
    // to that point: offsets of 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(LineEditor::_distancePointToSegment(xy(148, -33), a, a), 5.0);
}

TEST(WktSamenessTest, LinesAndRingsAreTheSameWhateverTheirDirectionAndStart)
{
    const LatLngList line = path({{145, -37}, {146, -38}, {147, -37}});
    EXPECT_TRUE(LineEditor::_sameLine(line, path({{147, -37}, {146, -38}, {145, -37}})));
    // Points need not match exactly: a difference of 5e-10 degrees still counts as the same line.
    EXPECT_TRUE(LineEditor::_sameLine(line, path({{145, -37}, {146, -38 + 5e-10}, {147, -37}})));
    // The same three points in another order are a different line. Only a full reversal is
    // accepted.
    EXPECT_FALSE(LineEditor::_sameLine(line, path({{146, -38}, {145, -37}, {147, -37}})));
    EXPECT_FALSE(LineEditor::_sameLine(line, path({{145, -37}, {146, -38}})));

    const LatLngList ring = path({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    // The second ring starts at the opposite corner and therefore also closes there, so the
    // closing point has to be left out before the starts are lined up.
    EXPECT_TRUE(PolygonEditor::_sameRing(ring, path({{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}})));
    // Opposite direction and no closing point, yet the same ring.
    EXPECT_TRUE(PolygonEditor::_sameRing(ring, path({{0, 0}, {0, 4}, {4, 4}, {4, 0}})));
    EXPECT_FALSE(PolygonEditor::_sameRing(ring, path({{0, 0}, {4, 0}, {4, 5}, {0, 4}})));
    // The path goes up, then right, then down. The sign carries the direction, so reversing the
    // sign convention would turn every normalized ring around.
    EXPECT_GT(PolygonEditor::_ringArea(path({{0, 0}, {0, 4}, {4, 4}, {4, 0}})), 0) << "clockwise is positive";
    // The closing 4 4 is dropped and the list is rotated to begin at 0 0. The input is already
    // clockwise, so its direction stays.
    EXPECT_EQ(PolygonEditor::_normalizeRing(path({{4, 4}, {4, 0}, {0, 0}, {0, 4}, {4, 4}})),
              path({{0, 0}, {0, 4}, {4, 4}, {4, 0}}));
}

TEST(WktSamenessTest, PartsAreTheSameOnlyWithTheirTypeAndExactCoordinates)
{
    const WktGeometry line{"LINESTRING", path({{1, 1}, {2, 2}})};
    EXPECT_TRUE(GeometryCollectionEditor::_sameGeometry(line, line));
    EXPECT_FALSE(GeometryCollectionEditor::_sameGeometry(line, {"POLYGON", path({{1, 1}, {2, 2}})}));
    // Unlike _sameLine, this comparison does not accept the reversed line.
    EXPECT_FALSE(GeometryCollectionEditor::_sameGeometry(line, {"LINESTRING", path({{2, 2}, {1, 1}})}));
    // The same points inside an outer list are another kind of coordinates, so the parts differ
    // even with equal type names.
    EXPECT_FALSE(GeometryCollectionEditor::_sameGeometry(line, {"LINESTRING", LatLngLists{path({{1, 1}, {2, 2}})}}));
    EXPECT_TRUE(GeometryCollectionEditor::_sameGeometry({"POINT", xy(1, 2)}, {"POINT", xy(1, 2)}));
    // The two latitudes differ by 1e-12, far less than _sameLine lets pass, and that is enough to
    // make the points differ here.
    EXPECT_FALSE(GeometryCollectionEditor::_sameGeometry({"POINT", xy(1, 2)}, {"POINT", xy(1, 2 + 1e-12)}));
}

TEST(WktSamenessTest, OtherTypesAreNamedInTheirErrors)
{
    // The hit test works on single parts, so a multi part has to be flattened first. Even an empty
    // one is refused instead of counting as a miss.
    EXPECT_EQ(messageOf([] {
                  GeometryCollectionEditor::isPointInGeometry(xy(1, 1), {"MULTIPOLYGON", LatLngLists{}});
              }),
              "Unknown geometry type: MULTIPOLYGON");
    // A type the writer does not know raises an error, so it cannot end up as text in a record.
    EXPECT_EQ(messageOf([] { GeometryCollectionEditor::_geometryToWkt({"CIRCLE", xy(1, 1)}); }),
              "Cannot convert geometry type: CIRCLE");
}

TEST(WktWriterTest, NumbersAreTheShortestTextThatReadsBackWithOneDecimalForWholeOnes)
{
    struct Case {
        double value;
        const char *text;
    };
    // Plain notation runs from 0.000001 up to, but not including, 1e21. Outside that range an
    // exponent is used, with a plus sign for large values and no padding zeros. The added .0
    // belongs to whole numbers in plain notation, so 1e+21 has none. 0.1 + 0.2 needs all 17 digits
    // to read back as the same double.
    const std::vector<Case> cases{
        {145, "145.0"},
        {-37, "-37.0"},
        {145.1, "145.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0, "0.0"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.25e22, "1.25e+22"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map::formatEditingNumber(c.value), c.text) << c.value;
}

TEST(WktWriterTest, EveryKindIsWrittenInTheEditingForm)
{
    // The braces give latitude first, and the text puts longitude first.
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"POINT", meta::LatLng{-37, 145}}), "POINT (145.0 -37.0)");
    // The geography values write the same point in their own form; texts are compared within one form.
    EXPECT_EQ(map::Geography::decode("POINT (145.0 -37.0)")->wkt(), "POINT (145 -37)");

    const LatLngList ring = path({{1, -1}, {2, -1}, {2, -2}, {1, -1}});
    const LatLngList hole = path({{1.2, -1.2}, {1.4, -1.2}, {1.4, -1.4}, {1.2, -1.2}});
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"LINESTRING", path({{145, -37}, {146.5, -38}})}),
              "LINESTRING (145.0 -37.0, 146.5 -38.0)");
    // A LINESTRING may also hold its points inside a list of one line. It is written just as if
    // the points were held directly.
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"LINESTRING", LatLngLists{path({{1, 1}, {2, 2}})}}),
              "LINESTRING (1.0 1.0, 2.0 2.0)");
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"POLYGON", ring}),
              "POLYGON ((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0))");
    // In a POLYGON made of several lists the first is the shell and the next one a hole, so their
    // order matters.
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"POLYGON", LatLngLists{ring, hole}}),
              "POLYGON ((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0), (1.2 -1.2, 1.4 -1.2, 1.4 -1.4, 1.2 -1.2))");
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt(
                  {"MULTILINESTRING", LatLngLists{path({{1, 1}, {2, 2}}), path({{3, 3}, {4, 4}})}}),
              "MULTILINESTRING ((1.0 1.0, 2.0 2.0), (3.0 3.0, 4.0 4.0))");
    // The same list of lists means something else in a MULTIPOLYGON: each list is a polygon of its
    // own, not a hole in the first.
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"MULTIPOLYGON", LatLngLists{ring, ring}}),
              "MULTIPOLYGON (((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0)), ((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0)))");
    // Holes in a MULTIPOLYGON need the extra level of PolygonRings, where each inner group is one
    // polygon with its shell first.
    EXPECT_EQ(GeometryCollectionEditor::_geometryToWkt({"MULTIPOLYGON", map::PolygonRings{{ring, hole}, {ring}}}),
              "MULTIPOLYGON (((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0), (1.2 -1.2, 1.4 -1.2, 1.4 -1.4, 1.2 -1.2)), "
              "((1.0 -1.0, 2.0 -1.0, 2.0 -2.0, 1.0 -1.0)))");
}

TEST(WktWriterTest, WrittenPartsReadBackAsTheSameParts)
{
    // The decimals check that the shortest text loses nothing. A polygon with a hole would not fit
    // in this list, since its rings read back as one run of points.
    const std::vector<WktGeometry> parts{
        {"POINT", xy(145.123456789, -37.000001)},
        {"LINESTRING", path({{145, -37}, {146.25, -38.125}})},
        {"POLYGON", path({{1, -1}, {2, -1}, {2, -2}, {1, -1}})},
        {"MULTILINESTRING", LatLngLists{path({{1, 1}, {2, 2}}), path({{3, 3}, {4, 4}})}},
    };
    for (const WktGeometry &part : parts) {
        const std::string text = GeometryCollectionEditor::_geometryToWkt(part);
        // Vector equality also requires that exactly one part is read from the text.
        EXPECT_EQ(GeometryCollectionEditor::extractGeometries(text), std::vector<WktGeometry>{part}) << text;
    }
}

} // namespace wkt_geometry_test
