/*
 * Turns plain facts about the server, the settings and the chosen map view into the task lists,
 * texts, row heights and body choices of the map pages. No widget, store or network is touched
 * here: callers gather the inputs first and act on the answers themselves. Entries are pushed in
 * the order in which they are meant to appear. The answers depend on the arguments alone, except
 * in the reload test, which remembers its last look at one map view between calls.
 */
#include "map/pages/map_view_page_rules.h"

namespace map {

namespace {

MapViewTaskEntry entry(MapViewTask task, bool enabled = true)
{
    switch (task) {
    case MapViewTask::newMapView:
        return {task, "New Map View", "add", enabled};
    case MapViewTask::editMapView:
        return {task, "Edit Map View", "edit_location_alt", enabled};
    case MapViewTask::deleteMapView:
        return {task, "Delete Map View", "delete_forever", enabled};
    case MapViewTask::saveDefaultLocation:
        return {task, "Save default location", "share_location", enabled};
    case MapViewTask::saveCurrentViewLocation:
        return {task, "Save current view location", "my_location", enabled};
    case MapViewTask::downloadOfflineData:
        return {task, "Download Offline Data", "download_for_offline", enabled};
    case MapViewTask::tagAsInspected:
        return {task, "Tag as Inspected", "sell", enabled};
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // result.
    return {task, {}, {}, enabled};
}

} // namespace

std::vector<MapViewTaskEntry> mapViewTaskList(const MapViewTaskInputs &in)
{
    std::vector<MapViewTaskEntry> tasks;
    if (!in.api419 || !in.mapViewChosen)
        return tasks;
    if (in.offline)
        return tasks;
    if (in.desktopLayout) {
        const bool manage = in.mapViewChosen && in.mapManagerMode;
        if (in.mapManagerMode)
            tasks.push_back(entry(MapViewTask::newMapView));
        if (manage) {
            tasks.push_back(entry(MapViewTask::editMapView));
            tasks.push_back(entry(MapViewTask::deleteMapView));
        }
        tasks.push_back(entry(MapViewTask::saveDefaultLocation));
        if (manage)
            tasks.push_back(entry(MapViewTask::saveCurrentViewLocation));
    }
    // Not tied to the desktop layout, so this can be the only task of a narrow page. Below the
    // minimum zoom it is listed but disabled: without the setting, zoom 12 disables it and 13
    // enables it.
    if (in.offlineFunctionalityAvailable)
        tasks.push_back(entry(MapViewTask::downloadOfflineData,
            in.hasDataSource && in.currentZoom >= in.minimumZoomForOffline.value_or(kDefaultMinimumZoomForOffline)));
    return tasks;
}

std::vector<MapViewTaskEntry> mapViewSubTaskList(miravolt_api::ObjectType type, bool hasDataSource, bool hasSelection)
{
    if (type != miravolt_api::ObjectType_Asset && type != miravolt_api::ObjectType_MapView)
        return {};
    return {entry(MapViewTask::tagAsInspected, hasDataSource && hasSelection)};
}

bool taskButtonShowsCaption(double drawerWidth)
{
    // A width of exactly 55 still hides the caption.
    return !(drawerWidth <= 55);
}

std::string inspectedIdsText(const std::vector<std::int32_t> &ids)
{
    std::string text = "[";
    // The separator goes before each id but the first: 4 and 9 give "[4, 9]", and no ids give
    // "[]".
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ids[i]);
    return text + "]";
}

std::string listMapPageTitle(const std::optional<std::string> &sourceName, const std::string &title)
{
    if (sourceName)
        return *sourceName;
    return title.empty() ? "Map" : title;
}

std::string mapViewPageTitle(const std::optional<std::string> &headerName, const std::optional<std::string> &chosenName)
{
    // A header name that is present but empty still wins over the chosen name.
    if (headerName)
        return *headerName;
    return chosenName.value_or("Map View");
}

int mapViewListRowHeight(bool desktopLayout)
{
    return desktopLayout ? 37 : 56;
}

std::optional<miravolt_api::JobKey> mapViewDownloadJob(const std::vector<miravolt_api::JobState> &downloads,
                                                       std::int32_t mapViewId)
{
    for (const miravolt_api::JobState &job : downloads) {
        // A job that already has a result still counts while its progress says processing.
        const bool running = !job.has_result() || job.progress().status() == miravolt_api::JobStatus_Processing;
        if (!running || !job.creation_details().has_download_offline_data_command())
            continue;
        const auto &command = job.creation_details().download_offline_data_command();
        // Without the presence checks an unset map view id would read as 0 and match a call for
        // map view 0.
        if (command.has_findquery() && command.findquery().has_mapviewid() && command.findquery().mapviewid() == mapViewId)
            return job.job_key();
    }
    return std::nullopt;
}

// Traced for one map view: a first look at a saved record with counter 3 differs from the empty
// look and reloads; the same look again does not; counter 4 reloads once more. Asking about
// another map view forgets the old look.
bool MapViewRecordReloadTest::shouldReload(std::int32_t mapViewId, const Look &look)
{
    if (m_mapViewId != mapViewId) {
        m_mapViewId = mapViewId;
        m_last = {};
    }
    if (look == m_last)
        return false;
    // Kept before the status is judged, so a change to some other status is used up without a
    // reload, and the later change back to saved counts as new.
    m_last = look;
    using meta::StashItemStatus;
    return look.status == StashItemStatus::SavedModifiedForLater || look.status == StashItemStatus::CacheUnmodifiedForLater ||
           look.status == StashItemStatus::Deleted;
}

std::vector<MapViewAppBarAction> mapViewAppBarActions(const MapViewAppBarInputs &in)
{
    std::vector<MapViewAppBarAction> actions;
    if (in.mapViewChosen && in.api415)
        actions.push_back(MapViewAppBarAction::mobileSwitch);
    if (in.mapViewChosen && in.pinnedOrFavouriteMapViews)
        actions.push_back(MapViewAppBarAction::favourite);
    if (!in.lockedDrawer)
        actions.push_back(MapViewAppBarAction::tasks);
    return actions;
}

bool mapViewPageHasBackButton(bool workstationMode, bool withAppBar)
{
    return withAppBar && !workstationMode;
}

bool mapViewPageLeavingDeactivatesPinnedItem(bool pinnedOrFavouriteMapViews)
{
    return pinnedOrFavouriteMapViews;
}

std::string mapViewMobileSwitchName(std::int32_t id)
{
    return "MapViewMarkAsAvailableToMobile_" + std::to_string(id);
}

std::string mapViewFavouriteName(std::int32_t id)
{
    return "MapViewFavourite_" + std::to_string(id);
}

MapViewPageBody mapViewPageBody(const MapViewPageBodyInputs &in)
{
    if (!in.listLoaded)
        return MapViewPageBody::listLoading;
    if (!in.hasMapView)
        return MapViewPageBody::getStarted;
    // Tested ahead of `mapShown`, so an error replaces a map that is already there.
    if (in.mapViewFailed)
        return MapViewPageBody::mapViewError;
    return in.mapShown ? MapViewPageBody::map : MapViewPageBody::empty;
}

std::string mapViewLoadErrorText(const meta::FailurePtr &failure, bool hostConnected)
{
    if (!hostConnected)
        return "offline";
    if (!failure)
        return "";
    return failure->message().value_or(failure->errorCode());
}

} // namespace map
