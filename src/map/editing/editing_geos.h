#pragma once

// What the editors build with GEOS, for the sources of this folder only: geometries from
// point lists (x the longitude, y the latitude, two dimensions), their members, and the
// validity test every merge passes before it is written.

#include "map/geometry/geos_context.h"
#include "meta/values/lat_lng.h"

#include <string>
#include <vector>

namespace map::editing_geos {

using LatLngList = std::vector<meta::LatLng>;

// Throws map::GeometryError with GEOS's message for a line of one point.
geos::GeometryPtr lineString(const LatLngList &points);
// Throws map::GeometryError for a ring that is not closed or has fewer than four points.
geos::GeometryPtr linearRing(const LatLngList &points);
// Takes the rings; holes may be empty.
geos::GeometryPtr polygon(geos::GeometryPtr shell, std::vector<geos::GeometryPtr> holes);
// A collection of `type` (GEOS_MULTILINESTRING, GEOS_MULTIPOLYGON, …) of the members.
geos::GeometryPtr collection(int type, std::vector<geos::GeometryPtr> members);
geos::GeometryPtr clone(const GEOSGeometry *geometry);

int typeOf(const GEOSGeometry *geometry);
// The kind in capitals ("MULTIPOINT").
std::string typeName(const GEOSGeometry *geometry);
std::vector<const GEOSGeometry *> members(const GEOSGeometry *geometry);
const GEOSGeometry *shellOf(const GEOSGeometry *polygon);
std::vector<const GEOSGeometry *> holesOf(const GEOSGeometry *polygon);

// The geometry of the text, or none for an empty text; throws map::GeometryError for a text
// GEOS cannot read.
geos::SharedGeometry readOrNone(const std::string &text);

// Throws std::invalid_argument("Invalid merged geometry: " + GEOS's reason) when GEOS finds the
// geometry invalid: a merge that would leave a hole outside its shell, or two equal polygons,
// is refused rather than stored as a text every later read turns into a bad geography.
void requireValid(const GEOSGeometry *geometry);
// The text of a geometry that passes requireValid, in the geography values' form.
std::string validText(const GEOSGeometry *geometry);

} // namespace map::editing_geos
