/*
 * Turns well-known text into rings and points with regular expressions, and edits a record's
 * polygons in two separate ways. Merging a drawn ring goes through GEOS: the ring becomes an area,
 * is matched by distance against the existing shells and holes, and then replaces a ring or joins
 * as a new member. Removal never touches GEOS: it compares plain point lists after bringing both
 * to one direction and one starting point. The functions keep no state between calls apart from
 * compiled patterns.
 */
#include "map/editing/polygon_editor.h"

#include "map/editing/editing_geos.h"
#include "map/editing/wkt_patterns.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace map {

namespace {

constexpr double matchingRingDistance = 0.00001;
constexpr double sameRingTolerance = 1e-9;

// The ring through the points, closed when its first and last points differ.
LatLngList _ringFromPoints(const LatLngList &points)
{
    LatLngList ring = points;
    // The comparison is exact, so a last point that differs from the first in the slightest still
    // gets a closing point after it. The emptiness check comes first because front() and back()
    // need an element.
    if (!ring.empty() && (ring.front().longitude != ring.back().longitude || ring.front().latitude != ring.back().latitude))
        ring.push_back(ring.front());
    return ring;
}

// The area bounded by a ring of GEOS, as a polygon without holes.
geos::GeometryPtr _polyFromRing(const GEOSGeometry *ring)
{
    // The ring still belongs to the polygon it was read from, so the new polygon is given a copy
    // to own.
    return editing_geos::polygon(editing_geos::clone(ring), {});
}

double distanceBetween(const GEOSGeometry *a, const GEOSGeometry *b)
{
    double distance = 0;
    geos::clearError();
    if (!GEOSDistance_r(geos::context(), a, b, &distance))
        geos::raise("cannot measure the distance between two areas");
    return distance;
}

// Which ring of the polygon the drawn area matches: -1 the shell, 0… a hole, none.
std::optional<int> _findMatchingRing(const GEOSGeometry *polygon, const GEOSGeometry *target)
{
    // GEOS measures 0 between areas that touch or overlap, so a match means nearness and not equal
    // outlines. The shell is tested before the holes and wins when both are near.
    if (distanceBetween(_polyFromRing(editing_geos::shellOf(polygon)).get(), target) < matchingRingDistance)
        return -1;
    const std::vector<const GEOSGeometry *> holes = editing_geos::holesOf(polygon);
    for (std::size_t i = 0; i < holes.size(); ++i) {
        if (distanceBetween(_polyFromRing(holes[i]).get(), target) < matchingRingDistance)
            return int(i);
    }
    return std::nullopt;
}

// The polygon with the matched ring (-1 the shell, else that hole) replaced by `ring`.
geos::GeometryPtr _replaceRing(const GEOSGeometry *polygon, int matched, const LatLngList &ring)
{
    geos::GeometryPtr shell =
        matched == -1 ? editing_geos::linearRing(ring) : editing_geos::clone(editing_geos::shellOf(polygon));
    std::vector<geos::GeometryPtr> holes;
    const std::vector<const GEOSGeometry *> old = editing_geos::holesOf(polygon);
    // With matched at -1 no index is equal to it, so every hole is copied as it was. With matched
    // at 1, holes 0 and 2 are copied and hole 1 is built from the new ring, which keeps the order
    // of the holes.
    for (std::size_t i = 0; i < old.size(); ++i)
        holes.push_back(int(i) == matched ? editing_geos::linearRing(ring) : editing_geos::clone(old[i]));
    return editing_geos::polygon(std::move(shell), std::move(holes));
}

bool smaller(const meta::LatLng &a, const meta::LatLng &b)
{
    return a.latitude < b.latitude || (a.latitude == b.latitude && a.longitude < b.longitude);
}

} // namespace

LatLngList PolygonEditor::polygonFromWkt(const std::string &text) { return coordinatePairs(text); }

LatLngLists PolygonEditor::multiPolygonFromWkt(const std::string &text)
{
    static const QRegularExpression ring(QString::fromLatin1(patterns::doubleParenthesisedRing));
    LatLngLists rings;
    const QString subject = QString::fromStdString(text);
    // Group 1 is the text inside the double parentheses: "MULTIPOLYGON (((1 2, 3 4, 5 6, 1 2)))"
    // gives one list of four points, the closing one included.
    for (QRegularExpressionMatchIterator it = ring.globalMatch(subject); it.hasNext();)
        rings.push_back(coordinatePairs(it.next().captured(1).toStdString()));
    return rings;
}

meta::LatLng PolygonEditor::pointFromWkt(const std::string &text)
{
    static const QRegularExpression point(QString::fromLatin1(patterns::point));
    const QRegularExpressionMatch match = point.match(QString::fromStdString(text));
    if (!match.hasMatch())
        throw WktFormatError("Invalid POINT WKT: " + text);
    // Text has the longitude first and LatLng the latitude, hence group 2 before group 1: "POINT
    // (145 -37)" becomes latitude -37, longitude 145.
    return meta::LatLng{patterns::number(match.capturedView(2)), patterns::number(match.capturedView(1))};
}

bool PolygonEditor::isPointInPolygon(const meta::LatLng &point, const LatLngList &ring)
{
    bool inside = false;
    const std::size_t n = ring.size();
    // j trails i by one and starts at the last point, so the side that closes the ring is tested
    // too. For an empty ring n - 1 wraps around, but the loop body never runs and the answer is
    // false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const meta::LatLng &a = ring[i];
        const meta::LatLng &b = ring[j];
        // A point exactly at the tested latitude counts as not above it, so a ray through a corner
        // is not counted twice where the ring passes on upwards. Level sides and the zero-length
        // side of a repeated closing point fail this test, which keeps the division below from
        // dividing by zero.
        if ((a.latitude > point.latitude) != (b.latitude > point.latitude)) {
            const double x =
                (b.longitude - a.longitude) * (point.latitude - a.latitude) / (b.latitude - a.latitude) + a.longitude;
            if (point.longitude < x)
                inside = !inside;
        }
    }
    return inside;
}

double PolygonEditor::_ringArea(const LatLngList &ring)
{
    double sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const meta::LatLng &a = ring[i];
        const meta::LatLng &b = ring[(i + 1) % n];
        // Each side adds its width times the sum of its latitudes. The unit square walked up,
        // right, down and left adds 0, 2, 0 and 0: twice its area, and positive because that walk
        // is clockwise.
        sum += (b.longitude - a.longitude) * (b.latitude + a.latitude);
    }
    return sum;
}

LatLngList PolygonEditor::_normalizeRing(const LatLngList &ring)
{
    LatLngList out = ring;
    // The repeated point has to go before the rotation, which would otherwise carry it into the
    // middle of the list.
    if (out.size() > 1 && out.front() == out.back())
        out.pop_back();
    if (_ringArea(out) < 0)
        std::reverse(out.begin(), out.end());
    if (out.empty())
        return out;
    std::size_t start = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (smaller(out[i], out[start]))
            start = i;
    }
    // Taking points as (latitude, longitude), (1,1), (0,0), (1,0) has the sum 1 and keeps its
    // direction; its smallest point is at index 1, so the result is (0,0), (1,0), (1,1).
    std::rotate(out.begin(), out.begin() + std::ptrdiff_t(start), out.end());
    return out;
}

bool PolygonEditor::_sameRing(const LatLngList &a, const LatLngList &b)
{
    const LatLngList first = _normalizeRing(a);
    const LatLngList second = _normalizeRing(b);
    // Checked before the loop, which indexes both lists by the length of the first.
    if (first.size() != second.size())
        return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (std::fabs(first[i].latitude - second[i].latitude) > sameRingTolerance ||
            std::fabs(first[i].longitude - second[i].longitude) > sameRingTolerance)
            return false;
    }
    return true;
}

std::string PolygonEditor::mergeOrEdit(const std::string &existing, const LatLngList &points)
{
    const LatLngList ring = _ringFromPoints(points);
    // Built before the existing text is read, so a ring that GEOS refuses throws whatever the
    // record holds.
    geos::GeometryPtr drawn = editing_geos::polygon(editing_geos::linearRing(ring), {});
    const geos::SharedGeometry old = editing_geos::readOrNone(existing);
    // -1 stands for no geometry and falls through to the last branch, where the drawn polygon
    // becomes the whole result.
    const int kind = old ? editing_geos::typeOf(old.get()) : -1;
    geos::GeometryPtr merged;
    if (kind == GEOS_POLYGON) {
        if (const std::optional<int> matched = _findMatchingRing(old.get(), drawn.get())) {
            merged = _replaceRing(old.get(), *matched, ring);
        } else {
            std::vector<geos::GeometryPtr> polygons;
            polygons.push_back(editing_geos::clone(old.get()));
            polygons.push_back(std::move(drawn));
            merged = editing_geos::collection(GEOS_MULTIPOLYGON, std::move(polygons));
        }
    } else if (kind == GEOS_MULTIPOLYGON) {
        std::vector<geos::GeometryPtr> polygons;
        bool anyMatched = false;
        for (const GEOSGeometry *polygon : editing_geos::members(old.get())) {
            // The loop goes on after a match, so one drawn ring can replace a ring in several
            // members.
            if (const std::optional<int> matched = _findMatchingRing(polygon, drawn.get())) {
                polygons.push_back(_replaceRing(polygon, *matched, ring));
                anyMatched = true;
            } else {
                polygons.push_back(editing_geos::clone(polygon));
            }
        }
        if (!anyMatched)
            polygons.push_back(std::move(drawn));
        merged = editing_geos::collection(GEOS_MULTIPOLYGON, std::move(polygons));
    } else {
        merged = std::move(drawn);
    }
    return editing_geos::validText(merged.get());
}

std::vector<WktGeometry> PolygonEditor::removeFromMultiPolygon(const WktGeometry &part, const WktGeometry &selected)
{
    // Null when the selection holds another kind of coordinates; both filters below then keep
    // everything.
    const auto *target = std::get_if<LatLngList>(&selected.coordinates);
    if (const auto *rings = std::get_if<LatLngLists>(&part.coordinates)) {
        LatLngLists kept;
        for (const LatLngList &ring : *rings) {
            if (!target || !_sameRing(ring, *target))
                kept.push_back(ring);
        }
        return remainingParts("POLYGON", "MULTIPOLYGON", std::move(kept));
    }
    if (const auto *polygons = std::get_if<PolygonRings>(&part.coordinates)) {
        PolygonRings kept;
        for (const LatLngLists &polygon : *polygons) {
            // Only a polygon of a single ring can be picked: one with holes stays even when its
            // shell is the selected ring. The size test also guards front() against a polygon
            // without rings.
            const bool picked = target && polygon.size() == 1 && _sameRing(polygon.front(), *target);
            if (!picked)
                kept.push_back(polygon);
        }
        return remainingParts("POLYGON", "MULTIPOLYGON", std::move(kept));
    }
    // Coordinates of any other shape, such as a flat list of points, come back as the one
    // unchanged part.
    return {part};
}

} // namespace map
