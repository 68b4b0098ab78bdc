/*
 * Takes a map page from its first show to a live, movable map. The first show event queues the
 * controller's start; its initialised signal creates the MapView, and its ready signal turns on
 * the canvas callbacks, the data layers and the control panel before the camera goes to its first
 * position. Within MapView, signals from the data source and from MapViewState lead to rebuilt
 * layers, new tiles, the loading overlay or the area-selection layer. Asynchronous steps hold
 * QPointers, since the widgets can be destroyed while a task is suspended.
 */
#include "map/view/interactive_map.h"

#include "api/signin/session_store.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/layers/map_layer_stack.h"
#include "map/canvas/map_canvas.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/offline_mode.h"
#include "map/layers/map_data_source.h"
#include "map/layers/map_overlays.h"
#include "map/view/map_interaction_delegate.h"
#include "map/view/map_view_controller.h"
#include "map/view/map_view_state.h"
#include "map/view/selected_map_items_view.h"
#include "shell/views/device_scaffold.h"
#include "store/offline_shared.h"
#include "store/tile_cache_stores.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace map {

namespace {

// Lets a caller start a task without awaiting it. The task is moved into this coroutine's own
// frame, which keeps it alive until it finishes, even though the caller drops the returned Task at
// once.
QCoro::Task<void> detach(QCoro::Task<void> task)
{
    co_await std::move(task);
}

// One factory serves all maps. As a function-local static it is built at the first call, so it
// exists whenever setHudFactory runs, and it is empty until then.
InteractiveMap::HudFactory &hudFactory()
{
    static InteractiveMap::HudFactory factory;
    return factory;
}

} // namespace

void InteractiveMap::setHudFactory(HudFactory factory)
{
    hudFactory() = std::move(factory);
}

InteractiveMap::InteractiveMap(MapDataSource &dataSource, QWidget *parent)
    : InteractiveMap(dataSource, MapViewControllerOptions {}, parent)
{
}

// The data source is held by pointer and not owned, so it must outlive this widget. The signals
// are connected here, well before start() runs, so that no step of the start-up is missed.
InteractiveMap::InteractiveMap(MapDataSource &dataSource, const MapViewControllerOptions &options, QWidget *parent)
    : QWidget(parent), m_dataSource(&dataSource), m_controller(std::make_unique<MapViewController>(dataSource, options))
{
    setObjectName(QStringLiteral("InteractiveMap"));
    MapViewController *controller = m_controller.get();
    connect(controller, &MapViewController::tappedItemsChanged, this, [this] {
        detach(showSelectedMapItems(this, m_controller->tappedItems()));
    });
    connect(controller, &MapViewController::initialisedReached, this, &InteractiveMap::onInitialised);
    connect(controller, &MapViewController::readyReached, this, &InteractiveMap::onReady);
}

// MapView's destructor still uses the controller. Left to QWidget's own clean-up of children, the
// view would be deleted after the m_controller member was already gone. If the map was never
// initialised, m_view is null and the delete does nothing.
InteractiveMap::~InteractiveMap()
{
    // The view's rules go before the controller they follow.
    delete m_view.data();
    m_controller->dispose();
}

void InteractiveMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for example on switching back to its tab,
    // but the controller must be started once.
    if (m_started)
        return;
    m_started = true;
    // The controller's start loads the data; the first turn of the event loop lets the page
    // finish its own layout first.
    QTimer::singleShot(0, this, [this] { start(); });
}

void InteractiveMap::start()
{
    detach(m_controller->initState());
}

void InteractiveMap::onInitialised()
{
    m_view = new MapView(*m_controller, this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_view->show();
    // Without an app bar above, a back button closes the page.
    if (!shell::DeviceScaffold::of(this)) {
        auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), Qt::black,
            QStringLiteral("Back"), [this] { widgets::handleCloseNavigation(this); });
        back->setObjectName(QStringLiteral("mapBackButton"));
        // The filled white background keeps the map from showing through the button.
        back->setAutoFillBackground(true);
        QPalette palette = back->palette();
        palette.setColor(QPalette::Window, Qt::white);
        back->setPalette(palette);
        back->setParent(this);
        back->show();
        m_back = back;
    }
    // The new children have no geometry yet, and a resize event may not follow, so they are placed
    // now.
    layoutChildren();
}

void InteractiveMap::onReady()
{
    if (m_view)
        m_view->onReady();
    // With no factory installed, or one that returns null, hud stays null and the empty overlay
    // below takes its place.
    QWidget *hud = hudFactory() ? hudFactory()(*m_controller, this) : nullptr;
    if (!hud) {
        // Without a panel an empty overlay lets the pointer through to the map.
        hud = new QWidget(this);
        hud->setObjectName(QStringLiteral("MapHUD"));
        hud->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    hud->show();
    m_hud = hud;
    layoutChildren();
    QPointer<InteractiveMap> self(this);
    // The pointer is passed as a parameter because parameters are copied into the coroutine's
    // frame. A capture would live in the lambda object, which is destroyed at the end of this
    // statement while the coroutine may still be suspended.
    detach([](QPointer<InteractiveMap> self) -> QCoro::Task<void> {
        // The page can be closed during this wait, so self is tested again before it is used.
        co_await self->m_controller->tryEnableLocation(self.data());
        if (!self)
            co_return;
        self->update();
        // A map that became ready while its page was hidden (a tab made but not shown) has not
        // been drawn and cannot move yet: it goes to its first place when it is first drawn.
        MapController *camera = self->m_controller->mapController();
        if (camera && !camera->isDrawn()) {
            // The handler needs its own connection to disconnect it, but that handle exists only
            // after connect returns. The shared holder is filled afterwards and read when the
            // signal arrives.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(camera, &MapController::drawn, self.data(), [self, once] {
                // Disconnecting first makes this a single move; otherwise later draws would take
                // the camera back to the first position.
                QObject::disconnect(*once);
                if (self)
                    self->m_controller->moveToInitialPosition();
            });
            co_return;
        }
        self->m_controller->moveToInitialPosition();
    }(self));
}

void InteractiveMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Runs on resize and whenever a child is added, so any of the three may still be null. The order
// of the raise calls sets the stacking: the view lies lowest, the panel above it, and the back
// button on top, where the panel can't cover it.
void InteractiveMap::layoutChildren()
{
    if (m_view)
        m_view->setGeometry(rect());
    if (m_hud) {
        m_hud->setGeometry(rect());
        m_hud->raise();
    }
    if (m_back) {
        m_back->move(10, 0);
        m_back->raise();
    }
}

MapView::MapView(MapViewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller)
{
    setObjectName(QStringLiteral("MapView"));
    MapDataSource &source = controller.dataSource();
    const store::MapTileLayer base = source.baseLayers().currentLayer();
    MapOptions options;
    options.initialCenter = source.position().center;
    // A source without a zoom starts at 16, and a base layer without limits allows 0 to 21.
    options.initialZoom = source.position().zoom.value_or(16);
    options.minZoom = base.minZoom.value_or(0);
    options.maxZoom = base.maxZoom.value_or(21);
    options.backgroundColor = 0xFFE0E0E0;
    m_canvas = new MapCanvas(options, this);
    m_canvas->setObjectName(QStringLiteral("mapCanvas"));
    // The controller holds this pointer to the canvas's controller until the destructor withdraws
    // it.
    controller.attachMap(&m_canvas->controller());
    m_layers = std::make_unique<MapLayerStack>(*m_canvas);
    m_state = std::make_unique<MapViewState>(controller);
    m_loading = new LoadingOverlay(this);
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_state.get(), &MapViewState::layersRequested, this, &MapView::buildLayers);
    connect(m_state.get(), &MapViewState::shownPositionChanged, this, [this] { buildLayers(false); });
    connect(m_state.get(), &MapViewState::areaDragChanged, this, &MapView::applyInteraction);
    connect(&source, &MapDataSource::isDrawingChanged, this, &MapView::updateAreaSelection);
    connect(&source, &MapDataSource::changed, this, &MapView::updateTiles);
    // Not every data source has a view data source; without one there is no busy state or progress
    // to follow.
    if (MapViewDataSource *view = source.viewDataSource()) {
        connect(view, &MapViewDataSource::busyStatusChanged, this, &MapView::updateOverlay);
        connect(view, &MapViewDataSource::progressChanged, this, &MapView::updateOverlay);
    }
    connect(&controller, &MapViewController::readyReached, this, &MapView::updateOverlay);
    // The signals report later changes only, so the first tiles and the first overlay state are
    // set by hand.
    updateTiles();
    updateOverlay();
    m_canvas->viewport()->setCursor(mapCursorShape(source.isDrawing()));
}

// Runs while the canvas, a child widget, still exists. The rules are stopped first, then the
// controller lets go of the camera before QWidget's destructor deletes the canvas.
MapView::~MapView()
{
    m_state->dispose();
    m_controller->attachMap(nullptr);
}

MapAreaSelectionLayer *MapView::areaSelectionLayer() const
{
    return m_areaSelection;
}

MapGeometryDrawLayer *MapView::drawLayer() const
{
    return m_drawLayer;
}

void MapView::onReady()
{
    MapDataSource &source = m_controller->dataSource();
    m_canvas->controller().enableCallbacks({
        .onTap = [this](const QPointF &, const meta::LatLng &point) { detach(m_state->select(point)); },
        .onLongPress = [this](const QPointF &, const meta::LatLng &point) { detach(m_state->edit(point, this)); },
        .onPositionChanged =
            [this](const MapCamera &camera, bool hasGesture) { m_state->onPositionChanged(camera, hasGesture); },
    });
    // The draw layer depends on a session setting, and the null test keeps a second call from
    // adding another one.
    if (api::sessionStore().model().enableFeaturesInDevelopment() && !m_drawLayer)
        m_drawLayer = new MapGeometryDrawLayer(*m_canvas, source);
    m_state->onReady();
    // buildLayers and updateAreaSelection return early until the controller is ready, so requests
    // made before now had no effect and are made good here.
    buildLayers(false);
    updateAreaSelection();
}

// Rebuilds the whole layer stack from the data source. With `moving` set, the layer with the id
// "markers" is left out; a later call with false brings it back.
void MapView::buildLayers(bool moving)
{
    if (!m_controller->ready())
        return;
    MapDataSource &source = m_controller->dataSource();
    std::vector<StackedLayer> layers = stackedLayers(source);
    if (moving)
        layers.erase(std::remove_if(layers.begin(), layers.end(),
                         [](const StackedLayer &layer) { return layer.id == QStringLiteral("markers"); }),
            layers.end());
    // The position the state wants shown comes first, and the controller's last known one is the
    // fallback. Both can be empty, and the marker is added only if a layer comes back.
    const std::optional<meta::LatLng> position
        = m_state->shownPosition() ? m_state->shownPosition() : m_controller->lastKnownPosition();
    if (auto marker = centerLocationMarkerLayer(position, source.trackingMode() == MapTrackingMode::tracking))
        layers.push_back({ QStringLiteral("center_location"), std::move(*marker) });
    m_layers->setLayers(std::move(layers));
    ++m_layerBuilds;
    m_canvas->viewport()->setCursor(mapCursorShape(source.isDrawing()));
}

void MapView::updateTiles()
{
    MapDataSource &source = m_controller->dataSource();
    // Only a change of the chosen base layer replaces the tiles.
    const std::string layerId = source.baseLayers().currentLayerId();
    // The stored id is an optional that starts empty, so the first call passes this test whatever
    // the id is. Later `changed` signals with the same layer stop here.
    if (m_tileLayerId == layerId)
        return;
    m_tileLayerId = layerId;
    const store::MapTileLayer base = source.baseLayers().currentLayer();
    if (!mapOfflineModeActive()) {
        m_canvas->setTileLayers({ base });
        return;
    }
    // Offline layers are built asynchronously, so the canvas is held weakly and the result is
    // dropped if it has gone. The chosen layer is passed by value for the same reason: the
    // coroutine must not rely on this call's locals.
    QPointer<MapCanvas> canvas(m_canvas);
    detach([](QPointer<MapCanvas> canvas, store::MapBaseLayerDataSource current) -> QCoro::Task<void> {
        std::vector<store::MapTileLayer> layers;
        co_await store::buildOfflineMapTileLayers(std::move(current), layers);
        if (canvas)
            canvas->setTileLayers(std::move(layers));
    }(canvas, source.baseLayers().current()));
}

void MapView::updateOverlay()
{
    MapViewDataSource *view = m_controller->dataSource().viewDataSource();
    // Without a view data source the overlay is told so and gets "not busy" and a default
    // progress.
    m_loading->setView(loadingOverlayView(view != nullptr, m_controller->ready(), view && view->busyStatus().busy,
        view ? view->progress() : ProgressState {}));
}

// Matches the selection layer to the drawing mode. The layer pointer is tested in both branches,
// so a repeated signal neither adds a second layer nor removes one twice.
void MapView::updateAreaSelection()
{
    MapDataSource &source = m_controller->dataSource();
    if (!m_controller->ready())
        return;
    if (source.isDrawing() && !m_areaSelection) {
        m_areaSelection = new MapAreaSelectionLayer(
            [this](std::optional<QPointF> start, std::optional<QPointF> end) {
                m_controller->updateSelectionWithinBounds(start, end);
            },
            [this](bool selecting) { m_state->setAreaDrag(selecting); }, this);
        // resizeEvent sizes the layer only on later resizes, so a new one gets its geometry here.
        m_areaSelection->setGeometry(rect());
        m_areaSelection->show();
        m_areaSelection->raise();
    } else if (!source.isDrawing() && m_areaSelection) {
        m_areaSelection->hide();
        // Deletion waits for the event loop, so a call still running inside the layer can return.
        // Until then the QPointer would stay set, and a drawing started in the meantime would get
        // no new layer; hence it is cleared by hand.
        m_areaSelection->deleteLater();
        m_areaSelection = nullptr;
        // A drag cut short by the layer's removal may not report its end, which would leave the
        // map's gestures switched off.
        m_state->setAreaDrag(false);
    }
    m_canvas->viewport()->setCursor(mapCursorShape(source.isDrawing()));
}

// While an area is dragged out the map's gestures are off, so the same movement does not also pan
// the map. The current options are read first so that just the flags change.
void MapView::applyInteraction()
{
    InteractionOptions interaction = m_canvas->controller().interaction();
    interaction.flags = m_state->areaDrag() ? MapGestures(MapGesture::None) : MapGestures(MapGesture::All);
    m_canvas->controller().setInteraction(interaction);
}

// The children are in no layout and must follow the size by hand. The canvas and the loading
// overlay exist from the constructor on; the selection layer exists only while drawing.
void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_canvas->setGeometry(rect());
    m_loading->setGeometry(rect());
    if (m_areaSelection)
        m_areaSelection->setGeometry(rect());
}

} // namespace map

#include "moc_interactive_map.cpp"
