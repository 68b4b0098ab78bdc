#pragma once

// The geometry behind the vector layers, in screen or world pixels and without widgets: line
// simplification, the dotted stroke's dash pattern, the runs of a line that culling keeps,
// distances for hit tests, the greedy grouping of markers into clusters, the places of a
// spread (spiderfied) cluster's markers, the hull that shows a cluster's area and a grid index.

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace map {

// Leaves out the vertices that lie within `tolerance` of the simplified line (first a radial
// pass, then Douglas–Peucker); the first and last vertex always stay. A ring keeps at least
// three vertices.
std::vector<QPointF> simplifyLine(const std::vector<QPointF> &points, double tolerance, bool ring = false);

// The length of a line (a ring counts its closing segment when `closed`).
double lineLength(const std::vector<QPointF> &points, bool closed = false);

// The dash pattern of a dotted stroke, in units of the pen's width, for a line `length` pixels
// long: a dot (a dash of no length with round caps) every spacingFactor × width, the gap
// scaled up so that a whole number of them spans the line.
QVector<qreal> dottedDashPattern(double length, double width, double spacingFactor);

// The runs of consecutive segments (first and last vertex index) that touch `view` grown by
// `margin`; what lies beyond is culled.
struct LineRun {
    std::size_t first = 0;
    std::size_t last = 0;
    friend bool operator==(const LineRun &, const LineRun &) = default;
};
std::vector<LineRun> visibleRuns(const std::vector<QPointF> &points, const QRectF &view, double margin);

double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b);
double distanceToLine(const QPointF &point, const std::vector<QPointF> &points);

// Greedy grouping: markers in order; each joins the first group whose first marker lies within
// `radius` (looked up over a grid of cells of the radius), else starts a group. The centre of
// a group is the mean of its points; members keep the markers' order.
struct PointCluster {
    std::vector<std::size_t> members;
    QPointF center;
};
std::vector<PointCluster> greedyClusters(const std::vector<QPointF> &points, double radius);

// The offsets of a spread cluster's `count` markers from its centre, in screen pixels: evenly
// on a circle of `circleRadius` below `spiralFrom` markers, else along a spiral whose spacing
// grows with `spiralMultiplier`.
std::vector<QPointF> spiderfyOffsets(std::size_t count, double circleRadius, double spiralMultiplier, int spiralFrom);

// The convex hull, anticlockwise on screen, without repeated points.
std::vector<QPointF> convexHull(std::vector<QPointF> points);

// Rectangles by id in square cells, for hit tests; an id can sit in several cells.
class GridIndex {
public:
    explicit GridIndex(double cellSize = 256) : m_cell(cellSize) {}
    void clear() { m_cells.clear(); }
    void insert(std::size_t id, const QRectF &box);
    // The ids whose boxes share a cell with `box`, each once, ascending.
    std::vector<std::size_t> query(const QRectF &box) const;

private:
    std::int64_t cellKey(std::int64_t x, std::int64_t y) const { return (x << 32) ^ (y & 0xffffffff); }
    double m_cell;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_cells;
};

} // namespace map
