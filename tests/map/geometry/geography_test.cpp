// Decoding well-known text into geographies, and their written form.
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"
#include "map/geometry/mapped_item.h"
#include "map/geometry/wkt_writer.h"

#include "geography_corpus.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>

namespace geography_test {

using map::BadGeography;
using map::Geography;
using map::GeographyGeometryCollection;
using map::GeographyLineString;
using map::GeographyMultiLineString;
using map::GeographyMultiPoint;
using map::GeographyMultiPolygon;
using map::GeographyPoint;
using map::GeographyPolygon;

// Casts to the expected class and throws on a mismatch, which ends the test with a message instead
// of a null dereference. The reference points into the object the pointer owns, so the pointer has
// to outlive it; a temporary from decode lasts only to the end of its statement.
template <typename Kind>
const Kind &as(const map::GeographyPtr &geography)
{
    const auto *kind = dynamic_cast<const Kind *>(geography.get());
    if (!kind)
        throw std::logic_error("not a " + std::string(typeid(Kind).name()));
    return *kind;
}

TEST(GeographyDecodeTest, TextsDecodeToTheirKindOrToABadGeography)
{
    // The kind is compared as an exact runtime type, so an object of a class derived from the
    // expected one would not pass.
    struct Case {
        std::string text;
        std::type_index kind;
        // Vertices of the main list (points, lines, polygons or members), -1: not checked.
        int count = -1;
    };
    // A zero latitude or longitude in a single vertex makes the whole value bad, as 0 -34 does to
    // the second line. The linear ring counts 4 because its closing vertex stays in the list.
    const Case cases[] = {
        {"", typeid(BadGeography)},
        {"POINT (151.2 -33.8)", typeid(GeographyPoint)},
        {"point z (151.2 -33.8 5)", typeid(GeographyPoint)},
        {"POINT (0 -33.8)", typeid(BadGeography)},
        {"POINT (151.2 0)", typeid(BadGeography)},
        // A shell that crosses itself, whatever its coordinates.
        {"POLYGON ((150 -33, 151 -34, 151 -33, 150 -34, 150 -33))", typeid(BadGeography)},
        {"LINEARRING (150 -33, 151 -33, 151 -34, 150 -33)", typeid(GeographyLineString), 4},
        {"LINESTRING (150 -33, 151 -34)", typeid(GeographyLineString), 2},
        {"LINESTRING (150 -33, 0 -34)", typeid(BadGeography)},
        {"LINESTRING EMPTY", typeid(BadGeography)},
        {"POLYGON EMPTY", typeid(BadGeography)},
        {"MULTIPOINT EMPTY", typeid(BadGeography)},
        {"MULTILINESTRING EMPTY", typeid(BadGeography)},
        {"MULTIPOLYGON EMPTY", typeid(BadGeography)},
        {"GEOMETRYCOLLECTION EMPTY", typeid(BadGeography)},
        {"MULTIPOINT ((151 -33), (152 -34))", typeid(GeographyMultiPoint), 2},
        {"MULTIPOINT (151 -33, 152 -34, 153 -35)", typeid(GeographyMultiPoint), 3},
        {"MULTILINESTRING ((150 -33, 151 -34), (152 -33, 153 -34, 154 -35))", typeid(GeographyMultiLineString), 2},
        {"MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 -34, 153 -34, 153 -33, 152 -34)))",
         typeid(GeographyMultiPolygon), 2},
        // A member with latitude 0 spoils the whole value.
        {"MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 0, 153 -34, 153 -33, 152 0)))",
         typeid(BadGeography)},
        // An empty member has no shell and is dropped.
        {"MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), EMPTY)", typeid(GeographyMultiPolygon), 1},
        {"GEOMETRYCOLLECTION (POINT (151 -33), LINESTRING (150 -33, 151 -34))", typeid(GeographyGeometryCollection), 2},
        {"GEOMETRYCOLLECTION (POLYGON ((150 -33, 151 -34, 151 -33, 150 -34, 150 -33)))", typeid(BadGeography)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const map::GeographyPtr geography = Geography::decode(c.text);
        // A refused value is still an object, never null; the assertion also guards the
        // dereference in the typeid below.
        ASSERT_TRUE(geography);
        EXPECT_EQ(std::type_index(typeid(*geography)), c.kind) << geography->className();
        // A bad geography keeps the text it was decoded from and has no list to count, so the row
        // ends here.
        if (c.kind == typeid(BadGeography)) {
            EXPECT_EQ(as<BadGeography>(geography).text(), c.text);
            EXPECT_FALSE(geography->_isValid());
            continue;
        }
        EXPECT_TRUE(geography->_isValid());
        if (c.count < 0)
            continue;
        // What is counted depends on the kind: vertices for a line, members for the others. A kind
        // outside this chain leaves the count at 0, so rows for points and plain polygons have to
        // keep -1.
        std::size_t count = 0;
        if (const auto *line = dynamic_cast<const GeographyLineString *>(geography.get()))
            count = line->points().size();
        else if (const auto *points = dynamic_cast<const GeographyMultiPoint *>(geography.get()))
            count = points->points().size();
        else if (const auto *lines = dynamic_cast<const GeographyMultiLineString *>(geography.get()))
            count = lines->lines().size();
        else if (const auto *polygons = dynamic_cast<const GeographyMultiPolygon *>(geography.get()))
            count = polygons->polygons().size();
        else if (const auto *collection = dynamic_cast<const GeographyGeometryCollection *>(geography.get()))
            count = collection->geometries().size();
        EXPECT_EQ(count, std::size_t(c.count));
    }
}

TEST(GeographyDecodeTest, APointIsLatitudeYAndLongitudeX)
{
    // The text puts x before y, so 151.2 is the longitude although it comes first, while LatLng
    // takes the latitude first.
    const auto point = Geography::decode("POINT (151.2 -33.8)");
    EXPECT_EQ(as<GeographyPoint>(point).point(), (meta::LatLng{-33.8, 151.2}));
    EXPECT_EQ(as<GeographyPoint>(Geography::decode("POINT Z (151.2 -33.8 5)")).point(), (meta::LatLng{-33.8, 151.2}));

    // The factory takes latitude then longitude, the reverse of the text it writes. Its geometry
    // is built without reading a text and still has to carry the spatial reference.
    const auto made = GeographyPoint::fromLatLng(-33.8, 151.2);
    EXPECT_EQ(made->point(), (meta::LatLng{-33.8, 151.2}));
    EXPECT_EQ(made->wkt(), "POINT (151.2 -33.8)");
    EXPECT_EQ(GEOSGetSRID_r(map::geos::context(), made->geometry()), 4326);
}

TEST(GeographyDecodeTest, AnEmptyTextIsABadGeographyWithAnEmptyText)
{
    // An empty text does not raise as malformed ones do; it gives a value like any other, which
    // can be printed, written and compared.
    const auto bad = Geography::decode("");
    EXPECT_EQ(bad->toString(), "BadGeography(\"\")");
    EXPECT_EQ(as<BadGeography>(bad).text(), "");
    // The text is kept as it came, quotes and all.
    EXPECT_EQ(BadGeography("POINT (\"x\")").toString(), "BadGeography(\"POINT (\"x\")\")");
    // Its geometry is the point 0 0 of spatial reference 4326.
    EXPECT_EQ(bad->wkt(), "POINT (0 0)");
    EXPECT_EQ(GEOSGetSRID_r(map::geos::context(), bad->geometry()), 4326);
}

TEST(GeographyDecodeTest, APolygonKeepsItsClosingVertexAndOneListPerHole)
{
    const auto geography = Geography::decode("POLYGON ((150 -34, 152 -34, 152 -32, 150 -32, 150 -34), "
                                             "(150.5 -33.5, 151 -33.5, 151 -33, 150.5 -33.5))");
    const auto &polygon = as<GeographyPolygon>(geography);
    // Four corners and the repeated first one make five vertices. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(polygon.points().size(), 5u);
    EXPECT_EQ(polygon.points().front(), polygon.points().back());
    EXPECT_EQ(polygon.points()[1], (meta::LatLng{-34, 152}));
    ASSERT_EQ(polygon.holes().size(), 1u);
    // The hole is a triangle, so its list has three corners and the closing vertex.
    EXPECT_EQ(polygon.holes()[0].size(), 4u);
    EXPECT_EQ(polygon.holes()[0][0], (meta::LatLng{-33.5, 150.5}));
}

TEST(GeographyDecodeTest, AMultipolygonHoldsItsMembersInOrder)
{
    const auto geography = Geography::decode(
        "MULTIPOLYGON (((150 -34, 151 -34, 151 -33, 150 -34)), ((152 -34, 153 -34, 153 -33, 152 -34)))");
    const auto &multi = as<GeographyMultiPolygon>(geography);
    // The starting longitudes 150 and 152 tell the two members apart, so a swapped order would
    // show.
    ASSERT_EQ(multi.polygons().size(), 2u);
    EXPECT_EQ(multi.polygons()[0]->points()[0], (meta::LatLng{-34, 150}));
    EXPECT_EQ(multi.polygons()[1]->points()[0], (meta::LatLng{-34, 152}));
    // Each member's geometry is its own polygon inside the multipolygon.
    EXPECT_EQ(multi.polygons()[1]->wkt(), "POLYGON ((152 -34, 153 -34, 153 -33, 152 -34))");
}

TEST(GeographyDecodeTest, KindsAreDistinctClasses)
{
    // In GEOS's own class tree a multipoint is a kind of geometry collection; here it is not. The
    // cast chains in these tests rely on that, since a multipoint that also matched the collection
    // class would make the result depend on the order of the casts.
    const auto multipoint = Geography::decode("MULTIPOINT ((151 -33), (152 -34))");
    EXPECT_EQ(dynamic_cast<const GeographyGeometryCollection *>(multipoint.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const GeographyPoint *>(multipoint.get()), nullptr);
    const auto ring = Geography::decode("LINEARRING (150 -33, 151 -33, 151 -34, 150 -33)");
    EXPECT_EQ(std::type_index(typeid(*ring)), std::type_index(typeid(GeographyLineString)));
    EXPECT_EQ(ring->className(), "GeographyLineString");
}

TEST(GeographyDecodeTest, UnreadableTextsAndEmptyPointsRaise)
{
    // These raise instead of giving a bad geography: a point without coordinates, alone or as a
    // member, an unclosed parenthesis, an unknown kind, a word in place of a number, a line of one
    // point and a ring whose last vertex differs from its first. MULTIPOINT EMPTY is not among
    // them; it decodes to a bad geography.
    for (const char *text : {"POINT EMPTY", "MULTIPOINT ((151 -33), EMPTY)", "POINT (151 -33", "CIRCLE (1 2)",
                             "POINT (151 x)", "LINESTRING (151 -33)", "LINEARRING (150 -33, 151 -33, 151 -34)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Geography::decode(text), map::GeometryError);
    }
    // Texts beyond the reader's limits never reach it: a nesting this deep overflowed its stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "GEOMETRYCOLLECTION (";
    deep += "POINT (151 -33)" + std::string(100000, ')');
    EXPECT_THROW(Geography::decode(deep), map::GeometryError);
    // The length 24 is needed to get past the embedded null: 15 characters of point text, the null
    // and 8 more. Taken as a C string, the text would end at the null and look like a good point.
    EXPECT_THROW(Geography::decode(std::string("POINT (151 -33)\0 garbage", 24)), map::GeometryError);
    // 64 levels of parentheses are read.
    std::string nested;
    // 63 collections and the point's own pair of parentheses make 64 levels. The extra collection
    // two statements further down makes 65 and has to raise.
    for (int i = 0; i < 63; ++i)
        nested += "GEOMETRYCOLLECTION (";
    nested += "POINT (151 -33)" + std::string(63, ')');
    EXPECT_EQ(Geography::decode(nested)->kind(), map::GeographyKind::geometryCollection);
    EXPECT_THROW(Geography::decode("GEOMETRYCOLLECTION (" + nested + ")"), map::GeometryError);

    // The message must name the word that was not understood. Nothing fails here if decode does
    // not throw, but the loop at the top of this test already demands the throw for the same text.
    try {
        Geography::decode("CIRCLE (1 2)");
    } catch (const map::GeometryError &error) {
        EXPECT_NE(std::string(error.what()).find("CIRCLE"), std::string::npos) << error.what();
    }
}

// The texts go through _read and not decode, because decode would refuse many of them: POINT EMPTY
// raises, and the zero coordinates or the other empty kinds give a bad geography whose written
// form is not that of the text.
TEST(GeographyWrittenFormTest, TwoDimensionsMemberParenthesesAndEmpty)
{
    struct Case {
        const char *text;
        const char *written;
    };
    // Z and M values are dropped, multipoint members gain their own parentheses, and an empty
    // member stays in its place. LINEARRING keeps its own word here, although decode turns it into
    // a line string geography.
    const Case cases[] = {
        {"POINT Z (151.2 -33.8 5)", "POINT (151.2 -33.8)"},
        {"POINT ZM (151.2 -33.8 5 7)", "POINT (151.2 -33.8)"},
        {"MULTIPOINT (1 2, 3 4)", "MULTIPOINT ((1 2), (3 4))"},
        {"LINESTRING (1 2, 3 4)", "LINESTRING (1 2, 3 4)"},
        {"LINEARRING (1 1, 2 1, 2 2, 1 1)", "LINEARRING (1 1, 2 1, 2 2, 1 1)"},
        {"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))", "POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))"},
        {"MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))", "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))"},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), EMPTY)", "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), EMPTY)"},
        {"GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (1 2, 3 4))",
         "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (1 2, 3 4))"},
        {"MULTIPOINT ((1 2), EMPTY)", "MULTIPOINT ((1 2), EMPTY)"},
        {"POINT EMPTY", "POINT EMPTY"},
        {"LINESTRING EMPTY", "LINESTRING EMPTY"},
        {"POLYGON EMPTY", "POLYGON EMPTY"},
        {"MULTIPOINT EMPTY", "MULTIPOINT EMPTY"},
        {"MULTILINESTRING EMPTY", "MULTILINESTRING EMPTY"},
        {"MULTIPOLYGON EMPTY", "MULTIPOLYGON EMPTY"},
        {"GEOMETRYCOLLECTION EMPTY", "GEOMETRYCOLLECTION EMPTY"},
        {"POINT (151.20000000000000 -33.80)", "POINT (151.2 -33.8)"},
        {"POINT (1e-20 2.5e21)", "POINT (0 2500000000000000000000)"},
    };
    // The owner returned by _read lives until the end of this statement, so the raw pointer is
    // good for the whole call.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(map::writeWkt(map::_read(c.text).get()), c.written);
    }
    // The same third dimension is dropped on the way through decode and wkt().
    EXPECT_EQ(Geography::decode("POINT Z (151.2 -33.8 5)")->wkt(), "POINT (151.2 -33.8)");
}

// At most 16 decimals are written and the rest is cut, so 1.5e-16 becomes 0.0000000000000001.
// Trailing zeros go, an exponent is never used, and a value that is cut to nothing loses its sign:
// -1e-20 gives 0.
TEST(GeographyWrittenFormTest, NumbersArePlainDecimals)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {151.2, "151.2"},
        {-33.8, "-33.8"},
        {5, "5"},
        {0, "0"},
        {-0.0, "0"},
        {1e-20, "0"},
        {-1e-20, "0"},
        {2.5e21, "2500000000000000000000"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 30, "0.0666666666666666"}, // cut from 0.06666666666666667, not rounded up
        {1e-16, "0.0000000000000001"},
        {1.5e-16, "0.0000000000000001"},
        {138.60646979485657, "138.60646979485657"},
        {-34.92309197731903, "-34.92309197731903"},
        {100, "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map::formatWktNumber(c.value), c.text) << c.value;
}

TEST(GeographyWrittenFormTest, WritingAndDecodingAgainGivesAnEqualGeography)
{
    // The corpus holds good, bad and raising texts; the first two have to survive the round trip.
    for (const std::string &text : map_testing::geographyCorpus()) {
        SCOPED_TRACE(text);
        map::GeographyPtr first;
        try {
            first = Geography::decode(text);
        } catch (const map::GeometryError &) {
            continue; // the texts that raise have no geography to write
        }
        // Bad geographies pass as well: the empty text is written as POINT (0 0), whose zero
        // coordinates decode to a bad geography again. Their kept texts differ, "" against "POINT
        // (0 0)", so text() is not compared.
        const map::GeographyPtr again = Geography::decode(first->wkt());
        EXPECT_EQ(std::type_index(typeid(*again)), std::type_index(typeid(*first)));
        // The first writing may already have dropped a third dimension, so the second is compared
        // with it and not with the corpus text.
        EXPECT_EQ(again->wkt(), first->wkt());
        // The geometry and the vertex lists are checked separately, because both are held by the
        // value and the lists are what callers read.
        EXPECT_TRUE(map::_geometryEqualsSafe(again->geometry(), first->geometry()));
        EXPECT_EQ(map_testing::verticesOf(*again), map_testing::verticesOf(*first));
    }
}

// The rings decode takes as valid without GEOS's test: only strictly convex ones, and GEOS's
// test passes every one of them.
TEST(GeographyDecodeTest, OnlyStrictlyConvexRingsSkipGeossValidityTest)
{
    // Either turning direction counts as convex as long as it never changes. The star shows why
    // that alone is not enough: all its turns go the same way, yet its edges cross. In the last
    // row doubles near 34 lie about 7e-15 apart, so -34.000000000000001 is read as -34 and the
    // middle vertex is collinear.
    const struct {
        const char *text;
        bool convex;
    } cases[] = {
        {"POLYGON ((150 -34, 152 -34, 152 -32, 150 -32, 150 -34))", true},
        {"POLYGON ((150 -34, 150 -32, 152 -32, 152 -34, 150 -34))", true}, // turning the other way
        {"POLYGON ((150 -34, 152 -34, 151 -32, 150 -34))", true},
        {"POLYGON ((174.70030 -36.8, 174.70028 -36.79988, 174.70009 -36.79971, 174.69985 -36.79982, 174.69976 -36.80004, "
         "174.69991 -36.80025, 174.70019 -36.80028, 174.70030 -36.8))",
         true},
        // A concave ring, a collinear and a repeated vertex, a star that goes round twice.
        {"POLYGON ((150 -34, 152 -34, 151 -33, 152 -32, 150 -32, 150 -34))", false},
        {"POLYGON ((150 -34, 151 -34, 152 -34, 152 -32, 150 -32, 150 -34))", false},
        {"POLYGON ((150 -34, 152 -34, 152 -34, 152 -32, 150 -32, 150 -34))", false},
        {"POLYGON ((151 -30, 152.2 -33.7, 149.1 -31.4, 152.9 -31.4, 149.8 -33.7, 151 -30))", false},
        // A bow tie, and a turn far below the rounding of its test.
        {"POLYGON ((150 -34, 152 -32, 152 -34, 150 -32, 150 -34))", false},
        {"POLYGON ((150 -34, 151 -34.000000000000001, 152 -34, 151 -32, 150 -34))", false},
    };
    GEOSContextHandle_t context = map::geos::context();
    for (const auto &c : cases) {
        const map::SharedGeometry geometry = map::_read(c.text);
        // The exterior ring belongs to the polygon, so the geometry has to stay alive while the
        // ring's points are read.
        const map::LatLngList ring = map::_lineStringToPoints(GEOSGetExteriorRing_r(context, geometry.get()));
        EXPECT_EQ(map::_isStrictlyConvexRing(ring), c.convex) << c.text;
        // The implication runs one way. A ring found convex must be valid, but one found not
        // convex may be valid too, like the concave one above, and is then left to GEOS's test.
        if (c.convex) {
            EXPECT_TRUE(map::_geometryIsValid(geometry.get())) << c.text;
        }
        // Decoding gives what GEOS's test decides either way.
        EXPECT_EQ(isBadGeography(Geography::decode(c.text)), !map::_geometryIsValid(geometry.get())) << c.text;
    }
    // An open or short list of vertices is no ring.
    EXPECT_FALSE(map::_isStrictlyConvexRing({{-34, 150}, {-34, 152}, {-32, 151}}));
    // Four vertices are enough for a closed triangle, but here the last, -32 150, is not the
    // first, -34 150.
    EXPECT_FALSE(map::_isStrictlyConvexRing({{-34, 150}, {-34, 152}, {-32, 151}, {-32, 150}}));
}

// A plain line is taken without GEOS's test when it has two distinct points: decoding decides
// as the test does, and a line of one point still raises GEOS's reader's error.
TEST(GeographyDecodeTest, PlainLinesAreValidAsGeossTestFindsThem)
{
    // The lines cover one distinct point given two or three times, a repeated start followed by a
    // second point, a line that returns to its start and one that crosses itself. Crossing does
    // not make a line invalid, unlike a polygon's shell.
    for (const char *text : {"LINESTRING (150 -34, 151 -33)", "LINESTRING (150 -34, 150 -34)",
                             "LINESTRING (150 -34, 150 -34, 151 -33)", "LINESTRING (150 -34, 151 -33, 150 -34)",
                             "LINESTRING (150 -34, 151 -33, 151 -34, 150 -33)", "LINESTRING (150 -34, 150 -34, 150 -34)"}) {
        // The expected result is asked of GEOS on the undecoded geometry and not written into the
        // table, so the shortcut is measured against the test it replaces.
        const bool valid = map::_geometryIsValid(map::_read(text).get());
        const map::GeographyPtr line = Geography::decode(text);
        EXPECT_EQ(isBadGeography(line), !valid) << text;
        if (valid) {
            // The shortcut must also give the same vertex list as the ordinary conversion,
            // repeated points included.
            EXPECT_EQ(as<GeographyLineString>(line).points(), map::_lineStringToPoints(map::_read(text).get())) << text;
        }
    }
    // One vertex raises, while the same vertex given twice can be read and is then judged by the
    // validity rule.
    EXPECT_THROW(Geography::decode("LINESTRING (150 -34)"), map::GeometryError);
}

} // namespace geography_test
