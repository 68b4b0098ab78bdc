#pragma once

// The steps of the hit tests of MappedItem (nearPoint, isWithinBounds, isGeographyWithinDrawnArea).
// All distances are planar, in degrees: x is the longitude, y the latitude, and no earth
// radius or latitude correction applies. "Near" is strict everywhere: a distance equal to the
// tolerance does not touch.

#include "map/geometry/geography.h"

namespace map {

// A planar coordinate: x the longitude, y the latitude.
struct PlanarPoint {
    double x = 0;
    double y = 0;
};

// The pick tolerance of an integer zoom level: the degrees of one pixel at that level (a
// level outside 0…21 counts as 21) times 25 pixels, or times 5 with the device setting
// "Select map objects with a Stylus or Mouse" on, read on every call.
double _maxDistanceInDegreesPerPixelAtZoomLevel(int zoom);

double _distanceBetweenTwoPoints(PlanarPoint a, PlanarPoint b);

// Inside the segment's box grown by the tolerance on every side (boundary included): the
// distance from p to the straight line through a and b (NaN for a segment of no length);
// outside it: the distance to the nearer end.
double _distanceFromPointToLineSegment(PlanarPoint p, PlanarPoint a, PlanarPoint b, double tolerance);

// Whether some segment of the vertices lies nearer than the tolerance; never for fewer than
// two vertices.
bool _isPointNearLineString(PlanarPoint p, const LatLngList &vertices, double tolerance);

// Whether the polygon planar-contains the whole diamond of radius `tolerance` around p, so a
// tap nearer than the tolerance to the boundary fails it.
bool _pointIsWithinPolygon(PlanarPoint p, const GeographyPolygon &polygon, double tolerance);

// Whether the outer ring or some hole passes nearer than the tolerance.
bool _pointIsNearPolygonBoundary(PlanarPoint p, const GeographyPolygon &polygon, double tolerance);

} // namespace map
