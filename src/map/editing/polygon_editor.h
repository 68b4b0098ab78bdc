#pragma once

// Polygons and points in the editing model: reading them from text, the inside test, ring
// sameness, and the merge of a drawn ring into a record's geometry over GEOS.

#include "map/editing/wkt_geometry.h"

#include <string>
#include <vector>

namespace map {

class PolygonEditor {
public:
    // Every coordinate pair of the text in order: the shell with its closing point, then the
    // points of any holes, as one list.
    static LatLngList polygonFromWkt(const std::string &text);
    // One ring per ring written directly between double parentheses: a polygon with holes
    // has none, so it is left out.
    static LatLngLists multiPolygonFromWkt(const std::string &text);
    // The first match of the case-sensitive point pattern; throws WktFormatError
    // ("Invalid POINT WKT: " + text) without one.
    static meta::LatLng pointFromWkt(const std::string &text);

    // Even-odd ray casting towards growing longitude; the ring may repeat its first point.
    static bool isPointInPolygon(const meta::LatLng &point, const LatLngList &ring);
    // Twice the signed area, positive for a ring running clockwise (longitude to the right,
    // latitude up).
    static double _ringArea(const LatLngList &ring);
    // The ring without a repeated closing point, clockwise, starting at its smallest point
    // (latitude first, then longitude).
    static LatLngList _normalizeRing(const LatLngList &ring);
    // The same ring whatever its starting point, closing point and direction (each coordinate
    // within 1e-9).
    static bool _sameRing(const LatLngList &a, const LatLngList &b);

    // The text of the record's geometry with the ring through `points` (closed when its first
    // and last points differ):
    // - existing empty: the new polygon;
    // - a polygon: the ring that matches the new one (its shell, else its first hole, whose
    //   area lies within 0.00001 degrees of the new ring's area) replaced by it; no match: a
    //   multi polygon of the old polygon and the new one;
    // - a multi polygon: every member with a matching ring changed so; no match: the new
    //   polygon appended;
    // - anything else: the new polygon.
    // Written in the library form. Throws map::GeometryError for an unreadable existing text or
    // a ring of fewer than four coordinates, std::invalid_argument for a result GEOS finds
    // invalid (a hole left outside its new shell, two equal members).
    static std::string mergeOrEdit(const std::string &existing, const LatLngList &points);

    // The rings of a "MULTIPOLYGON" part that are not the same ring as the selected list of
    // points: none gives nothing, one a "POLYGON" part, several a "MULTIPOLYGON" part. A part
    // written as polygons with their holes keeps every polygon whose shell is not the
    // selected ring, holes and all. A selection that is no list of points removes nothing.
    static std::vector<WktGeometry> removeFromMultiPolygon(const WktGeometry &part, const WktGeometry &selected);
};

} // namespace map
