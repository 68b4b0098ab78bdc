// The map pages' rules without widgets: the task list by server, layout, user and mode, the
// entries' enablement, the texts, the download job a page follows, the reload test of the map
// view record, and the map view list's choice.

#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page_rules.h"
#include "meta/results/grpc_service_error.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

namespace map_view_page_rules_test {

using map::MapViewTask;
using map::MapViewTaskInputs;

// Plain input structs and messages go into the rule functions, and the returned lists, texts and
// enum values are compared whole, so a change of wording or order fails as surely as a wrong rule.
// A few helpers build the inputs: a base set that the cases alter field by field, and small
// messages for map views and download jobs. Most rules give their answer from the arguments alone.
// The reload test and the filter state remember earlier calls, so the statements in their tests
// build on each other and can't be reordered.
std::vector<std::string> captions(const std::vector<map::MapViewTaskEntry> &entries)
{
    std::vector<std::string> texts;
    for (const auto &entry : entries)
        texts.push_back(entry.caption + (entry.enabled ? "" : " (disabled)"));
    return texts;
}

// The base that allows the most: server flag on, map view chosen, data source present. Zoom 15
// lies above 13, where the download becomes enabled without a minimum of its own. Fields not named
// here, such as offline and offlineFunctionalityAvailable, keep their defaults, so a case that
// needs them sets them itself.
MapViewTaskInputs online(bool desktop, bool admin)
{
    return {.api419 = true, .mapViewChosen = true, .desktopLayout = desktop, .mapManagerMode = admin,
            .hasDataSource = true, .currentZoom = 15};
}

miravolt_api::Filter mapView(int id, const std::string &name)
{
    miravolt_api::Filter filter;
    filter.set_mapviewid(id);
    filter.set_filtername(name);
    return filter;
}

// An ended job gets both a result and the completed status, a running one neither. The suffix in
// the id lets a test tell two jobs of one map view apart: download(12, true) is "12-ended",
// download(12, false) is "12-running".
miravolt_api::JobState download(int mapViewId, bool ended)
{
    miravolt_api::JobState job;
    job.mutable_job_key()->set_job_id(std::to_string(mapViewId) + (ended ? "-ended" : "-running"));
    job.mutable_creation_details()->mutable_download_offline_data_command()->mutable_findquery()->set_mapviewid(mapViewId);
    if (ended) {
        job.mutable_result();
        job.mutable_progress()->set_status(miravolt_api::JobStatus_Completed);
    }
    return job;
}

TEST(MapViewTaskList, FollowsServerLayoutUserAndMode)
{
    // Texts without " (disabled)", so the comparison also demands that every one of these entries
    // is enabled.
    const std::vector<std::string> admin = {"New Map View", "Edit Map View", "Delete Map View", "Save default location",
                                            "Save current view location"};
    struct Case {
        const char *name;
        MapViewTaskInputs in;
        std::vector<std::string> expected;
    };
    // Each variant starts from an administrator on the desktop layout unless its online() call
    // says otherwise, so an empty list can be put down to the one input that was changed.
    MapViewTaskInputs old = online(true, true);
    old.api419 = false;
    MapViewTaskInputs withDownload = online(true, true);
    withDownload.offlineFunctionalityAvailable = true;
    MapViewTaskInputs contractor = online(true, false);
    contractor.offlineFunctionalityAvailable = true;
    MapViewTaskInputs offline = online(true, true);
    offline.offline = true;
    // Set so that the empty list expected here comes from being offline and not from a lack of
    // offline work.
    offline.offlineFunctionalityAvailable = true;
    MapViewTaskInputs narrow = online(false, true);
    narrow.offlineFunctionalityAvailable = true;
    MapViewTaskInputs noView = online(true, true);
    noView.mapViewChosen = false;
    std::vector<std::string> adminAndDownload = admin;
    // The download comes last, after the administrator's entries.
    adminAndDownload.push_back("Download Offline Data");
    const std::vector<Case> cases = {
        {"API 4.1.8", old, {}},
        {"no map view", noView, {}},
        {"administrator", online(true, true), admin},
        {"administrator with offline work", withDownload, adminAndDownload},
        {"contractor", contractor, {"Save default location", "Download Offline Data"}},
        {"offline", offline, {}},
        {"narrow", narrow, {"Download Offline Data"}},
        {"narrow without offline work", online(false, true), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(captions(map::mapViewTaskList(c.in)), c.expected) << c.name;
}

TEST(MapViewTaskList, DownloadNeedsADataSourceAtTheOfflineZoom)
{
    MapViewTaskInputs in = online(false, false);
    in.offlineFunctionalityAvailable = true;
    // All three inputs are written on each call because the lambda shares one struct by reference;
    // a value left from the call before would otherwise leak into the next. In the narrow layout
    // the download is the entry at index 0, and at() throws if the list is empty.
    const auto download = [&](int zoom, std::optional<int> minimum, bool source = true) {
        in.currentZoom = zoom;
        in.minimumZoomForOffline = minimum;
        in.hasDataSource = source;
        return captions(map::mapViewTaskList(in)).at(0);
    };
    // With no minimum given the limit lies between 12 and 13.
    EXPECT_EQ(download(12, std::nullopt), "Download Offline Data (disabled)");
    EXPECT_EQ(download(13, std::nullopt), "Download Offline Data");
    // A given minimum replaces that limit: zoom 13 was enough a line above, but is below 15.
    EXPECT_EQ(download(13, 15), "Download Offline Data (disabled)");
    // Zoom 20 passes the limit, so the missing data source alone disables the entry.
    EXPECT_EQ(download(20, std::nullopt, false), "Download Offline Data (disabled)");
}

TEST(MapViewTaskList, TagAsInspectedServesAssetsAndMapViewsWithASelection)
{
    EXPECT_EQ(captions(map::mapViewSubTaskList(miravolt_api::ObjectType_Asset, true, true)),
              (std::vector<std::string>{"Tag as Inspected"}));
    // Without a selection the entry stays in the list and is only disabled; an object type that
    // isn't served, as below, gives no entry at all.
    EXPECT_EQ(captions(map::mapViewSubTaskList(miravolt_api::ObjectType_MapView, true, false)),
              (std::vector<std::string>{"Tag as Inspected (disabled)"}));
    EXPECT_TRUE(map::mapViewSubTaskList(miravolt_api::ObjectType_Defect, true, true).empty());
}

TEST(MapPageTexts, CaptionsIdsTitlesAndRows)
{
    EXPECT_FALSE(map::taskButtonShowsCaption(55));
    EXPECT_TRUE(map::taskButtonShowsCaption(56));
    EXPECT_EQ(map::inspectedIdsText({1, 2, 3}), "[1, 2, 3]");
    EXPECT_EQ(map::inspectedIdsText({}), "[]");
    // The first text given wins, then the second, then the fixed word. An empty second text counts
    // as none, so the title is never blank here.
    EXPECT_EQ(map::listMapPageTitle(std::nullopt, ""), "Map");
    EXPECT_EQ(map::listMapPageTitle(std::nullopt, "Assets"), "Assets");
    EXPECT_EQ(map::listMapPageTitle("Pumps", "Assets"), "Pumps");
    EXPECT_EQ(map::mapViewPageTitle(std::nullopt, std::nullopt), "Map View");
    EXPECT_EQ(map::mapViewPageTitle(std::nullopt, "Water network"), "Water network");
    EXPECT_EQ(map::mapViewPageTitle("Renamed", "Water network"), "Renamed");
    EXPECT_EQ(map::mapViewListRowHeight(true), 37);
    EXPECT_EQ(map::mapViewListRowHeight(false), 56);
}

TEST(MapViewDownloadJob, FollowsOnlyRunningDownloadsOfItsMapView)
{
    // The ended job of map view 12 stands before its running one, so a search that stopped at the
    // first matching id would return the wrong job.
    const std::vector<miravolt_api::JobState> jobs = {download(5, false), download(12, true), download(12, false)};
    EXPECT_EQ(map::mapViewDownloadJob(jobs, 12)->job_id(), "12-running");
    EXPECT_EQ(map::mapViewDownloadJob(jobs, 5)->job_id(), "5-running");
    EXPECT_FALSE(map::mapViewDownloadJob(jobs, 7));
    // An ended download alone counts as no download.
    EXPECT_FALSE(map::mapViewDownloadJob({download(12, true)}, 12));
}

TEST(MapViewRecordReloadTest, ReloadsOncePerChangeOfTheRecord)
{
    using meta::StashItemStatus;
    // One object serves the whole test, since its answers depend on the status and counter it saw
    // before.
    map::MapViewRecordReloadTest test;
    // Another record's notifications leave the map view record absent.
    EXPECT_FALSE(test.shouldReload(12, {std::nullopt, 0}));
    // Edits while the record is open and not saved.
    EXPECT_FALSE(test.shouldReload(12, {StashItemStatus::NotStashed, 3}));
    // Saved: one reload, however many notifications follow.
    EXPECT_TRUE(test.shouldReload(12, {StashItemStatus::SavedModifiedForLater, 4}));
    EXPECT_FALSE(test.shouldReload(12, {StashItemStatus::SavedModifiedForLater, 4}));
    EXPECT_FALSE(test.shouldReload(12, {StashItemStatus::SavedModifiedForLater, 4}));
    // Saved again (a new edit counter), then deleted.
    EXPECT_TRUE(test.shouldReload(12, {StashItemStatus::SavedModifiedForLater, 5}));
    // The counter is still 5, so the new status alone has to bring about this reload.
    EXPECT_TRUE(test.shouldReload(12, {StashItemStatus::Deleted, 5}));
    // Another map view starts afresh.
    EXPECT_TRUE(test.shouldReload(5, {StashItemStatus::CacheUnmodifiedForLater, 1}));
}

TEST(MapViewFilterState, ChoosesAKnownMapViewAndTellsOnlyChanges)
{
    // The id 7 is held before any list exists, so there is an id but no map view yet. An empty
    // list doesn't replace it either.
    map::MapViewFilterState state(7);
    QSignalSpy changed(&state, &map::MapViewFilterState::changed);
    EXPECT_FALSE(state.mapView());
    state.setFilters({});
    EXPECT_EQ(state.mapViewID(), 7);
    state.setFilters({mapView(5, "Harbour"), mapView(12, "Treatment plant")});
    // 7 isn't in the new list, so the first entry takes its place.
    EXPECT_EQ(state.mapViewID(), 5);
    EXPECT_EQ(state.mapView()->filtername(), "Harbour");
    state.setMapViewID(12);
    state.setMapViewID(12);
    // The spy was attached before both setFilters calls, so the count of 1 covers them too:
    // neither the fall back from 7 to 5 nor the repeated 12 emits the signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.mapView()->filtername(), "Treatment plant");
    // An unknown id reads as the first map view; a new list keeps a known choice.
    state.setMapViewID(99);
    EXPECT_EQ(state.mapView()->mapviewid(), 5);
    state.setMapViewID(12);
    state.setFilters({mapView(12, "Treatment plant"), mapView(7, "Water network")});
    EXPECT_EQ(state.mapViewID(), 12);
}

TEST(MapViewAppBarActions, SwitchesOnlyForAChosenMapViewByServerAndSettingTasksUnlessLocked)
{
    using A = map::MapViewAppBarAction;
    struct Case {
        map::MapViewAppBarInputs in;
        std::vector<A> actions;
    };
    // Read against the first case, which has all three actions. Without a chosen map view only the
    // tasks remain; without api415 the mobile switch goes; the last case drops the favourite
    // through its flag and the tasks through the locked drawer.
    const Case cases[] = {
        {{.mapViewChosen = true, .api415 = true, .pinnedOrFavouriteMapViews = true}, {A::mobileSwitch, A::favourite, A::tasks}},
        {{.mapViewChosen = false, .api415 = true, .pinnedOrFavouriteMapViews = true}, {A::tasks}},
        {{.mapViewChosen = true, .api415 = false, .pinnedOrFavouriteMapViews = true}, {A::favourite, A::tasks}},
        {{.mapViewChosen = true, .api415 = true, .pinnedOrFavouriteMapViews = false, .lockedDrawer = true}, {A::mobileSwitch}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map::mapViewAppBarActions(c.in), c.actions);
    EXPECT_EQ(map::mapViewMobileSwitchName(7), "MapViewMarkAsAvailableToMobile_7");
    EXPECT_TRUE(map::mapViewPageHasBackButton(false, true));
    EXPECT_FALSE(map::mapViewPageHasBackButton(true, true)) << "workstation tabs close by their cross";
    EXPECT_FALSE(map::mapViewPageHasBackButton(false, false)) << "the narrow shell's own bar serves";
    EXPECT_TRUE(map::mapViewPageLeavingDeactivatesPinnedItem(true));
    EXPECT_FALSE(map::mapViewPageLeavingDeactivatesPinnedItem(false));
    EXPECT_EQ(map::mapViewFavouriteName(7), "MapViewFavourite_7");
}

TEST(MapViewPageBody, ListFirstThenThePromptThenTheMapViewsErrorThenTheMap)
{
    using map::MapViewPageBody;
    struct Case {
        map::MapViewPageBodyInputs in;
        MapViewPageBody body;
    };
    // The cases run in order of precedence, and flags of lower rank are set on purpose: the first
    // has a failed map view, yet the list that is still loading wins; the fourth has a map shown,
    // yet the error wins.
    const Case cases[] = {
        {{.listLoaded = false, .hasMapView = true, .mapViewFailed = true}, MapViewPageBody::listLoading},
        {{.listLoaded = true, .hasMapView = false, .mapViewFailed = true}, MapViewPageBody::getStarted},
        {{.listLoaded = true, .hasMapView = true}, MapViewPageBody::empty},
        {{.listLoaded = true, .hasMapView = true, .mapViewFailed = true, .mapShown = true}, MapViewPageBody::mapViewError},
        {{.listLoaded = true, .hasMapView = true, .mapShown = true}, MapViewPageBody::map},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map::mapViewPageBody(c.in), c.body) << int(c.body);
}

TEST(MapViewPageBody, AFailedMapViewShowsTheServersTextEvenForARefusalAListCallsAConnectivityIssue)
{
    const meta::FailurePtr down = std::make_shared<meta::GrpcServiceError>(14, "map views are down", "api.test");
    // No server text here, so the page falls back on the error's own code.
    const meta::FailurePtr bare = std::make_shared<meta::GrpcServiceError>(13, std::nullopt, "api.test");
    EXPECT_EQ(map::mapViewLoadErrorText(down, true), "map views are down");
    EXPECT_EQ(map::mapViewLoadErrorText(bare, true), bare->errorCode());
    // The last argument outranks the error: the same failure that carried a server text above now
    // reads "offline".
    EXPECT_EQ(map::mapViewLoadErrorText(down, false), "offline");
}

} // namespace map_view_page_rules_test
