// The plain texts read without GEOS's reader give the geometry GEOS's reader makes of them;
// every other text is left to GEOS's reader, which decides as before.
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"
#include "map/geometry/plain_wkt_reader.h"
#include "map/geometry/wkt_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace plain_wkt_reader_test {

using map::geos::GeometryPtr;

// GEOS's own reading of the text; null when it refuses the text.
GeometryPtr readByGeos(const std::string &text)
{
    return GeometryPtr(GEOSWKTReader_read_r(map::geos::context(), map::geos::wktReader(), text.c_str()));
}

// The well-known binary form: the type, the dimension and every coordinate's bits.
std::string wkb(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = map::geos::context();
    GEOSWKBWriter *writer = GEOSWKBWriter_create_r(context);
    std::size_t size = 0;
    unsigned char *bytes = GEOSWKBWriter_write_r(context, writer, geometry, &size);
    std::string form(reinterpret_cast<const char *>(bytes), size);
    GEOSFree_r(context, bytes);
    GEOSWKBWriter_destroy_r(context, writer);
    return form;
}

void expectSameGeometry(const GEOSGeometry *a, const GEOSGeometry *b, const std::string &text)
{
    ASSERT_TRUE(a && b) << text;
    EXPECT_EQ(wkb(a), wkb(b)) << text;
    EXPECT_EQ(map::writeWkt(a), map::writeWkt(b)) << text;
}

TEST(PlainWktReaderTest, PlainTextsGiveTheGeometryOfGeosReader)
{
    const std::string texts[] = {
        "POINT (174.7 -36.8)",
        "POINT(1 2)",
        "  LINESTRING (1 2, 3 4, 5 6)\n",
        "LINESTRING (1 2,3 4)",
        "LINESTRING\t(1\t2 ,\n3 4)",
        "POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1))",
        "POLYGON ((0 0, 1 0, 0 0))",
        "MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5), (5.1 5.1, 5.2 5.1, 5.2 5.2, 5.1 5.1)))",
        // Exponents, long mantissas and the closest doubles both readers round to.
        "POINT (1e1 -2.5E-3)",
        "POINT (0.1000000000000000055511151231257827 174.76543210987654321)",
        "POINT (-0 5.)",
        // Around the limits of reading a decimal at once: 19 and 20 digits, integers of 2^53
        // and 2^53 + 1, 22 and 23 decimals, a negative zero.
        "POINT (174.765432 -36.820001)",
        "POINT (1234567890.123456789 -1234567890.1234567891)",
        "POINT (9007199254740992 9007199254740993)",
        "POINT (0.9007199254740993 -900719925474099.3)",
        "POINT (0.0000000000000000000001 0.00000000000000000000001)",
        "POINT (-0.0 0.000000)",
    };
    for (const std::string &text : texts) {
        const GeometryPtr plain(map::_readPlainWkt(text));
        ASSERT_TRUE(plain) << "not read plainly: " << text;
        expectSameGeometry(plain.get(), readByGeos(text).get(), text);
    }
}

TEST(PlainWktReaderTest, OtherTextsAreLeftToGeosWhoseAnswerStands)
{
    const std::string texts[] = {
        // Read by GEOS's reader.
        "point (1 2)", "POINT Z (1 2 3)", "POINT (1 2 3)", "POINT EMPTY", "MULTIPOINT (1 2, 3 4)",
        "GEOMETRYCOLLECTION (POINT (1 2))", "POINT (1 2) foo", "POINT (+1 2)", "POINT (.5 2)", "POINT (0x10 1)", "POINT (1e400 2)",
        "POLYGON ((0 0, 1 0, 1 1, 0 0), EMPTY)", "LINEARRING (0 0, 1 0, 1 1, 0 0)",
        // Refused by it.
        "LINESTRING (1 2)", "POLYGON ((0 0, 1 0, 1 1))", "POLYGON ((0 0, 0 0))", "POINT (1,2)", "POINT (1 2",
        "POINT (nan 1)", "POINT (-nan 1)", "POINT (1-2)", "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0))", "",
        // A keyword without its "(" and another kind after it.
        "LINESTRINGPOLYGON ((0 0, 1 0, 1 1, 0 0))", "POINT LINESTRING (0 0, 1 1)",
    };
    for (const std::string &text : texts) {
        EXPECT_EQ(GeometryPtr(map::_readPlainWkt(text)), nullptr) << text;
        const GeometryPtr byGeos = readByGeos(text);
        if (!byGeos) {
            EXPECT_THROW(map::_read(text), map::GeometryError) << text;
            continue;
        }
        const map::SharedGeometry read = map::_read(text);
        expectSameGeometry(read.get(), byGeos.get(), text);
    }
}

// A refused plain text reports GEOS's reader's reason, not the constructor's.
TEST(PlainWktReaderTest, ARefusedTextCarriesTheReadersMessage)
{
    GeometryPtr(map::_readPlainWkt("LINESTRING (1 2)"));
    try {
        map::_read("LINESTRING (1 2)");
        FAIL() << "read";
    } catch (const map::GeometryError &error) {
        EXPECT_NE(std::string(error.what()).find("point array must contain 0 or >1 elements"), std::string::npos)
            << error.what();
    }
}

} // namespace plain_wkt_reader_test
