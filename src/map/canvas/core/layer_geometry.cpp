/*
 * Geometry helpers for drawing and hit-testing map layers: thinning lines, spacing dots, culling
 * segments outside the view, measuring distances, grouping near points, fanning them out and
 * wrapping them in a hull. The functions are free of shared state and work in whatever units the
 * points have. Line thinning and line hit-testing both rest on the point-to-segment distance, and
 * clustering uses the cell grid to find nearby anchors without comparing every pair.
 */
#include "map/canvas/core/layer_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {

// Left squared so that comparisons against a squared limit need no root.
double squared(const QPointF &a, const QPointF &b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// Marks in `keep` the vertices between `first` and `last` that the simplified line needs; the
// caller marks the two ends itself. A span is split at its vertex farthest from the chord when
// that lies beyond the tolerance, otherwise all its inner vertices stay unmarked. For (0,0),
// (5,3), (10,0) and tolerance 2, the middle is 3 away and is kept; with tolerance 4 it is dropped.
void douglasPeucker(const std::vector<QPointF> &points, std::size_t first, std::size_t last, double tolerance,
                    std::vector<bool> &keep)
{
    // An explicit stack: a long line must not recurse deeply.
    std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        // Stays at -1 when the span has no inner vertex, so such a span is never split and the
        // loop ends.
        double farthest = -1;
        std::size_t index = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = distanceToSegment(points[i], points[a], points[b]);
            if (d > farthest) {
                farthest = d;
                index = i;
            }
        }
        if (farthest > tolerance) {
            keep[index] = true;
            pending.emplace_back(a, index);
            pending.emplace_back(index, b);
        }
    }
}

} // namespace

// Thins in two passes: a cheap one by distance between neighbours, then Douglas-Peucker on what is
// left. The first and last vertices survive both, and a ring never drops below three points. Input
// already at the minimum, or a tolerance of zero or less, comes back unchanged.
std::vector<QPointF> simplifyLine(const std::vector<QPointF> &points, double tolerance, bool ring)
{
    const std::size_t least = ring ? 3 : 2;
    if (points.size() <= least || tolerance <= 0)
        return points;
    // Radial pass: drop vertices within the tolerance of the last kept one.
    std::vector<QPointF> radial{points.front()};
    const double limit = tolerance * tolerance;
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        if (squared(points[i], radial.back()) > limit)
            radial.push_back(points[i]);
    // The last vertex is added without the distance test, so the line keeps its exact end.
    radial.push_back(points.back());
    // A ring reduced to its two ends has no area left, so the first three original points stand
    // in; the size check above ensures there are more than three.
    if (radial.size() <= 2)
        return ring ? std::vector<QPointF>(points.begin(), points.begin() + 3) : radial;
    std::vector<bool> keep(radial.size(), false);
    keep.front() = keep.back() = true;
    if (ring && squared(radial.front(), radial.back()) <= limit) {
        // A closed ring: split it at its farthest vertex from the start, so both halves keep
        // their shape.
        std::size_t far = 1;
        for (std::size_t i = 1; i + 1 < radial.size(); ++i)
            if (squared(radial[i], radial.front()) > squared(radial[far], radial.front()))
                far = i;
        keep[far] = true;
        douglasPeucker(radial, 0, far, tolerance, keep);
        douglasPeucker(radial, far, radial.size() - 1, tolerance, keep);
    } else {
        douglasPeucker(radial, 0, radial.size() - 1, tolerance, keep);
    }
    std::vector<QPointF> kept;
    for (std::size_t i = 0; i < radial.size(); ++i)
        if (keep[i])
            kept.push_back(radial[i]);
    // Only a ring can get here, since a line always keeps its two ends. The dropped vertex goes in
    // before the last one, which preserves the order along the ring.
    if (kept.size() < least) {
        for (std::size_t i = 0; i < radial.size() && kept.size() < least; ++i)
            if (!keep[i])
                kept.insert(kept.end() - 1, radial[i]);
    }
    return kept;
}

double lineLength(const std::vector<QPointF> &points, bool closed)
{
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += std::sqrt(squared(points[i], points[i - 1]));
    // With two points the closing stretch would count the same segment twice.
    if (closed && points.size() > 2)
        length += std::sqrt(squared(points.front(), points.back()));
    return length;
}

// Returns dash and gap in multiples of the pen width, as Qt expects, with the spacing stretched so
// that a whole number of gaps fills the line. Length 100, width 4 and factor 2 give a spacing of
// 8, 12 gaps and about 8.332 per gap, so a gap entry of about 2.082. A line no longer than one
// spacing keeps the plain spacing.
QVector<qreal> dottedDashPattern(double length, double width, double spacingFactor)
{
    const double spacing = std::max(1e-6, spacingFactor * width);
    const double gaps = std::max(1.0, std::floor(length / spacing));
    // A hair short of the exact fit, so that rounding never drops the dot on the line's end.
    const double scaled = length > spacing ? length / gaps - 1e-3 : spacing;
    // Qt draws a dash of no length with round caps as a dot; the dash is kept just above
    // zero so that every paint engine draws it.
    constexpr qreal dot = 1e-3;
    return {dot, std::max<qreal>(dot, scaled / std::max(1e-6, width) - dot)};
}

// Gives index ranges, both ends included, of consecutive segments whose bounding boxes touch the
// grown view. If of five points only the segment 2-3 is outside, the runs are 0-2 and 3-4. The box
// test may keep a diagonal segment that merely passes a corner, but drops none that crosses the
// view.
std::vector<LineRun> visibleRuns(const std::vector<QPointF> &points, const QRectF &view, double margin)
{
    std::vector<LineRun> runs;
    const QRectF grown = view.adjusted(-margin, -margin, margin, margin);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Compared by hand: a horizontal or vertical segment's box has no area, and
        // QRectF::intersects() takes no such box.
        const QPointF &a = points[i - 1], &b = points[i];
        if (std::max(a.x(), b.x()) < grown.left() || std::min(a.x(), b.x()) > grown.right() ||
            std::max(a.y(), b.y()) < grown.top() || std::min(a.y(), b.y()) > grown.bottom())
            continue;
        if (!runs.empty() && runs.back().last == i - 1)
            runs.back().last = i;
        else
            runs.push_back({i - 1, i});
    }
    return runs;
}

double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double lengthSquared = ab.x() * ab.x() + ab.y() * ab.y();
    if (lengthSquared <= 0)
        return std::sqrt(squared(point, a));
    // The clamp keeps the nearest point on the segment: from (13,4) to the segment (0,0)-(10,0), t
    // is 1.3, cut to 1, and the distance is 5, measured to the end point.
    const double t = std::clamp(QPointF::dotProduct(point - a, ab) / lengthSquared, 0.0, 1.0);
    return std::sqrt(squared(point, a + ab * t));
}

double distanceToLine(const QPointF &point, const std::vector<QPointF> &points)
{
    if (points.size() == 1)
        return std::sqrt(squared(point, points.front()));
    // An empty list leaves this at infinity, which no finite hit tolerance accepts.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < points.size(); ++i)
        best = std::min(best, distanceToSegment(point, points[i - 1], points[i]));
    return best;
}

// Each point joins the oldest cluster whose anchor is within the radius, or starts a new one. The
// anchor is the cluster's first point and never moves; the centre is averaged only at the end.
// With radius 10 and x at 0, 8 and 16, the first two join (centre 4) and the third stands alone,
// as it is measured from 0. The result therefore depends on the input order.
std::vector<PointCluster> greedyClusters(const std::vector<QPointF> &points, double radius)
{
    std::vector<PointCluster> clusters;
    std::vector<QPointF> anchors;
    std::vector<QPointF> sums;
    GridIndex grid(std::max(1e-9, radius));
    const double limit = radius * radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        std::size_t found = clusters.size();
        for (const std::size_t c : grid.query(QRectF(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius)))
            if (squared(anchors[c], p) <= limit) {
                found = c;
                break;
            }
        if (found == clusters.size()) {
            // The new id is the index the cluster is about to get, so the grid, `clusters`,
            // `anchors` and `sums` must grow together.
            grid.insert(found, QRectF(p, QSizeF(0, 0)));
            clusters.push_back({{}, p});
            anchors.push_back(p);
            sums.push_back(QPointF());
        }
        clusters[found].members.push_back(i);
        sums[found] += p;
    }
    for (std::size_t c = 0; c < clusters.size(); ++c)
        clusters[c].center = sums[c] / double(clusters[c].members.size());
    return clusters;
}

std::vector<QPointF> spiderfyOffsets(std::size_t count, double circleRadius, double spiralMultiplier, int spiralFrom)
{
    std::vector<QPointF> offsets;
    offsets.reserve(count);
    // Small groups sit evenly on a circle, the first at angle 0: four points are a quarter turn
    // apart.
    if (count < std::size_t(std::max(0, spiralFrom))) {
        const double step = 2 * std::numbers::pi / double(std::max<std::size_t>(1, count));
        for (std::size_t i = 0; i < count; ++i)
            offsets.emplace_back(circleRadius * std::cos(i * step), circleRadius * std::sin(i * step));
        return offsets;
    }
    // An Archimedean spiral: feet 28 px apart along it, starting 11 px out.
    const double separation = 28 * spiralMultiplier;
    const double growth = 5 * spiralMultiplier * 2 * std::numbers::pi;
    double length = 11 * spiralMultiplier;
    double angle = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Distance over radius gives the angle step, so steps shrink as the spiral widens. With
        // multiplier 1 the first point is at angle 28 / 11, about 2.55, and radius 11; the radius
        // then grows by 31.4 / 2.55 to about 23.3. Adding to the angle first also keeps the
        // division below from meeting zero.
        angle += separation / length + double(i) * 0.0005;
        offsets.emplace_back(length * std::cos(angle), length * std::sin(angle));
        length += growth / angle;
    }
    return offsets;
}

// Builds the hull as two chains over the points sorted by x, then y. A non-positive cross product
// removes the middle point, so points lying on an edge are left out. Fewer than three distinct
// points are returned as they are.
std::vector<QPointF> convexHull(std::vector<QPointF> points)
{
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    const auto cross = [](const QPointF &o, const QPointF &a, const QPointF &b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * points.size());
    std::size_t k = 0;
    for (const QPointF &p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // Walks back for the other chain; `lower` stops it from popping into the finished first one.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The second chain ends on the starting point again, so that repeat is cut off.
    hull.resize(k - 1);
    return hull;
}

void GridIndex::insert(std::size_t id, const QRectF &box)
{
    // Rounding down, not toward zero, gives negative coordinates their own cells: with cell size
    // 10, -5 falls in cell -1 and 5 in cell 0. A box from 5 to 25 is listed in cells 0, 1 and 2.
    const auto x0 = std::int64_t(std::floor(box.left() / m_cell)), x1 = std::int64_t(std::floor(box.right() / m_cell));
    const auto y0 = std::int64_t(std::floor(box.top() / m_cell)), y1 = std::int64_t(std::floor(box.bottom() / m_cell));
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            m_cells[cellKey(x, y)].push_back(id);
}

// Returns candidates by shared cell, not by true overlap, so the caller still needs an exact test.
std::vector<std::size_t> GridIndex::query(const QRectF &box) const
{
    std::vector<std::size_t> ids;
    const auto x0 = std::int64_t(std::floor(box.left() / m_cell)), x1 = std::int64_t(std::floor(box.right() / m_cell));
    const auto y0 = std::int64_t(std::floor(box.top() / m_cell)), y1 = std::int64_t(std::floor(box.bottom() / m_cell));
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) {
            const auto found = m_cells.find(cellKey(x, y));
            if (found != m_cells.end())
                ids.insert(ids.end(), found->second.begin(), found->second.end());
        }
    // An id appears once per cell its box covers, hence the removal of repeats; the ascending
    // order is also what makes clustering pick the oldest match.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace map
