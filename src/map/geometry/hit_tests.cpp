/*
 * Decides whether a mapped item is touched by a tap, lies in map bounds or lies in an area drawn
 * by hand. Taps are measured in planar degrees, against a tolerance derived from the zoom level
 * and the pointing device; GEOS is used only to test the inside of a polygon. The bounds and area
 * tests share one walk over the vertices and differ in the predicate they pass to it. Collections
 * and bad values have no vertices in that walk, so each test has its own fallback for them.
 */
#include "map/geometry/hit_tests.h"

#include "map/geometry/geos_context.h"
#include "map/geometry/mapped_item.h"
#include "map/geometry/wkt_writer.h"
#include "map/geometry/zoom_levels.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <optional>

namespace map {

namespace {

constexpr double fingerPixels = 25;
constexpr double stylusPixels = 5;

PlanarPoint planar(const meta::LatLng &point)
{
    return PlanarPoint{point.longitude, point.latitude};
}

// west <= longitude <= east and south <= latitude <= north; a NaN is never inside.
bool insideBounds(const meta::LatLng &point, const meta::LatLngBounds &bounds)
{
    return bounds.west() <= point.longitude && point.longitude <= bounds.east() && bounds.south() <= point.latitude &&
           point.latitude <= bounds.north();
}

// The even-odd ray test of a point against the area's vertices (closed from the last back to
// the first).
bool insideArea(const meta::LatLng &q, const std::vector<meta::LatLng> &area)
{
    bool inside = false;
    const std::size_t n = area.size();
    for (std::size_t i = 0; i < n; ++i) {
        const meta::LatLng &a = area[i];
        const meta::LatLng &b = area[(i + 1) % n];
        // Comparing both ends with the same strict test counts a vertex at the latitude of q once
        // for its two edges, and skips level edges, so the division never meets a zero. For a
        // square from 0 to 10 and q at latitude 5, longitude 4, only the edge at longitude 10 lies
        // east of q: one flip, inside.
        if ((a.latitude > q.latitude) != (b.latitude > q.latitude) &&
            q.longitude <
                a.longitude + (b.longitude - a.longitude) * (q.latitude - a.latitude) / (b.latitude - a.latitude))
            inside = !inside;
    }
    return inside;
}

// Whether some vertex passes `test`: the point, the vertices of a line or a multipoint, the
// outer ring of a polygon (not its holes), every line of a multilinestring, the outer rings of
// a multipolygon. None for a collection and a bad value, which each test treats its own way.
template <typename Test>
std::optional<bool> anyVertex(const Geography &geography, Test test)
{
    // An empty list gives false, which is an answer; only the kinds that fall out of the switch
    // give nullopt and leave the caller to decide.
    const auto anyOf = [&](const LatLngList &points) { return std::any_of(points.begin(), points.end(), test); };
    switch (geography.kind()) {
    case GeographyKind::point:
        return test(static_cast<const GeographyPoint &>(geography).point());
    case GeographyKind::lineString:
        return anyOf(static_cast<const GeographyLineString &>(geography).points());
    case GeographyKind::multiPoint:
        return anyOf(static_cast<const GeographyMultiPoint &>(geography).points());
    case GeographyKind::polygon:
        return anyOf(static_cast<const GeographyPolygon &>(geography).points());
    case GeographyKind::multiLineString: {
        const auto &lines = static_cast<const GeographyMultiLineString &>(geography).lines();
        return std::any_of(lines.begin(), lines.end(), anyOf);
    }
    case GeographyKind::multiPolygon: {
        const auto &polygons = static_cast<const GeographyMultiPolygon &>(geography).polygons();
        return std::any_of(polygons.begin(), polygons.end(), [&](const auto &polygon) { return anyOf(polygon->points()); });
    }
    case GeographyKind::geometryCollection:
    case GeographyKind::bad:
        break;
    }
    return std::nullopt;
}

} // namespace

double _maxDistanceInDegreesPerPixelAtZoomLevel(int zoom)
{
    // Built once, on the first call, and only read afterwards.
    static const std::map<int, double> degreesPerPixel = [] {
        std::map<int, double> lookup;
        for (const ZoomLevel &row : zoomLevels)
            lookup.emplace(row.level, row.degrees / 256);
        return lookup;
    }();
    // Read on each call, so a changed setting counts from the next test; an unset one means
    // finger.
    const bool stylus = meta::getSetting(&meta::enableSelectObjectWithStylus).value_or(false);
    // A level missing from the table, too low as well as too high, takes the row of maxZoomLevel,
    // which the table therefore has to contain. A row of 360 degrees would give 360 / 256 * 25 =
    // 35.15625 degrees for a finger and 7.03125 for a stylus.
    auto found = degreesPerPixel.find(zoom);
    if (found == degreesPerPixel.end())
        found = degreesPerPixel.find(maxZoomLevel.level);
    return found->second * (stylus ? stylusPixels : fingerPixels);
}

double _distanceBetweenTwoPoints(PlanarPoint a, PlanarPoint b)
{
    return std::sqrt((b.y - a.y) * (b.y - a.y) + (b.x - a.x) * (b.x - a.x));
}

// Inside the segment's box widened by the tolerance, the result is the distance to the infinite
// line; outside it, the distance to the nearer end. The result is meant for comparison with the
// same tolerance, not as a true distance: for the segment (0,0) to (10,0) and tolerance 1, the
// point (5,0.5) gives 0.5, but (5,3) lies outside the box and gives about 5.83 instead of 3. That
// is still beyond the tolerance, as is every point outside the box.
double _distanceFromPointToLineSegment(PlanarPoint p, PlanarPoint a, PlanarPoint b, double tolerance)
{
    const double left = std::min(a.x, b.x) - tolerance;
    const double right = std::max(a.x, b.x) + tolerance;
    const double bottom = std::min(a.y, b.y) - tolerance;
    const double top = std::max(a.y, b.y) + tolerance;
    if (left <= p.x && p.x <= right && bottom <= p.y && p.y <= top) {
        return std::abs(p.x * (b.y - a.y) - p.y * (b.x - a.x) + b.x * a.y - b.y * a.x) /
               std::sqrt((b.y - a.y) * (b.y - a.y) + (b.x - a.x) * (b.x - a.x));
    }
    return std::min(_distanceBetweenTwoPoints(p, a), _distanceBetweenTwoPoints(p, b));
}

bool _isPointNearLineString(PlanarPoint p, const LatLngList &vertices, double tolerance)
{
    // Starts at the second vertex, so a list of fewer than two has no segment and is never near.
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        if (_distanceFromPointToLineSegment(p, planar(vertices[i - 1]), planar(vertices[i]), tolerance) < tolerance)
            return true;
    }
    return false;
}

// Asks whether a diamond around the point, reaching one tolerance along each axis, lies wholly in
// the polygon. A point inside but closer to an edge may fail here; nearPoint() catches it with the
// boundary test.
bool _pointIsWithinPolygon(PlanarPoint p, const GeographyPolygon &polygon, double tolerance)
{
    GEOSContextHandle_t context = geos::context();
    // Five x, y pairs, the first repeated because a linear ring must be closed: for (10,20) and
    // tolerance 1 they are (10,21), (11,20), (10,19), (9,20), (10,21).
    const std::array<double, 10> diamond{p.x,     p.y + tolerance, p.x + tolerance, p.y, p.x, p.y - tolerance,
                                         p.x - tolerance, p.y,     p.x,             p.y + tolerance};
    GEOSCoordSequence *sequence = GEOSCoordSeq_copyFromBuffer_r(context, diamond.data(), 5, 0, 0);
    if (!sequence)
        return false;
    // The ring takes over the sequence and the polygon takes over the ring, so only the polygon
    // needs an owner here.
    GEOSGeometry *ring = GEOSGeom_createLinearRing_r(context, sequence);
    if (!ring)
        return false;
    const geos::GeometryPtr area(GEOSGeom_createPolygon_r(context, ring, nullptr, 0));
    // GEOSContains_r answers 2 when it fails, so the comparison with 1 counts a failure as not
    // inside.
    return area && GEOSContains_r(context, polygon.geometry(), area.get()) == 1;
}

bool _pointIsNearPolygonBoundary(PlanarPoint p, const GeographyPolygon &polygon, double tolerance)
{
    if (_isPointNearLineString(p, polygon.points(), tolerance))
        return true;
    return std::any_of(polygon.holes().begin(), polygon.holes().end(),
                       [&](const LatLngList &hole) { return _isPointNearLineString(p, hole, tolerance); });
}

bool MappedItem::nearPoint(int zoom, double longitude, double latitude) const
{
    const GeographyPtr shape = geography();
    if (!shape)
        return false;
    const double t = _maxDistanceInDegreesPerPixelAtZoomLevel(zoom);
    const PlanarPoint p{longitude, latitude};
    const auto near = [&](const meta::LatLng &q) { return _distanceBetweenTwoPoints(p, planar(q)) < t; };
    switch (shape->kind()) {
    case GeographyKind::bad: {
        // The planar geometry of a bad value is the point 0 0, so the item's centroid is measured
        // instead.
        const std::optional<meta::LatLng> centre = centroid();
        return centre && near(*centre);
    }
    case GeographyKind::point:
        return near(static_cast<const GeographyPoint &>(*shape).point());
    case GeographyKind::lineString:
        return _isPointNearLineString(p, static_cast<const GeographyLineString &>(*shape).points(), t);
    case GeographyKind::polygon: {
        const auto &polygon = static_cast<const GeographyPolygon &>(*shape);
        return _pointIsWithinPolygon(p, polygon, t) || _pointIsNearPolygonBoundary(p, polygon, t);
    }
    case GeographyKind::multiPoint: {
        const LatLngList &points = static_cast<const GeographyMultiPoint &>(*shape).points();
        return std::any_of(points.begin(), points.end(), near);
    }
    case GeographyKind::multiLineString: {
        const auto &lines = static_cast<const GeographyMultiLineString &>(*shape).lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const LatLngList &line) { return _isPointNearLineString(p, line, t); });
    }
    case GeographyKind::multiPolygon: {
        // Only the rings count: a tap deep inside a member does not touch it.
        const auto &polygons = static_cast<const GeographyMultiPolygon &>(*shape).polygons();
        return std::any_of(polygons.begin(), polygons.end(),
                           [&](const auto &polygon) { return _pointIsNearPolygonBoundary(p, *polygon, t); });
    }
    case GeographyKind::geometryCollection:
        return false;
    }
    return false;
}

bool MappedItem::isWithinBounds(const meta::LatLngBounds &bounds) const
{
    const GeographyPtr shape = geography();
    return shape && geometryWithinBounds(*shape, bounds);
}

// Only vertices count: a polygon with corners at -10 and 10 is not within bounds from 0 to 1,
// though it covers them.
bool MappedItem::geometryWithinBounds(const Geography &geography, const meta::LatLngBounds &bounds)
{
    if (const std::optional<bool> inside =
            anyVertex(geography, [&](const meta::LatLng &q) { return insideBounds(q, bounds); }))
        return *inside;
    // Of the kinds without an answer from anyVertex(), a bad value ends here and a collection goes
    // on to its members.
    if (geography.kind() != GeographyKind::geometryCollection)
        return false;
    const auto &members = static_cast<const GeographyGeometryCollection &>(geography).geometries();
    return std::any_of(members.begin(), members.end(), [&](const SharedGeometry &member) {
        try {
            // Members are bare planar geometries, so each goes through its text to become a
            // Geography with vertices. The recursion handles collections within collections, and
            // the decoded value lives until the call returns.
            return geometryWithinBounds(*Geography::decode(writeWkt(member.get())), bounds);
        } catch (const std::exception &) {
            // A member that does not read back (an empty point) has no location.
            return false;
        }
    });
}

bool MappedItem::isGeographyWithinDrawnArea(const std::vector<meta::LatLng> &area) const
{
    // Fewer than three vertices enclose nothing.
    if (area.size() < 3)
        return false;
    if (const GeographyPtr shape = geography()) {
        // An answer from the vertices is final even when it is false; the centroid is not tried
        // after it.
        if (const std::optional<bool> inside =
                anyVertex(*shape, [&](const meta::LatLng &q) { return insideArea(q, area); }))
            return *inside;
    }
    // A collection, a bad value or none: the centroid decides.
    const std::optional<meta::LatLng> centre = centroid();
    return centre && insideArea(*centre, area);
}

} // namespace map
