#pragma once

// Lines in the editing model: reading them from text, the near-line test, sameness, and the
// merge of a drawn line into a record's geometry over GEOS.

#include "map/editing/wkt_geometry.h"

#include <string>
#include <vector>

namespace map {

class LineEditor {
public:
    // The coordinate pairs of the text, in order (parentheses are not looked at, so a polygon
    // with holes gives its shell's and its holes' points as one list).
    static LatLngList lineFromWkt(const std::string &text);
    // One line per innermost parenthesised group whose content is not blank.
    static LatLngLists multiLineFromWkt(const std::string &text);

    // Whether some segment of the line passes within 0.0002 degrees of the point (inclusive);
    // false for fewer than two points.
    static bool isPointNearLine(const meta::LatLng &point, const LatLngList &line);
    // The planar distance from p to the segment a b (to the nearer end beyond its ends).
    static double _distancePointToSegment(const meta::LatLng &p, const meta::LatLng &a, const meta::LatLng &b);
    // The same points, each coordinate within 1e-9, in the same or the opposite order.
    static bool _sameLine(const LatLngList &a, const LatLngList &b);

    // The text of the record's geometry with the line through `points`:
    // | existing              | not editSelected              | editSelected                 |
    // | empty                 | the new line                  | the new line                 |
    // | a line string         | multi line string (old, new)  | the new line                 |
    // | a multi line string   | its lines, then the new one   | its last line replaced        |
    // | anything else         | the new line                  | the new line                 |
    // Written in the library form. Throws map::GeometryError for an unreadable existing text
    // and for a line of one point, std::invalid_argument for a result GEOS finds invalid.
    static std::string mergeOrEditLine(const std::string &existing, const LatLngList &points, bool editSelected);

    // The lines of a "MULTILINESTRING" part that are not the same line as the selected one
    // (the selected coordinates when they are a list of points, its first line when a list of
    // lines): none gives nothing, one a "LINESTRING" part, several a "MULTILINESTRING" part.
    // Throws std::invalid_argument ("Unsupported geometry shape") for any other selection.
    static std::vector<WktGeometry> removeFromMultiLine(const WktGeometry &part, const WktGeometry &selected);
};

} // namespace map
