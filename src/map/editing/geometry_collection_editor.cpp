/*
 * Turns a geometry text into typed parts, finds whether a point hits a part, and writes parts back
 * as text. Two readings exist side by side: extractGeometries uses the line and polygon editors'
 * own readers, while removal takes its parts from GEOS, which keeps shells and holes apart. Both
 * flatten nested collections into one list in the order of the text. A part's type and the
 * alternative its coordinates hold go together, and the nesting of the lists tells a plain shell
 * from a shell with holes.
 */
#include "map/editing/geometry_collection_editor.h"

#include "map/editing/editing_geos.h"
#include "map/editing/line_editor.h"
#include "map/editing/polygon_editor.h"
#include "map/editing/wkt_patterns.h"
#include "map/geometry/geography.h"

#include <cmath>
#include <stdexcept>

namespace map {

namespace {

// In degrees and applied to each axis by itself, so the hit area is a small box; along a meridian
// it reaches about 1.1 m each way.
constexpr double pointTolerance = 0.00001;
// What the geography reader allows, so that nothing deeper is walked.
constexpr std::size_t maxTextBytes = 64u << 20;
// The outermost text has depth 0, so 64 collections around a part at depth 64 still read, and one
// more throws. The limit also bounds the recursion of extractInto.
constexpr int maxCollectionNesting = 64;

// The text between the first "(" and the last ")" (empty when either is missing).
std::string collectionBody(const std::string &wkt)
{
    const std::size_t open = wkt.find('(');
    const std::size_t close = wkt.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return {};
    // Taking the last ")" keeps the members' own parentheses: "A (B (1 2))" has its brackets at 2
    // and 10, which gives the 7 characters "B (1 2)".
    return wkt.substr(open + 1, close - open - 1);
}

// Appends the parts of the text to `parts`, going down only into collections; a multi line or
// multi polygon stays one part. A kind not listed throws, which ends the whole reading even when
// earlier members were fine.
void extractInto(const std::string &wkt, int depth, std::vector<WktGeometry> &parts)
{
    if (depth > maxCollectionNesting)
        throw GeometryError("the text nests deeper than 64 levels of collections");
    const std::string kind = wktKind(wkt);
    if (kind == "POINT")
        parts.push_back({kind, PolygonEditor::pointFromWkt(wkt)});
    else if (kind == "LINESTRING")
        parts.push_back({kind, LineEditor::lineFromWkt(wkt)});
    else if (kind == "MULTILINESTRING")
        parts.push_back({kind, LineEditor::multiLineFromWkt(wkt)});
    else if (kind == "POLYGON")
        parts.push_back({kind, PolygonEditor::polygonFromWkt(wkt)});
    else if (kind == "MULTIPOLYGON")
        parts.push_back({kind, PolygonEditor::multiPolygonFromWkt(wkt)});
    else if (kind == "GEOMETRYCOLLECTION") {
        for (const std::string &piece : GeometryCollectionEditor::_splitTopLevel(collectionBody(wkt)))
            extractInto(piece, depth + 1, parts);
    } else {
        throw UnsupportedGeometryError("Unsupported WKT type: " + kind);
    }
}

void appendPoints(std::string &out, const LatLngList &points)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += editingPointText(points[i]);
    }
}

// "(p, p), (p, p)": each list in parentheses, joined with ", ".
void appendLists(std::string &out, const LatLngLists &lists)
{
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += '(';
        appendPoints(out, lists[i]);
        out += ')';
    }
}

// Reports a known type whose coordinates hold an alternative that cannot be written as that type.
// Being noreturn, it lets the callers dereference their pointer right after the test.
[[noreturn]] void wrongShape(const std::string &type)
{
    throw std::invalid_argument("Unsupported geometry shape of " + type);
}

// Looks at the outermost list alone: a list holding one empty ring is not empty, and neither is a
// point.
bool isEmptyList(const WktCoordinates &coordinates)
{
    if (const auto *points = std::get_if<LatLngList>(&coordinates))
        return points->empty();
    if (const auto *lists = std::get_if<LatLngLists>(&coordinates))
        return lists->empty();
    if (const auto *polygons = std::get_if<PolygonRings>(&coordinates))
        return polygons->empty();
    return false;
}

// The rings of a GEOS polygon: its shell, then its holes.
LatLngLists ringsOf(const GEOSGeometry *polygon)
{
    // The shell stays at index 0; the hit test, the writer and the hole-free cases below rely on
    // that order.
    LatLngLists rings{_lineStringToPoints(editing_geos::shellOf(polygon))};
    for (const GEOSGeometry *hole : editing_geos::holesOf(polygon))
        rings.push_back(_lineStringToPoints(hole));
    return rings;
}

// A GEOS polygon as a part: its shell's points alone when it has no holes (as the editing
// model reads it), else its rings.
WktGeometry polygonPart(const GEOSGeometry *polygon)
{
    LatLngLists rings = ringsOf(polygon);
    if (rings.size() == 1)
        return {"POLYGON", std::move(rings.front())};
    return {"POLYGON", std::move(rings)};
}

// The parts of a geometry as GEOS read them, holes kept; collections flattened as
// extractGeometries flattens them.
void fullPartsInto(const GEOSGeometry *geometry, std::vector<WktGeometry> &parts)
{
    switch (editing_geos::typeOf(geometry)) {
    case GEOS_POINT: {
        const LatLngList point = _lineStringToPoints(geometry);
        // A point that does not give exactly one coordinate pair, such as an empty one, adds no
        // part.
        if (point.size() == 1)
            parts.push_back({"POINT", point.front()});
        break;
    }
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        parts.push_back({"LINESTRING", _lineStringToPoints(geometry)});
        break;
    case GEOS_POLYGON:
        parts.push_back(polygonPart(geometry));
        break;
    case GEOS_MULTILINESTRING: {
        LatLngLists lines;
        for (const GEOSGeometry *line : editing_geos::members(geometry))
            lines.push_back(_lineStringToPoints(line));
        parts.push_back({"MULTILINESTRING", std::move(lines)});
        break;
    }
    case GEOS_MULTIPOLYGON: {
        PolygonRings polygons;
        bool holes = false;
        for (const GEOSGeometry *polygon : editing_geos::members(geometry)) {
            polygons.push_back(ringsOf(polygon));
            holes = holes || polygons.back().size() > 1;
        }
        // The coordinates hold one nesting for all polygons, so a single hole makes every polygon
        // a list of rings. Two polygons of which one has a hole give ring lists of sizes 1 and 2;
        // without the hole they give a plain list of two shells.
        if (holes) {
            parts.push_back({"MULTIPOLYGON", std::move(polygons)});
        } else {
            LatLngLists shells;
            for (LatLngLists &polygon : polygons)
                shells.push_back(std::move(polygon.front()));
            parts.push_back({"MULTIPOLYGON", std::move(shells)});
        }
        break;
    }
    case GEOS_GEOMETRYCOLLECTION:
        for (const GEOSGeometry *member : editing_geos::members(geometry))
            fullPartsInto(member, parts);
        break;
    default:
        // The kinds the editing model does not edit were refused before GEOS read the text.
        throw UnsupportedGeometryError("Unsupported WKT type: " + editing_geos::typeName(geometry));
    }
}

// The points the editing model gives a polygon with holes: its shell's, then its holes'.
LatLngList concatenated(const LatLngLists &rings)
{
    LatLngList points;
    for (const LatLngList &ring : rings)
        points.insert(points.end(), ring.begin(), ring.end());
    return points;
}

} // namespace

// Checks the length before any parsing, so an oversized text is refused without being walked.
std::vector<WktGeometry> GeometryCollectionEditor::extractGeometries(const std::string &wkt)
{
    if (wkt.size() > maxTextBytes)
        throw GeometryError("the text is longer than 64 MiB");
    std::vector<WktGeometry> parts;
    extractInto(wkt, 0, parts);
    return parts;
}

// Opens the multi kinds into single parts, in order, since isPointInGeometry knows only the single
// kinds. A multi line of three lines gives three LINESTRING parts, and a polygon given as rings
// keeps its holes. Other parts pass through unchanged.
std::vector<WktGeometry> GeometryCollectionEditor::flattenGeometries(const std::vector<WktGeometry> &parts)
{
    std::vector<WktGeometry> flat;
    for (const WktGeometry &part : parts) {
        const auto *lists = std::get_if<LatLngLists>(&part.coordinates);
        const auto *polygons = std::get_if<PolygonRings>(&part.coordinates);
        if (part.type == "MULTIPOLYGON" && lists) {
            for (const LatLngList &ring : *lists)
                flat.push_back({"POLYGON", ring});
        } else if (part.type == "MULTIPOLYGON" && polygons) {
            for (const LatLngLists &polygon : *polygons)
                flat.push_back({"POLYGON", polygon});
        } else if (part.type == "MULTILINESTRING" && lists) {
            for (const LatLngList &line : *lists)
                flat.push_back({"LINESTRING", line});
        } else {
            flat.push_back(part);
        }
    }
    return flat;
}

// Splits at the commas outside all parentheses: "POINT (1 2), LINESTRING (0 0, 1 1)" gives two
// pieces, because the comma between the line's points is met at depth 1.
std::vector<std::string> GeometryCollectionEditor::_splitTopLevel(const std::string &text)
{
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back(std::string(patterns::trimmed(std::string_view(text).substr(start, i - start))));
            start = i + 1;
        }
    }
    // What follows the last top-level comma is added even when it is empty, so the result has at
    // least one piece.
    pieces.push_back(std::string(patterns::trimmed(std::string_view(text).substr(start))));
    return pieces;
}

// A given `type` replaces the part's own for choosing the test. Coordinates that do not fit the
// chosen kind count as a miss, while a kind other than the three single ones throws.
bool GeometryCollectionEditor::isPointInGeometry(const meta::LatLng &point, const WktGeometry &part,
                                                 const std::optional<std::string> &type)
{
    const std::string &kind = type ? *type : part.type;
    if (kind == "POINT") {
        const auto *stored = std::get_if<meta::LatLng>(&part.coordinates);
        // With 10 stored, a latitude of 10.000005 hits and one of 10.00002 misses.
        return stored && std::fabs(stored->latitude - point.latitude) <= pointTolerance &&
               std::fabs(stored->longitude - point.longitude) <= pointTolerance;
    }
    if (kind == "LINESTRING") {
        const auto *line = std::get_if<LatLngList>(&part.coordinates);
        return line && LineEditor::isPointNearLine(point, *line);
    }
    if (kind == "POLYGON") {
        if (const auto *ring = std::get_if<LatLngList>(&part.coordinates))
            return PolygonEditor::isPointInPolygon(point, *ring);
        // Written as rings: inside the shell and in none of the holes.
        const auto *rings = std::get_if<LatLngLists>(&part.coordinates);
        if (!rings || rings->empty() || !PolygonEditor::isPointInPolygon(point, rings->front()))
            return false;
        // Ring 0 is the shell tested above, so the holes start at 1.
        for (std::size_t i = 1; i < rings->size(); ++i) {
            if (PolygonEditor::isPointInPolygon(point, (*rings)[i]))
                return false;
        }
        return true;
    }
    throw UnsupportedGeometryError("Unknown geometry type: " + kind);
}

// Writes a part by its type, accepting more than one list shape where the meaning stays clear. A
// line given as a list of lines is written from its first one; a polygon given as bare points gets
// them as its only ring.
std::string GeometryCollectionEditor::_geometryToWkt(const WktGeometry &part)
{
    const std::string &type = part.type;
    const WktCoordinates &coordinates = part.coordinates;
    std::string out;
    if (type == "POINT") {
        const auto *point = std::get_if<meta::LatLng>(&coordinates);
        if (!point)
            wrongShape(type);
        return "POINT (" + editingPointText(*point) + ")";
    }
    if (type == "LINESTRING") {
        out = "LINESTRING (";
        if (const auto *points = std::get_if<LatLngList>(&coordinates))
            appendPoints(out, *points);
        else if (const auto *lines = std::get_if<LatLngLists>(&coordinates); lines && !lines->empty())
            appendPoints(out, lines->front());
        else
            wrongShape(type);
        return out + ")";
    }
    if (type == "POLYGON") {
        out = "POLYGON (";
        if (const auto *points = std::get_if<LatLngList>(&coordinates))
            appendLists(out, {*points});
        else if (const auto *rings = std::get_if<LatLngLists>(&coordinates); rings && !rings->empty())
            appendLists(out, *rings);
        else
            wrongShape(type);
        return out + ")";
    }
    if (type == "MULTILINESTRING") {
        const auto *lines = std::get_if<LatLngLists>(&coordinates);
        if (!lines)
            wrongShape(type);
        out = "MULTILINESTRING (";
        appendLists(out, *lines);
        return out + ")";
    }
    if (type == "MULTIPOLYGON") {
        out = "MULTIPOLYGON (";
        if (const auto *rings = std::get_if<LatLngLists>(&coordinates)) {
            // Each shell needs a pair of parentheses for its polygon besides the one appendLists
            // puts around the ring: shells a and b give "MULTIPOLYGON (((a)), ((b)))".
            for (std::size_t i = 0; i < rings->size(); ++i) {
                out += i > 0 ? ", (" : "(";
                appendLists(out, {(*rings)[i]});
                out += ')';
            }
        } else if (const auto *polygons = std::get_if<PolygonRings>(&coordinates)) {
            for (std::size_t i = 0; i < polygons->size(); ++i) {
                out += i > 0 ? ", (" : "(";
                appendLists(out, (*polygons)[i]);
                out += ')';
            }
        } else {
            wrongShape(type);
        }
        return out + ")";
    }
    throw UnsupportedGeometryError("Cannot convert geometry type: " + type);
}

// Empty lists of the same type are equal whatever their nesting. Otherwise both must hold the same
// alternative with equal points in the same order, so a polygon held as bare points never equals
// one held as rings.
bool GeometryCollectionEditor::_sameGeometry(const WktGeometry &a, const WktGeometry &b)
{
    if (a.type != b.type)
        return false;
    if (isEmptyList(a.coordinates) && isEmptyList(b.coordinates))
        return true;
    return a.coordinates == b.coordinates;
}

// Gives the picked points the form in which removal compares them. A closed list becomes a polygon
// whatever the existing text is; an open one becomes a line, wrapped as a list of one line when
// the text is a multi line. The prefix test is case-sensitive, so the text must come in capitals.
WktGeometry GeometryCollectionEditor::wrapSelectedGeometry(const LatLngList &points, const std::string &existingUpper)
{
    if (!points.empty() && points.front() == points.back())
        return {"POLYGON", points};
    if (existingUpper.starts_with("MULTILINESTRING"))
        return {"MULTILINESTRING", LatLngLists{points}};
    return {"LINESTRING", points};
}

// Drops the selection from the text and writes the rest, or returns an empty text when nothing is
// left. Among single parts, each one equal to the selection goes, not just the first. Nested
// collections come back as one flat collection.
std::string GeometryCollectionEditor::removeSelectedGeometry(const std::string &existing, const WktGeometry &selected)
{
    // The editing model's own errors for kinds it does not edit.
    (void)extractGeometries(existing);
    // What is kept is read with GEOS, so that its holes survive.
    const geos::SharedGeometry geometry = _read(existing);
    std::vector<WktGeometry> full;
    fullPartsInto(geometry.get(), full);

    std::vector<WktGeometry> kept;
    for (const WktGeometry &part : full) {
        // The multi kinds are not compared as a whole: their editors return the parts that remain,
        // possibly none.
        if (part.type == "MULTILINESTRING") {
            for (WktGeometry &rest : LineEditor::removeFromMultiLine(part, selected))
                kept.push_back(std::move(rest));
        } else if (part.type == "MULTIPOLYGON") {
            for (WktGeometry &rest : PolygonEditor::removeFromMultiPolygon(part, selected))
                kept.push_back(std::move(rest));
        } else if (const auto *rings = std::get_if<LatLngLists>(&part.coordinates); rings && part.type == "POLYGON") {
            // A polygon with holes: picked by the points the editing model gave it.
            const auto *points = std::get_if<LatLngList>(&selected.coordinates);
            // The selection carries one flat list, so the shell and holes are joined before
            // comparing: a shell and a hole of 5 points each match a selection of those 10 points.
            if (!points || *points != concatenated(*rings))
                kept.push_back(part);
        } else if (!_sameGeometry(part, selected)) {
            kept.push_back(part);
        }
    }
    if (kept.empty())
        return {};
    // A single remaining part is written as its own kind: a collection of a point and a line, with
    // the line removed, becomes a plain "POINT (…)".
    if (kept.size() == 1)
        return _geometryToWkt(kept.front());
    std::string text = "GEOMETRYCOLLECTION (";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += _geometryToWkt(kept[i]);
    }
    return text + ")";
}

} // namespace map
