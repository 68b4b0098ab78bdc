#pragma once

// The editing model of a record's geometry: its well-known text cut into a flat list of
// parts, each a kind name and plain point lists (x the longitude, y the latitude, degrees).
// The map finds the part under a long press on it, and removal filters parts out and writes
// the rest back in the editing form ("POINT (145.0 -37.0)"), which is not the form the
// geography values write ("POINT (145 -37)"): compare texts only within one form.

#include "map/geometry/geography.h"
#include "meta/values/lat_lng.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace map {

// Rings or lines.
using LatLngLists = std::vector<LatLngList>;
// Polygons, each its shell then its holes.
using PolygonRings = std::vector<LatLngLists>;

// The coordinates of one part, by kind:
// - "POINT": one point;
// - "LINESTRING": a list of points (where text is written, also a list holding one line);
// - "POLYGON": as read from a polygon text, every coordinate pair in order (the shell with
//   its closing point, then the points of the holes); as split from a multi polygon, one ring;
//   where text is written also a list of rings, the shell then the holes;
// - "MULTILINESTRING": a list of lines;
// - "MULTIPOLYGON": a list of rings, one per polygon; where text is written also a list of
//   polygons, each its rings.
using WktCoordinates = std::variant<meta::LatLng, LatLngList, LatLngLists, PolygonRings>;

// One part of a record's geometry.
struct WktGeometry {
    // An upper-case kind name: "POINT", "LINESTRING", "POLYGON", "MULTILINESTRING",
    // "MULTIPOLYGON".
    std::string type;
    WktCoordinates coordinates;

    friend bool operator==(const WktGeometry &, const WktGeometry &) = default;
};

// A kind of text or part the editing model does not work on: "Unsupported WKT type: …",
// "Unknown geometry type: …", "Cannot convert geometry type: …".
class UnsupportedGeometryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text the point pattern does not match: "Invalid POINT WKT: …".
class WktFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What is left of a multi part once some of its lines or rings are removed: nothing, one
// `single` part, or one `multi` part of them all.
template <typename Item>
std::vector<WktGeometry> remainingParts(const char *single, const char *multi, std::vector<Item> kept)
{
    if (kept.empty())
        return {};
    if (kept.size() == 1)
        return {WktGeometry{single, std::move(kept.front())}};
    return {WktGeometry{multi, std::move(kept)}};
}

// The kind of a text: what stands before its first "(", trimmed and upper-cased ("point(1 2)"
// has the kind "POINT", "POINT EMPTY" the kind "POINT EMPTY").
std::string wktKind(std::string_view text);

// A number in the editing form: the shortest text that reads back as the same double, a whole
// number with one decimal ("145.0"), the exponent form below 1e-6 and from 1e21 on in
// magnitude ("1e-7", "1.5e+21"); zero is "0.0". NaN and the infinities are written "NaN",
// "Infinity" and "-Infinity".
std::string formatEditingNumber(double value);

// "longitude latitude" in the editing form.
std::string editingPointText(const meta::LatLng &point);

// The point pairs of a text, each "-?\d+\.?\d*" twice with white space between, anywhere in
// the text, in order (numbers with a leading plus, a leading point or an exponent are not
// matched, a third ordinate is not read): the longitude, then the latitude.
LatLngList coordinatePairs(std::string_view text);

} // namespace map
