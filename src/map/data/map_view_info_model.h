#pragma once

// The layers of the map of one context query. For a map view: its record (default extent and
// zoom) and the saved filters that form its layers, in the order of the view's settings, with
// the set of layers the user switched on, kept per map view in the query's "selected_layers"
// file. A saved filter or a server context is one layer, shown at every zoom. Offline, every
// query has one more layer, "Modified Offline", for the items changed offline.
//
// Also the run's cached list of saved map views (mapViewFiltersRequest).

#include "meta/future/future_value.h"
#include "meta/results/failure.h"
#include "meta/values/lat_lng_bounds.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace map {

class MapViewInfoModel;

// Whether map objects come streamed per layer and grouped by the layers' Order (API 4.3.5 and
// newer). Asked of the current API session at every use, so a change of server counts at once.
bool isMapViewObjectLoadUsingServerStreaming();

// One layer of a map: the saved filter it draws and its settings, with the selection of the
// model that owns it.
class MapViewObjectsFilter {
public:
    MapViewObjectsFilter(miravolt_api::UserViewFilter userViewFilter, miravolt_api::MapViewFilter mapViewFilter,
                         MapViewInfoModel *owner);

    const miravolt_api::UserViewFilter &userViewFilter() const { return m_userViewFilter; }
    const miravolt_api::MapViewFilter &mapViewFilter() const { return m_mapViewFilter; }
    const std::string &name() const { return m_userViewFilter.filtername(); }
    std::int32_t filterID() const { return m_userViewFilter.filterid(); }
    const std::string &context() const { return m_userViewFilter.context(); }
    miravolt_api::ObjectType filterObjectType() const;
    // MinZoomLevel <= zoom <= MaxZoomLevel.
    bool visibleAtZoom(double zoom) const;
    bool selected() const;
    void toggle() const;

private:
    miravolt_api::UserViewFilter m_userViewFilter;
    miravolt_api::MapViewFilter m_mapViewFilter;
    MapViewInfoModel *m_owner;
};

class MapViewInfoModel : public QObject {
    Q_OBJECT

public:
    // The made-up layer of a filter or context query, and the offline layer, span these zooms.
    static constexpr int kAllZoomsMax = 30;

    explicit MapViewInfoModel(query::ContextQuery contextQuery, QObject *parent = nullptr);
    ~MapViewInfoModel() override;

    const query::ContextQuery &contextQuery() const { return m_contextQuery; }
    const miravolt_api::MapViewEntity &mapViewEntity() const { return m_mapViewEntity; }
    const miravolt_api::Filter &loadedFilter() const { return m_loadedFilter; }
    const std::optional<meta::LatLngBounds> &defaultExtent() const { return m_defaultExtent; }
    const std::optional<int> &defaultZoomLevel() const { return m_defaultZoomLevel; }
    const std::vector<MapViewObjectsFilter> &viewLayers() const { return m_viewLayers; }
    // The selected filter ids in the order they were switched on.
    const std::vector<std::int32_t> &selectedLayers() const { return m_selectedLayers; }

    bool isQueryValid() const;
    bool isQueryInfoLoaded() const;
    // Loads the record, the layers and the selection; false (logged) when any is missing.
    QCoro::Task<bool> load();
    // The refusal or failure of the server's answer that made the last load fail (the map
    // view's record or its layers); none while a load runs and after one that succeeded.
    const meta::FailurePtr &loadFailure() const { return m_loadFailure; }

    const MapViewObjectsFilter *layer(std::int32_t filterId) const;
    bool isSelected(std::int32_t filterId) const;
    void toggle(std::int32_t filterId);
    bool isAllLayerSelected() const;
    void toggleAllSelect();
    // The layers as a map-object fetch takes them.
    std::vector<query::MapLayer> mapLayers() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> loadViewInfo();
    QCoro::Task<bool> loadLayerInfo();
    void loadLayerSelection();
    std::optional<std::vector<std::int32_t>> loadSelectedLayers() const;
    void saveSelectedLayers() const;
    void rebuildIndex();
    void setSelection(std::vector<std::int32_t> ids);

    query::ContextQuery m_contextQuery;
    miravolt_api::MapViewEntity m_mapViewEntity;
    miravolt_api::Filter m_loadedFilter;
    std::optional<meta::LatLngBounds> m_defaultExtent;
    std::optional<int> m_defaultZoomLevel;
    std::vector<MapViewObjectsFilter> m_viewLayers;
    std::map<std::int32_t, std::size_t> m_layerIndex;
    std::vector<std::int32_t> m_selectedLayers;
    meta::FailurePtr m_loadFailure;
};

// The layer of the items modified offline, clustered up to `clusterUntil`.
MapViewObjectsFilter modifiedOfflineLayer(std::int32_t clusterUntil, MapViewInfoModel *owner);
// The clustering limit of the offline layer from the other layers' limits, in order: the
// running value takes a layer's limit while it is 0 or the layer's is smaller.
std::int32_t combinedClusterUntil(const std::vector<std::int32_t> &limits);

// The run's list of saved map views, cached under "Filters(MapViews)": offline those stored
// for the context "MapViews", online ViewService/ListFilters of that context.
meta::FutureValue<std::vector<miravolt_api::Filter>> mapViewFiltersRequest();

} // namespace map
