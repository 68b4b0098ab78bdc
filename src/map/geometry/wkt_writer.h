#pragma once

// The written form of planar geometry, the text that leaves the client: the tag, one blank and
// the body, two dimensions only ("POINT (151.2 -33.8)"); coordinates, rings and members
// separated by ", "; every coordinate list, ring and member point in parentheses
// ("MULTIPOINT ((1 2), (3 4))"); "EMPTY" for an empty geometry or list.

#include "map/geometry/geos_forward.h"

#include <string>

namespace map {

// Throws GeometryError for a geometry GEOS cannot read.
std::string writeWkt(const GEOSGeometry *geometry);

// A number in plain decimal notation: at least one integer digit, at most 16 fraction digits
// (cut, not rounded, from the shortest text that reads back), no trailing zeros, no exponent
// ("0" for 1e-20, all digits for 2.5e21). NaN and the infinities are written "NaN", "Inf" and
// "-Inf".
std::string formatWktNumber(double value);

} // namespace map
