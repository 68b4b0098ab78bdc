// The geometry of the vector layers without a display: simplification in screen pixels, the
// dotted stroke's spacing, culling runs, hit distances, the greedy grouping of markers, the
// places of a spread cluster and its label.
#include "map/canvas/core/layer_geometry.h"
#include "map/canvas/core/map_layers.h"
#include "map/canvas/core/web_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace map;

namespace {

// A ring of 50 vertices around a point, about 300 m across.
std::vector<meta::LatLng> ring50()
{
    std::vector<meta::LatLng> ring;
    for (int i = 0; i < 50; ++i) {
        const double a = 2 * std::numbers::pi * i / 50;
        ring.push_back({-37.81 + 0.0015 * std::sin(a), 144.96 + 0.002 * std::cos(a)});
    }
    return ring;
}

std::vector<QPointF> projected(const std::vector<meta::LatLng> &points, double zoom)
{
    std::vector<QPointF> pixels;
    for (const meta::LatLng &p : points)
        pixels.push_back(project(p, zoom));
    return pixels;
}

} // namespace

TEST(LayerGeometryTest, SimplificationWorksInScreenPixels)
{
    // At zoom 6 the ring is a fraction of a pixel: only what a ring needs stays.
    const std::vector<QPointF> far = simplifyLine(projected(ring50(), 6), 0.3, true);
    EXPECT_EQ(far.size(), 3u);
    // At zoom 17 it is hundreds of pixels across and every vertex matters.
    EXPECT_EQ(simplifyLine(projected(ring50(), 17), 0.3, true).size(), 50u);
    // A straight line keeps its ends only; a corner beyond the tolerance stays.
    EXPECT_EQ(simplifyLine({{0, 0}, {5, 0.1}, {10, 0}}, 0.3).size(), 2u);
    EXPECT_EQ(simplifyLine({{0, 0}, {5, 0.5}, {10, 0}}, 0.3).size(), 3u);
}

TEST(LayerGeometryTest, DotsAreSpacedByOneAndAHalfWidthsScaledToFitTheLine)
{
    struct Case {
        double length, width;
        double spacing; // centre to centre, in pixels
    };
    for (const Case c : {Case{300, 2, 3.0}, Case{100, 2, 100.0 / 33}, Case{10, 4, 10.0 / 1}, Case{2, 4, 6.0}}) {
        const QVector<qreal> pattern = dottedDashPattern(c.length, c.width, 1.5);
        ASSERT_EQ(pattern.size(), 2);
        EXPECT_LT(pattern[0], 0.01) << "a dot, made by the round cap";
        EXPECT_NEAR((pattern[0] + pattern[1]) * c.width, c.spacing, 2e-3) << c.length << " " << c.width;
        EXPECT_GE((pattern[0] + pattern[1]) * c.width, 1.5 * c.width - 2e-3) << "never closer than 1.5 widths";
    }
}

TEST(LayerGeometryTest, CullingKeepsTheRunsWithinTheMargin)
{
    const QRectF view(0, 0, 100, 100);
    // In, far out east, back in, and a last segment 5 px beyond the edge.
    const std::vector<QPointF> line{{10, 10}, {50, 50}, {5000, 50}, {6000, 60}, {60, 60}, {90, 90}, {105, 90}};
    EXPECT_EQ(visibleRuns(line, view, 10), (std::vector<LineRun>{{0, 2}, {3, 6}}));
    // A segment wholly beyond the margin is left out.
    EXPECT_TRUE(visibleRuns({{115, 0}, {115, 100}}, view, 10).empty());
    EXPECT_EQ(visibleRuns({{109, 0}, {109, 100}}, view, 10).size(), 1u);
}

TEST(LayerGeometryTest, DistancesForHitTests)
{
    EXPECT_DOUBLE_EQ(distanceToLine({5, 4}, {{0, 0}, {10, 0}}), 4);
    EXPECT_DOUBLE_EQ(distanceToLine({13, 4}, {{0, 0}, {10, 0}}), 5);
    EXPECT_DOUBLE_EQ(distanceToLine({3, 4}, {{0, 0}}), 5);
}

TEST(LayerGeometryTest, MarkersWithinTheRadiusOfAGroupsFirstMarkerJoinIt)
{
    struct Case {
        const char *name;
        std::vector<QPointF> points;
        std::vector<std::vector<std::size_t>> groups;
    };
    const std::vector<Case> cases{
        {"within 150 px", {{0, 0}, {149, 0}}, {{0, 1}}},
        {"exactly 150 px", {{0, 0}, {90, 120}}, {{0, 1}}},
        {"beyond", {{0, 0}, {151, 0}}, {{0}, {1}}},
        // Greedy: the third is near the second but not the group's first.
        {"measured from the first", {{0, 0}, {140, 0}, {280, 0}}, {{0, 1}, {2}}},
        {"marker order, across cells", {{1000, 1000}, {0, 0}, {1100, 1000}, {10, 10}}, {{0, 2}, {1, 3}}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) {
        const std::vector<PointCluster> clusters = greedyClusters(c.points, 150);
        std::vector<std::vector<std::size_t>> groups;
        for (const PointCluster &cluster : clusters)
            groups.push_back(cluster.members);
        EXPECT_EQ(groups, c.groups) << c.name;
    }
    const std::vector<PointCluster> pair = greedyClusters({{0, 0}, {100, 50}}, 150);
    EXPECT_EQ(pair.front().center, QPointF(50, 25));
}

TEST(LayerGeometryTest, ASpreadClusterUsesACircleBelowNineMarkersAndASpiralFromNine)
{
    const std::vector<QPointF> circle = spiderfyOffsets(8, 40, 1, 9);
    ASSERT_EQ(circle.size(), 8u);
    for (const QPointF &p : circle)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 40, 1e-9);
    EXPECT_NEAR(QLineF(circle[0], circle[1]).length(), 2 * 40 * std::sin(std::numbers::pi / 8), 1e-9);

    const std::vector<QPointF> spiral = spiderfyOffsets(9, 40, 1, 9);
    ASSERT_EQ(spiral.size(), 9u);
    for (std::size_t i = 1; i < spiral.size(); ++i) {
        EXPECT_GT(std::hypot(spiral[i].x(), spiral[i].y()), std::hypot(spiral[i - 1].x(), spiral[i - 1].y()));
        EXPECT_GT(QLineF(spiral[i], spiral[i - 1]).length(), 20) << "feet stay apart";
    }
    // A wider multiplier spreads the spiral further.
    const std::vector<QPointF> wide = spiderfyOffsets(9, 40, 2, 9);
    EXPECT_GT(std::hypot(wide.back().x(), wide.back().y()), std::hypot(spiral.back().x(), spiral.back().y()));
}

TEST(LayerGeometryTest, ClusterLabelsAndAreas)
{
    EXPECT_EQ(clusterLabel(2), "2");
    EXPECT_EQ(clusterLabel(999), "999");
    EXPECT_EQ(clusterLabel(1000), "999+");
    EXPECT_EQ(clusterLabel(25000), "999+");
    EXPECT_EQ(convexHull({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {0, 0}}).size(), 4u);
}
