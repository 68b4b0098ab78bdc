// The client's tile stores over a real SQLite file in a temporary application data folder:
// names are values, metadata are texts, counts follow writes and removals, the cap drops the
// oldest tiles, and the offline base layer reads what a download left.
#include "store/offline_shared.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_tile_store.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace store;
using testing_support::runTask;

namespace {

// The text constructor of QByteArray stops at the first zero byte, so a tile whose bytes contain
// zeros has to be built as a TileWrite directly.
TileWrite tileAt(int z, int x, int y, std::int64_t fetchedAt, const char *bytes = "png")
{
    return TileWrite{z, x, y, QByteArray(bytes), fetchedAt};
}

} // namespace

TEST(SqliteTileStoreTest, OneFileHoldsNamedStoresWithTextMetadataAndCounts)
{
    testing_support::TempAppData data;
    // Read as a path, the store name would point into the parent of the temporary folder, which
    // this test does not own. Whether something already lies there is noted now and compared
    // later, so a leftover does not fail the test.
    const bool parentHadX = QFile::exists(QDir(data.path()).filePath(QStringLiteral("../x")));
    SqliteTileStore stores;
    QSignalSpy changed(&stores, &TileCacheStores::changed);
    runTask(stores.initialise());
    EXPECT_TRUE(runTask(stores.storeNames()).empty());

    // A name with path characters is a value like any other.
    const std::map<std::string, std::string> metadata{
        {"sourceURL", "https://t.example/{z}/{x}/{y}.png?key={accessKey}"}, {"behaviour", "cacheOnly"},
        {"validDuration", "60000000"}, {"maxLength", "20000000000"}};
    runTask(stores.setMetadata("../x", metadata));
    runTask(stores.createStore("Esri"));
    // The repeated creation must add no second entry: the list below holds Esri once.
    runTask(stores.createStore("Esri"));
    EXPECT_EQ(runTask(stores.storeNames()), (std::vector<std::string>{"../x", "Esri"}));
    EXPECT_EQ(runTask(stores.metadata("../x")), metadata);
    // The stores' file (with its journal) is all the folder holds, and nothing appeared beside it.
    QStringList files = QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // SQLite keeps -wal and -shm files beside a database in write-ahead mode, and whether they
    // exist at a given moment depends on its connections, so they are left out of the comparison.
    files.removeIf([](const QString &name) { return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")); });
    EXPECT_EQ(files, QStringList{QString::fromLatin1(SqliteTileStore::kFileName)});
    EXPECT_EQ(QFile::exists(QDir(data.path()).filePath(QStringLiteral("../x"))), parentHadX);

    // Binary bytes survive; a tile of the same place is replaced, not counted twice.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0rest", 14);
    runTask(stores.writeTiles("../x", {TileWrite{3, 1, 2, png, 100}, tileAt(3, 2, 2, 100)}, 0));
    // Three tiles are written to two places: 3/2/2 arrives at time 100 and again at 200, so the
    // count stays 2 and the later bytes are read back. The cap of 0 drops nothing.
    runTask(stores.writeTiles("../x", {tileAt(3, 2, 2, 200, "newer")}, 0));
    EXPECT_EQ(runTask(stores.tileCount("../x")), 2);
    EXPECT_EQ(runTask(stores.tileCount("Esri")), 0);
    EXPECT_EQ(runTask(stores.tileCount("missing")), 0);
    const auto tile = runTask(stores.readTile("../x", 3, 1, 2));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->bytes, png);
    EXPECT_EQ(tile->fetchedAt, 100);
    EXPECT_EQ(runTask(stores.readTile("../x", 3, 2, 2))->bytes, QByteArray("newer"));
    // The same place is filled in "../x", so this shows that a tile belongs to its store and not
    // to its coordinates alone.
    EXPECT_FALSE(runTask(stores.readTile("Esri", 3, 1, 2)));
    // The range at zoom 3 runs from x 0, y 0 to x 1, y 7. Tile 1/2 lies inside and comes back with
    // its time 100, while tile 2/2, stored at the same zoom, is past the last x.
    EXPECT_EQ(runTask(stores.tileTimes("../x", 3, 0, 0, 1, 7)), (std::vector<StoredTileTime>{{1, 2, 100}}));

    // Reset keeps the store and its metadata; delete removes both.
    runTask(stores.resetStore("../x"));
    EXPECT_EQ(runTask(stores.tileCount("../x")), 0);
    EXPECT_EQ(runTask(stores.metadata("../x")), metadata);
    runTask(stores.deleteStore("../x"));
    EXPECT_EQ(runTask(stores.storeNames()), std::vector<std::string>{"Esri"});
    EXPECT_TRUE(runTask(stores.metadata("../x")).empty());
    // Seven changing calls ran: one setMetadata, two createStore, two writeTiles, one reset and
    // one delete. The bound of six leaves room for the repeated createStore to stay silent.
    EXPECT_GE(changed.count(), 6);

    // A second client of the same file sees the same stores.
    SqliteTileStore reopened(stores.path());
    EXPECT_EQ(runTask(reopened.storeNames()), std::vector<std::string>{"Esri"});
}

TEST(SqliteTileStoreTest, TheCapDropsTheOldestTiles)
{
    testing_support::TempAppData data;
    SqliteTileStore stores;
    runTask(stores.writeTiles("s", {tileAt(1, 0, 0, 30), tileAt(1, 1, 0, 10), tileAt(1, 0, 1, 20)}, 0));
    // With this write the store would hold times 30, 10, 20 and 40. A cap of 2 removes 10 and 20,
    // so age is judged by fetchedAt and not by the order of writing, in which 30 came first.
    runTask(stores.writeTiles("s", {tileAt(1, 1, 1, 40)}, 2));
    EXPECT_EQ(runTask(stores.tileCount("s")), 2);
    EXPECT_FALSE(runTask(stores.readTile("s", 1, 1, 0)));
    EXPECT_FALSE(runTask(stores.readTile("s", 1, 0, 1)));
    EXPECT_TRUE(runTask(stores.readTile("s", 1, 0, 0)));
    EXPECT_TRUE(runTask(stores.readTile("s", 1, 1, 1)));
}

TEST(SqliteTileStoreTest, ADamagedFileIsSetAsideAndStartsEmpty)
{
    // No database, and a database whose tables of the same names have another shape.
    const auto noDatabase = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    };
    const auto foreignTables = [](const QString &path) {
        // The connection is local to the lambda, so it is gone before the store under test opens
        // the same file.
        SqliteConnection foreign(path.toStdString());
        foreign.execute("CREATE TABLE tile_store (id INTEGER PRIMARY KEY, name TEXT); "
                        "INSERT INTO tile_store (name) VALUES ('old')");
    };
    // The two lambdas have different types, and an initializer list needs a single one, hence the
    // std::function wrappers.
    for (const std::function<void(const QString &)> &damage : {std::function<void(const QString &)>(noDatabase),
                                                              std::function<void(const QString &)>(foreignTables)}) {
        // A fresh folder for each kind of damage keeps the count of set-aside files at one per
        // round.
        testing_support::TempAppData data;
        damage(QDir(data.path()).filePath(QString::fromLatin1(SqliteTileStore::kFileName)));
        SqliteTileStore stores;
        // No initialise call comes first, so storeNames itself meets the damaged file. The row
        // "old" of the foreign table must not show up as a store.
        EXPECT_TRUE(runTask(stores.storeNames()).empty());
        runTask(stores.createStore("Google"));
        EXPECT_EQ(runTask(stores.storeNames()), std::vector<std::string>{"Google"});
        EXPECT_EQ(runTask(stores.tileCount("Google")), 0);
        EXPECT_EQ(QDir(data.path()).entryList({QStringLiteral("*.damaged-*")}).size(), 1);
    }
}

TEST(SqliteTileStoreTest, TheOfflineBaseLayerReadsAStoreOfTheSameTemplate)
{
    testing_support::TempAppData data;
    SqliteTileStore stores;
    const auto previous = setTileCacheStores(&stores);
    MapBaseLayerDataSource source;
    source.currentLayerId = "Streets";
    source.currentLayer.urlTemplate = "https://tiles.example/{z}/{x}/{y}.png?key={accessKey}";
    source.currentLayer.additionalOptions = {{"accessKey", "k"}};
    // Each call starts from an empty vector and reads source by reference, so its result reflects
    // only what the stores hold at that moment.
    const auto build = [&] {
        std::vector<MapTileLayer> layers;
        runTask(buildOfflineMapTileLayers(source, layers));
        return layers;
    };

    // The stored sourceURL keeps the {accessKey} placeholder, exactly as in urlTemplate; the key
    // itself stays in additionalOptions.
    runTask(stores.setMetadata("Streets", {{"sourceURL", source.currentLayer.urlTemplate}, {"behaviour", "cacheOnly"},
                                           {"validDuration", "60000000"}, {"maxLength", "20000000000"}}));
    EXPECT_TRUE(build().empty()) << "an empty store";

    runTask(stores.writeTiles("Streets", {tileAt(16, 1, 1, 1)}, 0));
    const auto cached = build();
    ASSERT_EQ(cached.size(), 1u);
    ASSERT_TRUE(cached[0].cache);
    EXPECT_EQ(cached[0].cache->storeName, "Streets");
    EXPECT_EQ(cached[0].cache->behaviour, MapTileLayer::CacheBehaviour::CacheOnly);
    EXPECT_EQ(cached[0].cache->validDuration, std::chrono::days(60000000));
    // This length does not fit in 32 bits, so the check also catches a text parsed into too narrow
    // an integer.
    EXPECT_EQ(cached[0].cache->maxLength, 20000000000);

    // The tile written above is still there, but its template no longer matches the layer's, so
    // the current layer comes back unchanged instead of a cached one.
    runTask(stores.setMetadata("Streets", {{"sourceURL", "https://other.example/{z}/{x}/{y}.png"}}));
    EXPECT_EQ(build(), std::vector<MapTileLayer>{source.currentLayer}) << "tiles of another template";
    setTileCacheStores(previous);
}
