/*
 * Turns a GEOS geometry into its WKT text by appending to one string that is passed down through
 * every helper. A switch on the geometry's type writes the tag and hands the body to the helper
 * for that kind; collections go through a shared member loop that takes the member writer as an
 * argument. Each coordinate ends in the same number formatter, which is also callable on its own.
 * Failed coordinate reads and unknown kinds leave through geos::raise, so a partly built string is
 * not returned.
 */
#include "map/geometry/wkt_writer.h"

#include "map/geometry/geos_context.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace map {

namespace {

// Counted after the decimal point, not as significant digits: 0.001234 uses six of them.
constexpr std::size_t maxFractionDigits = 16;

void appendNumber(std::string &out, double value)
{
    out += formatWktNumber(value);
}

// "(x y, x y)" of a line string or ring; "EMPTY" without coordinates.
void appendCoordinates(std::string &out, const GEOSGeometry *line)
{
    GEOSContextHandle_t context = geos::context();
    // The sequence still belongs to the line, so it is read here and not destroyed.
    const GEOSCoordSequence *sequence = GEOSGeom_getCoordSeq_r(context, line);
    unsigned int size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        geos::raise("cannot read the coordinates of a line");
    if (size == 0) {
        out += "EMPTY";
        return;
    }
    // Filled as x0, y0, x1, y1 and so on, hence two doubles per vertex. The two zeros passed to
    // the copy below ask for neither Z nor M; with either one the stride would no longer be two.
    std::vector<double> xy(std::size_t(size) * 2);
    if (!GEOSCoordSeq_copyToBuffer_r(context, sequence, xy.data(), 0, 0))
        geos::raise("cannot read the coordinates of a line");
    out += '(';
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0)
            out += ", ";
        appendNumber(out, xy[2 * i]);
        out += ' ';
        appendNumber(out, xy[2 * i + 1]);
    }
    out += ')';
}

// "(x y)" of a point; "EMPTY" for the empty point.
void appendPoint(std::string &out, const GEOSGeometry *point)
{
    GEOSContextHandle_t context = geos::context();
    // GEOSisEmpty_r gives 2 when it fails, so the result is compared with 1 instead of being used
    // as a truth value. After a failure the code goes on to the coordinate reads, which report
    // their own errors.
    if (GEOSisEmpty_r(context, point) == 1) {
        out += "EMPTY";
        return;
    }
    double x = 0;
    double y = 0;
    if (!GEOSGeomGetX_r(context, point, &x) || !GEOSGeomGetY_r(context, point, &y))
        geos::raise("cannot read the coordinates of a point");
    out += '(';
    appendNumber(out, x);
    out += ' ';
    appendNumber(out, y);
    out += ')';
}

// "((shell), (hole), …)"; "EMPTY" for the empty polygon.
void appendPolygon(std::string &out, const GEOSGeometry *polygon)
{
    GEOSContextHandle_t context = geos::context();
    const GEOSGeometry *shell = GEOSGetExteriorRing_r(context, polygon);
    if (!shell || GEOSisEmpty_r(context, shell) == 1) {
        out += "EMPTY";
        return;
    }
    out += '(';
    appendCoordinates(out, shell);
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i) {
        out += ", ";
        appendCoordinates(out, GEOSGetInteriorRingN_r(context, polygon, i));
    }
    out += ')';
}

void appendGeometry(std::string &out, const GEOSGeometry *geometry);

// "(member, member)" of a collection, each member written by `appendMember`; "EMPTY" without.
template <typename AppendMember>
void appendMembers(std::string &out, const GEOSGeometry *collection, AppendMember appendMember)
{
    GEOSContextHandle_t context = geos::context();
    const int count = GEOSGetNumGeometries_r(context, collection);
    if (count <= 0) {
        out += "EMPTY";
        return;
    }
    // What stands before each member depends on the writer passed in: appendPoint,
    // appendCoordinates and appendPolygon write a bare body, while appendGeometry repeats the tag.
    out += '(';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ", ";
        appendMember(out, GEOSGetGeometryN_r(context, collection, i));
    }
    out += ')';
}

void appendGeometry(std::string &out, const GEOSGeometry *geometry)
{
    switch (GEOSGeomTypeId_r(geos::context(), geometry)) {
    case GEOS_POINT:
        out += "POINT ";
        appendPoint(out, geometry);
        return;
    case GEOS_LINESTRING:
        out += "LINESTRING ";
        appendCoordinates(out, geometry);
        return;
    case GEOS_LINEARRING:
        out += "LINEARRING ";
        appendCoordinates(out, geometry);
        return;
    case GEOS_POLYGON:
        out += "POLYGON ";
        appendPolygon(out, geometry);
        return;
    case GEOS_MULTIPOINT:
        out += "MULTIPOINT ";
        appendMembers(out, geometry, appendPoint);
        return;
    case GEOS_MULTILINESTRING:
        out += "MULTILINESTRING ";
        appendMembers(out, geometry, appendCoordinates);
        return;
    case GEOS_MULTIPOLYGON:
        out += "MULTIPOLYGON ";
        appendMembers(out, geometry, appendPolygon);
        return;
    case GEOS_GEOMETRYCOLLECTION:
        out += "GEOMETRYCOLLECTION ";
        // Members of a mixed collection need their own tags, so this calls back into
        // appendGeometry, as in "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))". Nested
        // collections recurse the same way.
        appendMembers(out, geometry, appendGeometry);
        return;
    default:
        geos::raise("cannot write a geometry of this kind");
    }
}

} // namespace

std::string writeWkt(const GEOSGeometry *geometry)
{
    std::string out;
    appendGeometry(out, geometry);
    return out;
}

std::string formatWktNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    // The largest double has 309 integer digits; the shortest fixed text that reads back has
    // at most 17 significant digits after them or, for tiny values, some 340 places.
    std::array<char, 400> buffer{};
    // Without a precision argument, std::to_chars gives the shortest digits that read back as the
    // same double, and it does not depend on the locale.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // Zeros are stripped only when there is a point; otherwise 100 would shrink to "1". The cut
    // comes first because it can expose new trailing zeros: 1e-20 is cut to "0." and sixteen
    // zeros, then stripped to "0".
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        if (text.size() - point - 1 > maxFractionDigits)
            text.resize(point + 1 + maxFractionDigits);
        // This stops at the point at the latest, so integer digits are not touched.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // Reached by negative zero itself and by tiny negative values whose digits were all cut, such
    // as -1e-20.
    if (text == "-0")
        return "0";
    return text;
}

} // namespace map
