#pragma once

// The page of one saved map view: the interactive map over the map view's objects with the
// page's task drawer beside it. It keeps one map data source per map view id it has shown
// (switching back reuses its objects), titles itself after the map view, reloads the map once
// per change of the map view record and follows the offline download of the map view.

#include "map/pages/map_view_page_rules.h"
#include "meta/results/failure.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace widgets {
class NotificationScope;
class ObservableFlag;
} // namespace widgets

namespace map {

class InteractiveMap;
class MapDataSource;
class MapViewDataSource;
class MapViewFilterState;
class MapViewPageAppBarBuilder;
class MapViewSelector;

class MapViewPage final : public QWidget {
    Q_OBJECT

public:
    // `mapViewId` above 0: the page shows that map view (and it becomes the one opened last);
    // else the filter state's choice. `withAppBar` false: inside the narrow home shell.
    MapViewPage(MapViewFilterState &filterState, int mapViewId = 0, widgets::ObservableFlag *notifyTabClosed = nullptr,
                bool withAppBar = true, QWidget *parent = nullptr);
    ~MapViewPage() override;

    MapDataSource *currentDataSource() const { return m_current; }
    int currentMapViewId() const { return m_currentId; }
    InteractiveMap *map() const;
    QString title() const;
    QWidget *endDrawer() const { return m_drawer.data(); }
    const std::optional<miravolt_api::JobKey> &jobKey() const { return m_jobKey; }
    MapViewPageAppBarBuilder *builder() const { return m_builder.get(); }
    int reloads() const { return m_reloads; }
    widgets::NotificationScope *notificationScope() const { return m_scope; }
    MapViewSelector *selector() const;
    // What the body shows now.
    MapViewPageBody body() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Sources;
    QCoro::Task<void> load();
    void modelUpdated();
    QCoro::Task<void> onStoreUpdated();
    void onJobStoreUpdate();
    void rebuild();
    void updateEndDrawer();
    void showMap();
    int shownMapViewId() const;
    // Shows the body the rules choose; `mapViewFailure` the failed load of the map view.
    void updateBody();
    void retryMapView();
    // The tab showing the page takes the name of the map view it shows.
    void retitleTab();
    // The app bar's actions for the map view shown.
    void rebuildActions();
    std::string actionsKey() const;
    // Leaving the page: the active pinned item becomes inactive when the setting asks.
    void deactivatePinnedItem();
    void dropMapViewStatus();

    QPointer<MapViewFilterState> m_filterState;
    int m_mapViewId;
    bool m_withAppBar;
    std::map<int, std::unique_ptr<Sources>> m_sources;
    MapDataSource *m_current = nullptr;
    int m_currentId = 0;
    std::optional<miravolt_api::JobKey> m_jobKey;
    MapViewRecordReloadTest m_reloadTest;
    std::unique_ptr<MapViewPageAppBarBuilder> m_builder;
    QPointer<widgets::NotificationScope> m_scope;
    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
    QHBoxLayout *m_appBar;
    QLabel *m_title;
    QPointer<QWidget> m_loading;
    QPointer<InteractiveMap> m_map;
    QPointer<QWidget> m_drawer;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_getStarted;
    // The error of the map view's load with its retry, or "loading ..." while the retry runs.
    QPointer<QWidget> m_mapViewStatus;
    meta::FailurePtr m_mapViewFailure;
    bool m_retrying = false;
    QPointer<MapViewSelector> m_selector;
    std::vector<QPointer<QWidget>> m_actions;
    // The map view the actions were built for; unset before the first build.
    std::optional<std::string> m_actionsFor;
    int m_reloads = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace map
