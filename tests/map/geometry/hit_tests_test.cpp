// The hit tests of mapped items: taps, rectangles and drawn areas.
#include "map/geometry/hit_tests.h"
#include "map/geometry/mapped_item.h"

#include "meta/keys/object_key.h"

#include "map_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hit_tests_test {

using map::MappedItem;

// The tolerance at zoom 16: 0.005 / 256 × 25 degrees.
constexpr double zoom16Tolerance = 0.00048828125;

// Builds an asset whose location has a text and nothing else. WKT puts longitude before latitude,
// and no latitude or longitude is set beside it, so all that a test learns about the position
// comes from the text.
MappedItem shapeItem(const std::string &wkt)
{
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value(wkt);
    return MappedItem(location, 1, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5}), {}, "Pipe");
}

// The stylus setting is on by default on a device; the tests say which they mean.
class HitTestTest : public map_testing::MapSettingsFixture {
protected:
    // Runs before each test of this class, once the base class has its fresh settings in place.
    // With the stylus left on, the tolerance at zoom 16 would be 0.00009765625, and a tap 0.0004
    // degrees away would no longer touch.
    void SetUp() override { setStylus(false); }
};

// The function is given only the zoom, so it has to read the stylus setting again on each call; a
// remembered tolerance would fail after the switches below.
TEST_F(HitTestTest, TheToleranceFollowsTheZoomAndTheStylusSettingOnEveryRequest)
{
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(16), zoom16Tolerance);
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(0), 360.0 / 256 * 25);
    // Outside the table the level of 21 holds.
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(25), 0.00013 / 256 * 25);
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(-1), 0.00013 / 256 * 25);
    setStylus(true);
    // With the stylus the factor is 5 in place of 25: 0.005 / 256 × 5.
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(16), 0.00009765625);
    setStylus(false);
    EXPECT_DOUBLE_EQ(map::_maxDistanceInDegreesPerPixelAtZoomLevel(16), zoom16Tolerance);
}

// nearPoint takes longitude before latitude. A point must lie strictly nearer than the tolerance.
// A polygon is touched near a ring or deep inside, a multipolygon only near a ring, and a geometry
// collection not even by a tap right on its member point.
TEST_F(HitTestTest, TapsTouchByKind)
{
    const double t = zoom16Tolerance;
    struct Case {
        const char *what;
        std::string wkt;
        int zoom;
        double longitude;
        double latitude;
        bool touched;
        bool stylus = false;
    };
    // The points at 0.0004 and 0.0005 degrees stand on either side of 0.00048828125. At zoom 25
    // the points at 0.00001 and 0.00002 do the same for level 21, whose tolerance is about
    // 0.0000127.
    const Case cases[] = {
        {"a point 0.0004 east", "POINT (151.2004 -33.8)", 16, 151.2, -33.8, true},
        {"a point 0.0005 east", "POINT (151.2005 -33.8)", 16, 151.2, -33.8, false},
        {"a point 0.0004 east with the stylus", "POINT (151.2004 -33.8)", 16, 151.2, -33.8, false, true},
        {"a point 0.0005 east with the stylus", "POINT (151.2005 -33.8)", 16, 151.2, -33.8, false, true},
        {"a point at zoom 25 within level 21's tolerance", "POINT (151.00001 -33.5)", 25, 151, -33.5, true},
        {"a point at zoom 25 beyond it", "POINT (151.00002 -33.5)", 25, 151, -33.5, false},
        // Exact binary values 35.15625 apart: the tolerance of zoom 0 exactly.
        {"a point exactly one tolerance away", "POINT (170.68359375 -33.5)", 0, 135.52734375, -33.5, false},
        {"beside a vertical segment", "LINESTRING (151 -34, 151 -33)", 16, 151 + 0.1 * t, -33.5, true},
        {"beyond the end of a vertical segment", "LINESTRING (151 -34, 151 -33)", 16, 151, -32.99, false},
        {"near the far end of a two-segment line", "LINESTRING (151 -34, 151 -33, 152 -33)", 16, 151.5, -33.0001,
         true},
        {"in the middle of a large polygon", "POLYGON ((150 -35, 152 -35, 152 -33, 150 -33, 150 -35))", 16, 151, -34,
         true},
        {"just inside a polygon's edge", "POLYGON ((150 -35, 152 -35, 152 -33, 150 -33, 150 -35))", 16, 150.0001, -34,
         true},
        {"outside a polygon", "POLYGON ((150 -35, 152 -35, 152 -33, 150 -33, 150 -35))", 16, 149.99, -34, false},
        {"on the ring of a hole", "POLYGON ((150 -35, 152 -35, 152 -33, 150 -33, 150 -35), (150.5 -34.5, 151.5 -34.5, "
                                  "151.5 -33.5, 150.5 -33.5, 150.5 -34.5))", 16, 151, -34.5001, true},
        {"deep in a multipolygon member",
         "MULTIPOLYGON (((150 -35, 152 -35, 152 -33, 150 -33, 150 -35)), ((153 -35, 154 -35, 154 -34, 153 -35)))", 16,
         151, -34, false},
        {"near a multipolygon member's ring",
         "MULTIPOLYGON (((150 -35, 152 -35, 152 -33, 150 -33, 150 -35)), ((153 -35, 154 -35, 154 -34, 153 -35)))", 16,
         150.0001, -34, true},
        {"a member point of a multipoint", "MULTIPOINT ((150 -34), (151.2004 -33.8))", 16, 151.2, -33.8, true},
        {"no member point near", "MULTIPOINT ((150 -34), (151.2005 -33.8))", 16, 151.2, -33.8, false},
        {"a line of a multilinestring", "MULTILINESTRING ((140 -30, 141 -30), (151 -34, 151 -33))", 16, 151.0001,
         -33.5, true},
        {"a geometry collection", "GEOMETRYCOLLECTION (POINT (151.2 -33.8))", 16, 151.2, -33.8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for every case, or a stylus case would leave its narrow tolerance to the cases
        // after it.
        setStylus(c.stylus);
        EXPECT_EQ(shapeItem(c.wkt).nearPoint(c.zoom, c.longitude, c.latitude), c.touched);
    }
}

// A longitude of 0 makes the text a bad geography, so there is no shape to measure. nearPoint then
// measures to the centroid, here the latitude and longitude set beside the text: 0.0004 east of it
// touches, 0.0005 does not.
TEST_F(HitTestTest, ABadGeographyIsTouchedByItsCentroidOnly)
{
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value("POINT (0 -33.8)");
    location.set_latitude(-33.8);
    location.set_longitude(151.2);
    const MappedItem located(location, 1, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5}), {}, "Pump");
    EXPECT_TRUE(located.nearPoint(16, 151.2004, -33.8));
    EXPECT_FALSE(located.nearPoint(16, 151.2005, -33.8));
    // The same text without a latitude and longitude has no centroid to fall back on, so even a
    // tap on the written position misses.
    EXPECT_FALSE(shapeItem("POINT (0 -33.8)").nearPoint(16, 0, -33.8));
    EXPECT_FALSE(shapeItem("POINT EMPTY").nearPoint(16, 0, 0));
}

// These steps get the tolerance as an argument and need no settings fixture. Mind the order of the
// numbers: tapped points and segment ends are written longitude first, the vertices of a line
// latitude first.
TEST(HitTestSteps, SegmentsLinesAndDistances)
{
    const double t = zoom16Tolerance;
    EXPECT_DOUBLE_EQ(map::_distanceBetweenTwoPoints({0, 0}, {3, 4}), 5);
    // Within the grown box: the distance to the straight line.
    EXPECT_NEAR(map::_distanceFromPointToLineSegment({151 + 0.1 * t, -33.5}, {151, -34}, {151, -33}, t), 0.1 * t, 1e-12);
    // Outside it: the distance to the nearer end.
    EXPECT_DOUBLE_EQ(map::_distanceFromPointToLineSegment({151, -32}, {151, -34}, {151, -33}, t), 1);
    // A segment without length inside its box is no number and never touches.
    EXPECT_TRUE(std::isnan(map::_distanceFromPointToLineSegment({151, -33}, {151, -33}, {151, -33}, t)));
    // The only segment has no length, so its distance is NaN. NaN is not less than the tolerance,
    // and the tap misses although it lies exactly on the vertex.
    EXPECT_FALSE(map::_isPointNearLineString({151, -33}, {{-33, 151}, {-33, 151}}, t));
    // A line of one vertex, or none, is never near.
    EXPECT_FALSE(map::_isPointNearLineString({151, -33}, {{-33, 151}}, t));
    EXPECT_FALSE(map::_isPointNearLineString({151, -33}, {}, t));
    EXPECT_TRUE(map::_isPointNearLineString({151, -33}, {{-33, 151}, {-33, 152}}, t));
}

// Takes the polygon test apart, with a wide tolerance of 0.1: one part answers for points deep
// inside, the other for points close to a ring.
TEST(HitTestSteps, APolygonContainsTheWholeDiamond)
{
    const map::GeographyPtr geography = map::Geography::decode("POLYGON ((150 -35, 152 -35, 152 -33, 150 -33, 150 -35))");
    const auto &polygon = static_cast<const map::GeographyPolygon &>(*geography);
    EXPECT_TRUE(map::_pointIsWithinPolygon({151, -34}, polygon, 0.1));
    // From 150.05 the diamond reaches west to 149.95, past the side at 150, so it is not wholly
    // inside. That side is only 0.05 away, so the boundary test accepts the same point.
    EXPECT_FALSE(map::_pointIsWithinPolygon({150.05, -34}, polygon, 0.1));
    EXPECT_TRUE(map::_pointIsNearPolygonBoundary({150.05, -34}, polygon, 0.1));
    EXPECT_FALSE(map::_pointIsNearPolygonBoundary({151, -34}, polygon, 0.1));
}

// Only vertices count, and the edges of the rectangle belong to it. A line or polygon that covers
// the rectangle without a vertex in it is not within, and the vertices of a hole are passed over.
// Where there are several members, one vertex of one member is enough.
TEST(HitTestBounds, AnyVertexInsideTheRectangle)
{
    const meta::LatLngBounds bounds({-34, 151}, {-33, 152});
    struct Case {
        const char *what;
        std::string wkt;
        bool within;
    };
    const Case cases[] = {
        {"a point inside", "POINT (151.5 -33.5)", true},
        {"a point on the edge", "POINT (151 -33)", true},
        {"a point outside", "POINT (150.5 -33.5)", false},
        {"a line crossing with its vertices outside", "LINESTRING (150 -33.5, 153 -33.5)", false},
        {"a line with one vertex inside", "LINESTRING (150 -33.5, 151.5 -33.5)", true},
        {"a polygon around the rectangle", "POLYGON ((150 -35, 153 -35, 153 -32, 150 -32, 150 -35))", false},
        {"a polygon with a hole vertex inside",
         "POLYGON ((150 -35, 153 -35, 153 -32, 150 -32, 150 -35), (151.5 -33.5, 151.6 -33.5, 151.6 -33.4, 151.5 -33.5))",
         false},
        {"a multipoint with one member inside", "MULTIPOINT ((150 -30), (151.5 -33.5))", true},
        {"a multilinestring with one vertex inside", "MULTILINESTRING ((140 -30, 141 -30), (151.5 -33.5, 155 -30))",
         true},
        {"a multipolygon with a member vertex inside",
         "MULTIPOLYGON (((140 -30, 141 -30, 141 -29, 140 -30)), ((151.5 -33.5, 155 -33.5, 155 -30, 151.5 -33.5)))",
         true},
        {"a collection with a member inside", "GEOMETRYCOLLECTION (POINT (140 -30), POINT (151.5 -33.5))", true},
        {"a collection without", "GEOMETRYCOLLECTION (POINT (140 -30), LINESTRING (150 -33.5, 153 -33.5))", false},
        {"a bad geography", "POINT (0 -33.5)", false},
        {"no geography", "POINT EMPTY", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shapeItem(c.wkt).isWithinBounds(bounds), c.within);
    }
    // The longitude 151.5 fits, so the NaN latitude alone decides: it is neither above the south
    // limit nor below the north one, and the point has to count as outside.
    const map::GeographyPoint nowhere(nullptr, meta::LatLng{std::numeric_limits<double>::quiet_NaN(), 151.5});
    EXPECT_FALSE(MappedItem::geometryWithinBounds(nowhere, bounds));
}

// The crossing line shows that lines go by their vertices: its centre 151 -33.5 lies in the
// triangle, yet neither end does, so the answer is no. Only the geometry collections below are
// judged by their centroid.
TEST(HitTestDrawnArea, VerticesInsideTheAreaAndOtherKindsByCentroid)
{
    // A triangle, not closed, drawn around 151 -33.5.
    const std::vector<meta::LatLng> area{{-34, 150}, {-34, 152}, {-32, 151}};
    struct Case {
        const char *what;
        std::string wkt;
        bool inside;
    };
    // The outside point 150.1 -32.1 is within the triangle's bounding box but not in the triangle,
    // which at latitude -32.1 spans only 150.95 to 151.05. The second collection has a member
    // inside, but its centroid is at longitude 155.5.
    const Case cases[] = {
        {"a point inside", "POINT (151 -33.5)", true},
        {"a point outside", "POINT (150.1 -32.1)", false},
        {"a line with a vertex inside", "LINESTRING (140 -30, 151 -33.5)", true},
        {"a line crossing with its vertices outside", "LINESTRING (149 -33.5, 153 -33.5)", false},
        {"a polygon with an outer vertex inside", "POLYGON ((151 -33.5, 155 -33.5, 155 -30, 151 -33.5))", true},
        {"a multipoint", "MULTIPOINT ((140 -30), (151 -33.5))", true},
        {"a multilinestring", "MULTILINESTRING ((140 -30, 141 -30), (151 -33.5, 155 -30))", true},
        {"a multipolygon", "MULTIPOLYGON (((140 -30, 141 -30, 141 -29, 140 -30)), ((151 -33.5, 155 -33.5, 155 -30, "
                           "151 -33.5)))", true},
        // Its members lie outside, its centroid inside.
        {"a collection by its centroid", "GEOMETRYCOLLECTION (POINT (149 -33.5), POINT (153 -33.5))", true},
        {"a collection whose centroid is outside", "GEOMETRYCOLLECTION (POINT (151 -33.5), POINT (160 -33.5))", false},
        {"no geography", "POINT EMPTY", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shapeItem(c.wkt).isGeographyWithinDrawnArea(area), c.inside);
    }
    // An area of fewer than three vertices contains nothing.
    EXPECT_FALSE(shapeItem("POINT (151 -33.5)").isGeographyWithinDrawnArea({{-34, 150}, {-32, 152}}));
    EXPECT_FALSE(shapeItem("POINT (151 -33.5)").isGeographyWithinDrawnArea({}));
}

} // namespace hit_tests_test
