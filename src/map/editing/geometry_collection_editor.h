#pragma once

// A record's geometry as a flat list of parts: reading every part of a text, splitting the
// multi parts, the hit test of a tapped point, sameness, writing parts in the editing form,
// and removing the part a long press picked.

#include "map/editing/wkt_geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace map {

class GeometryCollectionEditor {
public:
    // The parts of a text by its kind: one part for "POINT", "LINESTRING", "POLYGON",
    // "MULTILINESTRING" and "MULTIPOLYGON"; for "GEOMETRYCOLLECTION" the parts of every
    // member in order (nested collections flattened into one list). Throws
    // UnsupportedGeometryError ("Unsupported WKT type: " + kind) for any other kind (also
    // "MULTIPOINT", the empty text and every kind ending in " EMPTY"), WktFormatError for a
    // point the point pattern does not match, and map::GeometryError for a text longer than
    // 64 MiB or collections nested deeper than 64 levels.
    static std::vector<WktGeometry> extractGeometries(const std::string &wkt);
    // Every "MULTIPOLYGON" part split into one "POLYGON" part per ring, every
    // "MULTILINESTRING" part into one "LINESTRING" part per line; the others as they are.
    static std::vector<WktGeometry> flattenGeometries(const std::vector<WktGeometry> &parts);
    // The pieces of a text between commas outside parentheses, each trimmed; the last piece
    // is kept even when empty.
    static std::vector<std::string> _splitTopLevel(const std::string &text);

    // Whether the point hits the part read as `type` (its own type by default): a "POINT"
    // within 0.00001 degrees on both axes, a "LINESTRING" within 0.0002 degrees, a "POLYGON"
    // around the point (bounds inclusive). Throws UnsupportedGeometryError ("Unknown geometry
    // type: " + type) for any other type.
    static bool isPointInGeometry(const meta::LatLng &point, const WktGeometry &part,
                                  const std::optional<std::string> &type = std::nullopt);

    // The text of one part in the editing form ("POINT (145.0 -37.0)"); a "POLYGON" given as
    // rings is written with every ring (its holes kept), a "MULTIPOLYGON" given as polygons
    // with each polygon's rings. Throws UnsupportedGeometryError ("Cannot convert geometry
    // type: " + type) for any other type, std::invalid_argument for coordinates of a shape the
    // type does not take.
    static std::string _geometryToWkt(const WktGeometry &part);
    // The same type and exactly the same coordinates, shape by shape.
    static bool _sameGeometry(const WktGeometry &a, const WktGeometry &b);

    // The part a long press picked, from its points: "POLYGON" when its first and last points
    // are equal, else "MULTILINESTRING" (one line) when the existing text starts with
    // "MULTILINESTRING", else "LINESTRING".
    static WktGeometry wrapSelectedGeometry(const LatLngList &points, const std::string &existingUpper);

    // The text without the selected part: a line of a multi line string, a ring of a multi
    // polygon, or a whole part. What is not picked is written as it was, holes and all (read
    // with GEOS; the pattern readers lose holes); a polygon with holes is picked by the points
    // the editing model gives it (its shell's then its holes' points). No part left: the empty
    // text; one part: its text; several: "GEOMETRYCOLLECTION (" + their texts + ")". Throws
    // what extractGeometries throws, and map::GeometryError for a text GEOS cannot read.
    static std::string removeSelectedGeometry(const std::string &existing, const WktGeometry &selected);
};

} // namespace map
