/*
 * Turns camera changes into a scene transform and a set of tile items, and hands pointer, wheel,
 * touch and key input to the gesture recognizer. Each cameraChanged runs applyCamera and then
 * updateTiles, which compares the tiles the view needs with those drawn and pending, starts loads
 * for the missing ones and drops what is no longer needed. A load is a detached coroutine: it
 * decodes the bytes, puts the pixmap in the cache shared by all canvases and queues another
 * updateTiles, which places the item. As a load may end after the canvas or its layers are gone,
 * it checks `alive` and `generation` before it touches them.
 */
#include "map/canvas/map_canvas.h"

#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/map_gesture_recognizer.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/layers/marker_layer_item.h"
#include "map/canvas/layers/sliced_layer_paint.h"
#include "map/canvas/tiles/tile_loader.h"

#include "store/tile_cache_stores.h"

#include <QCache>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace map {

namespace {

// The tiles of one layer's level at most asked for at once; a wider view shows the
// background beyond them.
constexpr std::int64_t kMostTilesPerLayer = 1024;
constexpr qreal kLayerZStep = 100;
constexpr qreal kShownLevelZ = 50;

// The pixmaps of every canvas, keyed by the layer's address template and options, z, x and y.
QCache<QString, QPixmap> &pixmapCache()
{
    // The limit is 98304 KiB, so 384 tiles of 256 by 256 pixels fit at 256 KiB each. The cache
    // owns its pixmaps and may delete old ones on an insert, so a pointer from object() must not
    // be kept past the next insert.
    static QCache<QString, QPixmap> cache(96 * 1024); // KiB
    return cache;
}

// Layers with equal keys share their cached pixmaps, so the options and the store name are part of
// the key: a template T with the option a=1 and the store s gives T|a=1|store=s.
QString layerKey(const store::MapTileLayer &layer)
{
    QString key = QString::fromStdString(layer.urlTemplate);
    for (const auto &[name, value] : layer.additionalOptions)
        key += QLatin1Char('|') + QString::fromStdString(name) + QLatin1Char('=') + QString::fromStdString(value);
    if (layer.cache)
        key += QLatin1String("|store=") + QString::fromStdString(layer.cache->storeName);
    return key;
}

// The tile is wrapped first, so that its copies in the repeated worlds left and right find the
// same pixmap.
QString pixmapKey(const QString &layer, const TileIndex &tile)
{
    const TileIndex wrapped = tile.wrapped();
    return layer + QLatin1Char('#') + QString::number(wrapped.z) + QLatin1Char('/') + QString::number(wrapped.x) +
           QLatin1Char('/') + QString::number(wrapped.y);
}

} // namespace

// The items belong to the scene and are only pointed to from `Layer::items`, so code that deletes
// one must also drop its entry.
struct MapCanvas::Private {
    struct Layer {
        store::MapTileLayer layer;
        QString key;
        std::map<TileIndex, QGraphicsPixmapItem *> items;
        // The loads under way; an entry keeps updateTiles from asking for the same tile twice.
        std::map<TileIndex, TileRequestHandle> pending;
    };

    // `gestures` is built from `controller`, which therefore has to stay declared before it.
    explicit Private(MapOptions options) : controller(std::move(options)), gestures(controller) {}

    MapController controller;
    MapGestureRecognizer gestures;
    TileLoader *loader = nullptr;
    QGraphicsScene *scene = nullptr;
    QGraphicsItemGroup *overlay = nullptr;
    std::vector<store::MapTileLayer> layerValues;
    std::vector<Layer> layers;
    // Goes up with each setTileLayers; a load started under an earlier value must not use its
    // layer index any more.
    std::uint64_t generation = 0;
    // Each load holds a share of this flag, so it can still read it after the canvas is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Set when an item of the scene grabbed the press; the moves and the release that follow then
    // stay away from the recognizer.
    bool pressTakenByItem = false;
    // A timer for updateTiles is waiting; loads that finish meanwhile start no second one.
    bool updateQueued = false;
};

MapCanvas::MapCanvas(MapOptions options, QWidget *parent) : QGraphicsView(parent), d(std::make_unique<Private>(std::move(options)))
{
    setObjectName(QStringLiteral("MapCanvas"));
    d->loader = new TileLoader(this);
    d->scene = new QGraphicsScene(this);
    d->scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    d->scene->setBackgroundBrush(QColor::fromRgba(d->controller.options().backgroundColor));
    setScene(d->scene);
    d->overlay = new QGraphicsItemGroup;
    d->overlay->setZValue(1e9);
    d->overlay->setAcceptedMouseButtons(Qt::NoButton);
    d->overlay->setHandlesChildEvents(false);
    d->scene->addItem(d->overlay);

    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With an anchor the view would scroll by itself on a new transform or size and undo the
    // position that applyCamera sets.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // What changed is drawn again, within the bounds of all the changes: a camera move still
    // draws the whole view, an animated marker only its box.
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::NoDrag);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);

    connect(&d->controller, &MapController::cameraChanged, this, [this](const MapCamera &camera) {
        applyCamera(camera);
        updateTiles();
    });
    // The starting camera comes with no signal, so it is applied by hand. There are no layers yet,
    // hence no updateTiles.
    applyCamera(d->controller.currentCamera());
}

// `alive` goes false before the requests are cancelled, so a load that resumes because of the
// cancelling, or later, returns without using the canvas.
MapCanvas::~MapCanvas()
{
    *d->alive = false;
    for (Private::Layer &layer : d->layers)
        for (auto &[tile, request] : layer.pending)
            request->cancel();
}

MapController &MapCanvas::controller()
{
    return d->controller;
}

MapGestureRecognizer &MapCanvas::gestures()
{
    return d->gestures;
}

TileLoader &MapCanvas::tileLoader()
{
    return *d->loader;
}

QGraphicsItemGroup *MapCanvas::overlay() const
{
    return d->overlay;
}

// At zoom 18 the factor is 2^(20 − 18) = 4, so the world pixel (100, 50) lies at the scene point
// (400, 200).
QPointF MapCanvas::scenePoint(const QPointF &worldPixel, double zoom)
{
    return worldPixel * std::exp2(kSceneZoom - zoom);
}

// A layer that is in both the old and the new list loses its items too; updateTiles puts them back
// at once from the pixmap cache where it still holds them.
void MapCanvas::setTileLayers(std::vector<store::MapTileLayer> layers)
{
    for (Private::Layer &layer : d->layers) {
        for (auto &[tile, request] : layer.pending)
            request->cancel();
        for (auto &[tile, item] : layer.items)
            delete item;
    }
    d->layers.clear();
    // From here on, loads of the former layers find another generation and stop, instead of using
    // their index on the new list.
    ++d->generation;
    d->layerValues = std::move(layers);
    for (const store::MapTileLayer &layer : d->layerValues)
        d->layers.push_back(Private::Layer{layer, layerKey(layer), {}, {}});
    updateTiles();
}

const std::vector<store::MapTileLayer> &MapCanvas::tileLayers() const
{
    return d->layerValues;
}

int MapCanvas::pendingTiles() const
{
    int count = 0;
    for (const Private::Layer &layer : d->layers)
        count += int(layer.pending.size());
    return count;
}

// The camera's zoom is rounded and kept within the layer's range: zoom 14.6 gives level 15, but 12
// for a layer whose maxZoom is 12, whose tiles are then drawn enlarged.
int MapCanvas::levelFor(std::size_t index) const
{
    const store::MapTileLayer &layer = d->layers.at(index).layer;
    const double zoom = d->controller.currentCamera().zoom();
    const double low = std::max(0.0, layer.minZoom.value_or(0));
    // Raised to `low` if need be, since std::clamp is undefined when its lower bound exceeds the
    // upper one.
    const double high = std::max(low, layer.maxZoom.value_or(d->controller.options().maxZoom));
    return int(std::clamp(std::round(zoom), std::round(low), std::round(high)));
}

std::vector<TileIndex> MapCanvas::drawnTiles(std::size_t index) const
{
    std::vector<TileIndex> tiles;
    for (const auto &[tile, item] : d->layers.at(index).items)
        tiles.push_back(tile);
    return tiles;
}

void MapCanvas::applyCamera(const MapCamera &camera)
{
    // At zoom 18 a scene unit covers 2^(18 − 20) = 0.25 pixels.
    const double scale = std::exp2(camera.zoom() - kSceneZoom);
    QTransform transform;
    transform.rotate(-camera.rotation());
    transform.scale(scale, scale);
    // The scene point under the top-left corner: a scene rectangle of no size there, aligned
    // to the top-left, puts it at the corner and so the camera's centre in the middle. The
    // view scrolls by whole pixels, so the transform places that point on a whole pixel.
    const QPointF corner = scenePoint(camera.screenToWorld(QPointF(0, 0)), camera.zoom());
    const QPointF mapped = transform.map(corner);
    // The translation is multiplied on last, so it acts in view pixels after turning and scaling.
    // A corner mapped to x = -300.4 is shifted by 0.4 to -300.
    transform *= QTransform::fromTranslate(std::round(mapped.x()) - mapped.x(), std::round(mapped.y()) - mapped.y());
    setTransform(transform);
    setSceneRect(QRectF(corner, QSizeF(1e-9, 1e-9)));
    viewport()->update();
}

// Brings each layer's items and requests in line with the camera. It can be called at any time and
// as often as needed: tiles already drawn or pending are left as they are, and each finished load
// leads to another pass that places its pixmap.
void MapCanvas::updateTiles()
{
    // Cleared first, so a timer still waiting finds nothing to do once a direct call has done the
    // work.
    d->updateQueued = false;
    const MapCamera &camera = d->controller.currentCamera();
    if (camera.size().isEmpty())
        return;
    const auto corners = camera.worldCorners();
    for (std::size_t index = 0; index < d->layers.size(); ++index) {
        Private::Layer &layer = d->layers[index];
        const int z = levelFor(index);
        // Turns world pixels at the camera's zoom into tile units of level z. At zoom 10.5 and
        // level 10 it is 2^-0.5 / kTileSize, about 0.707 tiles for each kTileSize pixels.
        const double toLevel = std::exp2(z - camera.zoom()) / kTileSize;
        // A turned camera can have any corner outermost, so the upright box around all four is
        // taken; it may include tiles just outside the view.
        double minX = corners[0].x(), maxX = minX, minY = corners[0].y(), maxY = minY;
        for (const QPointF &corner : corners) {
            minX = std::min(minX, corner.x());
            maxX = std::max(maxX, corner.x());
            minY = std::min(minY, corner.y());
            maxY = std::max(maxY, corner.y());
        }
        const std::int64_t side = TileIndex::tilesPerSide(z);
        const int buffer = std::max(0, layer.layer.panBuffer);
        std::int64_t x0 = std::int64_t(std::floor(minX * toLevel)) - buffer;
        std::int64_t x1 = std::int64_t(std::floor(maxX * toLevel)) + buffer;
        // Rows are cut at the world's top and bottom, while columns may run past its edges, where
        // the world repeats.
        const std::int64_t y0 = std::max<std::int64_t>(0, std::int64_t(std::floor(minY * toLevel)) - buffer);
        const std::int64_t y1 = std::min<std::int64_t>(side - 1, std::int64_t(std::floor(maxY * toLevel)) + buffer);
        // Far out of the world the view holds no tile.
        x0 = std::max<std::int64_t>(x0, -4 * side);
        // At most four copies of the world on either side: with 4 tiles a side, x runs from -16 to
        // 19.
        x1 = std::min<std::int64_t>(x1, 5 * side - 1);
        std::set<TileIndex> wanted;
        const QPointF middle = camera.screenToWorld(QPointF(camera.size().width() / 2, camera.size().height() / 2)) * toLevel;
        std::vector<TileIndex> ordered;
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                ordered.push_back(TileIndex{z, int(x), int(y)});
        // The middle first.
        std::sort(ordered.begin(), ordered.end(), [&](const TileIndex &a, const TileIndex &b) {
            return std::hypot(a.x + 0.5 - middle.x(), a.y + 0.5 - middle.y()) < std::hypot(b.x + 0.5 - middle.x(), b.y + 0.5 - middle.y());
        });
        // The list is sorted by distance from the middle, so the cut drops the outermost tiles.
        if (std::int64_t(ordered.size()) > kMostTilesPerLayer)
            ordered.resize(std::size_t(kMostTilesPerLayer));
        wanted.insert(ordered.begin(), ordered.end());

        const auto place = [&](const TileIndex &tile, const QPixmap &pixmap) {
            auto *item = new QGraphicsPixmapItem(pixmap);
            item->setTransformationMode(Qt::SmoothTransformation);
            item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
            item->setAcceptedMouseButtons(Qt::NoButton);
            // The side of a tile in scene units: kTileSize * 4 at level 18.
            const double cell = kTileSize * std::exp2(kSceneZoom - tile.z);
            item->setPos(tile.x * cell, tile.y * cell);
            // Scaled by the pixmap's real width, so tiles of a higher resolution cover the same
            // cell.
            item->setScale(cell / std::max(1, pixmap.width()));
            item->setZValue(kLayerZStep * double(index) + kShownLevelZ - std::abs(tile.z - z));
            d->scene->addItem(item);
            layer.items[tile] = item;
        };

        std::set<TileIndex> standIns;
        for (const TileIndex &tile : ordered) {
            const auto drawn = layer.items.find(tile);
            if (drawn != layer.items.end()) {
                drawn->second->setZValue(kLayerZStep * double(index) + kShownLevelZ);
                continue;
            }
            // The item keeps its own copy of the pixmap, so a tile on screen stays when the cache
            // drops its entry.
            if (QPixmap *pixmap = pixmapCache().object(pixmapKey(layer.key, tile))) {
                place(tile, *pixmap);
                continue;
            }
            // Until it comes, the nearest level above in the cache stands in.
            for (int up = 1; up <= kStandInLevels; ++up) {
                const std::optional<TileIndex> parent = tile.ancestor(up);
                if (!parent)
                    break;
                // The search ends at the first level found. Neighbouring tiles often share that
                // ancestor, which the set then holds once.
                if (layer.items.count(*parent) || pixmapCache().contains(pixmapKey(layer.key, *parent))) {
                    standIns.insert(*parent);
                    break;
                }
            }
            if (!layer.pending.count(tile)) {
                auto request = std::make_shared<TileRequest>();
                // Entered before the coroutine starts, because a load that finishes without
                // waiting looks for its entry straight away.
                layer.pending[tile] = request;
                // The lambda captures nothing and takes all it needs as parameters: those are
                // copied into the coroutine's frame, while captures would be gone with the lambda
                // object at the end of this statement.
                [](MapCanvas *canvas, std::shared_ptr<bool> alive, std::uint64_t generation, std::size_t layerIndex,
                   store::MapTileLayer value, QString key, TileIndex wantedTile, TileRequestHandle handle) -> QCoro::Task<void> {
                    const meta::Result<LoadedTile> loaded = co_await canvas->d->loader->load(value, wantedTile, handle);
                    QImage image;
                    if (*alive && loaded.isSuccess())
                        image = co_await decodeTileImage(loaded.value()->bytes);
                    // The canvas may have been destroyed or given new layers during either wait.
                    // `alive` is tested first, as it is the one that can be read without the
                    // canvas.
                    if (!*alive || canvas->d->generation != generation)
                        co_return;
                    if (!image.isNull()) {
                        auto *pixmap = new QPixmap(QPixmap::fromImage(image));
                        // The cost is in KiB at four bytes a pixel: 512 by 512 pixels cost 1024.
                        // The least is 1, as a tiny pixmap would otherwise count as nothing.
                        pixmapCache().insert(pixmapKey(key, wantedTile), pixmap,
                                             std::max<qsizetype>(1, qsizetype(pixmap->width()) * pixmap->height() * 4 / 1024));
                    }
                    Private::Layer &target = canvas->d->layers.at(layerIndex);
                    const auto found = target.pending.find(wantedTile);
                    // The tile may have left the view and been asked for again meanwhile; the
                    // handle tells this load's entry from the newer one.
                    if (found != target.pending.end() && found->second == handle)
                        target.pending.erase(found);
                    if (!canvas->d->updateQueued) {
                        canvas->d->updateQueued = true;
                        // Run from the event loop, so that loads ending close together share one
                        // pass.
                        QTimer::singleShot(0, canvas, [canvas] {
                            if (canvas->d->updateQueued)
                                canvas->updateTiles();
                        });
                    }
                }(this, d->alive, d->generation, index, layer.layer, layer.key, tile, request);
            }
        }
        for (const TileIndex &parent : standIns)
            if (!layer.items.count(parent))
                if (QPixmap *pixmap = pixmapCache().object(pixmapKey(layer.key, parent)))
                    place(parent, *pixmap);

        // What left the view goes: its requests are cancelled, its items removed.
        for (auto it = layer.pending.begin(); it != layer.pending.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            it->second->cancel();
            it = layer.pending.erase(it);
        }
        for (auto it = layer.items.begin(); it != layer.items.end();) {
            if (wanted.count(it->first) || standIns.count(it->first)) {
                ++it;
                continue;
            }
            delete it->second;
            it = layer.items.erase(it);
        }
    }
    // Comes after each pass that leaves nothing pending, so also when a camera move needed no new
    // tile.
    if (pendingTiles() == 0)
        Q_EMIT tilesSettled();
}

bool MapCanvas::markerAt(const QPointF &offset) const
{
    for (QGraphicsItem *item : items(offset.toPoint()))
        if (const auto *layer = dynamic_cast<const MarkerLayerItem *>(item))
            if (layer->isVisible() && !layer->hitTest(offset).empty())
                return true;
    return false;
}

void MapCanvas::paintEvent(QPaintEvent *event)
{
    {
        // The large layers of the view share one slice budget per paint.
        const SlicedLayerPaint::PaintBudget budget;
        QGraphicsView::paintEvent(event);
    }
    // Left to the event loop, so that whatever reacts to markDrawn does not run inside a paint.
    if (!d->controller.isDrawn() && !d->controller.currentCamera().size().isEmpty())
        QTimer::singleShot(0, this, [this] { d->controller.markDrawn(); });
}

void MapCanvas::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    d->controller.setViewportSize(QSizeF(viewport()->size()));
}

void MapCanvas::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    // The scene has seen the press by now; a grabber means that one of its items accepted it.
    d->pressTakenByItem = d->scene->mouseGrabberItem() != nullptr;
    if (d->pressTakenByItem || event->button() != Qt::LeftButton)
        return;
    event->accept();
    d->gestures.pointerDown(PointerInput{event->position(), int(event->modifiers()), false});
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as a press of its own first; the recognizer
    // tells a double tap from the presses' times and places.
    QGraphicsView::mouseDoubleClickEvent(event);
    event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (d->pressTakenByItem || !(event->buttons() & Qt::LeftButton))
        return;
    d->gestures.pointerMove(PointerInput{event->position(), int(event->modifiers()), false});
}

void MapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // The exchange stands first so that the flag is reset whichever button was released.
    if (std::exchange(d->pressTakenByItem, false) || event->button() != Qt::LeftButton)
        return;
    d->gestures.pointerUp(PointerInput{event->position(), int(event->modifiers()), false});
}

// The base class is not called, since it would scroll the view away from where applyCamera put it.
void MapCanvas::wheelEvent(QWheelEvent *event)
{
    event->accept();
    d->gestures.wheel(event->position(), event->angleDelta().y());
}

void MapCanvas::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats its press; the recognizer gets one down and one up, while the base class
    // still sees the repeats.
    if (!event->isAutoRepeat())
        d->gestures.keyDown(event->key());
    QGraphicsView::keyPressEvent(event);
}

void MapCanvas::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        d->gestures.keyUp(event->key());
    QGraphicsView::keyReleaseEvent(event);
}

bool MapCanvas::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto *touch = static_cast<QTouchEvent *>(event);
        // One finger on a marker: left unhandled, the touch comes again as mouse events,
        // which the marker's layer takes.
        if (event->type() == QEvent::TouchBegin && touch->points().size() == 1 && markerAt(touch->points().front().position())) {
            event->ignore();
            return false;
        }
        // Lifted fingers are left out, so the recognizer gets the points still down: one when the
        // second of two fingers lifts, none at the end.
        std::vector<QPointF> points;
        for (const QEventPoint &point : touch->points())
            if (point.state() != QEventPoint::Released)
                points.push_back(point.position());
        d->gestures.touch(points);
        // Qt sends the updates and the end of a touch only if its begin was accepted.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        d->gestures.pointerCancel();
        d->gestures.touch({});
        event->accept();
        return true;
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

} // namespace map

#include "moc_map_canvas.cpp"
