// The region download into a real tile store from the fixture server: the count comes first,
// progress is published to every listener, the store ends with exactly the counted tiles, a
// failing tile is counted as failed, and a cancelled download stops.
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/tiles/tile_loader.h"
#include "map/canvas/tiles/tile_region_download.h"

#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"

#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace map;
using testing_support::FixtureServer;
using testing_support::runTask;

namespace {

// A few streets of the demo extent.
const TileRegion kDemoRegion{meta::LatLngBounds({-37.810, 144.970}, {-37.818, 144.955}), 14, 16};

// Has a key and three subdomains, so the journal can show that a download fills in both. No cache
// is set on the layer: the download gets the name of its store separately.
store::MapTileLayer keyedServerLayer()
{
    store::MapTileLayer layer;
    layer.urlTemplate = FixtureServer::shared().baseUrl().toString().toStdString() + "/tiles/{s}/server/{z}/{x}/{y}.png?key={accessKey}";
    layer.additionalOptions = {{"accessKey", "demo-tile-key"}};
    layer.subdomains = {"a", "b", "c"};
    return layer;
}

} // namespace

// The east edge stays just below 180 degrees, where the column at level 2 would come out as 4, one
// past the last column, 3.
TEST(TileRegionTest, TheTilesOfARegionAreCountedLevelByLevel)
{
    // The world at levels 0 to 2: 1 + 4 + 16 tiles.
    const TileRegion world{meta::LatLngBounds({85, 179.999}, {-85, -180}), 0, 2};
    EXPECT_EQ(countTiles(world), 21);
    // A set drops repeats, so 21 entries mean that the indices 0 to 20 name 21 different tiles.
    std::set<TileIndex> seen;
    for (std::int64_t i = 0; i < countTiles(world); ++i)
        seen.insert(regionTile(world, i));
    EXPECT_EQ(seen.size(), 21u);
    // Indices run level by level: level 0 is index 0, level 1 starts at 1 and level 2 at 5. Index
    // 20 is therefore the sixteenth and last tile of level 2, column 3 and row 3.
    EXPECT_EQ(regionTile(world, 0), (TileIndex{0, 0, 0}));
    EXPECT_EQ(regionTile(world, 20), (TileIndex{2, 3, 3}));

    // A region without any extent still covers the tile its point lies in, one for each of the
    // levels 10, 11 and 12.
    const TileRegion point{meta::LatLngBounds({-37.8136, 144.9631}, {-37.8136, 144.9631}), 10, 12};
    EXPECT_EQ(countTiles(point), 3);
    EXPECT_EQ(regionTile(point, 2), tileAt({-37.8136, 144.9631}, 12));
}

TEST(TileRegionDownloadTest, AThreeLevelRegionEndsWithExactlyTheCountedTiles)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    testing_support::TempAppData data;
    store::SqliteTileStore stores;
    TileRegionDownload download(stores, "Demo layer", keyedServerLayer(), kDemoRegion);
    const std::int64_t total = download.total();
    ASSERT_GT(total, 6);
    // Two listeners record independently, so a missed or reordered event would make the lists
    // differ.
    std::vector<DownloadProgress> first, second;
    QObject::connect(&download, &TileRegionDownload::progress, [&](const DownloadProgress &p) { first.push_back(p); });
    QObject::connect(&download, &TileRegionDownload::progress, [&](const DownloadProgress &p) { second.push_back(p); });

    const DownloadProgress end = runTask(download.run());
    // After a full run each counted tile is done and stored and none has failed. The same value
    // must also have been the last event, which is checked below.
    EXPECT_EQ(end, (DownloadProgress{total, total, 0, total, true, false}));
    EXPECT_EQ(runTask(stores.tileCount("Demo layer")), total);
    EXPECT_EQ(first, second) << "every listener hears every event";
    ASSERT_FALSE(first.empty());
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_GE(first[i].done, first[i - 1].done);
    EXPECT_EQ(first.back(), end);
    const QJsonArray calls = server.journal("tile");
    // As many requests as tiles: none was asked for twice and none was left out.
    EXPECT_EQ(calls.size(), total);
    std::set<QString> subdomains;
    for (const auto &call : calls) {
        EXPECT_TRUE(call.toObject()["request"].toObject()["keyed"].toBool());
        subdomains.insert(call.toObject()["request"].toObject()["subdomain"].toString());
    }
    EXPECT_EQ(subdomains.size(), 3u);
    // The point lies inside the region and 16 is its highest level, so this tile must be among
    // those stored.
    const TileIndex middle = tileAt({-37.8136, 144.9631}, 16);
    EXPECT_TRUE(runTask(stores.readTile("Demo layer", middle.z, middle.x, middle.y)));
}

TEST(TileRegionDownloadTest, FailedTilesAreCountedAndACancelStops)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    testing_support::TempAppData data;
    store::SqliteTileStore stores;
    TileLoader loader(nullptr, &stores);
    // One attempt per tile makes each of the two injected failures cost exactly one tile. With
    // retries the loader could make up for them and nothing would be counted as failed.
    loader.setPolicy({2, 1, meta::Duration(1)});
    server.injectFault({{"method", "tile"}, {"kind", "http502"}, {"count", 2}});
    TileRegionDownload failing(stores, "s", keyedServerLayer(), kDemoRegion, 0, &loader);
    const DownloadProgress end = runTask(failing.run());
    EXPECT_EQ(end.failed, 2);
    EXPECT_EQ(end.cached, end.total - 2);
    EXPECT_EQ(runTask(stores.tileCount("s")), end.total - 2);

    // Empties the store of the first run, so the count at the end comes from the cancelled
    // download alone.
    runTask(stores.resetStore("s"));
    TileRegionDownload cancelled(stores, "s", keyedServerLayer(), kDemoRegion, 0, &loader);
    // Cancels from inside the progress event, while run() is still at work. Later events may call
    // cancel() again, which has to do no harm. The region holds more than 6 tiles, so at 3 there
    // is still something left to stop.
    QObject::connect(&cancelled, &TileRegionDownload::progress, [&](const DownloadProgress &p) {
        if (p.done >= 3)
            cancelled.cancel();
    });
    const DownloadProgress stopped = runTask(cancelled.run());
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.done, stopped.total);
    // The reported number of stored tiles has to agree with the store even when the download ends
    // early.
    EXPECT_EQ(runTask(stores.tileCount("s")), stopped.cached);
}

TEST(TileRegionDownloadTest, ARegionOverTheLimitIsRefusedBeforeAnythingIsFetchedOrStored)
{
    // The limit itself is still allowed: 50,000 passes and 50,001 is refused. A limit of 0
    // switches the check off.
    EXPECT_FALSE(tileDownloadRefusal(50'000, kDefaultTileDownloadLimit));
    EXPECT_FALSE(tileDownloadRefusal(9'000'000, 0)) << "no limit";
    EXPECT_EQ(tileDownloadRefusal(50'001, kDefaultTileDownloadLimit),
              "This area holds 50,001 map tiles, more than the 50,000 one offline download may hold. Zoom in to a smaller area.");

    FixtureServer &server = FixtureServer::shared();
    server.reset();
    testing_support::TempAppData data;
    store::SqliteTileStore stores;
    // The city from level 6 to 21: far more than the default limit.
    TileRegionDownload download(stores, "Demo layer", keyedServerLayer(),
                                TileRegion{meta::LatLngBounds({-37.6, 145.2}, {-38.0, 144.7}), 6, 21});
    // Makes sure the region really is over the limit; otherwise the run below would start fetching
    // instead of being refused.
    ASSERT_GT(download.total(), kDefaultTileDownloadLimit);
    // The refusal leaves the task as an exception, which runTask() passes on. It is caught by hand
    // because the text is checked as well: it must name the total with English digit grouping, as
    // in 50,001.
    try {
        runTask(download.run());
        ADD_FAILURE() << "the download is refused";
    } catch (const TileDownloadRefused &refused) {
        EXPECT_NE(std::string(refused.what()).find(QLocale(QLocale::English).toString(qlonglong(download.total())).toStdString()),
                  std::string::npos);
    }
    EXPECT_TRUE(runTask(stores.storeNames()).empty()) << "no store was made";
    // The journal is read without a method name here, so a request of another kind would be
    // noticed too.
    EXPECT_EQ(server.journal().size(), 0) << "no tile was asked for";

    // The limit is a setting.
    {
        // The preferences come first because the settings store refers to them and must be
        // destroyed before them. The block ends the small limit before the last download is made.
        meta::InMemoryPreferenceStore preferences;
        meta::ScopedSettingsStore settings{preferences};
        // Waits until the new value has been dispatched, so the download made next finds a limit
        // of 5.
        runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::offlineTileDownloadLimit()->update(5))).wait());
        TileRegionDownload limited(stores, "Demo layer", keyedServerLayer(), kDemoRegion);
        ASSERT_GT(limited.total(), 5);
        EXPECT_THROW(runTask(limited.run()), TileDownloadRefused);
    }

    // Under a limit of the caller's own, a small region still runs.
    TileRegionDownload small(stores, "Demo layer", keyedServerLayer(), kDemoRegion);
    // A limit equal to the total is enough, in line with the inclusive check at the top of this
    // test.
    small.setTileLimit(small.total());
    EXPECT_EQ(runTask(small.run()).done, small.total());
}
