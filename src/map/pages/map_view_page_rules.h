#pragma once

// The rules of the map pages without widgets: which tasks a map view page offers and when
// they are enabled, the texts the pages show, the download job a page follows and when a
// change of the map view record reloads the map.

#include "meta/records/stash_status.h"
#include "meta/results/failure.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace map {

enum class MapViewTask {
    newMapView,
    editMapView,
    deleteMapView,
    saveDefaultLocation,
    saveCurrentViewLocation,
    downloadOfflineData,
    tagAsInspected,
};

struct MapViewTaskEntry {
    MapViewTask task;
    // Also the tooltip.
    std::string caption;
    // A Material Design icon's name.
    std::string icon;
    bool enabled = true;
    friend bool operator==(const MapViewTaskEntry &, const MapViewTaskEntry &) = default;
};

struct MapViewTaskInputs {
    // The server's API is 4.1.9 or newer.
    bool api419 = false;
    bool mapViewChosen = false;
    bool desktopLayout = false;
    bool offline = false;
    bool offlineFunctionalityAvailable = false;
    bool mapManagerMode = false;
    bool hasDataSource = false;
    int currentZoom = 0;
    // The system setting "MinimumZoomLevelForOffline"; 13 without one.
    std::optional<int> minimumZoomForOffline;
};

inline constexpr int kDefaultMinimumZoomForOffline = 13;

// The actions of the page's app bar, in order: the map view's mobile switch when a map view is
// chosen on a server of API 4.1.5 or newer; its favourite star when one is chosen and the
// feature setting enablePinnedOrFavouriteMapViews is on; the "Tasks" button unless the
// workstation's drawer is locked open.
enum class MapViewAppBarAction { mobileSwitch, favourite, tasks };
struct MapViewAppBarInputs {
    bool mapViewChosen = false;
    bool api415 = false;
    bool pinnedOrFavouriteMapViews = false;
    bool lockedDrawer = false;
};
std::vector<MapViewAppBarAction> mapViewAppBarActions(const MapViewAppBarInputs &in);
// The names of the two switches of map view `id`.
std::string mapViewMobileSwitchName(std::int32_t id);
std::string mapViewFavouriteName(std::int32_t id);

// The page's app bar has a back button only outside workstation mode; leaving the page, by it
// or by closing the page's tab, makes the active pinned item inactive only while the feature
// setting enablePinnedOrFavouriteMapViews is on.
bool mapViewPageHasBackButton(bool workstationMode, bool withAppBar);
bool mapViewPageLeavingDeactivatesPinnedItem(bool pinnedOrFavouriteMapViews);

// The entries of the page's task drawer, in order.
std::vector<MapViewTaskEntry> mapViewTaskList(const MapViewTaskInputs &in);
// The entries of the drawer's "Assets" section: "Tag as Inspected" for assets and map views.
std::vector<MapViewTaskEntry> mapViewSubTaskList(miravolt_api::ObjectType type, bool hasDataSource, bool hasSelection);

// A task button shows its caption beside the icon only in a drawer wider than 55.
bool taskButtonShowsCaption(double drawerWidth);
// The text of the ids of assets tagged together: "[1, 2, 3]".
std::string inspectedIdsText(const std::vector<std::int32_t> &ids);
// The list map page's title: the data source's name, else the page's title, else "Map".
std::string listMapPageTitle(const std::optional<std::string> &sourceName, const std::string &title);
// The title of a map view page: the header's name when one came, else the chosen map view's
// name, else "Map View".
std::string mapViewPageTitle(const std::optional<std::string> &headerName, const std::optional<std::string> &chosenName);
// What the body of a map view page shows, in this order: while the list of map views is not
// loaded the loading view (with the list's error and a retry); without a map view to show the
// prompt to create one; once the map view's record or layers failed to load their error with
// a retry; then the map; until the map is there an empty box.
enum class MapViewPageBody { listLoading, getStarted, mapViewError, map, empty };
struct MapViewPageBodyInputs {
    bool listLoaded = false;
    // The page's map view id, or the chosen map view's, is 1 or more.
    bool hasMapView = false;
    bool mapViewFailed = false;
    bool mapShown = false;
};
MapViewPageBody mapViewPageBody(const MapViewPageBodyInputs &in);
inline constexpr const char *kGetStartedText = "Get Started by creating a new Map View.";
// The text beside the retry when the map view did not load: "offline" while the API server is
// unreachable, else the server's message (its code without one), also for a refusal that a
// list would call a connectivity issue: the server answered.
std::string mapViewLoadErrorText(const meta::FailurePtr &failure, bool hostConnected);

// A row of the "Select Map View" list: 37 high in the desktop layout, else 56.
int mapViewListRowHeight(bool desktopLayout);

// The first download of offline data of map view `mapViewId` that is still running (no
// result yet, or processing); none without one.
std::optional<miravolt_api::JobKey> mapViewDownloadJob(const std::vector<miravolt_api::JobState> &downloads,
                                                       std::int32_t mapViewId);

// Whether a record store notification reloads the map: only when the map view record's status
// or edit counter changed since the last look and its status is saved, cached or deleted.
// Before the first look at a map view the record counts as absent.
class MapViewRecordReloadTest {
public:
    struct Look {
        std::optional<meta::StashItemStatus> status;
        std::int64_t counter = 0;
        friend bool operator==(const Look &, const Look &) = default;
    };
    bool shouldReload(std::int32_t mapViewId, const Look &look);

private:
    std::optional<std::int32_t> m_mapViewId;
    Look m_last;
};

} // namespace map
