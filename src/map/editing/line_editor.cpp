/*
 * Reads lines out of well-known text, measures and compares them, and adds a line to a geometry or
 * takes one out. Reading relies on patterns and comparing on plain arithmetic in degrees, while
 * mergeOrEditLine builds GEOS geometries and returns their text. removeFromMultiLine works on
 * parts already parsed and leaves the choice between a single line and a multi line to
 * remainingParts.
 */
#include "map/editing/line_editor.h"

#include "map/editing/editing_geos.h"
#include "map/editing/wkt_patterns.h"
#include "map/geometry/geography.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace map {

namespace {

constexpr double nearLineTolerance = 0.0002;
constexpr double sameLineTolerance = 1e-9;

// Each axis is compared on its own and strictly, so rounding far below a nanodegree does not tell
// two points apart.
bool closeTo(const meta::LatLng &a, const meta::LatLng &b)
{
    return std::fabs(a.latitude - b.latitude) < sameLineTolerance &&
           std::fabs(a.longitude - b.longitude) < sameLineTolerance;
}

} // namespace

LatLngList LineEditor::lineFromWkt(const std::string &text) { return coordinatePairs(text); }

LatLngLists LineEditor::multiLineFromWkt(const std::string &text)
{
    static const QRegularExpression group(QString::fromLatin1(patterns::innermostGroup));
    LatLngLists lines;
    const QString subject = QString::fromStdString(text);
    for (QRegularExpressionMatchIterator it = group.globalMatch(subject); it.hasNext();) {
        const QString content = it.next().captured(1).trimmed();
        if (!content.isEmpty())
            lines.push_back(lineFromWkt(content.toStdString()));
    }
    return lines;
}

bool LineEditor::isPointNearLine(const meta::LatLng &point, const LatLngList &line)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (_distancePointToSegment(point, line[i - 1], line[i]) <= nearLineTolerance)
            return true;
    }
    return false;
}

double LineEditor::_distancePointToSegment(const meta::LatLng &p, const meta::LatLng &a, const meta::LatLng &b)
{
    const double dx = b.longitude - a.longitude;
    const double dy = b.latitude - a.latitude;
    // A segment of no length has no direction, and the division below would be 0 / 0; the distance
    // to its one point is the answer.
    if (dx == 0 && dy == 0)
        return std::hypot(p.longitude - a.longitude, p.latitude - a.latitude);
    // The share of the way from a to b at which p projects onto the line. With a at longitude 0, b
    // at longitude 4, both at latitude 0, and p at longitude 5, latitude 3, t is 20 / 16 = 1.25;
    // the clamp makes it 1, so the distance is measured to b: hypot(1, 3), about 3.16.
    double t = ((p.longitude - a.longitude) * dx + (p.latitude - a.latitude) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.longitude - (a.longitude + t * dx), p.latitude - (a.latitude + t * dy));
}

bool LineEditor::_sameLine(const LatLngList &a, const LatLngList &b)
{
    if (a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    // Two empty lists count as the same line, since no pair of points can differ.
    bool forward = true;
    for (std::size_t i = 0; i < n && forward; ++i)
        forward = closeTo(a[i], b[i]);
    if (forward)
        return true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!closeTo(a[i], b[n - 1 - i]))
            return false;
    }
    return true;
}

std::string LineEditor::mergeOrEditLine(const std::string &existing, const LatLngList &points, bool editSelected)
{
    geos::GeometryPtr drawn = editing_geos::lineString(points);
    const geos::SharedGeometry old = editing_geos::readOrNone(existing);
    // -1 stands for no existing geometry; it matches neither kind below, so the drawn line becomes
    // the whole result.
    const int kind = old ? editing_geos::typeOf(old.get()) : -1;
    geos::GeometryPtr merged;
    if (kind == GEOS_LINESTRING && !editSelected) {
        std::vector<geos::GeometryPtr> lines;
        // The collection takes over the pieces moved into it, so lines still owned by `old` go in
        // as clones.
        lines.push_back(editing_geos::clone(old.get()));
        lines.push_back(std::move(drawn));
        merged = editing_geos::collection(GEOS_MULTILINESTRING, std::move(lines));
    } else if (kind == GEOS_MULTILINESTRING) {
        std::vector<geos::GeometryPtr> lines;
        for (const GEOSGeometry *line : editing_geos::members(old.get()))
            lines.push_back(editing_geos::clone(line));
        // The emptiness test guards back(), which must not be called on an empty vector; a multi
        // line without lines gets the drawn one appended.
        if (editSelected && !lines.empty())
            lines.back() = std::move(drawn);
        else
            lines.push_back(std::move(drawn));
        merged = editing_geos::collection(GEOS_MULTILINESTRING, std::move(lines));
    } else {
        merged = std::move(drawn);
    }
    return editing_geos::validText(merged.get());
}

std::vector<WktGeometry> LineEditor::removeFromMultiLine(const WktGeometry &part, const WktGeometry &selected)
{
    LatLngList target;
    if (const auto *points = std::get_if<LatLngList>(&selected.coordinates); points && !points->empty())
        target = *points;
    else if (const auto *lines = std::get_if<LatLngLists>(&selected.coordinates); lines && !lines->empty())
        target = lines->front();
    else
        throw std::invalid_argument("Unsupported geometry shape");
    LatLngLists kept;
    if (const auto *lines = std::get_if<LatLngLists>(&part.coordinates)) {
        for (const LatLngList &line : *lines) {
            // Every match is dropped, so repeated or reversed copies of the selected line go
            // together with it.
            if (!_sameLine(line, target))
                kept.push_back(line);
        }
    }
    return remainingParts("LINESTRING", "MULTILINESTRING", std::move(kept));
}

} // namespace map
