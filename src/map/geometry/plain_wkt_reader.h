#pragma once

// The common texts the server sends, read without GEOS's WKT reader: a point, a line string,
// a polygon, a multi line string or a multi polygon in two dimensions, keywords in capitals,
// numbers in plain decimal or exponent form. The coordinates are read with std::from_chars
// (correctly rounded, as the reader's strtod is) and the geometry is built by GEOS's
// constructors, so it is the geometry GEOS's reader makes of the same text, without the
// reader's tokens, locale switches and strtod (most of a decode's time).
//
// Every other text (lower case, Z or M coordinates, EMPTY, other kinds, anything after the
// geometry, a number the scan does not take) and every text whose geometry GEOS refuses to
// build (an open ring, a line of one point) gives null: the caller then reads it with GEOS's
// reader, which decides as it always did.

#include "map/geometry/geos_forward.h"
#include "meta/values/lat_lng.h"

#include <optional>
#include <string_view>
#include <vector>

namespace map {

// The geometry of a plain text, owned by the caller; null when the text is not plain.
GEOSGeometry *_readPlainWkt(std::string_view text);
// The coordinates of a plain point text ("POINT (x y)") as (y, x), without making a geometry;
// none for every other text.
std::optional<meta::LatLng> _readPlainPoint(std::string_view text);
// The vertices of a plain polygon text of one ring ("POLYGON ((x y, …))") as (y, x), as they
// stand (closed or not), without making a geometry; none for every other text.
std::optional<std::vector<meta::LatLng>> _readPlainShell(std::string_view text);
// The vertices of a plain line string text ("LINESTRING (x y, …)") as (y, x), without making a
// geometry; none for every other text.
std::optional<std::vector<meta::LatLng>> _readPlainLine(std::string_view text);
// The line string of the vertices (spatial reference id 0), as the plain reader builds it,
// owned by the caller; null when GEOS refuses it (one vertex).
GEOSGeometry *_plainLineString(const std::vector<meta::LatLng> &line);
// The polygon of the one ring's vertices (spatial reference id 0), as the plain reader builds
// it, owned by the caller; null when GEOS refuses the ring (open, too short).
GEOSGeometry *_plainPolygon(const std::vector<meta::LatLng> &ring);

} // namespace map
