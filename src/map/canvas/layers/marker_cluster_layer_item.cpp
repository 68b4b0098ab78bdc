/*
 * Groups nearby markers per whole zoom and hands the result to the base class as an ordinary list
 * of markers, in which a group of several is one badge. setOptions stores the markers and their
 * projected points, clustersAt groups them and caches the result by zoom, and rebuild turns the
 * groups of the camera's zoom into shown markers. A zoom change only sets a flag, and settle does
 * the rebuild when someone next reads or paints. A tap on a badge either moves the camera to split
 * the group or spreads its members on the screen, both driven by animations running from 0 to 1.
 * Groups are referred to by index into clustersAt for the shown zoom, so such an index must be
 * dropped when the zoom or the markers change.
 */
#include "map/canvas/layers/marker_cluster_layer_item.h"

#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/layers/layer_scene.h"
#include "map/canvas/map_canvas.h"

#include "widgets/display/clock_animation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>

namespace map {

namespace {

// The face of a group when the options give none: a round blue badge with its count.
class CountBadgeFace final : public MarkerFace {
public:
    explicit CountBadgeFace(std::size_t count) : m_label(clusterLabel(count)) {}
    // Counts with the same label share one cached picture; the layer adds size, pixel ratio and
    // hover to the key itself.
    QString cacheKey() const override { return QStringLiteral("cluster-count|") + m_label; }
    void paint(QPainter &painter, const QRectF &box, const FaceFrame &) const override
    {
        // A 40 by 40 box gives a badge 37 across, a first font size of 12 pixels and room for a
        // label 27.75 wide. The size falls to 8 at the least, and a label too long even then is
        // drawn at 8.
        const double side = std::max(0.0, std::min(box.width(), box.height()) - 3);
        const QRectF badge(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF3366FF));
        painter.drawEllipse(badge);
        QFont font = painter.font();
        font.setWeight(QFont::Bold);
        // A third of the badge, smaller where a long label would touch its edge.
        for (int size = int(std::max(8.0, side / 3)); size >= 8; --size) {
            font.setPixelSize(size);
            if (QFontMetricsF(font).horizontalAdvance(m_label) <= side * 0.75)
                break;
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

meta::LatLng toLatLng(const QPointF &scene)
{
    return unproject(scene, MapCanvas::kSceneZoom);
}

} // namespace

struct MarkerClusterLayerItem::Private {
    // Never null; shared with the data source's layers that handed them over.
    SharedClusterOptions options = std::make_shared<const MarkerClusterLayerOptions>();
    // The options' markers projected at the scene's zoom, under the same indices.
    std::vector<QPointF> scenePoints;
    QHash<QString, std::size_t> markerByKey;
    // Filled on demand from const methods. References to its values stay good while other zooms
    // are added, since a std::map does not move its nodes.
    mutable std::map<int, std::vector<PointCluster>> clusters;
    // The whole zoom of the last rebuild, none before the first one.
    std::optional<int> shownZoom;
    // A move to another whole zoom regroups at the next paint or look at the markers: the
    // move's own turn often replaces or hides the layer (the data source's layers for the
    // new zoom), and 10⁴ markers take tens of milliseconds to regroup.
    bool regroup = false;
    // The groups drawn now, by the key they are drawn under.
    QHash<QString, std::size_t> groupByKey;
    // From a marker's key to the key it is drawn under: its own, or that of its group's badge.
    QHash<QString, QString> shownKeyOfMember;
    // The hull of the last tapped group, kept in degrees and projected again at each paint.
    std::vector<meta::LatLng> area;
    // The spread group: its members' indices, their feet and the move out.
    std::optional<std::size_t> spread;
    std::vector<std::size_t> spreadMembers;
    // Where the spread members end up, in screen pixels from the group's centre and in the order
    // of its members.
    std::vector<QPointF> feet;
    QPointF spreadCentre;
    widgets::ClockAnimation *spreadMove = nullptr;
    widgets::ClockAnimation *cameraMove = nullptr;
    MapCamera cameraFrom;
    MapCamera cameraTo;
};

MarkerClusterLayerItem::MarkerClusterLayerItem(MapCanvas &canvas) : MarkerLayerItem(canvas), d(std::make_unique<Private>())
{
    d->spreadMove = new widgets::ClockAnimation(this);
    d->cameraMove = new widgets::ClockAnimation(this);
    connect(d->spreadMove, &widgets::ClockAnimation::valueChanged, this, [this](qreal value) {
        if (!d->spread)
            return;
        // rebuild lists the spread members last, so their offsets fill the tail: with 10 markers
        // shown and 4 feet, first is 6 and the six others get a zero offset.
        std::vector<QPointF> offsets(shownMarkers().size());
        const std::size_t first = offsets.size() - d->feet.size();
        for (std::size_t i = 0; i < d->feet.size(); ++i)
            offsets[first + i] = d->feet[i] * value;
        setOffsets(std::move(offsets));
    });
    connect(d->cameraMove, &widgets::ClockAnimation::valueChanged, this, [this](qreal t) {
        // The centre moves in a straight line on the projected map rather than in degrees, and the
        // zoom changes linearly: from 10 to 14, t = 0.25 gives 11.
        const QPointF from = project(d->cameraFrom.center(), MapCanvas::kSceneZoom);
        const QPointF to = project(d->cameraTo.center(), MapCanvas::kSceneZoom);
        const meta::LatLng centre = unproject(from + (to - from) * t, MapCanvas::kSceneZoom);
        (void)this->canvas().controller().move(centre, d->cameraFrom.zoom() + (d->cameraTo.zoom() - d->cameraFrom.zoom()) * t);
    });
    connect(&canvas.controller(), &MapController::cameraChanged, this, [this](const MapCamera &camera, bool hasGesture) {
        // The user's own move ends the fit to a tapped group.
        if (hasGesture)
            d->cameraMove->stop();
        // Before the first rebuild shownZoom is empty, which compares unequal to any zoom.
        if (d->shownZoom != int(std::floor(camera.zoom()))) {
            d->regroup = true;
            update();
        }
    });
}

MarkerClusterLayerItem::~MarkerClusterLayerItem() = default;

// Built from the first member, so a group that gains or loses later members keeps its key, and
// with it the state the base class holds by key. The prefix sets it apart from the member's own
// key.
QString MarkerClusterLayerItem::clusterKey(const QString &firstMemberKey)
{
    return QStringLiteral("cluster:") + firstMemberKey;
}

void MarkerClusterLayerItem::setOptions(MarkerClusterLayerOptions options)
{
    // Wrapping makes a new pointer, so the markers are compared below even when the same options
    // come again.
    setOptions(std::make_shared<const MarkerClusterLayerOptions>(std::move(options)));
}

void MarkerClusterLayerItem::setOptions(SharedClusterOptions options)
{
    if (!options)
        options = std::make_shared<const MarkerClusterLayerOptions>();
    // The same options again (the layers handed over once more after a move): the groups stand,
    // and a new zoom regroups at the next paint or look.
    if (options == d->options)
        return;
    // The reference `now` outlives the move of the pointer below, because d->options then holds
    // the same object. `before` belongs to the old options and must not be read after that.
    const std::vector<MapMarker> &now = options->markers;
    const std::vector<MapMarker> &before = d->options->markers;
    // The groups stay while the same markers stand at the same points.
    bool same = now.size() == before.size() && options->maxClusterRadius == d->options->maxClusterRadius &&
                options->maxClusteringZoom == d->options->maxClusteringZoom;
    for (std::size_t i = 0; same && i < now.size(); ++i)
        same = now[i].key == before[i].key && now[i].point == before[i].point;
    d->options = std::move(options);
    // The cached groups and the spread hold indices into the old markers, so they go together with
    // the projected points.
    if (!same) {
        d->clusters.clear();
        d->area.clear();
        d->spread.reset();
        d->scenePoints.clear();
        d->markerByKey.clear();
        d->scenePoints.reserve(now.size());
        d->markerByKey.reserve(qsizetype(now.size()));
        for (std::size_t i = 0; i < now.size(); ++i) {
            d->scenePoints.push_back(project(now[i].point, MapCanvas::kSceneZoom));
            d->markerByKey.insert(now[i].key, i);
        }
    }
    // Needed for unchanged markers as well: faces, callbacks or the badge size may differ while
    // the groups stand.
    rebuild();
}

const MarkerClusterLayerOptions &MarkerClusterLayerItem::options() const
{
    return *d->options;
}

// Gives the cached groups or makes them. The reference holds until setOptions brings other
// markers, keys, points or clustering limits.
const std::vector<PointCluster> &MarkerClusterLayerItem::clustersAt(int zoom) const
{
    auto found = d->clusters.find(zoom);
    if (found != d->clusters.end())
        return found->second;
    std::vector<PointCluster> groups;
    if (zoom <= d->options->maxClusteringZoom) {
        // The radius is in pixels of the zoom, so the points are scaled down for grouping and the
        // centres scaled back. Two zooms below the scene's, toZoom is 0.25: a point at 400 is
        // grouped at 100, and a centre at 100 returns to 400.
        const double toZoom = std::exp2(zoom - MapCanvas::kSceneZoom);
        std::vector<QPointF> pixels;
        pixels.reserve(d->scenePoints.size());
        for (const QPointF &p : d->scenePoints)
            pixels.push_back(p * toZoom);
        groups = greedyClusters(pixels, d->options->maxClusterRadius);
        for (PointCluster &group : groups)
            group.center /= toZoom;
    } else {
        // Above the clustering limit group i is just marker i.
        groups.reserve(d->scenePoints.size());
        for (std::size_t i = 0; i < d->scenePoints.size(); ++i)
            groups.push_back(PointCluster{{i}, d->scenePoints[i]});
    }
    return d->clusters.emplace(zoom, std::move(groups)).first->second;
}

// The pointers lead into the options' own vector and last only as long as those options do.
std::vector<const MapMarker *> MarkerClusterLayerItem::membersOf(const PointCluster &cluster) const
{
    std::vector<const MapMarker *> members;
    members.reserve(cluster.members.size());
    for (const std::size_t i : cluster.members)
        members.push_back(&d->options->markers[i]);
    return members;
}

// Makes the shown list from the groups at the camera's zoom. With groups {0,1,2}, {3}, {4,5} and
// the first one spread, it shows marker 3, a badge for 4 and 5, then markers 0, 1 and 2.
void MarkerClusterLayerItem::rebuild()
{
    // Cleared first, so that a settle reached from the calls below would not start over.
    d->regroup = false;
    const int zoom = int(std::floor(canvas().controller().currentCamera().zoom()));
    // The spread is an index into the groups of the old zoom and means nothing at another one. The
    // area stays, since the fit that shows it changes the zoom itself.
    if (d->shownZoom != zoom)
        d->spread.reset();
    d->shownZoom = zoom;
    const std::vector<PointCluster> &groups = clustersAt(zoom);
    std::vector<MapMarker> shown;
    shown.reserve(groups.size());
    d->groupByKey.clear();
    d->shownKeyOfMember.clear();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const PointCluster &group = groups[g];
        const MapMarker &first = d->options->markers[group.members.front()];
        if (group.members.size() == 1) {
            shown.push_back(first);
            d->shownKeyOfMember.insert(first.key, first.key);
            continue;
        }
        // A spread group gets no badge and no entry in groupByKey, so taps on its members go to
        // their own callbacks.
        if (d->spread == g)
            continue;
        MapMarker badge;
        badge.point = toLatLng(group.center);
        badge.size = d->options->size;
        badge.key = clusterKey(first.key);
        // The options may have no face function, and one that returns null falls back to the count
        // badge as well.
        badge.face = d->options->clusterFace ? d->options->clusterFace(membersOf(group)) : nullptr;
        if (!badge.face)
            badge.face = std::make_shared<CountBadgeFace>(group.members.size());
        d->groupByKey.insert(badge.key, g);
        for (const std::size_t i : group.members)
            d->shownKeyOfMember.insert(d->options->markers[i].key, badge.key);
        shown.push_back(std::move(badge));
    }
    // Zero for the markers listed so far; the spread members append their own, which keeps both
    // vectors the same length.
    std::vector<QPointF> offsets(shown.size());
    if (d->spread) {
        // The spread markers come last, above the others, moved out from the group's centre.
        const PointCluster &group = groups[*d->spread];
        for (std::size_t i = 0; i < group.members.size(); ++i) {
            // A copy placed at the group's centre. Only the offset carries it to its foot, and
            // taking the animation's present value lets a rebuild in mid-move go on from where the
            // marker is.
            MapMarker member = d->options->markers[group.members[i]];
            member.point = toLatLng(group.center);
            d->shownKeyOfMember.insert(member.key, member.key);
            shown.push_back(std::move(member));
            offsets.push_back(d->feet[i] * d->spreadMove->value());
        }
    }
    showMarkers(std::move(shown), std::move(offsets));
}

// The base class calls this before it reads its markers. Without a pending zoom change it costs
// nothing.
void MarkerClusterLayerItem::settle() const
{
    // The groups are what the options show at the camera's zoom; regrouping only fills them in.
    if (d->regroup)
        const_cast<MarkerClusterLayerItem *>(this)->rebuild();
}

std::optional<QString> MarkerClusterLayerItem::shownKeyOf(const QString &memberKey) const
{
    settle();
    const auto found = d->shownKeyOfMember.find(memberKey);
    if (found == d->shownKeyOfMember.end())
        return std::nullopt;
    return *found;
}

const std::vector<meta::LatLng> &MarkerClusterLayerItem::shownArea() const
{
    return d->area;
}

std::vector<QString> MarkerClusterLayerItem::spreadKeys() const
{
    settle();
    std::vector<QString> keys;
    // Checked after settle, which ends the spread when the zoom has changed.
    if (!d->spread || !d->shownZoom)
        return keys;
    for (const std::size_t i : clustersAt(*d->shownZoom)[*d->spread].members)
        keys.push_back(d->options->markers[i].key);
    return keys;
}

void MarkerClusterLayerItem::closeSpread()
{
    // Noted before the resets, so that a press beside the markers with nothing open does not
    // rebuild.
    const bool changed = d->spread.has_value() || !d->area.empty();
    d->spread.reset();
    d->area.clear();
    if (changed)
        rebuild();
}

void MarkerClusterLayerItem::pressedBeside()
{
    closeSpread();
}

// Decides between fitting the camera and spreading. Single markers and spread members are not in
// groupByKey and go on to the base class.
void MarkerClusterLayerItem::tapped(const MapMarker &marker)
{
    const auto group = d->groupByKey.find(marker.key);
    if (group == d->groupByKey.end()) {
        MarkerLayerItem::tapped(marker);
        return;
    }
    const PointCluster cluster = clustersAt(*d->shownZoom)[*group];
    d->area.clear();
    // The limits start inverted, so the first member sets all four of them.
    double north = -90, south = 90, east = -180, west = 180;
    std::vector<QPointF> scene;
    for (const std::size_t i : cluster.members) {
        const meta::LatLng &p = d->options->markers[i].point;
        north = std::max(north, p.latitude);
        south = std::min(south, p.latitude);
        east = std::max(east, p.longitude);
        west = std::min(west, p.longitude);
        scene.push_back(d->scenePoints[i]);
    }
    MapController &controller = canvas().controller();
    const MapCamera camera = controller.currentCamera();
    FitBoundsOptions fit;
    fit.padding = d->options->fitPadding;
    fit.minZoom = controller.options().minZoom;
    // The tighter of the two limits holds: a fit limit of 18 on a map that ends at 16 gives 16.
    fit.maxZoom = std::min(d->options->fitMaxZoom, controller.options().maxZoom);
    const MapCamera target = fitBounds(camera, meta::LatLngBounds({north, west}, {south, east}), fit);
    const int targetZoom = int(std::floor(target.zoom()));
    // The fit must go deeper than the present zoom, with a small margin for rounding. Past the
    // clustering limit markers stand alone, so the group splits for certain. Otherwise the group
    // with the same first member is looked up at the target zoom: for a group of 5, finding 5
    // there means no split, finding 3 means it splits.
    bool splits = target.zoom() > camera.zoom() + 1e-9;
    if (splits && targetZoom <= d->options->maxClusteringZoom)
        for (const PointCluster &other : clustersAt(targetZoom))
            if (other.members.front() == cluster.members.front())
                splits = other.members.size() != cluster.members.size();
    if (!splits) {
        // Spread on the screen, out from the group's centre.
        d->spread = *group;
        d->feet = spiderfyOffsets(cluster.members.size(), d->options->spiderfyCircleRadius, d->options->spiralDistanceMultiplier,
                                  d->options->spiralFrom);
        d->spreadMove->jumpTo(0);
        rebuild();
        d->spreadMove->animateTo(1, d->options->animationDuration, widgets::curves::easeInOut());
        return;
    }
    // In hull order, so that the points can be joined one after another as the outline.
    for (const QPointF &p : convexHull(scene))
        d->area.push_back(toLatLng(p));
    // Both ends are set before the animation starts, since its handler reads them at each value.
    d->cameraFrom = camera;
    d->cameraTo = target;
    d->cameraMove->jumpTo(0);
    d->cameraMove->animateTo(1, d->options->animationDuration, widgets::curves::easeInOut());
    update();
}

void MarkerClusterLayerItem::longPressed(const MapMarker &marker)
{
    const auto group = d->groupByKey.find(marker.key);
    if (group == d->groupByKey.end()) {
        MarkerLayerItem::longPressed(marker);
        return;
    }
    if (d->options->onLongPress) {
        // A copy, so that the function outlives a change of the options made from within the call.
        const auto callback = d->options->onLongPress;
        callback(membersOf(clustersAt(*d->shownZoom)[*group]));
    }
}

// The base class calls this with the painter's transform reset, so everything is mapped to the
// screen by hand and line widths are screen pixels.
void MarkerClusterLayerItem::paintUnderMarkers(QPainter &painter)
{
    const QTransform toScreen = canvas().viewportTransform();
    if (d->area.size() >= 3) {
        QPolygonF ring;
        for (const meta::LatLng &p : d->area)
            ring << toScreen.map(MapCanvas::scenePoint(project(p, MapCanvas::kSceneZoom), MapCanvas::kSceneZoom));
        // Closed by hand, because drawPolyline does not join the ends and the pen's length should
        // include the last edge.
        ring << ring.front();
        QPainterPath path;
        path.addPolygon(ring);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(d->options->area.fillColor));
        painter.drawPath(path);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(d->options->area.borderWidth, d->options->area.borderColor, d->options->area.pattern,
                                 lineLength(std::vector<QPointF>(ring.begin(), ring.end()))));
        painter.drawPolyline(ring);
    }
    // paint has settled by now, so the spread's index fits the groups of shownZoom. The legs use
    // the same factor as the offsets and so end at the markers while they move.
    if (d->spread && d->shownZoom) {
        const QPointF centre = toScreen.map(clustersAt(*d->shownZoom)[*d->spread].center);
        painter.setPen(QPen(QColor(0x22, 0x22, 0x22, 0x80), 1.5));
        for (const QPointF &foot : d->feet)
            painter.drawLine(centre, centre + foot * d->spreadMove->value());
    }
}

} // namespace map

#include "moc_marker_cluster_layer_item.cpp"
