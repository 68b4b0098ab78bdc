/*
 * Draws a list of markers at a fixed screen size over the map and turns mouse events into taps,
 * long presses, hover and tooltips. showMarkers replaces the list and carries each marker's
 * animation, selection and hover state over by key. Painting and hit testing both place a marker
 * by mapping its scene point to the screen, adding its offset and turning it by faceAngle, so the
 * three steps must agree between them. Readers call settle first, which lets a subclass bring its
 * markers up to date. A press is remembered by key and ends as a tap, a long press or a drag
 * passed to the map's gesture recognizer.
 */
#include "map/canvas/layers/marker_layer_item.h"

#include "map/canvas/core/layer_geometry.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/map_gesture_recognizer.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/layers/layer_scene.h"
#include "map/canvas/map_canvas.h"

#include "widgets/display/clock_animation.h"

#include <QCache>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <cmath>

namespace map {

namespace {

// The still faces of every layer, keyed by face key, size, device pixel ratio and hover.
QCache<QString, QPixmap> &facePixmaps()
{
    // The cost of an entry is its size in KiB, so the limit is 32 MiB for all marker layers
    // together; the least recently used pictures go first.
    static QCache<QString, QPixmap> cache(32 * 1024); // KiB
    return cache;
}

// The box relative to the marker's anchor at the origin. A 30 by 40 marker spans (-15,-40) to
// (15,0) with BottomCenter, and (-15,-20) to (15,20) otherwise.
QRectF markerBox(const MapMarker &marker)
{
    const double w = marker.size.width(), h = marker.size.height();
    return marker.alignment == MarkerAlignment::BottomCenter ? QRectF(-w / 2, -h, w, h) : QRectF(-w / 2, -h / 2, w, h);
}

} // namespace

struct MarkerLayerItem::Private {
    // What a marker keeps between calls of showMarkers. A null animation or fade means that it is
    // at rest; `animated` records that the face's animation has been started once, so that a
    // one-time animation does not play again.
    struct State {
        widgets::ClockAnimation *animation = nullptr;
        widgets::ClockAnimation *fade = nullptr;
        bool selected = false;
        bool animated = false;
        bool hovered = false;
    };
    // The press in progress. It holds a key rather than an index, since the markers may be
    // replaced before the release; the offset is the screen position where it began.
    struct Press {
        QString key;
        QPointF offset;
        bool handedOver = false;
        bool longPressed = false;
    };

    // The layer as given. The list really drawn is `shown`, which a subclass can fill through
    // showMarkers without any layer.
    MarkerLayer layer;
    std::vector<MapMarker> shown;
    // Runs parallel to shown, offsets and opacities: one index means the same marker in all four.
    // Offsets are in screen pixels.
    std::vector<QPointF> scenePoints;
    std::vector<QPointF> offsets;
    std::vector<double> opacities;
    QHash<QString, std::size_t> indexByKey;
    QHash<QString, State> states;
    // No point of a drawn box lies farther than this from its marker's mapped scene point, in
    // screen pixels. Culling and hit testing widen their search by it.
    double largestReach = 0;
    // The hit-test grid, for one whole zoom.
    GridIndex grid;
    // Empty when the grid no longer fits the markers.
    std::optional<int> gridZoom;
    std::optional<Press> press;
    meta::Timer longPressTimer;
    std::optional<QString> hovered;
};

MarkerLayerItem::MarkerLayerItem(MapCanvas &canvas) : m_canvas(canvas), d(std::make_unique<Private>())
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

MarkerLayerItem::~MarkerLayerItem() = default;

void MarkerLayerItem::setLayer(MarkerLayer layer)
{
    // A copy, because the layer itself is kept for layer().
    std::vector<MapMarker> markers = layer.markers;
    d->layer = std::move(layer);
    showMarkers(std::move(markers));
}

const MarkerLayer &MarkerLayerItem::layer() const
{
    return d->layer;
}

void MarkerLayerItem::showMarkers(std::vector<MapMarker> markers, std::vector<QPointF> offsets, std::vector<double> opacities)
{
    QHash<QString, Private::State> states;
    states.reserve(qsizetype(markers.size()));
    d->indexByKey.clear();
    d->indexByKey.reserve(qsizetype(markers.size()));
    d->scenePoints.clear();
    d->scenePoints.reserve(markers.size());
    d->largestReach = 0;
    // Missing offsets become zero and missing opacities 1, so callers may leave either out.
    offsets.resize(markers.size());
    opacities.resize(markers.size(), 1.0);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MapMarker &marker = markers[i];
        d->scenePoints.push_back(MapCanvas::scenePoint(project(marker.point, MapCanvas::kSceneZoom), MapCanvas::kSceneZoom));
        d->indexByKey.insert(marker.key, i);
        // The box's diagonal covers both alignments and any turn. A 30 by 40 marker with offset
        // (3,4) reaches 50 + 5 = 55.
        d->largestReach = std::max(d->largestReach, std::hypot(marker.size.width(), marker.size.height()) +
                                                       std::hypot(offsets[i].x(), offsets[i].y()));
        Private::State state;
        const auto old = d->states.find(marker.key);
        const bool selected = marker.face && marker.face->selected();
        if (old != d->states.end()) {
            state = *old;
            // Taken out of the old table, so that what is left there after the loop belongs to
            // markers that are gone.
            d->states.erase(old);
        } else {
            // A marker new to the layer starts in its selected or unselected look, without a fade.
            state.selected = selected;
        }
        if (marker.face) {
            const FaceAnimation animation = marker.face->animation();
            const QString key = marker.key;
            // A running animation is left alone, so updates of the layer do not restart it. A
            // repeating one starts whenever none is running, a one-time one only once while its
            // key stays shown.
            if (animation.duration.count() > 0 && !state.animation && (animation.repeatReverse || !state.animated)) {
                auto *running = new widgets::ClockAnimation(this);
                state.animation = running;
                connect(running, &widgets::ClockAnimation::valueChanged, this, [this, key] { updateFace(key); });
                // The handlers find the marker by key at the time they run, since its index may
                // have changed by then.
                connect(running, &widgets::ClockAnimation::finished, this, [this, running, key, animation] {
                    if (animation.repeatReverse) {
                        // At the end of each run it turns round: from 1 back to 0, from 0 up to 1.
                        running->animateTo(running->value() > 0.5 ? 0 : 1, animation.duration, QEasingCurve(QEasingCurve::Linear));
                        return;
                    }
                    const auto found = d->states.find(key);
                    if (found != d->states.end() && found->animation == running)
                        found->animation = nullptr;
                    // Deleted later, because the object is still sending the signal handled here.
                    running->deleteLater();
                });
                running->animateTo(1, animation.duration, QEasingCurve(QEasingCurve::Linear));
            }
            state.animated = state.animated || animation.duration.count() > 0;
        }
        if (selected != state.selected) {
            state.selected = selected;
            // A new fade begins at the old look: 0 when the marker has just been selected, 1 when
            // it has just lost the selection. A fade already running is only given the new goal
            // and turns back from its present value.
            if (!state.fade) {
                auto *fade = new widgets::ClockAnimation(this);
                fade->jumpTo(selected ? 0 : 1);
                state.fade = fade;
                const QString key = marker.key;
                connect(fade, &widgets::ClockAnimation::valueChanged, this, [this, key] { updateFace(key); });
                connect(fade, &widgets::ClockAnimation::finished, this, [this, fade, key] {
                    const auto found = d->states.find(key);
                    if (found != d->states.end() && found->fade == fade)
                        found->fade = nullptr;
                    fade->deleteLater();
                });
            }
            state.fade->animateTo(selected ? 1 : 0, kSelectionFade, widgets::curves::ease());
        }
        states.insert(marker.key, state);
    }
    // The states of keys no longer shown end with them.
    for (const Private::State &state : std::as_const(d->states)) {
        delete state.animation;
        delete state.fade;
    }
    d->states = std::move(states);
    d->shown = std::move(markers);
    d->offsets = std::move(offsets);
    d->opacities = std::move(opacities);
    // The grid holds indices into the old list; the next hit test builds it anew.
    d->gridZoom.reset();
    if (d->hovered && !d->indexByKey.contains(*d->hovered))
        d->hovered.reset();
    update();
}

// Moves the shown markers without touching their states. The grid stays valid, as it holds scene
// points without offsets, but the reach has to be worked out again.
void MarkerLayerItem::setOffsets(std::vector<QPointF> offsets)
{
    offsets.resize(d->shown.size());
    d->largestReach = 0;
    for (std::size_t i = 0; i < d->shown.size(); ++i)
        d->largestReach = std::max(d->largestReach, std::hypot(d->shown[i].size.width(), d->shown[i].size.height()) +
                                                       std::hypot(offsets[i].x(), offsets[i].y()));
    d->offsets = std::move(offsets);
    update();
}

const std::vector<MapMarker> &MarkerLayerItem::shownMarkers() const
{
    return d->shown;
}

std::optional<std::size_t> MarkerLayerItem::indexOf(const QString &key) const
{
    const auto found = d->indexByKey.find(key);
    if (found == d->indexByKey.end())
        return std::nullopt;
    return *found;
}

// In degrees. Faces that counter-rotate stay upright on the screen, the others turn with the map.
double MarkerLayerItem::faceAngle() const
{
    return d->layer.counterRotate ? 0 : -m_canvas.controller().currentCamera().rotation();
}

// The box before any turn by faceAngle, in screen pixels.
std::optional<QRectF> MarkerLayerItem::screenBox(const QString &key) const
{
    settle();
    const std::optional<std::size_t> index = indexOf(key);
    if (!index)
        return std::nullopt;
    const QPointF anchor = m_canvas.viewportTransform().map(d->scenePoints[*index]) + d->offsets[*index];
    return markerBox(d->shown[*index]).translated(anchor);
}

void MarkerLayerItem::updateFace(const QString &key)
{
    // A frame of a face's animation or cross-fade draws only the marker's box again (a face
    // paints within its box), not the whole map under it: the device position breathes for as
    // long as the map shows it, and every frame repainted the tiles and every layer.
    settle();
    const std::optional<std::size_t> index = indexOf(key);
    // With the marker gone its old place is unknown, so everything is drawn again.
    if (!index) {
        update();
        return;
    }
    const QTransform toScreen = m_canvas.viewportTransform();
    const QPointF anchor = toScreen.map(d->scenePoints[*index]) + d->offsets[*index];
    // The same placement as in paint; if the two differed, part of the face would not be
    // refreshed.
    QTransform place = QTransform::fromTranslate(anchor.x(), anchor.y());
    if (const double angle = faceAngle(); angle != 0)
        place.rotate(angle);
    // Two pixels more for the antialiased edge.
    const QRectF onScreen = place.mapRect(markerBox(d->shown[*index])).adjusted(-2, -2, 2, 2);
    // The item's update takes scene coordinates here, so the screen box is mapped back.
    update(toScreen.inverted().mapRect(onScreen));
}

std::optional<FaceFrame> MarkerLayerItem::frame(const QString &key) const
{
    settle();
    const auto found = d->states.find(key);
    if (found == d->states.end())
        return std::nullopt;
    FaceFrame frame;
    // At rest the animation counts as finished and the selection is fully on or off.
    frame.animation = found->animation ? found->animation->value() : 1;
    frame.selection = found->fade ? found->fade->value() : (found->selected ? 1 : 0);
    frame.hovered = found->hovered;
    return frame;
}

// The keys of the markers under a screen position, topmost first. The grid narrows the choice and
// the exact test is made in screen pixels.
std::vector<QString> MarkerLayerItem::hitTest(const QPointF &offset) const
{
    settle();
    std::vector<QString> keys;
    if (d->shown.empty())
        return keys;
    const MapCamera &camera = m_canvas.controller().currentCamera();
    const int zoom = int(std::floor(camera.zoom()));
    // Scene units per screen pixel at the camera's exact zoom: one zoom below the scene's it is 2.
    const double toScene = std::exp2(MapCanvas::kSceneZoom - camera.zoom());
    if (d->gridZoom != zoom) {
        // Sized as 128 pixels of the whole zoom, in scene units. The grid is kept while the camera
        // pans or zooms within one whole zoom.
        d->grid = GridIndex(128 * std::exp2(MapCanvas::kSceneZoom - zoom));
        for (std::size_t i = 0; i < d->scenePoints.size(); ++i)
            d->grid.insert(i, QRectF(d->scenePoints[i], QSizeF(0, 0)));
        d->gridZoom = zoom;
    }
    const QTransform toScreen = m_canvas.viewportTransform();
    const QPointF scene = toScreen.inverted().map(offset);
    // The grid knows only points, so the search has to reach as far as the largest box can. A
    // reach of 55 pixels at toScene 2 gives a square of 220 scene units.
    const double reach = d->largestReach * toScene;
    const std::vector<std::size_t> near = d->grid.query(QRectF(scene.x() - reach, scene.y() - reach, 2 * reach, 2 * reach));
    const QTransform unturn = QTransform().rotate(-faceAngle());
    // Backwards, because paint draws later markers over earlier ones. This counts on the query
    // giving its indices in ascending order.
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
        const std::size_t i = *it;
        const QPointF anchor = toScreen.map(d->scenePoints[i]) + d->offsets[i];
        // Rather than turning the box, the position is turned back about the anchor by the face's
        // angle.
        if (markerBox(d->shown[i]).contains(unturn.map(offset - anchor)))
            keys.push_back(d->shown[i].key);
    }
    return keys;
}

QRectF MarkerLayerItem::boundingRect() const
{
    // The same whatever markers are shown, so changing them needs no prepareGeometryChange.
    return layerSceneRect();
}

void MarkerLayerItem::paintUnderMarkers(QPainter &) {}

void MarkerLayerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    settle();
    // Read before the reset below: from there on everything is drawn in screen pixels, so faces
    // keep their size at any zoom.
    const QTransform toScreen = painter->worldTransform();
    const MapCamera &camera = m_canvas.controller().currentCamera();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintUnderMarkers(*painter);
    // An anchor just outside the view can still have its face inside, so the view is widened by
    // the reach on all sides.
    const QRectF view = QRectF(QPointF(0, 0), camera.size()).adjusted(-d->largestReach, -d->largestReach, d->largestReach, d->largestReach);
    const double angle = faceAngle();
    for (std::size_t i = 0; i < d->shown.size(); ++i) {
        const MapMarker &marker = d->shown[i];
        // Not drawn, though hitTest still finds it by its box.
        if (!marker.face)
            continue;
        const QPointF anchor = toScreen.map(d->scenePoints[i]) + d->offsets[i];
        if (!view.contains(anchor))
            continue;
        const Private::State &state = d->states[marker.key];
        QTransform place = QTransform::fromTranslate(anchor.x(), anchor.y());
        if (angle != 0)
            place.rotate(angle);
        painter->setTransform(place);
        painter->setOpacity(d->opacities[i]);
        const QRectF box = markerBox(marker);
        FaceFrame frame;
        frame.animation = state.animation ? state.animation->value() : 1;
        frame.selection = state.fade ? state.fade->value() : (state.selected ? 1 : 0);
        frame.hovered = state.hovered;
        // A moving face looks different in each frame, so it is painted directly and would only
        // fill the cache.
        if (state.animation || state.fade) {
            marker.face->paint(*painter, box, frame);
            continue;
        }
        // A face key k at 40 by 40 and ratio 2 gives "k|40x40@2", with "|hover" when hovered.
        // Selection is not added, so the face's own cacheKey has to tell apart a selected look and
        // whatever else its picture depends on.
        const QString key = marker.face->cacheKey() + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x') +
                            QString::number(box.height()) + QLatin1Char('@') + QString::number(ratio) +
                            (frame.hovered ? QStringLiteral("|hover") : QString());
        QPixmap *pixmap = facePixmaps().object(key);
        if (!pixmap) {
            // In device pixels, rounded up so that no edge is cut: 30.5 at ratio 1.5 is 45.75 and
            // gives 46. With the ratio set on the pixmap the face still paints in logical pixels.
            pixmap = new QPixmap(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))));
            pixmap->setDevicePixelRatio(ratio);
            pixmap->fill(Qt::transparent);
            QPainter facePainter(pixmap);
            facePainter.setRenderHint(QPainter::Antialiasing);
            // The box moves to the pixmap's origin; drawPixmap below puts it back at its place by
            // the anchor.
            marker.face->paint(facePainter, QRectF(QPointF(0, 0), box.size()), frame);
            facePainter.end();
            // Four bytes a pixel in KiB, at least 1 so that tiny pictures count too: 80 by 80
            // costs 25.
            facePixmaps().insert(key, pixmap, std::max(1, pixmap->width() * pixmap->height() * 4 / 1024));
        }
        painter->drawPixmap(box.topLeft(), *pixmap);
    }
    painter->restore();
}

void MarkerLayerItem::tapped(const MapMarker &marker)
{
    if (marker.onTap)
        marker.onTap();
}

void MarkerLayerItem::longPressed(const MapMarker &marker)
{
    if (marker.onLongPress)
        marker.onLongPress();
}

void MarkerLayerItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF offset = m_canvas.viewportTransform().map(event->scenePos());
    const std::vector<QString> hits = event->button() == Qt::LeftButton ? hitTest(offset) : std::vector<QString>{};
    if (hits.empty()) {
        pressedBeside();
        // Ignored, so the press goes on to what lies under the markers.
        event->ignore();
        return;
    }
    event->accept();
    // The topmost marker takes the press. Its click is decided later: by the timer, by a drag or
    // by the release.
    d->press = Private::Press{hits.front(), offset};
    d->longPressTimer = meta::runAfter(kLongPressTimeout, this, [this] {
        // The press may have ended or become a drag of the map in the meantime.
        if (!d->press || d->press->handedOver)
            return;
        d->press->longPressed = true;
        if (const std::optional<std::size_t> index = indexOf(d->press->key)) {
            // A copy, since the callback may give the layer new markers and replace the list.
            const MapMarker marker = d->shown[*index];
            longPressed(marker);
        }
    });
}

void MarkerLayerItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->press)
        return;
    const QPointF offset = m_canvas.viewportTransform().map(event->scenePos());
    // After a long press the pointer no longer drags the map.
    if (!d->press->handedOver && !d->press->longPressed && QLineF(offset, d->press->offset).length() > kDragSlop) {
        // A drag that starts on a marker moves the map.
        if (d->longPressTimer)
            d->longPressTimer->cancel();
        d->press->handedOver = true;
        // The recognizer gets the place of the press first and the present one just below, so the
        // distance already covered is not lost.
        m_canvas.gestures().pointerDown(PointerInput{d->press->offset, int(event->modifiers()), false});
    }
    if (d->press->handedOver)
        m_canvas.gestures().pointerMove(PointerInput{offset, int(event->modifiers()), false});
}

void MarkerLayerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (d->longPressTimer)
        d->longPressTimer->cancel();
    if (!d->press)
        return;
    // Cleared before any callback runs, so that none of them finds the old press.
    const Private::Press press = *std::exchange(d->press, std::nullopt);
    if (press.handedOver) {
        m_canvas.gestures().pointerUp(PointerInput{m_canvas.viewportTransform().map(event->scenePos()), int(event->modifiers()), false});
        return;
    }
    // The timer has handled this press; its release is not a tap as well.
    if (press.longPressed)
        return;
    // A marker that went away between press and release gets no tap.
    if (const std::optional<std::size_t> index = indexOf(press.key)) {
        const MapMarker marker = d->shown[*index];
        tapped(marker);
    }
}

void MarkerLayerItem::setHovered(const std::optional<QString> &key)
{
    // Hover events come with each movement of the mouse; an unchanged marker causes no repaint.
    if (key == d->hovered)
        return;
    if (d->hovered) {
        const auto found = d->states.find(*d->hovered);
        // The flag lives in the state table, so it follows the marker through showMarkers.
        if (found != d->states.end())
            found->hovered = false;
    }
    d->hovered = key;
    if (key) {
        const auto found = d->states.find(*key);
        if (found != d->states.end())
            found->hovered = true;
    }
    update();
}

void MarkerLayerItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const std::vector<QString> hits = hitTest(m_canvas.viewportTransform().map(event->scenePos()));
    setHovered(hits.empty() ? std::nullopt : std::optional<QString>(hits.front()));
}

void MarkerLayerItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHovered(std::nullopt);
}

bool MarkerLayerItem::sceneEvent(QEvent *event)
{
    if (event->type() == QEvent::GraphicsSceneHelp) {
        auto *help = static_cast<QGraphicsSceneHelpEvent *>(event);
        const std::vector<QString> hits = hitTest(m_canvas.viewportTransform().map(help->scenePos()));
        // Looked up after hitTest has settled, so the index fits the list read on the next line.
        const std::optional<std::size_t> index = hits.empty() ? std::nullopt : indexOf(hits.front());
        const QString text = index && d->shown[*index].face ? d->shown[*index].face->toolTip() : QString();
        if (text.isEmpty()) {
            // Without a text an open tooltip is closed, and the ignored event is left for others
            // to answer.
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        QToolTip::showText(help->screenPos(), text, help->widget());
        event->accept();
        return true;
    }
    return QGraphicsObject::sceneEvent(event);
}

} // namespace map

#include "moc_marker_layer_item.cpp"
