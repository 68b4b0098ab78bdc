// Tile addresses from templates, and the tile loader against the fixture server's tiles:
// headers from the hook, retries, the cache behaviours over a real tile store, and the cap.
#include "map/canvas/core/tile_url.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/tiles/tile_loader.h"

#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"

#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace map;
using store::MapTileLayer;
using testing_support::FixtureServer;
using testing_support::runTask;

namespace {

// Leaves the placeholders of the form untouched and only puts the fixture server's base address
// and /tiles/ in front, so the loader under test does the filling itself.
std::string fixtureTiles(const std::string &form)
{
    return FixtureServer::shared().baseUrl().toString().toStdString() + "/tiles/" + form;
}

MapTileLayer osmLayer()
{
    MapTileLayer layer;
    layer.urlTemplate = fixtureTiles("osm/{z}/{x}/{y}.png");
    return layer;
}

// Adds the cache settings to osmLayer(). The store name has to match the one CacheBehaviours reads
// and writes directly, or those checks would look into another store. With the defaults a layer
// has a validity of 0 days and a maxLength of 0.
MapTileLayer cachedLayer(MapTileLayer::CacheBehaviour behaviour, int validDays = 0, std::int64_t maxLength = 0)
{
    MapTileLayer layer = osmLayer();
    layer.cache = MapTileLayer::Cache{"Open Street Maps", behaviour, std::chrono::days(validDays), maxLength};
    return layer;
}

} // namespace

// The expected hosts fit an index of (x + y) modulo the number of subdomains: 1 + 2 = 3 gives
// index 0, a, and 1 + 3 = 4 gives index 1, b. Column -1 at zoom 3 is wrapped to 7 before the
// choice, since 7 + 3 = 10 gives b, while the raw -1 + 3 = 2 would give c.
TEST(TileUrlTest, TheTemplateFillsItsPlaceholders)
{
    MapTileLayer layer;
    layer.urlTemplate = "https://{s}.tiles.example/{z}/{x}/{y}.png?key={accessKey}&r={r}";
    layer.subdomains = {"a", "b", "c"};
    layer.additionalOptions = {{"accessKey", "k 1"}};
    // The option's space arrives as %20, and {r} is replaced by nothing, although no option
    // supplies it.
    EXPECT_EQ(buildTileUrl(layer, {3, 1, 2}).value()->toString(QUrl::FullyEncoded), "https://a.tiles.example/3/1/2.png?key=k%201&r=");
    EXPECT_EQ(buildTileUrl(layer, {3, 1, 3}).value()->toString(QUrl::FullyEncoded), "https://b.tiles.example/3/1/3.png?key=k%201&r=");
    EXPECT_EQ(buildTileUrl(layer, {3, -1, 3}).value()->host(), "b.tiles.example") << "a copy of the world wraps";

    layer.additionalOptions.clear();
    // Without its option, {accessKey} makes the build fail instead of leaving a gap in the
    // address. {r} is in the same template and is not what the message complains about.
    const auto missing = buildTileUrl(layer, {3, 1, 2});
    ASSERT_TRUE(missing.error());
    EXPECT_EQ(missing.error()->message(), "The tile address needs a value for {accessKey}");
    layer.urlTemplate = "not an address {z}";
    ASSERT_TRUE(buildTileUrl(layer, {3, 1, 2}).error());
    // The message must not repeat the template, because a template can carry an access key and
    // messages end up where users and logs can see them.
    EXPECT_EQ(buildTileUrl(layer, {3, 1, 2}).error()->message()->find("not an address"), std::string::npos);
}

TEST(TileLoaderTest, RequestsCarryTheHookHeadersAndFailuresAreRetried)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    // The hook is shared by all loaders, so the one it replaces is kept here and set again at the
    // end of the test. It is called with the layer, which lets it pick headers by template: only
    // addresses that contain "server" get a Referer.
    const auto previous = setTileHeaderHook([](const MapTileLayer &layer) {
        TileHeaders headers{{"User-Agent", "Miravolt / 4.2 (support@example.com)"}};
        if (layer.urlTemplate.find("server") != std::string::npos)
            headers.emplace_back("Referer", "https://api.example/");
        return headers;
    });
    TileLoader loader;
    // The second value is the number of attempts for one tile: with 3, two injected failures are
    // survived and a third one ends the load.
    loader.setPolicy({4, 3, meta::Duration(1)});

    MapTileLayer keyed;
    keyed.urlTemplate = fixtureTiles("{s}/server/{z}/{x}/{y}.png?key={accessKey}");
    keyed.subdomains = {"a", "b"};
    keyed.additionalOptions = {{"accessKey", "demo-tile-key"}};
    // Column 1 plus row 1 is 2, which modulo two subdomains is 0, so the journal has to show
    // subdomain a.
    const auto tile = runTask(loader.load(keyed, {2, 1, 1}));
    ASSERT_TRUE(tile.isSuccess()) << *tile.error()->message();
    EXPECT_EQ(runTask(decodeTileImage(tile.value()->bytes)).size(), QSize(256, 256));
    const QJsonArray calls = server.journal("tile");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    // The journal lists header names in lower case, so they are looked up that way and not as the
    // hook spelled them.
    EXPECT_EQ(call["metadata"]["user-agent"].toString(), "Miravolt / 4.2 (support@example.com)");
    EXPECT_EQ(call["metadata"]["referer"].toString(), "https://api.example/");
    EXPECT_EQ(call["request"]["subdomain"].toString(), "a");
    EXPECT_EQ(call["request"]["form"].toString(), "server");

    // Two failures, then the tile.
    server.injectFault({{"method", "tile"}, {"kind", "http502"}, {"count", 2}});
    EXPECT_TRUE(runTask(loader.load(osmLayer(), {3, 2, 2})).isSuccess());
    // One request from the keyed layer, then two that failed and one that brought the tile: failed
    // attempts are in the journal as well.
    EXPECT_EQ(server.journal("tile").size(), 4);
    // Entry 1 is the first request for the osm layer. The hook gave it no Referer, so headers of
    // the earlier layer are not carried over.
    EXPECT_FALSE(server.journal("tile")[1].toObject()["metadata"].toObject().contains("referer"));
    // Three failures exhaust the attempts; the failure names no address.
    server.injectFault({{"method", "tile"}, {"kind", "http502"}, {"count", 3}});
    const auto failed = runTask(loader.load(osmLayer(), {3, 2, 2}));
    ASSERT_TRUE(failed.error());
    EXPECT_EQ(failed.error()->message(), "The tile could not be fetched (status 502)");
    // A load that gave up has to free its place too, otherwise repeated failures would use up the
    // loader's capacity.
    EXPECT_EQ(loader.running(), 0);
    setTileHeaderHook(previous);
}

// Each form places the numbers differently: esri has the row before the column, and google has
// them as name=value pairs inside the path. Zoom 7, column 115 and row 78 differ from each other,
// so a swapped pair would show in the journal.
TEST(TileLoaderTest, TheFixtureServesTheBuiltInPathForms)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    TileLoader loader;
    const std::vector<std::pair<std::string, std::string>> forms{
        {"osm", "osm/{z}/{x}/{y}.png"},
        {"esri", "esri/ArcGIS/rest/services/World_Street_Map/MapServer/tile/{z}/{y}/{x}"},
        {"google", "{s}/google/vt/lyrs=y&hl=en&x={x}&y={y}&z={z}&s=Ga&style=feature:poi%7Celement:labels.text%7Cvisibility:off"},
    };
    for (const auto &[form, path] : forms) {
        MapTileLayer layer;
        layer.urlTemplate = fixtureTiles(path);
        // All three layers get the subdomains, but only the google template has {s} to put one in.
        layer.subdomains = {"mt0", "mt1", "mt2", "mt3"};
        const auto tile = runTask(loader.load(layer, {7, 115, 78}));
        ASSERT_TRUE(tile.isSuccess()) << form;
        EXPECT_EQ(runTask(decodeTileImage(tile.value()->bytes)).size(), QSize(256, 256));
        // The journal is not reset between the forms, so the request just made is its last entry.
        const QJsonObject request = server.journal("tile").last().toObject()["request"].toObject();
        EXPECT_EQ(request["form"].toString().toStdString(), form);
        EXPECT_EQ(request["z"].toInt(), 7);
        EXPECT_EQ(request["x"].toInt(), 115);
        EXPECT_EQ(request["y"].toInt(), 78);
    }
    // 115 + 78 = 193, and 193 modulo 4 is 1, hence mt1. The last entry belongs to google, the
    // final form of the loop.
    EXPECT_EQ(server.journal("tile").last().toObject()["request"].toObject()["subdomain"].toString(), "mt1");
}

namespace tile_loader_test {

// A PNG that declares `width` x `height` pixels of RGB and holds none of them.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The checksum PNG wants behind each chunk. It has to be right, or a decoder could turn the
    // file down as damaged before its size matters. The term 0u - (crc & 1u) is all ones when the
    // low bit is set and zero otherwise, which applies the polynomial without a branch.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xffffffffu;
        for (const char byte : bytes) {
            // The cast keeps a byte above 0x7f from being sign-extended, which would also flip the
            // upper 24 bits of the sum.
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0d.
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(value >> (24 - 8 * i));
        return bytes;
    };
    // The chunk's type is part of this array because the checksum covers type and data, but not
    // the length. The last five bytes are depth 8, colour type 2 for RGB, and three zeros; the
    // explicit length of 5 keeps those zeros, which would otherwise end the string.
    QByteArray header = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // 13 is the length of the header data: 4 for the width, 4 for the height and 5 more. The end
    // chunk follows at once, with no pixel data between.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc32(header)) +
           bigEndian(0) + "IEND" + bigEndian(crc32("IEND"));
}

QByteArray pngOf(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace tile_loader_test

// The sides are tested right at the edge: kMaxTileSide is accepted and one pixel more is refused.
// A height of 1 keeps these images small. The header-only file is just 45 bytes long yet declares
// 3.6 billion pixels.
TEST(TileLoaderTest, TileBytesBeyondTheLimitsAreNoImage)
{
    using namespace tile_loader_test;
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(Qt::darkCyan);
    EXPECT_EQ(decodeTileBytes(pngOf(tile)).size(), QSize(256, 256));
    QImage longest(kMaxTileSide, 1, QImage::Format_RGB32);
    longest.fill(Qt::white);
    EXPECT_EQ(decodeTileBytes(pngOf(longest)).size(), QSize(kMaxTileSide, 1));
    QImage wider(kMaxTileSide + 1, 1, QImage::Format_RGB32);
    wider.fill(Qt::white);
    EXPECT_TRUE(decodeTileBytes(pngOf(wider)).isNull()) << "a side beyond the limit";
    EXPECT_TRUE(decodeTileBytes(pngHeaderOnly(60000, 60000)).isNull()) << "refused by its declared size";
    QByteArray padded = pngOf(tile);
    // Fills up to exactly kMaxTileBytes + 1 bytes. The picture in front is the one that decoded
    // above, so the length alone makes the difference.
    padded.append(QByteArray(kMaxTileBytes - padded.size() + 1, '\0'));
    EXPECT_TRUE(decodeTileBytes(padded).isNull()) << "more bytes than a tile may have";
    EXPECT_TRUE(decodeTileBytes("<html>Not found</html>").isNull());
}

TEST(TileLoaderTest, ATileAnswerBeyondTheByteLimitIsBrokenOff)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    TileLoader loader;
    // A single attempt, because the fault hits one request only: a retry would fetch the proper
    // tile and hide the failure.
    loader.setPolicy({4, 1, meta::Duration(1)});
    server.injectFault({{"method", "tile"}, {"kind", "oversize"}});
    const auto tile = runTask(loader.load(osmLayer(), {2, 1, 1}));
    ASSERT_TRUE(tile.isFailure());
    EXPECT_EQ(*tile.error()->message(), "The tile server sent a tile larger than 16 MiB");
    // The next answer is the tile.
    EXPECT_TRUE(runTask(loader.load(osmLayer(), {2, 1, 1})).isSuccess());
}

TEST(TileLoaderTest, ACancelledRequestIsNeverSent)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    TileLoader loader;
    // With room for one request at a time, the second load has to wait behind the first, which
    // leaves time to cancel it before it is sent. The single journal entry at the end belongs to
    // the first load.
    loader.setPolicy({1, 1, meta::Duration(1)});
    auto first = std::make_shared<TileRequest>();
    auto second = std::make_shared<TileRequest>();
    auto a = loader.load(osmLayer(), {4, 1, 1}, first);
    auto b = loader.load(osmLayer(), {4, 1, 2}, second);
    second->cancel();
    EXPECT_TRUE(runTask(std::move(a)).isSuccess());
    const auto dropped = runTask(std::move(b));
    ASSERT_TRUE(dropped.error());
    EXPECT_EQ(dropped.error()->message(), kTileCancelledText);
    EXPECT_EQ(server.journal("tile").size(), 1);
}

TEST(TileLoaderTest, CacheBehaviours)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    // Declared before the store, so the temporary data folder is still there when the store is
    // destroyed.
    testing_support::TempAppData data;
    store::SqliteTileStore stores;
    // Tile ages are measured on this clock, so the test can make a tile days old with setNow().
    testing_support::FakeClock clock(QDateTime::currentDateTimeUtc());
    TileLoader loader(nullptr, &stores);
    // One attempt per load: a single injected 502 is then enough to play a server that cannot be
    // reached.
    loader.setPolicy({4, 1, meta::Duration(1)});
    const std::string store = "Open Street Maps";

    // cacheOnly: the stored tile or nothing, never the network.
    EXPECT_TRUE(runTask(loader.load(cachedLayer(MapTileLayer::CacheBehaviour::CacheOnly), {5, 1, 1})).error());
    // The bytes are no image on purpose: they can't be mistaken for a fetched tile, and the loader
    // hands them on without decoding.
    runTask(stores.writeTiles(store, {store::TileWrite{5, 1, 1, QByteArray("stored"), clock.now().toMSecsSinceEpoch()}}, 0));
    const auto only = runTask(loader.load(cachedLayer(MapTileLayer::CacheBehaviour::CacheOnly), {5, 1, 1}));
    ASSERT_TRUE(only.isSuccess());
    EXPECT_EQ(only.value()->bytes, QByteArray("stored"));
    EXPECT_TRUE(server.journal("tile").isEmpty());

    // cacheFirst: a fresh stored tile is drawn as it is; a missing one is fetched and stored.
    const MapTileLayer first = cachedLayer(MapTileLayer::CacheBehaviour::CacheFirst, 2);
    EXPECT_EQ(runTask(loader.load(first, {5, 1, 1})).value()->bytes, QByteArray("stored"));
    EXPECT_TRUE(server.journal("tile").isEmpty());
    const auto missing = runTask(loader.load(first, {5, 2, 1}));
    ASSERT_TRUE(missing.isSuccess());
    EXPECT_FALSE(missing.value()->fromStore);
    EXPECT_EQ(server.journal("tile").size(), 1);
    EXPECT_EQ(runTask(stores.tileCount(store)), 2);
    // Older than the valid duration: fetched again, and the store takes the new bytes.
    clock.setNow(clock.now().addDays(3));
    // The tile is now 3 days old and the layer accepts 2, so the stored bytes are passed over. The
    // read from the store further down shows they were also replaced under the same index.
    const auto stale = runTask(loader.load(first, {5, 1, 1}));
    ASSERT_TRUE(stale.isSuccess());
    EXPECT_NE(stale.value()->bytes, QByteArray("stored"));
    EXPECT_EQ(server.journal("tile").size(), 2);
    EXPECT_EQ(runTask(stores.readTile(store, 5, 1, 1))->bytes, stale.value()->bytes);

    // onlineFirst: always the network; offline, the stored tile.
    const MapTileLayer online = cachedLayer(MapTileLayer::CacheBehaviour::OnlineFirst);
    // This tile is in the store since the cacheFirst part, yet the layer asks the server for it,
    // as the longer journal shows.
    EXPECT_FALSE(runTask(loader.load(online, {5, 2, 1})).value()->fromStore);
    EXPECT_EQ(server.journal("tile").size(), 3);
    server.injectFault({{"method", "tile"}, {"kind", "http502"}});
    const auto offline = runTask(loader.load(online, {5, 2, 1}));
    ASSERT_TRUE(offline.isSuccess());
    EXPECT_TRUE(offline.value()->fromStore);
    server.injectFault({{"method", "tile"}, {"kind", "http502"}});
    EXPECT_TRUE(runTask(loader.load(online, {5, 9, 9})).error()) << "neither fetched nor stored";

    // maxLength: the store keeps the newest tiles.
    const MapTileLayer capped = cachedLayer(MapTileLayer::CacheBehaviour::CacheFirst, 0, 2);
    // The later time makes the next tile the newest. The store already holds {5,1,1} and {5,2,1},
    // so a third tile exceeds the cap of 2 and one of them has to go.
    clock.setNow(clock.now().addSecs(10));
    runTask(loader.load(capped, {5, 3, 3}));
    EXPECT_EQ(runTask(stores.tileCount(store)), 2);
    EXPECT_TRUE(runTask(stores.readTile(store, 5, 3, 3)));
    EXPECT_FALSE(runTask(stores.readTile(store, 5, 1, 1))) << "the oldest went first";
}
