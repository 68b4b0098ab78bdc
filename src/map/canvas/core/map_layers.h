#pragma once

// The vector layers of the map as plain descriptions: what the map's composition fills and the
// canvas draws over its tiles. A marker layer holds markers (a face painted in a box placed on
// a point); a polyline layer holds lines and a polygon layer rings with holes, each with a
// width in screen pixels, a colour and a solid or dotted stroke; the options of the marker
// cluster layer hold the markers it groups and how it groups, frames and spreads them.
// Descriptions are values: a rebuild hands over new ones and the canvas keeps, by marker key,
// what runs on screen (a face's animation, its selection cross-fade, the hover).
//
// Sizes, widths, margins and radii are logical screen pixels at every zoom; colours are ARGB.

#include "meta/runtime/clock.h"
#include "meta/values/lat_lng.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace map {

// What a face is painting: the value of its own animation (0 to 1; 1 once a one-way animation
// ended, and for a face without one), the selection cross-fade (0 unselected, 1 selected) and
// whether the pointer rests on the marker.
struct FaceFrame {
    double animation = 1;
    double selection = 0;
    bool hovered = false;
};

// A face's own animation: none while the duration is 0; once from 0 to 1 when the marker's
// state is made, or forward and backward for as long as the marker lives. The value runs
// evenly in time; the face puts it through its own curves (a bounce for a dropping pin).
struct FaceAnimation {
    meta::Duration duration{0};
    bool repeatReverse = false;
};

// The look of a marker: a painter, never a widget. A face that is neither animating nor
// cross-fading is drawn from a cached pixmap under its cache key, so two faces with one key
// must paint alike (the key names its kind, its style text, its size and its selection).
class MarkerFace {
public:
    virtual ~MarkerFace() = default;

    virtual QString cacheKey() const = 0;
    // Paints into `box` (the marker's box, in logical pixels, turned with the map).
    virtual void paint(QPainter &painter, const QRectF &box, const FaceFrame &frame) const = 0;
    virtual FaceAnimation animation() const { return {}; }
    // A change of this between two rebuilds with one key cross-fades over kSelectionFade.
    virtual bool selected() const { return false; }
    // Shown while the pointer rests on the marker; empty for none.
    virtual QString toolTip() const { return {}; }
};

using MarkerFacePtr = std::shared_ptr<const MarkerFace>;

inline constexpr meta::Duration kSelectionFade{500};

// Where the box of a marker stands: its centre on the point, or its bottom centre (a pin).
enum class MarkerAlignment { Center, BottomCenter };

struct MapMarker {
    meta::LatLng point;
    QSizeF size{30, 30};
    MarkerAlignment alignment = MarkerAlignment::Center;
    // Keeps the marker's state across rebuilds; unique within a layer.
    QString key;
    MarkerFacePtr face;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
};

struct MarkerLayer {
    std::vector<MapMarker> markers;
    // Turned back against the map's rotation, so that faces stay upright; off, a face turns
    // with the map.
    bool counterRotate = false;
};

// A line's stroke: solid, or round dots spaced by spacingFactor × width, the spacing scaled
// up so that a whole number of gaps fits each line (or ring) and the last dot ends it.
enum class StrokePatternKind { Solid, Dotted };

struct StrokePattern {
    StrokePatternKind kind = StrokePatternKind::Solid;
    double spacingFactor = 1.5;

    static StrokePattern solid() { return {}; }
    static StrokePattern dotted(double spacingFactor = 1.5) { return {StrokePatternKind::Dotted, spacingFactor}; }
    friend bool operator==(const StrokePattern &, const StrokePattern &) = default;
};

struct MapPolyline {
    std::vector<meta::LatLng> points;
    double width = 1;
    std::uint32_t color = 0xFF000000;
    StrokePattern pattern;
};

// Lines are projected and simplified per whole zoom level: vertices closer than the tolerance
// (screen pixels) to the simplified line are left out. With culling on, segments beyond the
// margin around the view are not drawn; off, every segment is. A hit test finds a line within
// half its width, or within half the minimum hit box when that is wider.
struct PolylineLayer {
    std::vector<MapPolyline> lines;
    bool culling = true;
    double cullingMargin = 10;
    double minimumHitbox = 10;
    double simplificationTolerance = 0.3;
};

// A polygon: its outer ring and hole rings (open or closed), filled odd-even so holes stay
// open, with a border on every ring. Round caps and joins; polygons carry no labels.
struct MapPolygon {
    std::vector<meta::LatLng> points;
    std::vector<std::vector<meta::LatLng>> holes;
    std::uint32_t fillColor = 0x00000000;
    double borderWidth = 0;
    std::uint32_t borderColor = 0xFF000000;
    StrokePattern pattern;
};

// With culling on, a polygon whose bounds lie outside the view is not drawn.
struct PolygonLayer {
    std::vector<MapPolygon> polygons;
    bool culling = true;
    double simplificationTolerance = 0.3;
};

// The marker cluster layer. At every whole zoom up to maxClusteringZoom, markers within
// maxClusterRadius of a group's first marker join it; a group of several is drawn with the
// face clusterFace gives it (a count badge by default), a group of one as its own marker.
// A tap on a group fits the camera to its markers (padding, at most fitMaxZoom) over
// animationDuration and shows its area; a group that the fitted zoom would not split any more
// spreads its markers around it instead (spiderfy): on a circle below spiralFrom markers, on
// a spiral from it. A long press hands the group's markers, in marker order, to onLongPress.
struct ClusterAreaStyle {
    std::uint32_t fillColor = 0x1F000000;
    double borderWidth = 3;
    std::uint32_t borderColor = 0xFF448AFF;
    StrokePattern pattern;
};

struct MarkerClusterLayerOptions {
    std::vector<MapMarker> markers;
    QSizeF size{48, 48};
    double maxClusterRadius = 150;
    int maxClusteringZoom = 20;
    double fitPadding = 50;
    double fitMaxZoom = 17;
    ClusterAreaStyle area;
    meta::Duration animationDuration{500};
    double spiderfyCircleRadius = 40;
    double spiralDistanceMultiplier = 1;
    int spiralFrom = 9;
    // The face of a group of several; none gives the count badge (clusterLabel).
    std::function<MarkerFacePtr(const std::vector<const MapMarker *> &members)> clusterFace;
    std::function<void(const std::vector<const MapMarker *> &members)> onLongPress;
};

// Options handed over without copying their markers (10⁴ of them on a large map): the giver
// keeps them unchanged while the layer shows them.
using SharedClusterOptions = std::shared_ptr<const MarkerClusterLayerOptions>;

// The label of a group of `count` markers: the count, "999+" from 1000.
inline QString clusterLabel(std::size_t count)
{
    return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

} // namespace map
