#pragma once

// The title, app-bar actions and task drawer entries of a map view page, and the tasks behind
// them: new, edit and delete map view, the two saved locations, tagging selected assets as
// inspected and the offline download. The entries' rules live in map_view_page_rules.h.

#include "map/geometry/mapped_item.h"
#include "map/pages/map_view_page_rules.h"
#include "widgets/appbars/app_bar_hooks.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <vector>

namespace record {
struct CallerParameters;
}

namespace map {

// The most tiles the offline store of a base layer keeps.
inline constexpr std::int64_t kOfflineTileStoreMaxLength = 20'000'000'000;

class MapDataSource;
class MapViewFilterState;

// The mobile switch of a map view in its page's app bar, for its key and its entry of the list
// of map views: a widget without a parent, or null. None until the client installs one.
using MapViewMobileSwitchFactory =
    std::function<QWidget *(const miravolt_api::ObjectKey &key, const miravolt_api::Filter &mapView)>;
MapViewMobileSwitchFactory setMapViewMobileSwitchFactory(MapViewMobileSwitchFactory factory);

class MapViewPageAppBarBuilder final : public widgets::TabAppBarBuildersBase {
    Q_OBJECT

public:
    // `dataSource`: the page's current one (none for the app bar's builder).
    MapViewPageAppBarBuilder(MapViewFilterState &filterState, QWidget *context, MapDataSource *dataSource = nullptr,
                             int mapViewId = 0, QObject *parent = nullptr);

    // The map view the tasks act on: the chosen one, with the page's id when it has one. A
    // copy: the shared filter state keeps its own.
    std::optional<miravolt_api::Filter> mapView() const;
    MapViewTaskInputs taskInputs() const;
    std::vector<MapViewTaskEntry> taskEntries() const;
    std::vector<MapViewTaskEntry> subTaskEntries(miravolt_api::ObjectType type) const;

    MapViewAppBarInputs appBarInputs() const;
    // The map view's mobile switch and favourite star, then the "Tasks" button that opens the
    // page's drawer (`openDrawer`), as the rules choose them.
    QList<QWidget *> buildActionBar(QWidget *context) override;
    std::vector<QWidget *> buildTaskBar(QWidget *parent);
    std::vector<QWidget *> buildSubTaskBar(miravolt_api::ObjectType type, QWidget *parent);
    std::function<void()> openDrawer;

    QCoro::Task<void> run(MapViewTask task);
    QCoro::Task<void> createNewMapView();
    QCoro::Task<void> editMapView();
    QCoro::Task<void> deleteMapView();
    // False when nothing was sent or the server refused; the failure is posted.
    QCoro::Task<bool> saveCurrentViewLocation();
    bool saveDefaultLocation();
    // "Select Items" over the selection; "Ok" tags the items it keeps.
    QCoro::Task<void> tagAsInspected();
    QCoro::Task<void> tagItemsAsInspected(std::vector<MappedItemPtr> items);
    // Asks first; then the objects' download command.
    QCoro::Task<void> downloadMapData();
    QCoro::Task<void> downloadMapObjectData();
    // The base layer's tiles of the view's area, from the layer's minimum to its maximum zoom,
    // into the store named after the layer; a region over the tile limit is refused with a
    // notification naming the count and the limit.
    QCoro::Task<void> downloadMapTileData();

    // The "Tasks" button alone (the list map page's one action).
    QWidget *tasksButton();

private:
    QWidget *taskButton(const MapViewTaskEntry &entry, QWidget *parent);

    QPointer<MapViewFilterState> m_filterState;
    QPointer<QWidget> m_context;
    QPointer<MapDataSource> m_dataSource;
    int m_mapViewId;
    std::optional<int> m_minimumZoomForOffline;
};

// Runs the first registered command of that id and caption; false without one.
QCoro::Task<bool> runRegisteredCommand(const std::string &id, const std::string &caption, QObject *context,
                                       record::CallerParameters parameters);

} // namespace map
