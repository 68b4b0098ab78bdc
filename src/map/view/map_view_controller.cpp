/*
 * Drives one map without widgets. Start-up creates the position source, awaits the data source's
 * first load and only then subscribes to its signals and reports ready; the camera moves to the
 * initial position and the zoom correction wait for that state. Gestures are resolved against the
 * data source into tapped items, a multiple selection or edits of the focused object, and camera
 * moves go through an attached map controller that may be absent. Work that resumes after an await
 * first checks that the object still exists, and disposal cuts the subscriptions and stops the
 * countdown.
 */
#include "map/view/map_view_controller.h"

#include "map/canvas/core/map_camera.h"
#include "map/canvas/core/map_controller.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/geometry/geography.h"
#include "map/geometry/map_geometry_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/position/location.h"
#include "map/search/location_search_model.h"
#include "map/search/map_location_search_data_source.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/values/api_version_gate.h"
#include "record/tag_as_inspected_result_stream.h"
#include "store/tile_cache_stores.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

namespace map {

namespace {

// Writes the shortest decimal form that reads back as the same double, independent of the locale.
// That form needs at most 24 characters, so the 32-byte buffer suffices and the error code is not
// consulted.
std::string number(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

bool isPointStyle(const std::optional<miravolt_api::Style> &style)
{
    if (!style || !style->has_styletype())
        return false;
    const std::string &type = style->styletype();
    return type == "icon_style" || type == "font_style";
}

// The total order of doubles: -0.0 before 0.0, NaN last.
bool totalLess(double a, double b)
{
    // Two NaN values compare equal and a single NaN sorts last. A plain < would break the strict
    // ordering that std::sort requires as soon as one coordinate is NaN.
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan)
        return !aNan && bNan;
    if (a == b)
        return std::signbit(a) && !std::signbit(b);
    return a < b;
}

// Twice the signed area of the triangle o, a, p, with longitude as x and latitude as y. It is
// positive when the path turns left: (0, 0), (1, 0), (1, 1) gives 1. Zero means the three lie on
// one line.
double cross(const meta::LatLng &o, const meta::LatLng &a, const meta::LatLng &p)
{
    return (a.longitude - o.longitude) * (p.latitude - o.latitude)
        - (a.latitude - o.latitude) * (p.longitude - o.longitude);
}

// Keeps the chain turning strictly left by dropping its tail until p fits. With (0, 0), (1, 0) in
// the chain, p = (2, 0) gives 0 and removes (1, 0), so points in the middle of an edge do not
// survive.
void pushChain(std::vector<meta::LatLng> &chain, const meta::LatLng &p)
{
    while (chain.size() >= 2) {
        const double turn = cross(chain[chain.size() - 2], chain.back(), p);
        // A turn that is not a number stops the removal.
        if (!(turn <= 0))
            break;
        chain.pop_back();
    }
    chain.push_back(p);
}

} // namespace

void LocationEnabled::setValue(bool value)
{
    // Listeners hear about real changes only; storing the same answer again is silent.
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT changed();
}

LocationEnabled &locationEnabled()
{
    // Allocated once and not deleted, so no static destructor can take it away from code still
    // running at exit.
    static LocationEnabled *enabled = new LocationEnabled;
    return *enabled;
}

MapViewController::MapViewController(MapDataSource &dataSource, MapViewControllerOptions options, QObject *parent)
    : QObject(parent), m_dataSource(&dataSource), m_options(std::move(options))
{
    if (!m_options.makeLocation)
        m_options.makeLocation = [] { return initLocation(); };
    // The map:: prefix selects the free function. The member of the same name calls this very
    // option.
    if (!m_options.lastKnownPosition)
        m_options.lastKnownPosition = [] { return map::lastKnownPosition(); };
    if (!m_options.zoomRange)
        m_options.zoomRange = [this] {
            const store::MapTileLayer layer = m_dataSource->baseLayers().currentLayer();
            // A layer without limits of its own gets the range 0 to 21.
            return std::pair { layer.minZoom.value_or(0.0), layer.maxZoom.value_or(21.0) };
        };
}

MapViewController::~MapViewController()
{
    if (!m_disposed)
        dispose();
}

void MapViewController::attachMap(MapController *controller)
{
    // Not owned: the controller must stay valid until another call replaces it. Passing null
    // detaches the map, and camera moves then do nothing.
    m_mapController = controller;
}

QCoro::Task<void> MapViewController::initState()
{
    // Slots of the signal below, or code running during the awaited load, may destroy or dispose
    // of this object. Members are therefore touched again only after checking self and m_disposed.
    QPointer<MapViewController> self(this);
    m_initialised = true;
    Q_EMIT initialisedReached();
    if (!self || m_disposed)
        co_return;
    m_location = m_options.makeLocation();
    LocationSearchModel &search = m_dataSource->searchDataSource().model();
    // The search gets a starting location at once, the last device position or else the map's
    // centre; later positions arrive through the subscription below.
    search.setLocation(lastKnownPosition().value_or(m_dataSource->position().center));
    m_locationSubscription = connect(m_location.get(), &Location::positionChanged, this,
        [this](const meta::LatLng &position) { m_dataSource->searchDataSource().model().setLocation(position); });
    co_await m_dataSource->loadAll(false);
    if (!self || m_disposed)
        co_return;
    // Awaits the task and drops its bool result, so that a slot can start a selection without
    // waiting for it. The task is a parameter and so lives in the coroutine's own frame.
    const auto runDetached = [](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await std::move(task); };
    // These subscriptions follow the load on purpose: changes signalled while it runs trigger
    // neither a selection nor a zoom correction.
    m_subscriptions.push_back(connect(m_dataSource, &MapDataSource::selectNearByPoint, this,
        [this, runDetached](const meta::LatLng &point) { runDetached(zoomOrUpdateSelection(point, true)); }));
    m_subscriptions.push_back(connect(m_dataSource, &MapDataSource::selectedItemCentroid, this,
        [this, runDetached](const meta::LatLng &point) { runDetached(zoomOrUpdateSelection(point, true, true)); }));
    m_subscriptions.push_back(
        connect(&record::tagAsInspectedResultStream(), &record::TagAsInspectedResultStream::result, this,
            [this](bool tagged) {
                if (tagged)
                    m_dataSource->clearSelectedItems();
            }));
    m_subscriptions.push_back(
        connect(m_dataSource, &MapDataSource::changed, this, &MapViewController::onDataSourceChanged));
    m_ready = true;
    Q_EMIT readyReached();
}

QCoro::Task<bool> MapViewController::zoomOrUpdateSelection(meta::LatLng point, bool zoomIn, bool longPress)
{
    if (m_disposed)
        co_return false;
    const double threshold = m_dataSource->markersOnlyZoomThreshold();
    // Below the threshold a tap only zooms in and reports false. With a threshold of 17 and a zoom
    // of 12, the camera goes to 17 and nothing is selected. An unknown zoom counts as 0.
    if (zoomIn && m_dataSource->position().zoom.value_or(0) < threshold) {
        moveCamera(point, threshold);
        co_return false;
    }
    const auto started = std::chrono::steady_clock::now();
    // Brings the mapped items in line with the present camera before the lookup; skipped when the
    // view, the map or its camera is missing.
    if (MapViewDataSource *view = m_dataSource->viewDataSource(); view && m_mapController)
        if (const auto camera = m_mapController->camera(); camera.value().has_value())
            view->setMappedItemsAtPosition(camera.value()->position());
    std::vector<MappedItemPtr> items = m_dataSource->selectItemsAtPoint(point);
    // Keeps the first ten hits in the order the data source returned them.
    if (items.size() > kMaxTappedItems)
        items.resize(kMaxTappedItems);
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    meta::consolePrint("Selected " + std::to_string(items.size()) + " items in " + std::to_string(elapsed) + " ms");
    // On an object's map page a hit is not required: a long press on an empty spot can still place
    // the object, and a plain tap there empties the tapped items.
    if (!items.empty() || m_dataSource->isFromObjectMapPage()) {
        if (longPress) {
            handleLongPressSelection(point, items);
        } else {
            m_tappedItems = std::move(items);
            Q_EMIT tappedItemsChanged();
        }
        co_return true;
    }
    co_return false;
}

void MapViewController::handleLongPressSelection(const meta::LatLng &point, const std::vector<MappedItemPtr> &items)
{
    if (!m_dataSource->isFromObjectMapPage()) {
        m_dataSource->updateSelectedMultipleItems(items);
        return;
    }
    const MappedItemPtr focused = focus();
    const bool pin = focused && focused->pin() ? true : mapObjectIsPin();
    // From this API version on, an asset is handled by looking up the geometry under the point,
    // and the focused item is not moved here.
    if (meta::apiVersionAtLeast("4.4.2") && m_dataSource->objectType() == miravolt_api::ObjectType_Asset) {
        m_dataSource->geometryContainingPoint(focused, point, pin);
        m_dataSource->setGeometryAction(GeometryAction::selectArea);
        return;
    }
    // A focused item that already has a centroid and is not a pin stays where it is; a pin, or an
    // item without a position yet, goes on to be moved to the point.
    if (focused && focused->centroid() && !pin)
        return;
    selectLongPressedPoint(point);
}

void MapViewController::selectLongPressedPoint(const meta::LatLng &point)
{
    if (m_dataSource->edits())
        moveFocus(point, true);
}

void MapViewController::moveFocus(const meta::LatLng &point, bool move, std::optional<bool> isPolygon)
{
    MapEditingLayerDataSource *edits = m_dataSource->edits();
    if (!edits || !edits->canEdit())
        return;
    // The move flag wins over isPolygon, and an absent isPolygon means a line. Both area calls
    // take the points drawn so far along with the new one.
    if (move)
        edits->move(point);
    else if (isPolygon.value_or(false))
        edits->addPolygonArea(point, m_dataSource->drawnPoints());
    else
        edits->addLineArea(
            point, m_dataSource->drawnPoints(), m_dataSource->geometryAction() == GeometryAction::selectArea);
}

// Goes from the most specific evidence to the least: the focused item's own pin, its geography,
// its style, then the editing layer's style. If none of them says point, the object type decides,
// and all types but assets count as pins.
bool MapViewController::mapObjectIsPin() const
{
    const MappedItemPtr focused = focus();
    if (focused && focused->pin())
        return true;
    if (focused && focused->geography() && focused->geography()->kind() == GeographyKind::point)
        return true;
    if (focused && isPointStyle(focused->style()))
        return true;
    if (MapEditingLayerDataSource *edits = m_dataSource->edits(); edits && isPointStyle(edits->mapStyle()))
        return true;
    return m_dataSource->objectType() != miravolt_api::ObjectType_Asset;
}

void MapViewController::updateSelectionWithinBounds(std::optional<QPointF> a, std::optional<QPointF> b)
{
    if (!a || !b || !m_mapController)
        return;
    // The two corners may come in any order. From (50, 80) and (20, 100) the top left becomes (20,
    // 80) and the bottom right (50, 100).
    const QPointF topLeft(std::min(a->x(), b->x()), std::min(a->y(), b->y()));
    const QPointF bottomRight(std::max(a->x(), b->x()), std::max(a->y(), b->y()));
    const auto first = m_mapController->screenToLatLng(topLeft);
    const auto second = m_mapController->screenToLatLng(bottomRight);
    // If a corner cannot be converted, both the selection and the drawing state stay as they were.
    if (!first.value().has_value() || !second.value().has_value())
        return;
    const meta::LatLngBounds rectangle(*first.value(), *second.value());
    std::vector<MappedItemPtr> inside;
    for (const MappedItemPtr &item : m_dataSource->allMappedItems()) {
        if (item->objectKey().objecttype() != miravolt_api::ObjectType_Asset)
            continue;
        const GeographyPtr geography = item->geography();
        if (!geography || geography->kind() == GeographyKind::bad)
            continue;
        if (item->isWithinBounds(rectangle))
            inside.push_back(item);
    }
    // Passed on even when nothing lies inside, and the drawing state is toggled in that case too.
    m_dataSource->updateSelectedMultipleItems(inside, true);
    m_dataSource->toggleIsDrawing();
}

void MapViewController::addPointToFreeArea(const meta::LatLng &point)
{
    // A reference into the data source, so the assignment at the end replaces the stored points
    // themselves.
    std::vector<meta::LatLng> &points = m_dataSource->drawnPoints();
    points.push_back(point);
    // A line keeps its points in the order they were drawn; the hull would reorder them and drop
    // the inner ones.
    if (points.size() < 3 || m_dataSource->drawingMode() == DrawingMode::line)
        return;
    points = computeConvexHull(points);
}

// Andrew's monotone chain. For the corners (0, 0), (4, 0), (4, 4), (0, 4) and the inner point (2,
// 2), the lower chain ends as (0, 0), (4, 0), (4, 4) and the upper as (4, 4), (0, 4), (0, 0).
// Without their last points they join into the four corners, and (2, 2) is gone.
std::vector<meta::LatLng> MapViewController::computeConvexHull(std::vector<meta::LatLng> points)
{
    if (points.size() < 4)
        return points;
    std::sort(points.begin(), points.end(), [](const meta::LatLng &a, const meta::LatLng &b) {
        // Orders by longitude, then latitude. Longitudes that compare equal, two NaN values or 0.0
        // and -0.0 included, fall through to the latitude.
        if (a.longitude != b.longitude || std::isnan(a.longitude) || std::isnan(b.longitude))
            if (totalLess(a.longitude, b.longitude) || totalLess(b.longitude, a.longitude))
                return totalLess(a.longitude, b.longitude);
        return totalLess(a.latitude, b.latitude);
    });
    std::vector<meta::LatLng> lower;
    for (const auto &p : points)
        pushChain(lower, p);
    std::vector<meta::LatLng> upper;
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        pushChain(upper, *it);
    // The last point of each chain is the first of the other, so it is removed before joining.
    // Neither chain can be empty here, as each push leaves at least one point.
    lower.pop_back();
    upper.pop_back();
    std::vector<meta::LatLng> hull;
    // The duplicate check matters for degenerate input: four identical points leave the same point
    // in both chains, and the result is that one point.
    for (const auto &chain : { lower, upper })
        for (const auto &p : chain)
            if (std::none_of(hull.begin(), hull.end(), [&](const meta::LatLng &q) {
                    return q.latitude == p.latitude && q.longitude == p.longitude;
                }))
                hull.push_back(p);
    return hull;
}

void MapViewController::moveToInitialPosition()
{
    if (!m_ready)
        return;
    // A focused object with a position takes precedence over the extent of the view.
    if (hasFocus())
        moveToFocus();
    else
        moveToExtent();
}

void MapViewController::moveToExtent()
{
    if (!m_ready)
        return;
    MapViewDataSource *view = m_dataSource->viewDataSource();
    const std::optional<meta::LatLngBounds> extent = view ? view->infoModel().defaultExtent() : std::nullopt;
    // Without a default extent the mapped items are framed, and without items the camera goes to a
    // default location derived from the last device position, at zoom 16 if that names none.
    if (!extent) {
        if (!m_dataSource->allMappedItems().empty()) {
            fitBounds();
            return;
        }
        const MapPosition fallback = defaultLocation(lastKnownPosition());
        moveCamera(fallback.center, fallback.zoom.value_or(16));
        meta::debugLog().info("Moved to default location (" + number(fallback.center.latitude) + ","
            + number(fallback.center.longitude) + ")");
        return;
    }
    // An extent can only have come from a view, so view is not null from here on. The zoom is the
    // view's default, else the current one, else 16.
    const double zoom = view->infoModel().defaultZoomLevel()
        ? double(*view->infoModel().defaultZoomLevel())
        : m_dataSource->position().zoom.value_or(16);
    const meta::LatLng center = extent->center();
    moveCamera(center, zoom);
    // Uses the target position and not the camera, so the items are set for it even when no map is
    // attached and the move above did nothing.
    view->setMappedItemsAtPosition(MapPosition { center, extent, zoom });
    const miravolt_api::LatLngBounds wire = extent->apiType();
    meta::debugLog().info("Moved to location (" + number(wire.lat1()) + "," + number(wire.lng1()) + ","
        + number(wire.lat2()) + "," + number(wire.lng2()) + "," + number(zoom) + ")");
}

void MapViewController::fitBounds()
{
    const std::optional<meta::LatLngBounds> bounds = m_dataSource->allMappedItemsViewBounds();
    if (!bounds || !m_mapController)
        return;
    (void)m_mapController->fitBounds(*bounds, FitBoundsOptions { .padding = kFitPadding, .minZoom = 0 });
}

void MapViewController::moveToFocus()
{
    if (!m_ready || !hasFocus() || !m_mapController)
        return;
    const auto camera = m_mapController->camera();
    // Centres on the item and keeps the current zoom. hasFocus() above has ensured that the
    // centroid exists.
    if (camera.value().has_value())
        moveCamera(*focus()->centroid(), camera.value()->zoom());
}

bool MapViewController::hasFocus() const
{
    const MappedItemPtr focused = focus();
    return focused && focused->centroid().has_value();
}

bool MapViewController::canEditFocus() const
{
    return m_dataSource->edits() && m_dataSource->edits()->canEdit();
}

QCoro::Task<void> MapViewController::tryEnableLocation(QObject *context)
{
    QPointer<MapViewController> self(this);
    // Permission is requested only while it is not yet granted. A refusal leaves the value false,
    // so a later call asks again.
    if (!locationEnabled().value() && m_location) {
        const bool granted = co_await m_location->requestPermission(context);
        if (!self)
            co_return;
        locationEnabled().setValue(granted);
    }
    // Fetches a first position without making the caller wait. The pointer is passed as a
    // parameter, since a capture would die with the temporary lambda while the coroutine is still
    // suspended.
    if (m_location && !lastKnownPosition() && locationEnabled().value())
        [](QPointer<MapViewController> controller) -> QCoro::Task<void> {
            if (controller && controller->m_location)
                co_await controller->m_location->refresh();
        }(self);
}

QCoro::Task<void> MapViewController::moveToGpsPosition()
{
    if (!canMoveToGpsPosition())
        co_return;
    QPointer<MapViewController> self(this);
    // The object may vanish or the map be detached during the refresh, so both are checked again,
    // and the position is read only afterwards to pick up a new one.
    co_await m_location->refresh();
    if (!self || !m_mapController)
        co_return;
    const auto camera = m_mapController->camera();
    const auto position = lastKnownPosition();
    if (!camera.value().has_value() || !position)
        co_return;
    // Zooms in to at least 18 but not out: 15 becomes 18, while 19 stays 19.
    moveCamera(*position, std::max(camera.value()->zoom(), 18.0));
}

bool MapViewController::canMoveToGpsPosition() const
{
    return m_ready && m_location && locationEnabled().value() && lastKnownPosition().has_value();
}

std::optional<meta::LatLng> MapViewController::lastKnownPosition() const
{
    return m_options.lastKnownPosition();
}

void MapViewController::setCountdown(int value)
{
    if (m_countdown == value)
        return;
    m_countdown = value;
    Q_EMIT countdownChanged();
}

void MapViewController::startCountdown()
{
    // Cancelling first keeps two timers from counting at once. The count itself is left as it is,
    // so a restart at 2 goes on from 2.
    cancelCountdown();
    m_countdownRunning = true;
    m_countdownTimer = meta::runAfter(meta::Duration(1000), this, [this] { countdownTick(); });
}

void MapViewController::cancelCountdown()
{
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    m_countdownTimer.reset();
    m_countdownRunning = false;
}

void MapViewController::countdownTick()
{
    // Each timer fires once and is armed again below. From 4 the ticks give 3, 2 and 1 after one,
    // two and three seconds; the fourth stops the countdown and restores 4.
    if (m_countdown <= 1) {
        cancelCountdown();
        setCountdown(kCountdownStart);
        return;
    }
    setCountdown(m_countdown - 1);
    m_countdownTimer = meta::runAfter(meta::Duration(1000), this, [this] { countdownTick(); });
}

void MapViewController::onDataSourceChanged()
{
    if (!m_ready || m_disposed || !m_mapController)
        return;
    const auto camera = m_mapController->camera();
    if (!camera.value().has_value())
        return;
    const auto [minZoom, maxZoom] = m_options.zoomRange();
    const double zoom = camera.value()->zoom();
    // The allowed range can change with the base layer. With a maximum of 19, a camera at 20.5 is
    // set to 19 around the same centre; a zoom within the range causes no move.
    if (zoom > maxZoom)
        moveCamera(camera.value()->center(), maxZoom);
    else if (zoom < minZoom)
        moveCamera(camera.value()->center(), minZoom);
}

MappedItemPtr MapViewController::focus() const
{
    MapEditingLayerDataSource *edits = m_dataSource->edits();
    // Null when there is no editing layer, so callers have to test the result.
    return edits ? edits->focusedItem() : nullptr;
}

void MapViewController::moveCamera(const meta::LatLng &center, double zoom)
{
    if (m_mapController)
        (void)m_mapController->move(center, zoom);
}

void MapViewController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is torn down, so a second call returns at once and a suspended
    // initState() stops when it resumes. m_ready keeps its value, which is why some methods test
    // both flags.
    m_disposed = true;
    for (const auto &connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
    m_tappedItems.clear();
    disconnect(m_locationSubscription);
    // The position source is shut down but still owned, so location() keeps returning it until
    // this object is destroyed.
    if (m_initialised && m_location)
        m_location->dispose();
    cancelCountdown();
}

} // namespace map

#include "moc_map_view_controller.cpp"
