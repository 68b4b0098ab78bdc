/*
 * Loads the layers of a map query and keeps track of which are selected. A load first gets the map
 * view, or builds an entity with one layer for a filter or context query, then joins the layer
 * settings with their filters by filter id, and last restores the selection; each step reads what
 * the one before it stored. Layers hold no selection of their own but ask the model. A toggle
 * changes the model's list, announces it with the changed signal and then saves it for map views.
 */
#include "map/data/map_view_info_model.h"

#include "api/client/miravolt_api_client.h"
#include "api/map_view_service_client.h"
#include "api/view_service_client.h"
#include "map/data/offline_mode.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "query/context_query_storage.h"
#include "store/offline_shared.h"
#include "store/record_store.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <algorithm>
#include <set>
#include <sstream>

namespace map {

namespace {

// The record's default zoom; none when the record carries none (a missing one is no zoom 0).
std::optional<int> defaultZoomLevelOf(const miravolt_api::MapViewRecord &record)
{
    return record.has_defaultzoomlevel() ? std::optional<int>(record.defaultzoomlevel()) : std::nullopt;
}

using Field = query::ContextQueryStorage::Field;

void logFailure(const std::string &text)
{
    meta::debugLog()(meta::Result<>(meta::Err(meta::ErrStatusCode::failed_precondition, text)));
}

// Not coroutines: each call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::MapViewEntity>> getMapView(std::int32_t id)
{
    google::protobuf::Int32Value request;
    request.set_value(id);
    return api::currentApiClient().call([request](const api::Api &api) { return api.mapView().getMapView(request); });
}

QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> listFilters(miravolt_api::ListFiltersQuery query)
{
    return api::currentApiClient().call([query](const api::Api &api) { return api.view().listFilters(query); });
}

// Gives the shortest form with up to six significant digits: 11.575 stays 11.575, where
// std::to_string would write 11.575000.
std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Takes over just the four fields that describe a layer; the rest of the filter is dropped.
miravolt_api::UserViewFilter userViewFilterOf(const miravolt_api::Filter &filter)
{
    miravolt_api::UserViewFilter view;
    view.set_filterid(filter.filterid());
    view.set_filtername(filter.filtername());
    view.set_description(filter.description());
    view.set_context(filter.context());
    return view;
}

// Offline the filters come from the local database, online from the server. A server failure is
// passed on with its error, while a success without a value becomes an empty list.
QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> loadMapViewFilters()
{
    if (mapOfflineModeActive())
        co_return co_await store::fetchMapViewFilterDataFromLocalDB();
    miravolt_api::ListFiltersQuery query;
    query.set_context("MapViews");
    const meta::Result<miravolt_api::ListFiltersResult> answer = co_await listFilters(query);
    if (answer.isFailure())
        co_return answer.castError<std::vector<miravolt_api::Filter>>();
    std::vector<miravolt_api::Filter> filters;
    if (answer.value())
        filters.assign(answer.value()->filters().begin(), answer.value()->filters().end());
    co_return meta::Result<std::vector<miravolt_api::Filter>>::success(std::move(filters));
}

} // namespace

// Several steps depend on this one answer: how group numbers are matched to layers, whether a
// layer count and first progress are worked out, and which layers start selected. They have to
// agree, so ask here rather than comparing versions elsewhere.
bool isMapViewObjectLoadUsingServerStreaming()
{
    return api::equalOrNewerThanApiVersion("4.3.5");
}

MapViewObjectsFilter::MapViewObjectsFilter(miravolt_api::UserViewFilter userViewFilter,
                                           miravolt_api::MapViewFilter mapViewFilter, MapViewInfoModel *owner)
    : m_userViewFilter(std::move(userViewFilter)), m_mapViewFilter(std::move(mapViewFilter)), m_owner(owner)
{
}

miravolt_api::ObjectType MapViewObjectsFilter::filterObjectType() const
{
    return query::ContextQuery::selectObjectTypeForContext(context());
}

bool MapViewObjectsFilter::visibleAtZoom(double zoom) const
{
    // Both ends belong to the range. With levels 10 to 14 the layer shows at 14.0 but no longer at
    // 14.3, because the zoom is compared with its fraction.
    return m_mapViewFilter.minzoomlevel() <= zoom && zoom <= m_mapViewFilter.maxzoomlevel();
}

// The answer comes from the owner's list at the time of the call, so copies of a layer agree with
// each other. A layer without an owner is never selected.
bool MapViewObjectsFilter::selected() const
{
    return m_owner && m_owner->isSelected(filterID());
}

// Can be const because it changes the owner's selection and not the layer itself.
void MapViewObjectsFilter::toggle() const
{
    if (m_owner)
        m_owner->toggle(filterID());
}

// Filter id 0 is what loadSelectedLayers adds to a stored selection offline, so the two have to
// stay the same. The range up to kAllZoomsMax and the default selection make the layer show from
// the start.
MapViewObjectsFilter modifiedOfflineLayer(std::int32_t clusterUntil, MapViewInfoModel *owner)
{
    miravolt_api::UserViewFilter view;
    view.set_filterid(0);
    view.set_filtername("Modified Offline");
    view.set_context("Stash");
    view.set_description("Show modified offline items");
    miravolt_api::MapViewFilter settings;
    settings.set_filterid(0);
    settings.set_order(-1);
    settings.set_minzoomlevel(0);
    settings.set_maxzoomlevel(MapViewInfoModel::kAllZoomsMax);
    settings.set_selectedbydefault(true);
    settings.set_clusteruntil(clusterUntil);
    return MapViewObjectsFilter(std::move(view), std::move(settings), owner);
}

std::int32_t combinedClusterUntil(const std::vector<std::int32_t> &limits)
{
    std::int32_t combined = 0;
    for (const std::int32_t limit : limits) {
        if (combined == 0 || limit < combined)
            combined = limit;
    }
    return combined;
}

MapViewInfoModel::MapViewInfoModel(query::ContextQuery contextQuery, QObject *parent)
    : QObject(parent), m_contextQuery(std::move(contextQuery))
{
}

MapViewInfoModel::~MapViewInfoModel() = default;

// One usable part is enough: a map view id or filter id of at least 1, or a context that is not
// empty. A missing id counts as 0 and so does not qualify.
bool MapViewInfoModel::isQueryValid() const
{
    return m_contextQuery.mapViewID().value_or(0) >= 1 || m_contextQuery.filterID().value_or(0) >= 1 ||
           !m_contextQuery.context().value_or("").empty();
}

// Compares what was loaded with the query instead of keeping a flag, so data left from something
// else does not count as loaded.
bool MapViewInfoModel::isQueryInfoLoaded() const
{
    if (!isQueryValid())
        return false;
    if (m_contextQuery.mapViewID() && m_loadedFilter.mapviewid() == *m_contextQuery.mapViewID())
        return true;
    // The id -1 is the mark loadViewInfo sets for a query without a map view. Any other id means
    // that step has not prepared a filter or context query.
    if (m_mapViewEntity.mapviewid() != -1)
        return false;
    if (m_contextQuery.filterID() && m_loadedFilter.filterid() == *m_contextQuery.filterID())
        return true;
    return m_contextQuery.context() && m_loadedFilter.context() == *m_contextQuery.context();
}

// The order is fixed: loadLayerInfo reads the settings from the entity that loadViewInfo stored,
// and loadLayerSelection needs the finished layers and their index. Listeners get the changed
// signal at the start and again at the end, also after a failure, unless the model was destroyed
// meanwhile.
QCoro::Task<bool> MapViewInfoModel::load()
{
    if (!isQueryValid()) {
        Q_EMIT changed();
        co_return false;
    }
    // Reset before the signal, so that listeners do not see the failure of an earlier load.
    m_loadFailure.reset();
    Q_EMIT changed();
    // A model destroyed while a request runs is left alone when the request ends.
    QPointer<MapViewInfoModel> self(this);
    // Each awaited result is a named value: GCC 12 mishandles temporaries in awaited conditions.
    const bool viewInfo = co_await loadViewInfo();
    if (!self)
        co_return false;
    if (!viewInfo) {
        logFailure("Failed to load Map View for " + m_contextQuery.toString());
        Q_EMIT changed();
        co_return false;
    }
    const bool layerInfo = co_await loadLayerInfo();
    if (!self)
        co_return false;
    if (layerInfo) {
        loadLayerSelection();
        // Checks that the loaded data belongs to the query: an answer with another filter id than
        // the one asked for ends as a failed load.
        if (isQueryInfoLoaded()) {
            Q_EMIT changed();
            co_return true;
        }
    }
    logFailure("Failed to load Map View layers for " + m_contextQuery.toString());
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<bool> MapViewInfoModel::loadViewInfo()
{
    const std::optional<std::int32_t> mapViewId = m_contextQuery.mapViewID();
    if (!mapViewId || *mapViewId < 1) {
        // A filter or context query has no map view to fetch. The entity is built here with one
        // layer, which loadLayerInfo later takes as the first item; id -1 tells isQueryInfoLoaded
        // which kind it is.
        m_mapViewEntity.Clear();
        m_mapViewEntity.set_mapviewid(-1);
        miravolt_api::MapViewFilter only;
        only.set_filterid(m_contextQuery.filterID().value_or(-1));
        only.set_canselectitems(true);
        // The one layer of a filter or context query shows at every zoom: its objects are
        // all the map has to show.
        only.set_minzoomlevel(0);
        only.set_maxzoomlevel(kAllZoomsMax);
        *m_mapViewEntity.mutable_record()->mutable_filters()->add_items() = only;
        co_return true;
    }
    QPointer<MapViewInfoModel> self(this);
    if (mapOfflineModeActive()) {
        const auto stored = co_await store::recordStore().getMapViewInfoData(*mapViewId);
        if (!self)
            co_return false;
        if (const auto *entity = dynamic_cast<const miravolt_api::MapViewEntity *>(stored.get())) {
            m_mapViewEntity = *entity;
            m_defaultZoomLevel = defaultZoomLevelOf(entity->record());
        }
    } else {
        const meta::Result<miravolt_api::MapViewEntity> answer = co_await getMapView(*mapViewId);
        if (!self)
            co_return false;
        if (answer.isFailure()) {
            meta::debugLog()(answer);
            // Kept for whoever shows the failure; load itself only logs a general text and returns
            // false.
            m_loadFailure = answer.error();
            co_return false;
        }
        m_mapViewEntity = answer.value() ? *answer.value() : miravolt_api::MapViewEntity();
        m_defaultZoomLevel = defaultZoomLevelOf(m_mapViewEntity.record());
    }
    const meta::LatLngBounds extent = meta::geoType(m_mapViewEntity.record().defaultextent());
    // An empty extent counts as none saved, so callers can tell it from a real area.
    m_defaultExtent = extent.isEmpty() ? std::nullopt : std::optional(extent);
    if (!m_defaultExtent) {
        meta::debugLog().info("No saved location for map view " + m_contextQuery.key());
    } else {
        const miravolt_api::LatLngBounds &saved = m_mapViewEntity.record().defaultextent();
        // A missing zoom is written as 0 in this log text only; m_defaultZoomLevel itself stays
        // without a value.
        meta::debugLog().info("Using saved location (" + number(saved.lat1()) + "," + number(saved.lng1()) + "," +
                              number(saved.lat2()) + "," + number(saved.lng2()) + "," +
                              std::to_string(m_defaultZoomLevel.value_or(0)) + ") for map view " +
                              std::to_string(m_mapViewEntity.mapviewid()));
    }
    co_return true;
}

QCoro::Task<bool> MapViewInfoModel::loadLayerInfo()
{
    // Decides where the layer settings and the name are read, in the record or in the entity's own
    // x fields, and which context the filter request carries. All three places have to use the
    // same answer.
    const bool newLayers = api::equalOrNewerThanApiVersion("4.1.9");
    QPointer<MapViewInfoModel> self(this);
    if (const std::optional<std::int32_t> mapViewId = m_contextQuery.mapViewID(); mapViewId && *mapViewId >= 1) {
        std::vector<miravolt_api::MapViewFilter> settings;
        if (newLayers)
            settings.assign(m_mapViewEntity.record().filters().items().begin(),
                            m_mapViewEntity.record().filters().items().end());
        else
            settings.assign(m_mapViewEntity.xfilters().begin(), m_mapViewEntity.xfilters().end());

        std::vector<miravolt_api::Filter> filters;
        if (mapOfflineModeActive()) {
            const auto stored = co_await store::recordStore().getMapViewInfoData(*mapViewId, false, true);
            if (!self)
                co_return false;
            if (const auto *answer = dynamic_cast<const miravolt_api::ListFiltersResult *>(stored.get()))
                filters.assign(answer->filters().begin(), answer->filters().end());
        } else {
            miravolt_api::ListFiltersQuery request;
            for (const miravolt_api::MapViewFilter &setting : settings)
                request.add_filterids(setting.filterid());
            request.set_context(newLayers ? "" : "MapViews");
            const meta::Result<miravolt_api::ListFiltersResult> answer = co_await listFilters(request);
            if (!self)
                co_return false;
            // No return here: a failure leaves the list empty, and the check below ends the load.
            if (answer.isFailure())
                m_loadFailure = answer.error();
            if (answer.isSuccess() && answer.value())
                filters.assign(answer.value()->filters().begin(), answer.value()->filters().end());
        }
        // Returns before anything is replaced, so the layers of an earlier load remain usable.
        if (filters.empty())
            co_return false;

        m_loadedFilter.Clear();
        m_loadedFilter.set_mapviewid(*mapViewId);
        m_loadedFilter.set_filtername(newLayers ? m_mapViewEntity.record().name() : m_mapViewEntity.xname());
        for (const miravolt_api::Filter &filter : filters)
            *m_loadedFilter.add_userviews() = userViewFilterOf(filter);

        m_viewLayers.clear();
        // The layers keep the order of the settings, not of the answer, and a setting without a
        // matching filter is left out. Settings 7, 9 and 12 with filters 12 and 7 give the layers
        // 7 and 12.
        for (const miravolt_api::MapViewFilter &setting : settings) {
            const auto &views = m_loadedFilter.userviews();
            const auto view = std::find_if(views.begin(), views.end(), [&](const miravolt_api::UserViewFilter &v) {
                return v.filterid() == setting.filterid();
            });
            if (view != views.end())
                m_viewLayers.emplace_back(*view, setting, this);
        }
    } else {
        miravolt_api::UserViewFilter view;
        if (const std::optional<std::int32_t> filterId = m_contextQuery.filterID(); filterId && *filterId >= 1) {
            miravolt_api::ListFiltersQuery request;
            request.add_filterids(*filterId);
            const meta::Result<miravolt_api::ListFiltersResult> answer = co_await listFilters(request);
            if (!self)
                co_return false;
            if (answer.isFailure())
                m_loadFailure = answer.error();
            if (answer.isFailure() || !answer.value() || answer.value()->filters_size() == 0)
                co_return false;
            const miravolt_api::Filter &first = answer.value()->filters(0);
            // Clearing first removes a map view id or context from an earlier load, which
            // isQueryInfoLoaded would otherwise compare.
            m_loadedFilter.Clear();
            m_loadedFilter.set_filterid(first.filterid());
            m_loadedFilter.set_filtername(first.filtername());
            view.set_filterid(first.filterid());
            view.set_filtername(first.filtername());
        } else {
            // A context query needs no request: the context serves as the name, and -1 as the
            // filter id under which its one layer is indexed and selected.
            const std::string context = m_contextQuery.context().value_or("");
            m_loadedFilter.Clear();
            m_loadedFilter.set_context(context);
            m_loadedFilter.set_filtername(context);
            view.set_filterid(-1);
            view.set_filtername(context);
            view.set_context(context);
        }
        m_viewLayers.clear();
        const auto &items = m_mapViewEntity.record().filters().items();
        m_viewLayers.emplace_back(view, items.empty() ? miravolt_api::MapViewFilter() : items.Get(0), this);
    }
    // Added after the query's own layers, whose cluster limits it combines, and before the index
    // is rebuilt, so that it can be found by its id 0.
    if (mapOfflineModeActive()) {
        std::vector<std::int32_t> limits;
        for (const MapViewObjectsFilter &layer : m_viewLayers)
            limits.push_back(layer.mapViewFilter().clusteruntil());
        m_viewLayers.push_back(modifiedOfflineLayer(combinedClusterUntil(limits), this));
    }
    rebuildIndex();
    co_return true;
}

// Stores positions, not pointers, so a reallocated vector does no harm, but the index has to be
// rebuilt whenever layers are added, removed or moved. If two layers share a filter id, the later
// one is found.
void MapViewInfoModel::rebuildIndex()
{
    m_layerIndex.clear();
    for (std::size_t i = 0; i < m_viewLayers.size(); ++i)
        m_layerIndex[m_viewLayers[i].filterID()] = i;
}

// A query without a map view selects every layer. For a map view the saved selection wins, even an
// empty one; without it, the default layers are selected when objects are streamed, and all of
// them otherwise.
void MapViewInfoModel::loadLayerSelection()
{
    std::vector<std::int32_t> all;
    for (const MapViewObjectsFilter &layer : m_viewLayers)
        all.push_back(layer.filterID());
    m_selectedLayers.clear();
    if (!m_contextQuery.mapViewID() || *m_contextQuery.mapViewID() < 1) {
        setSelection(all);
        return;
    }
    if (const std::optional<std::vector<std::int32_t>> stored = loadSelectedLayers()) {
        std::vector<std::int32_t> kept;
        // Ids whose layer has gone from the view are dropped: a saved 7 and 9 becomes 7 once layer
        // 9 is removed.
        for (const std::int32_t id : *stored) {
            if (m_layerIndex.contains(id))
                kept.push_back(id);
        }
        setSelection(std::move(kept));
        return;
    }
    if (isMapViewObjectLoadUsingServerStreaming()) {
        std::vector<std::int32_t> byDefault;
        for (const MapViewObjectsFilter &layer : m_viewLayers) {
            if (layer.mapViewFilter().selectedbydefault())
                byDefault.push_back(layer.filterID());
        }
        setSelection(std::move(byDefault));
    } else {
        setSelection(all);
    }
}

// Keeps the first of equal ids, so 5, 3, 5 becomes 5, 3. A doubled id would survive one toggle,
// which erases a single entry. Neither signals nor saves; that is left to the caller.
void MapViewInfoModel::setSelection(std::vector<std::int32_t> ids)
{
    m_selectedLayers.clear();
    for (const std::int32_t id : ids) {
        if (std::find(m_selectedLayers.begin(), m_selectedLayers.end(), id) == m_selectedLayers.end())
            m_selectedLayers.push_back(id);
    }
}

// No value means nothing was saved, which loadLayerSelection treats differently from an empty
// list. The "value" key has to match the one saveSelectedLayers writes.
std::optional<std::vector<std::int32_t>> MapViewInfoModel::loadSelectedLayers() const
{
    std::optional<std::vector<std::int32_t>> ids = query::ContextQueryStorage::load<std::vector<std::int32_t>>(
        m_contextQuery, Field::selected_layers,
        [](const nlohmann::ordered_json &json) { return json.at("value").get<std::vector<std::int32_t>>(); });
    // Offline the layer of modified items is selected again at each load, even if it was switched
    // off before: a saved 7, 9 becomes 7, 9, 0.
    if (ids && mapOfflineModeActive() && std::find(ids->begin(), ids->end(), 0) == ids->end())
        ids->push_back(0);
    return ids;
}

void MapViewInfoModel::saveSelectedLayers() const
{
    // Filter and context queries are not saved, since loadLayerSelection selects all their layers
    // anyway.
    if (!m_contextQuery.mapViewID() || *m_contextQuery.mapViewID() < 1)
        return;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["value"] = m_selectedLayers;
    // A failed write is only logged: the selection in memory stays valid, and the toggle that led
    // here still counts.
    try {
        query::ContextQueryStorage::save(m_contextQuery, json, Field::selected_layers);
    } catch (const std::exception &e) {
        meta::debugLog()(meta::Result<>(meta::Err(meta::ErrStatusCode::unhandled, e.what())));
    }
}

// The pointer leads into m_viewLayers and is valid only until the layers are loaded again, so do
// not keep it across a wait. An unknown id gives null.
const MapViewObjectsFilter *MapViewInfoModel::layer(std::int32_t filterId) const
{
    const auto found = m_layerIndex.find(filterId);
    return found == m_layerIndex.end() ? nullptr : &m_viewLayers[found->second];
}

bool MapViewInfoModel::isSelected(std::int32_t filterId) const
{
    return std::find(m_selectedLayers.begin(), m_selectedLayers.end(), filterId) != m_selectedLayers.end();
}

void MapViewInfoModel::toggle(std::int32_t filterId)
{
    const auto found = std::find(m_selectedLayers.begin(), m_selectedLayers.end(), filterId);
    if (found != m_selectedLayers.end())
        m_selectedLayers.erase(found);
    else
        m_selectedLayers.push_back(filterId);
    // Listeners are told before the file is written, so the data source can refilter its items
    // first.
    Q_EMIT changed();
    saveSelectedLayers();
}

bool MapViewInfoModel::isAllLayerSelected() const
{
    return m_selectedLayers.size() == m_viewLayers.size();
}

void MapViewInfoModel::toggleAllSelect()
{
    std::vector<std::int32_t> all;
    for (const MapViewObjectsFilter &layer : m_viewLayers)
        all.push_back(layer.filterID());
    // Counts distinct ids because setSelection drops doubled ones. Layers 7, 7 and 9 give two
    // selected entries, which would never equal the three layers. A partial selection is completed
    // first; only a full one is cleared.
    const std::set<std::int32_t> distinct(all.begin(), all.end());
    if (m_selectedLayers.size() == distinct.size())
        m_selectedLayers.clear();
    else
        setSelection(std::move(all));
    Q_EMIT changed();
    saveSelectedLayers();
}

// Returns all layers in their order, selected or not; loadDataSet passes the selection to the
// fetch separately.
std::vector<query::MapLayer> MapViewInfoModel::mapLayers() const
{
    std::vector<query::MapLayer> layers;
    for (const MapViewObjectsFilter &layer : m_viewLayers)
        layers.push_back({layer.userViewFilter(), layer.mapViewFilter()});
    return layers;
}

// The callback ignores the earlier value it is handed and loads the whole list anew, so each run
// also asks again whether offline mode is active.
meta::FutureValue<std::vector<miravolt_api::Filter>> mapViewFiltersRequest()
{
    return meta::FutureValue<std::vector<miravolt_api::Filter>>(
        "Filters(MapViews)", [](std::optional<std::vector<miravolt_api::Filter>>) { return loadMapViewFilters(); });
}

} // namespace map

#include "moc_map_view_info_model.cpp"
