#pragma once

// The objects of one context query on a map: a saved map view with its layers, a saved filter
// (the map of a list) or a server context. Every camera move is answered from the query's item
// cache (MappedItemsStore), which outlives the data source in the query's "map_objects" file;
// a load asks the server, or the offline database, for the visible bounds, adds the answer to
// the cache and looks the position up again. The items shown are those of the selected layers
// visible at the zoom. A busy status and a progress state tell the loading overlay and the
// control panel what runs.

#include "map/geometry/map_geometry_data_source.h"

#include "query/context_query.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class FindMapObjectsResult;
class FindQuery;
} // namespace miravolt_api

namespace map {

class MapViewInfoModel;
class MappedItemsStore;

struct BusyReloadStatus {
    bool busy = false;
    bool reload = false;
    friend bool operator==(const BusyReloadStatus &, const BusyReloadStatus &) = default;
};

struct ProgressState {
    static constexpr const char *kGettingViewData = "Getting view data ...";
    double value = 0;
    std::string progressText = kGettingViewData;
    friend bool operator==(const ProgressState &, const ProgressState &) = default;
};

class MapViewDataSource : public MapGeometryDataSource {
    Q_OBJECT

public:
    static constexpr const char *kNoLayerSelectedText = "There is no filter layer selected";

    // A data source over the cache of `contextQuery` (restored at the first load).
    explicit MapViewDataSource(query::ContextQuery contextQuery, QObject *parent = nullptr);
    ~MapViewDataSource() override;

    const query::ContextQuery &contextQuery() const { return m_contextQuery; }
    MapViewInfoModel &infoModel() const { return *m_infoModel; }
    const MappedItemsStore *itemsStore() const { return m_itemsStore.get(); }

    std::string key() const override;
    std::optional<std::string> name() const override { return m_name; }
    std::vector<MappedItemPtr> mappedItems() const override { return m_mappedItems; }
    const std::vector<MappedItemPtr> &positionItems() const { return m_positionItems; }
    bool isEmpty() const override;
    QCoro::Task<void> load(bool reload = false) override;
    // `reload`: replace the cached items of the area with the answer; `reset`: empty the cache
    // first; `position`: the position to load (else the last one).
    QCoro::Task<void> load(bool reload, bool reset, std::optional<MapPosition> position);
    void dispose() override;
    // The next load reads the map view's record and layers again: after the record was saved.
    void rereadMapViewOnNextLoad() { m_rereadInfo = true; }

    // Shows the cached items of the position's snapped bounds; false when there is no cache,
    // the position has no bounds, or the snapped bounds are those looked up last.
    bool setMappedItemsAtPosition(const MapPosition &position);
    // The spatial query of the current position and selected layers (kept in findQuery()).
    miravolt_api::FindQuery fetchUpdatedQuery();
    const std::optional<miravolt_api::FindQuery> &findQuery() const;

    const MapPosition &position() const { return m_position; }
    const BusyReloadStatus &busyStatus() const { return m_busyStatus; }
    const ProgressState &progress() const { return m_progress; }
    bool timedOut() const { return m_timedOut; }
    bool lastResultEmpty() const { return m_lastResultEmpty; }
    // The text of the last fetch's failure (also of a stream that broke after some layers);
    // none after a whole answer.
    const std::optional<std::string> &lastFailure() const { return m_lastFailure; }

    // What a streamed fetch reports, as the fetch publishes it.
    void publishProgress(ProgressState progress);

Q_SIGNALS:
    void busyStatusChanged();
    void progressChanged();

private:
    struct Pending;
    QCoro::Task<void> initStore();
    QCoro::Task<std::optional<meta::LatLngBounds>> loadDataSet(bool reload, std::optional<meta::LatLngBounds> bounds);
    QCoro::Task<std::optional<meta::LatLngBounds>>
    applyRecordSet(std::shared_ptr<miravolt_api::FindMapObjectsResult> result, bool reload);
    QCoro::Task<std::optional<miravolt_api::FindMapObjectsResult>> initialDataSet();
    void setMappedItems(const std::vector<MappedItemPtr> &items);
    void filterMappedItems();
    void publishBusy(bool reload);
    void saveStore();

    query::ContextQuery m_contextQuery;
    MapViewInfoModel *m_infoModel;
    std::unique_ptr<MappedItemsStore> m_itemsStore;
    BusyReloadStatus m_busyStatus;
    ProgressState m_progress;
    std::optional<std::string> m_name;
    std::vector<MappedItemPtr> m_positionItems;
    std::vector<MappedItemPtr> m_mappedItems;
    std::unique_ptr<Pending> m_pending;
    MapPosition m_position;
    // The snapped bounds looked up last; none after the cache changed.
    std::optional<meta::LatLngBounds> m_lastSnapped;
    bool m_timedOut = false;
    bool m_lastResultEmpty = true;
    bool m_initialDataSetTried = false;
    bool m_rereadInfo = false;
    bool m_subscribed = false;
    // Fetches running now: busy until the last of them ends.
    int m_runningFetches = 0;
    std::optional<std::string> m_lastFailure;
    // False once the source is gone, for the cache's work on other threads.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace map
