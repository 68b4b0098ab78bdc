/*
 * Keeps the state of one map, its position, items, selection and the shape being drawn, and turns
 * it into layers. A change from the edits or the view leads to _updateMappedItems, which joins
 * their items and asks updateGeometryLayers for a build when its parameters differ; selection
 * changes ask for one directly. Small builds are done at once and large ones in timer steps, and
 * both end in builtLayers, which emits changed. User moves restart two timers that reread and
 * reload the view's items. stackedLayers reads the current state and lists the layers.
 */
#include "map/layers/map_data_source.h"

#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/editing/geometry_collection_editor.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/geometry/map_geometry_data_source.h"
#include "map/layers/geo_fencing_layers.h"
#include "map/search/map_location_search_data_source.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace map {

namespace {

// Cuts towards zero, so 16.9 counts as 16. A missing zoom becomes the caller's own default, which
// differs between the callers.
int truncatedZoom(const std::optional<double> &zoom, int absent)
{
    return zoom ? int(std::trunc(*zoom)) : absent;
}

// The points of one simple part of the editing model, in order.
LatLngList pointsOf(const WktGeometry &part)
{
    // Rings and polygons run together in one list with no mark where one ends: two rings of 5 and
    // 4 points give 9 points.
    LatLngList points;
    std::visit(
        [&](const auto &coordinates) {
            using T = std::decay_t<decltype(coordinates)>;
            if constexpr (std::is_same_v<T, meta::LatLng>) {
                points.push_back(coordinates);
            } else if constexpr (std::is_same_v<T, LatLngList>) {
                points = coordinates;
            } else if constexpr (std::is_same_v<T, LatLngLists>) {
                for (const auto &ring : coordinates)
                    points.insert(points.end(), ring.begin(), ring.end());
            } else {
                for (const auto &polygon : coordinates)
                    for (const auto &ring : polygon)
                        points.insert(points.end(), ring.begin(), ring.end());
            }
        },
        part.coordinates);
    return points;
}

// Single and multi forms share a mode. The names are matched exactly, and another type gives none,
// which makes geometryContainingPoint leave the mode as it is.
std::optional<DrawingMode> modeOfType(const std::string &type)
{
    if (type == "LINESTRING" || type == "MULTILINESTRING")
        return DrawingMode::line;
    if (type == "POLYGON" || type == "MULTIPOLYGON")
        return DrawingMode::polygon;
    if (type == "POINT" || type == "MULTIPOINT")
        return DrawingMode::point;
    return std::nullopt;
}

bool isAsset(const MappedItem &item)
{
    return item.objectKey().objecttype() == miravolt_api::ObjectType_Asset;
}

} // namespace

std::string UpdateMappedItemParameters::toString() const
{
    const auto number = [](double value) {
        // to_chars writes the shortest text that reads back as the same double, at most 24
        // characters, and ignores the locale, so a comma can only be a separator.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        return std::string(buffer, end);
    };
    return "(" + number(center.latitude) + "," + number(center.longitude) + ", " + std::to_string(zoom) + ")";
}

// The connections kept in m_subscriptions end with dispose. Those to destroyed are not in that
// list, so the raw pointers are still cleared when a source goes away after it. No items are
// collected here; that waits for loadAll or a change signal.
MapDataSource::MapDataSource(MapViewDataSource *viewDataSource, MapDataSourceOptions options, QObject *parent)
    : QObject(parent)
    , m_baseLayers(&MapBaseLayerDataSource::instance())
    , m_edits(options.edits)
    , m_viewDataSource(viewDataSource)
    , m_searchDataSource(new MapLocationSearchDataSource(locationSearchProviderList(), this))
    , m_ownsSearch(true)
    , m_isFromObjectMapPage(options.isFromObjectMapPage)
    , m_objectType(options.objectType)
{
    m_subscriptions.push_back(connect(m_baseLayers, &meta::StoreBase::changed, this, &MapDataSource::changed));
    if (m_edits) {
        m_subscriptions.push_back(
            connect(m_edits, &MapGeometryDataSource::changed, this, &MapDataSource::_updateMappedItems));
        connect(m_edits, &QObject::destroyed, this, [this] { m_edits = nullptr; });
    }
    if (m_viewDataSource) {
        m_subscriptions.push_back(
            connect(m_viewDataSource, &MapGeometryDataSource::changed, this, &MapDataSource::_updateMappedItems));
        connect(m_viewDataSource, &QObject::destroyed, this, [this] { m_viewDataSource = nullptr; });
    }
    m_subscriptions.push_back(
        connect(m_searchDataSource, &MapGeometryDataSource::changed, this, &MapDataSource::changed));
}

MapDataSource::~MapDataSource()
{
    dispose();
}

std::string MapDataSource::key() const
{
    // The key of the edits goes first, and an empty one falls through to the view.
    if (m_edits && !m_edits->key().empty())
        return m_edits->key();
    if (m_viewDataSource)
        return m_viewDataSource->key();
    return {};
}

std::optional<std::string> MapDataSource::name() const
{
    return m_viewDataSource ? m_viewDataSource->name() : std::nullopt;
}

// Collects the items already at hand, then loads the search, the base layers and the view one
// after another. This object may be deleted during a co_await, so its members are touched again
// only after self was checked. The view can go on its own, which is why its pointer is tested
// afresh each time.
QCoro::Task<void> MapDataSource::loadAll(bool reload)
{
    QPointer<MapDataSource> self(this);
    _updateMappedItems();
    co_await m_searchDataSource->load(reload);
    if (!self)
        co_return;
    std::optional<std::int32_t> mapViewId;
    if (m_viewDataSource)
        mapViewId = m_viewDataSource->contextQuery().mapViewID();
    co_await m_baseLayers->load(reload, mapViewId);
    if (!self || !m_viewDataSource)
        co_return;
    co_await m_viewDataSource->load(reload, false, std::nullopt);
}

const MapPosition &MapDataSource::position() const
{
    // The default is looked up on first use and kept until setPosition replaces it.
    if (!m_position)
        m_position = defaultLocation();
    return *m_position;
}

// A pan, or a zoom within one whole level, keeps the layers as they are: 16.2 to 16.8 touches
// nothing, while 16.8 to 17.1 brings new items or a fresh join. A move by the user restarts the
// timers in either case.
void MapDataSource::setPosition(const MapPosition &newPosition, bool notByUser)
{
    const int oldZoom = truncatedZoom(position().zoom, 0);
    const int newZoom = truncatedZoom(newPosition.zoom, 0);
    // Stored before the calls below, because _updateMappedItems reads position().
    m_position = newPosition;
    if (oldZoom != newZoom) {
        if (!m_viewDataSource || !m_viewDataSource->setMappedItemsAtPosition(*m_position))
            _updateMappedItems();
    }
    if (!notByUser)
        resetPanInteraction();
}

void MapDataSource::resetPanInteraction()
{
    if (!m_viewDataSource || m_disposed)
        return;
    // Each move starts both waits again, so during steady panning neither step runs until the map
    // has rested for its delay.
    startTimer(m_rereadTimer, kRereadDelay, &MapDataSource::reread);
    startTimer(m_reloadTimer, kReloadDelay, &MapDataSource::reloadOnPan);
}

void MapDataSource::startTimer(meta::Timer &timer, meta::Duration delay, void (MapDataSource::*step)())
{
    if (timer)
        timer->cancel();
    timer = meta::runAfter(delay, this, [this, step] { runDroppingErrors([this, step] { (this->*step)(); }); });
}

void MapDataSource::runDroppingErrors(const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        // Dropped: the next move restarts the timers.
    }
}

void MapDataSource::reread()
{
    if (m_viewDataSource)
        m_viewDataSource->setMappedItemsAtPosition(position());
}

void MapDataSource::reloadOnPan()
{
    if (!m_viewDataSource || !loadOnPanEnabled() || m_viewDataSource->busyStatus().busy)
        return;
    // Not awaited: the view publishes its own busy state and progress.
    [](QPointer<MapViewDataSource> view) -> QCoro::Task<void> {
        // The lambda captures nothing and takes the view as a parameter, which the coroutine keeps
        // in its own frame. A capture would die with the temporary lambda while the load is still
        // suspended.
        if (view)
            co_await view->load(false, false, std::nullopt);
    }(m_viewDataSource);
}

std::int64_t MapDataSource::stateCounter() const
{
    return m_edits ? m_edits->stateCounter() : 0;
}

void MapDataSource::_updateMappedItems()
{
    if (m_disposed)
        return;
    // The joined list and its cached bounds are replaced even when the comparison further down
    // skips the build, so hit tests and bounds work on the items just read.
    m_allMappedItems.clear();
    m_allMappedItemsViewBounds.reset();
    if (m_edits) {
        const auto items = m_edits->mappedItems();
        m_allMappedItems.insert(m_allMappedItems.end(), items.begin(), items.end());
    }
    if (m_viewDataSource) {
        const auto items = m_viewDataSource->mappedItems();
        m_allMappedItems.insert(m_allMappedItems.end(), items.begin(), items.end());
    }
    UpdateMappedItemParameters parameters { int(m_allMappedItems.size()), position().center,
        truncatedZoom(position().zoom, 0), stateCounter() };
    // Keeps a repeated signal with the same count, centre, whole zoom and edit counter from
    // building again. The selection is not among these, which is why the selection methods call
    // updateGeometryLayers themselves.
    if (m_lastParameters == parameters)
        return;
    m_lastParameters = parameters;
    updateGeometryLayers();
    m_lastUpdateText = std::string("updated layer data: clustering = ")
        + (m_geometryLayers && m_geometryLayers->clusterOptions ? "true" : "false")
        + ", items = " + std::to_string(parameters.itemCount) + ", bounds = " + parameters.toString();
    meta::consolePrint(m_lastUpdateText);
}

void MapDataSource::updateGeometryLayers()
{
    if (m_disposed)
        return;
    GeometryLayersInput input;
    input.clusteredMarkersZoomThreshold = clusteredMarkersZoomThreshold();
    input.position = position();
    input.items = m_allMappedItems;
    if (m_viewDataSource) {
        // The callbacks go into layers and builds that can outlast the view or this object, so
        // they hold guarded pointers. If the view goes during a stepped build, items visited after
        // that get no layer settings.
        QPointer<MapViewDataSource> view(m_viewDataSource);
        input.layerOf = [view](std::int32_t group) -> std::optional<miravolt_api::MapViewFilter> {
            const MapViewObjectsFilter *layer = view ? view->infoModel().layer(group) : nullptr;
            if (!layer)
                return std::nullopt;
            return layer->mapViewFilter();
        };
    }
    input.markersOnly = markersOnly();
    QPointer<MapDataSource> self(this);
    input.onSelect = [self](const std::vector<MappedItemPtr> &items) {
        if (self)
            self->onSelect(items);
    };
    input.onPointTap = [self](const meta::LatLng &point) {
        if (self)
            Q_EMIT self->selectNearByPoint(point);
    };
    input.selectedItems = m_selectedMultipleItems;
    // The new number makes earlier builds stale before either path below is taken, so a small
    // build done at once also ends a large one still under way.
    const std::uint64_t generation = ++m_buildGeneration;
    // A small build has replaced the layers and emitted changed before this method returns. A
    // large one leaves the old layers in place until its last step.
    if (input.items.size() <= kItemsPerBuildStep) {
        m_buildingLayers = false;
        builtLayers(buildGeometryLayers(input));
        return;
    }
    m_buildingLayers = true;
    // The first step too runs on a turn of its own: the turn that asked for the build (an
    // answer applied, a lookup of the items in view) has done enough already.
    auto build = std::make_shared<GeometryLayersBuild>(std::move(input));
    QTimer::singleShot(1, this, [this, build, generation] { buildStep(build, generation); });
}

void MapDataSource::buildStep(const std::shared_ptr<GeometryLayersBuild> &build, std::uint64_t generation)
{
    // A stale step ends without setting another timer, and the build is released with the last
    // closure that holds it. m_buildingLayers is left alone because a newer request has already
    // set it for itself.
    if (m_disposed || generation != m_buildGeneration)
        return;
    // The last step only finishes the layers, which are then drawn in the same turn.
    QElapsedTimer step;
    step.start();
    // One slice is taken whatever the clock says, so a build always moves on. More slices follow
    // while items are left, the item limit of a step is not reached and the time budget lasts; the
    // clock is read only between slices.
    bool more = build->advance(kItemsPerBuildSlice);
    for (std::size_t taken = kItemsPerBuildSlice;
         more && taken < kItemsPerBuildStep && step.elapsed() < kBuildStepBudgetMs; taken += kItemsPerBuildSlice)
        more = build->advance(kItemsPerBuildSlice);
    // When the items have just run out, finishing() is still false and one more timer is set. The
    // advance of that next step finds nothing left, and finish gets the turn to itself.
    if (more || !build->finishing()) {
        // A timer rather than a posted call, so that the event loop runs its other work between.
        QTimer::singleShot(1, this, [this, build, generation] { buildStep(build, generation); });
        return;
    }
    m_buildingLayers = false;
    builtLayers(build->finish());
}

// The count goes up before the signal, so a listener reads the new layers together with the new
// count.
void MapDataSource::builtLayers(GeometryLayers layers)
{
    m_geometryLayers = std::move(layers);
    ++m_rebuildCount;
    Q_EMIT changed();
}

// On the object map page a press reports where the first item lies and leaves the selection alone;
// an empty list or a first item without a centroid reports nothing.
void MapDataSource::onSelect(const std::vector<MappedItemPtr> &items)
{
    if (m_isFromObjectMapPage) {
        if (!items.empty() && items.front()->centroid())
            Q_EMIT selectedItemCentroid(*items.front()->centroid());
        return;
    }
    updateSelectedMultipleItems(items);
}

std::optional<meta::LatLngBounds> MapDataSource::allMappedItemsViewBounds() const
{
    // Worked out on demand and kept until the next _updateMappedItems. The outer optional says
    // whether it was computed, so a result of no bounds is remembered too.
    if (!m_allMappedItemsViewBounds)
        m_allMappedItemsViewBounds = MappedItem::calculateViewBounds(m_allMappedItems);
    return *m_allMappedItemsViewBounds;
}

// While editing, 1 makes the builder's test z + 2 < 1 false from zoom 0 up, so the general rule
// clusters nothing. Otherwise the base layer's whole maximum zoom counts, up to 19: 22 gives 19
// and 17.5 gives 17.
int MapDataSource::clusteredMarkersZoomThreshold() const
{
    if (m_edits)
        return 1;
    const auto layer = m_baseLayers->currentLayer();
    const int maxZoom = truncatedZoom(layer.maxZoom, 19);
    return std::min(maxZoom, 19);
}

// The selectable threshold, or 16 without one, is lowered to the base layer's maximum zoom when
// that is smaller. With 16 and a maximum of 14.5 the result is 14, so full geometry stays within
// reach on such a layer.
int MapDataSource::markersOnlyZoomThreshold() const
{
    const auto &threshold = m_baseLayers->selectableThresholdZoom();
    const int server = truncatedZoom(threshold, 16);
    const auto layer = m_baseLayers->currentLayer();
    return layer.maxZoom ? std::min(truncatedZoom(layer.maxZoom, server), server) : server;
}

// The zoom is compared uncut: with a threshold of 16, 15.9 still shows markers only. Without edits
// the answer is false at every zoom.
bool MapDataSource::markersOnly() const
{
    return m_edits && position().zoom.value_or(0) < markersOnlyZoomThreshold();
}

bool MapDataSource::loadOnPanEnabled() const
{
    // Whole levels count: 16.9 is cut to 16 and refused, and 17 is the first to pass. A missing
    // zoom counts as 16 and is refused as well.
    return truncatedZoom(position().zoom, 16) > 16;
}

std::vector<MappedItemPtr> MapDataSource::selectItemsAtPoint(const meta::LatLng &point) const
{
    std::vector<MappedItemPtr> found;
    if (!m_viewDataSource || position().zoom.value_or(0) < markersOnlyZoomThreshold())
        return found;
    return itemsNearPoint(m_allMappedItems, truncatedZoom(position().zoom, 0), point);
}

// A pin is selected whatever `select` says. Other geographies are split into simple parts that are
// tested one by one. With `select` false the points of the parts hit join the drawn points
// instead, and the mode follows the last part hit that has one. changed is emitted even when
// nothing was hit.
void MapDataSource::geometryContainingPoint(const MappedItemPtr &item, const meta::LatLng &point, bool select)
{
    if (item && item->pin()) {
        updateSelectedMultipleItems({ item });
        setDrawingMode(DrawingMode::point);
        Q_EMIT changed();
        return;
    }
    const std::string wkt = item && item->geographyData().has_wkt() ? item->geographyData().wkt().value() : "";
    std::vector<WktGeometry> parts;
    try {
        parts = GeometryCollectionEditor::flattenGeometries(GeometryCollectionEditor::extractGeometries(wkt));
    } catch (const std::exception &) {
        // A text the editing model does not take holds no part to hit.
    }
    LatLngList remembered;
    for (const auto &part : parts) {
        if (!GeometryCollectionEditor::isPointInGeometry(point, part))
            continue;
        if (select)
            updateSelectedMultipleItems({ item });
        else {
            const auto points = pointsOf(part);
            remembered.insert(remembered.end(), points.begin(), points.end());
        }
        if (const auto mode = modeOfType(part.type))
            setDrawingMode(*mode);
    }
    m_drawnPoints.insert(m_drawnPoints.end(), remembered.begin(), remembered.end());
    Q_EMIT changed();
}

void MapDataSource::updateSelectedMultipleItems(const std::vector<MappedItemPtr> &items, bool addOnly)
{
    // Removal follows the selection as it was before the pass; an append is checked against
    // the keys selected so far in the pass too, so that no asset is ever selected twice (a
    // second area over the same assets, the points of one multipoint asset).
    std::unordered_set<std::string> before;
    for (const auto &selected : m_selectedMultipleItems)
        before.insert(meta::objectKeyString(selected->objectKey()));
    std::unordered_set<std::string> keys = before;
    std::vector<MappedItemPtr> copy = m_selectedMultipleItems;
    for (const auto &item : items) {
        if (!item)
            continue;
        const std::string key = meta::objectKeyString(item->objectKey());
        // With asset A selected, a pass over A and B takes A out and adds asset B; with addOnly A
        // stays and B is added. Removal goes by key alone, whereas only assets are appended.
        if (before.count(key) && !addOnly) {
            std::erase_if(copy,
                [&](const MappedItemPtr &selected) { return meta::objectKeyString(selected->objectKey()) == key; });
            keys.erase(key);
        } else if (isAsset(*item) && !keys.count(key)) {
            copy.push_back(item);
            keys.insert(key);
        }
    }
    m_selectedMultipleItems = std::move(copy);
    // Listeners hear of the selection first; the layers that show it follow with changed, for a
    // large build some turns later.
    Q_EMIT selectedMultipleItemsChanged();
    updateGeometryLayers();
}

void MapDataSource::clearSelectedItems()
{
    m_selectedMultipleItems.clear();
    Q_EMIT selectedMultipleItemsChanged();
    updateGeometryLayers();
}

void MapDataSource::toggleIsDrawing()
{
    m_isDrawing = !m_isDrawing;
    Q_EMIT isDrawingChanged();
    Q_EMIT changed();
}

// Setting the same mode again is silent. changed is not emitted here; callers such as
// startNewDrawing emit it once after their other steps.
void MapDataSource::setDrawingMode(DrawingMode mode)
{
    if (m_drawingMode == mode)
        return;
    m_drawingMode = mode;
    Q_EMIT drawingModeChanged();
}

void MapDataSource::setGeometryAction(GeometryAction action)
{
    if (m_geometryAction == action)
        return;
    m_geometryAction = action;
    Q_EMIT geometryActionChanged();
}

void MapDataSource::setCurrentZoom(int zoom)
{
    if (m_currentZoom == zoom)
        return;
    m_currentZoom = zoom;
    Q_EMIT currentZoomChanged();
}

void MapDataSource::setTrackingMode(MapTrackingMode mode)
{
    if (m_trackingMode == mode)
        return;
    m_trackingMode = mode;
    Q_EMIT trackingModeChanged();
}

// Emits nothing, so the callers announce the result. The set of animated pins is shared by the
// whole program, and emptying it lets a pin at the same coordinates drop again in the next
// drawing.
void MapDataSource::resetDrawingState(bool clearShapes)
{
    m_drawnPoints.clear();
    alreadyAnimated().clear();
    if (clearShapes)
        m_drawnShapes.clear();
}

// Starts from nothing: the earlier shapes and the edited map object are cleared as well, whereas
// startEditDrawing keeps both.
void MapDataSource::startNewDrawing(GeometryType type)
{
    resetDrawingState(true);
    setDrawingMode(drawingModeFor(type));
    if (m_edits)
        m_edits->clearMapObject();
    Q_EMIT changed();
}

void MapDataSource::startEditDrawing(GeometryType type)
{
    resetDrawingState(false);
    setDrawingMode(drawingModeFor(type));
    Q_EMIT changed();
}

void MapDataSource::cancelDrawing()
{
    resetDrawingState(false);
    setDrawingMode(DrawingMode::none);
    setGeometryAction(GeometryAction::none);
    Q_EMIT changed();
}

// Selecting takes at least four drawn points; with three nothing is added. The items are tested
// before cancelDrawing, which empties the points and ends the drawing in every case. Assets in the
// area that were already selected stay so, because the update only adds.
void MapDataSource::saveDrawnAreaObjects(bool select)
{
    if (select && m_drawnPoints.size() > 3) {
        std::vector<MappedItemPtr> within;
        for (const auto &item : m_allMappedItems) {
            if (!isAsset(*item) || isBadGeography(item->geography()))
                continue;
            if (item->isGeographyWithinDrawnArea(m_drawnPoints))
                within.push_back(item);
        }
        updateSelectedMultipleItems(within, true);
    }
    cancelDrawing();
}

// Does its work once, whether called early or by the destructor. A build step still waiting on its
// timer sees the flag and ends without touching the layers.
void MapDataSource::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_rereadTimer)
        m_rereadTimer->cancel();
    if (m_reloadTimer)
        m_reloadTimer->cancel();
    for (const auto &subscription : m_subscriptions)
        disconnect(subscription);
    m_subscriptions.clear();
    // The search source is a child: it is released with this object.
    if (m_ownsSearch)
        m_searchDataSource->dispose();
}

std::vector<StackedLayer> stackedLayers(const MapDataSource &source)
{
    std::vector<StackedLayer> stack;
    // Until a first build has finished there are no object layers, yet the search hit and the
    // drawing are still listed.
    if (const auto &layers = source.geometryLayers()) {
        if (layers->polygonLayer)
            stack.push_back({ QStringLiteral("polygons"), *layers->polygonLayer });
        if (layers->polylineLayer)
            stack.push_back({ QStringLiteral("polylines"), *layers->polylineLayer });
        if (layers->mapObjectBasedOnOrderNumber) {
            for (const auto &[order, group] : *layers->mapObjectBasedOnOrderNumber) {
                // part counts the layers present, not their kinds. Order 3 with polygons and
                // markers gives order_3_0 and order_3_1; once lines appear, the markers become
                // order_3_2.
                int part = 0;
                for (const auto &layer : group) {
                    const QString id = QStringLiteral("order_%1_%2").arg(order).arg(part++);
                    std::visit([&](const auto &description) { stack.push_back({ id, description }); }, layer);
                }
            }
        }
        stack.push_back({ QStringLiteral("markers"), layers->markerLayer });
        if (layers->clusterOptions)
            stack.push_back({ QStringLiteral("clusters"), layers->clusterOptions });
    }
    const auto &search = source.searchDataSource().result();
    if (search && search->location)
        stack.push_back({ QStringLiteral("searched_location"), buildSearchedLocationMarkerLayer(*search) });
    const auto &points = source.drawnPoints();
    // One drawn point gives a pin, two add the line, and three add the area unless a line is being
    // drawn. The pins go in last, after both.
    if (points.size() >= 2)
        stack.push_back({ QStringLiteral("geo_fencing_line"), buildGeoFencingPolylineLayer(points) });
    if (points.size() >= 3 && source.drawingMode() != DrawingMode::line)
        stack.push_back({ QStringLiteral("geo_fencing_area"), buildGeoFencingPolygonLayer(points) });
    if (!points.empty())
        stack.push_back({ QStringLiteral("geo_fencing_pins"),
            buildGeoFencingMarkerLayer(points, source.drawingMode() == DrawingMode::point) });
    return stack;
}

} // namespace map

#include "moc_map_data_source.cpp"
