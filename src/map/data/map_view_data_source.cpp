/*
 * Answers camera moves from a cache of map items and fills that cache from the server or the
 * offline database. A load reads the layers, restores the cache, shows what it holds for the
 * position, fetches the visible bounds, stores the answer and looks the position up again. Lookups
 * fill m_positionItems, and the layer filter derives m_mappedItems from them, so toggling a layer
 * needs no lookup. m_lastSnapped skips repeated lookups and has to be reset whenever the cache
 * changes. Loads are coroutines that can outlive the object, so they check a QPointer after
 * waiting before they touch members again.
 */
#include "map/data/map_view_data_source.h"

#include "map/data/map_view_info_model.h"
#include "map/data/mapped_items_store.h"
#include "map/geometry/zoom_levels.h"

#include "api/helpers/info_notification.h"
#include "map/data/offline_mode.h"
#include "meta/log/logging_client.h"
#include "meta/results/errors.h"
#include "meta/results/failure_queries.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query_storage.h"
#include "query/map_objects.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace map {

namespace {

// The fraction is cut off, so zoom 14.9 gives 14. A missing zoom stays missing, which loadDataSet
// tells apart from zoom 0.
std::optional<int> integerZoom(const MapPosition &position)
{
    if (!position.zoom)
        return std::nullopt;
    return int(std::trunc(*position.zoom));
}

std::string truncated(const std::string &text)
{
    return text.size() > 40 ? text.substr(0, 40) + "..." : text + " ...";
}

// Latitude comes first, with the stream's default of six significant digits: 48.137154 becomes
// 48.1372.
std::string corner(double latitude, double longitude)
{
    std::ostringstream out;
    out << latitude << " " << longitude;
    return out.str();
}

// Reports a streamed fetch's progress to its data source while the source lives.
class DataSourceProgress final : public query::MapLoadProgress {
public:
    explicit DataSourceProgress(MapViewDataSource *source) : m_source(source) {}
    std::string currentText() const override { return m_source ? m_source->progress().progressText : std::string(); }
    void publish(double fraction, std::string text) override
    {
        if (m_source)
            m_source->publishProgress({fraction, std::move(text)});
    }

private:
    QPointer<MapViewDataSource> m_source;
};

} // namespace

// Defined here because the header only forward-declares FindQuery, while an optional needs the
// complete type.
struct MapViewDataSource::Pending {
    std::optional<miravolt_api::FindQuery> findQuery;
};

// The info model is built from the member, since the parameter has been moved from by then. This
// relies on m_contextQuery being declared before m_infoModel.
MapViewDataSource::MapViewDataSource(query::ContextQuery contextQuery, QObject *parent)
    : MapGeometryDataSource(parent),
      m_contextQuery(std::move(contextQuery)),
      m_infoModel(new MapViewInfoModel(m_contextQuery, this)),
      m_pending(std::make_unique<Pending>()),
      m_position(defaultLocation())
{
}

// The flag falls before any member is destroyed, so indexing that still runs can learn from its
// shared copy that the cache is going away.
MapViewDataSource::~MapViewDataSource()
{
    *m_alive = false;
}

std::string MapViewDataSource::key() const
{
    return m_contextQuery.key();
}

// A map that shows nothing at its position is still not empty while the cache holds objects
// elsewhere.
bool MapViewDataSource::isEmpty() const
{
    return m_positionItems.empty() && m_lastResultEmpty && (!m_itemsStore || m_itemsStore->empty());
}

const std::optional<miravolt_api::FindQuery> &MapViewDataSource::findQuery() const
{
    return m_pending->findQuery;
}

// Clearing m_subscribed lets a later load connect again.
void MapViewDataSource::dispose()
{
    disconnect(m_infoModel, nullptr, this, nullptr);
    m_subscribed = false;
}

QCoro::Task<void> MapViewDataSource::load(bool reload)
{
    return load(reload, false, std::nullopt);
}

QCoro::Task<void> MapViewDataSource::load(bool reload, bool reset, std::optional<MapPosition> position)
{
    QPointer<MapViewDataSource> self(this);
    if (m_rereadInfo || !m_infoModel->isQueryInfoLoaded()) {
        // Cleared before the wait, so that a reread asked for meanwhile is kept for the next load.
        m_rereadInfo = false;
        const bool loaded = co_await m_infoModel->load();
        if (!self || !loaded)
            co_return;
    }
    co_await initStore();
    if (!self)
        co_return;
    // Connected after the first info load, whose own signals therefore start no filtering. The
    // flag keeps later loads from connecting twice.
    if (!m_subscribed) {
        m_subscribed = true;
        connect(m_infoModel, &MapViewInfoModel::changed, this, &MapViewDataSource::filterMappedItems);
    }
    // Shows cached items before the fetch and makes the given position current, which loadDataSet
    // then reads. A position without bounds is not taken over.
    setMappedItemsAtPosition(position.value_or(m_position));
    if (reset && m_itemsStore) {
        m_itemsStore->reset();
        m_lastSnapped.reset();
    }
    const std::optional<meta::LatLngBounds> loadedBounds = co_await loadDataSet(reload, m_position.bounds);
    if (!self)
        co_return;
    // Without bounds of its own, the position becomes that of the loaded objects. It gets no zoom,
    // so no layer is hidden by its zoom range.
    MapPosition next = m_position;
    if (loadedBounds && !m_position.bounds)
        next = MapPosition{loadedBounds->center(), loadedBounds, std::nullopt};
    setMappedItemsAtPosition(next);
}

QCoro::Task<void> MapViewDataSource::initStore()
{
    if (m_itemsStore)
        co_return;
    QPointer<MapViewDataSource> self(this);
    std::optional<MappedItemsStore> stored;
    // Offline, a cache of the online objects is never shown.
    if (!mapOfflineModeActive())
        stored = co_await MappedItemsStore::loadInBackground(m_contextQuery);
    // An overlapping load may have created the cache during the wait; replacing it would lose the
    // items it has taken in.
    if (!self || m_itemsStore)
        co_return;
    if (stored && stored->contextQuery().key() == m_contextQuery.key()) {
        m_itemsStore = std::make_unique<MappedItemsStore>(std::move(*stored));
    } else {
        // Through the cache, so that no save still queued brings the file back.
        MappedItemsStore::clearMapObjects(m_contextQuery);
        query::ContextQueryStorage::clearAll(m_contextQuery);
        m_itemsStore = std::make_unique<MappedItemsStore>(m_contextQuery);
    }
    m_lastSnapped.reset();
}

// Busy follows the count: when one of two overlapping fetches ends, 1 is left and the status stays
// busy. The reload flag is the latest caller's.
void MapViewDataSource::publishBusy(bool reload)
{
    m_busyStatus = {m_runningFetches > 0, reload};
    Q_EMIT busyStatusChanged();
}

void MapViewDataSource::publishProgress(ProgressState progress)
{
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

// Looks up the stored result of the query's own find, changed to have no limit or field names and
// to include coordinates. A list is converted to map objects; null or another type fails both
// casts and gives no value.
QCoro::Task<std::optional<miravolt_api::FindMapObjectsResult>> MapViewDataSource::initialDataSet()
{
    miravolt_api::FindQuery find = m_contextQuery.findQuery();
    find.clear_limit();
    find.clear_fieldnames();
    find.set_x_includecoordinates(true);
    std::shared_ptr<const google::protobuf::Message> stored;
    try {
        stored = co_await store::recordStore().getViewFindResultData(std::move(find));
    } catch (...) {
        // No offline copy to start from: the map asks the offline database as usual.
        meta::debugLog()(meta::Result<>(meta::Err::coerce(std::current_exception())));
    }
    if (const auto *list = dynamic_cast<const miravolt_api::FindResult *>(stored.get()))
        co_return query::recordSetToMapObjectsRecordSet(*list);
    if (const auto *objects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(stored.get()))
        co_return *objects;
    co_return std::nullopt;
}

// Takes the answer from the first source that applies: a stored result, an empty success when no
// layer is visible, or a fetch. Returns no bounds after a failure or an empty answer.
QCoro::Task<std::optional<meta::LatLngBounds>> MapViewDataSource::loadDataSet(bool reload,
                                                                             std::optional<meta::LatLngBounds> bounds)
{
    QPointer<MapViewDataSource> self(this);
    ++m_runningFetches;
    publishBusy(reload);
    m_timedOut = false;

    std::optional<query::MapObjectsAnswer> answer;
    std::set<std::int32_t> selected(m_infoModel->selectedLayers().begin(), m_infoModel->selectedLayers().end());

    // Tried once per data source. The flag is set before the wait, so an overlapping load goes
    // straight on to the normal fetch.
    if (!m_initialDataSetTried && mapOfflineModeActive() && m_contextQuery.filterID()) {
        m_initialDataSetTried = true;
        std::optional<miravolt_api::FindMapObjectsResult> initial = co_await initialDataSet();
        if (!self)
            co_return std::nullopt;
        if (initial)
            answer.emplace(meta::Result<miravolt_api::FindMapObjectsResult>::success(std::move(*initial)));
    }

    if (!answer) {
        const std::optional<int> zoom = integerZoom(m_position);
        const std::vector<MapViewObjectsFilter> &layers = m_infoModel->viewLayers();
        std::optional<int> layerCount;
        bool nothingVisible = false;
        // The number of expected layers sets the first progress step: one gives 0.5, four give
        // 0.25. A single layer always counts, just as filterMappedItems shows it whatever its
        // selection and zoom range.
        if (isMapViewObjectLoadUsingServerStreaming()) {
            std::string layerName = layers.empty() ? std::string() : layers.front().name();
            int count = 0;
            if (!zoom) {
                count = int(selected.size());
            } else if (layers.size() == 1) {
                count = 1;
            } else {
                const MapViewObjectsFilter *first = nullptr;
                for (const MapViewObjectsFilter &layer : layers) {
                    if (layer.selected() && layer.visibleAtZoom(*zoom)) {
                        ++count;
                        if (!first)
                            first = &layer;
                    }
                }
                if (first)
                    layerName = first->name();
                nothingVisible = count == 0;
            }
            if (count < 1)
                publishProgress({});
            else
                publishProgress({count == 1 ? 0.5 : 1.0 / count, ": " + truncated(layerName)});
            layerCount = count;
        }
        if (nothingVisible) {
            api::sendInfoNotification({QString::fromLatin1(kNoLayerSelectedText)});
            // An empty success rather than an early return, so that the code below still ends the
            // busy state.
            answer.emplace(meta::Result<miravolt_api::FindMapObjectsResult>::success({}));
        } else {
            query::MapObjectsRequest request{bounds, zoom, selected, m_infoModel->mapLayers(), layerCount,
                                             std::make_shared<DataSourceProgress>(this)};
            query::MapObjectsAnswer fetched = co_await m_contextQuery.fetchMapObjects(std::move(request));
            answer.emplace(std::move(fetched));
            if (!self)
                co_return std::nullopt;
        }
    }

    const meta::Result<miravolt_api::FindMapObjectsResult> &result = answer->result;
    // Has to be read before the swap further down, which leaves the answer's message empty.
    m_lastResultEmpty = !result.value() || result.value()->mapobjectsrecordset().objects_size() == 0;
    m_timedOut = meta::timedOut(result);
    --m_runningFetches;
    publishBusy(reload);

    if (result.isFailure()) {
        m_lastFailure = meta::Errors::displayValue(*result.error());
        // North 48.2, west 11.4, south 48 and east 11.7 give "spatial query timeout: (48.2 11.4,
        // 48 11.7)".
        std::string text = std::string("spatial query ") + (m_timedOut ? "timeout" : "failed") + ": (";
        if (bounds)
            text += corner(bounds->north(), bounds->west()) + ", " + corner(bounds->south(), bounds->east());
        text += ")";
        meta::debugLog()(meta::Result<>(meta::Err(meta::ErrStatusCode::unhandled, text, result.error())));
        // A refused query is told to the user, who would otherwise see the old items and no
        // sign of it; a timeout has the pill's border, a lost connection its own banner.
        if (!meta::isGeneralLoadingError(*result.error())) {
            meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(result.error());
            notification.alwaysShow = true;
            meta::sendNotification(notification);
        }
        // Ends before applyRecordSet, so a failed reload does not clear the area's cached items.
        co_return std::nullopt;
    }
    // A stream that broke off can still carry a successful result: its failure text is kept and
    // the layers that arrived are applied.
    m_lastFailure = answer->streamFailure ? std::optional(meta::Errors::displayValue(*answer->streamFailure)) : std::nullopt;
    // The answer is ours alone: its objects are taken over rather than copied (a Result only
    // hands out its value as const; the object itself is not).
    auto owned = std::make_shared<miravolt_api::FindMapObjectsResult>();
    if (result.value())
        const_cast<miravolt_api::FindMapObjectsResult &>(*result.value()).Swap(owned.get());
    if (owned->has_filtername() && !owned->filtername().value().empty())
        m_name = owned->filtername().value();
    std::optional<meta::LatLngBounds> applied = co_await applyRecordSet(std::move(owned), reload);
    co_return applied;
}

QCoro::Task<std::optional<meta::LatLngBounds>>
MapViewDataSource::applyRecordSet(std::shared_ptr<miravolt_api::FindMapObjectsResult> result, bool reload)
{
    QPointer<MapViewDataSource> self(this);
    co_await initStore();
    if (!self)
        co_return std::nullopt;
    // This reference and the descriptors below point into the result and must not be used once it
    // is moved to prepareMapObjects.
    miravolt_api::MapObjectsRecordSet &recordSet = *result->mutable_mapobjectsrecordset();

    if (reload && m_position.bounds) {
        const meta::LatLngBounds area = *m_position.bounds;
        // Replaced items have to leave m_positionItems too: setMappedItems ignores an empty lookup
        // and would keep deleted objects on the map. Items are matched by value, and each cached
        // one removes at most one shown.
        for (const MappedItemPtr &cached : m_itemsStore->lookup(area)) {
            const auto equal = std::find_if(m_positionItems.begin(), m_positionItems.end(),
                                            [&](const MappedItemPtr &shown) { return *shown == *cached; });
            if (equal != m_positionItems.end())
                m_positionItems.erase(equal);
        }
        m_itemsStore->clearArea(area);
        m_lastSnapped.reset();
        saveStore();
        // With no new objects to look up, the removed items leave m_mappedItems here.
        if (recordSet.objects_size() == 0)
            filterMappedItems();
    }
    if (recordSet.objects_size() == 0) {
        Q_EMIT changed();
        co_return std::nullopt;
    }

    // Every item carries the filter id of its layer.
    std::map<std::int32_t, std::int32_t> groupToFilter;
    const auto &descriptors = recordSet.contextdescriptorsforgroups();
    if (isMapViewObjectLoadUsingServerStreaming()) {
        for (const miravolt_api::ContextDescriptor &descriptor : descriptors) {
            for (const MapViewObjectsFilter &layer : m_infoModel->viewLayers()) {
                if (layer.filterID() == descriptor.filterid()) {
                    // Streamed groups are numbered by layer order: a layer with order 3 and filter
                    // id 812 maps group 3 to 812. If two layers share an order, the first entry
                    // stays.
                    groupToFilter.emplace(layer.mapViewFilter().order(), descriptor.filterid());
                    break;
                }
            }
        }
    } else {
        // Without streaming, a group's number is the index of its descriptor.
        for (int i = 0; i < descriptors.size(); ++i)
            groupToFilter.emplace(i, descriptors.Get(i).filterid());
    }
    // The objects are taken over, and the answer freed, on the worker threads.
    PreparedMapObjects prepared = co_await prepareMapObjects(std::move(result), std::move(groupToFilter));
    if (!self)
        co_return std::nullopt;
    // The items are stored at once; the tree is built on a worker thread, and lookups scan
    // until it is there.
    QCoro::Task<void> indexing
        = MappedItemsStore::addDataSetInBackground(*m_itemsStore, std::move(prepared.items), m_alive);
    m_lastSnapped.reset();
    saveStore();
    co_await indexing;
    if (!self)
        co_return std::nullopt;
    Q_EMIT changed();
    co_return prepared.viewBounds;
}

void MapViewDataSource::saveStore()
{
    // The file is written on the file worker from a snapshot taken now; the task runs on
    // without being awaited.
    QCoro::Task<void> written = MappedItemsStore::saveInBackground(*m_itemsStore);
    Q_UNUSED(written);
}

// Without a cache or bounds even the position is not remembered. False does not mean nothing
// changed: the filter may have run again.
bool MapViewDataSource::setMappedItemsAtPosition(const MapPosition &position)
{
    if (!m_itemsStore || !position.bounds)
        return false;
    const std::optional<double> previousZoom = m_position.zoom;
    m_position = position;
    // The margin is 2 without a zoom or below 18, so also at 17.9, and 3 from 18 on.
    const int margin = (!position.zoom || std::floor(*position.zoom) < 18) ? 2 : 3;
    const meta::LatLngBounds snapped = defaultLatLngIntervalConverter().snapToInterval(*position.bounds, margin);
    if (m_lastSnapped && *m_lastSnapped == snapped) {
        // The same cells: no lookup, but the layers' zoom ranges may show other items now.
        if (previousZoom != position.zoom)
            filterMappedItems();
        return false;
    }
    m_lastSnapped = snapped;
    setMappedItems(m_itemsStore->lookup(snapped));
    return true;
}

void MapViewDataSource::setMappedItems(const std::vector<MappedItemPtr> &items)
{
    // The former items stay in place until a lookup finds others or a reload removes them.
    if (items.empty())
        return;
    m_positionItems = items;
    filterMappedItems();
}

// Also runs on the info model's changed signal. With a single layer everything is shown; otherwise
// an item needs a known, selected layer whose range holds the zoom. Its group is used as the
// layer's filter id, which prepareMapObjects is given the map for.
void MapViewDataSource::filterMappedItems()
{
    const std::vector<MapViewObjectsFilter> &layers = m_infoModel->viewLayers();
    if (layers.size() == 1) {
        m_mappedItems = m_positionItems;
    } else {
        m_mappedItems.clear();
        for (const MappedItemPtr &item : m_positionItems) {
            const MapViewObjectsFilter *layer = m_infoModel->layer(item->group());
            if (layer && layer->selected() && (!m_position.zoom || layer->visibleAtZoom(*m_position.zoom)))
                m_mappedItems.push_back(item);
        }
    }
    Q_EMIT changed();
}

// Builds the query without sending it and keeps it until the next call.
miravolt_api::FindQuery MapViewDataSource::fetchUpdatedQuery()
{
    const std::set<std::int32_t> selected(m_infoModel->selectedLayers().begin(), m_infoModel->selectedLayers().end());
    m_pending->findQuery = m_contextQuery.createFindQuery(m_position.bounds, integerZoom(m_position), selected);
    return *m_pending->findQuery;
}

} // namespace map

#include "moc_map_view_data_source.cpp"
