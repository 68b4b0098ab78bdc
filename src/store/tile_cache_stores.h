#pragma once

// Map tile layers as the map builds them, and the stores of downloaded map tiles: named stores
// (a store is named after the base layer it holds), each with text metadata ("sourceURL",
// "behaviour", "validDuration" in days, "maxLength") and its tiles, with a tile count kept per
// store. The running client installs one SQLite file of stores (store/sqlite_tile_store.h).

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace store {

// A map tile layer as the map builds it. A layer read from a tile store carries `cache`.
struct MapTileLayer {
    enum class CacheBehaviour { CacheOnly, CacheFirst, OnlineFirst };
    struct Cache {
        std::string storeName;
        CacheBehaviour behaviour = CacheBehaviour::CacheFirst;
        std::chrono::days validDuration{0};
        std::int64_t maxLength = 0;
        bool operator==(const Cache &) const = default;
    };
    std::string urlTemplate;
    std::map<std::string, std::string> additionalOptions;
    std::optional<double> maxZoom;
    std::optional<double> minZoom;
    std::vector<std::string> subdomains;
    std::optional<Cache> cache;
    std::string userAgentPackageName;
    int panBuffer = 0;
    bool operator==(const MapTileLayer &) const = default;
};

// The map's current base layer.
struct MapBaseLayerDataSource {
    std::string currentLayerId;
    MapTileLayer currentLayer;
};

// One stored tile: its image bytes as fetched and when they were fetched (UTC milliseconds).
struct StoredTile {
    QByteArray bytes;
    std::int64_t fetchedAt = 0;
};

// A tile to store at zoom z, column x, row y.
struct TileWrite {
    int z = 0;
    int x = 0;
    int y = 0;
    QByteArray bytes;
    std::int64_t fetchedAt = 0;
};

// When the tile at (x, y) of a level was fetched.
struct StoredTileTime {
    int x = 0;
    int y = 0;
    std::int64_t fetchedAt = 0;
    bool operator==(const StoredTileTime &) const = default;
};

// A store is known by its name, a value like any other (never a file name). Failures of the
// storage raise from the awaited task.
class TileCacheStores : public QObject {
    Q_OBJECT

public:
    ~TileCacheStores() override;

    // Throws when the stores cannot be listed.
    virtual QCoro::Task<std::vector<std::string>> storeNames() = 0;
    // 0 for a store that does not exist.
    virtual QCoro::Task<std::int64_t> tileCount(std::string store) = 0;
    // "sourceURL", "behaviour", "validDuration" (days), "maxLength"; empty for a missing store.
    virtual QCoro::Task<std::map<std::string, std::string>> metadata(std::string store) = 0;
    // Throws when the stores cannot be set up.
    virtual QCoro::Task<void> initialise() = 0;

    // Makes the store when it is missing; an existing one keeps its tiles and metadata.
    virtual QCoro::Task<void> createStore(std::string store) = 0;
    // Sets these entries of the store's metadata (making the store when missing); the others
    // stay.
    virtual QCoro::Task<void> setMetadata(std::string store, std::map<std::string, std::string> entries) = 0;
    // Removes the store with its tiles and metadata.
    virtual QCoro::Task<void> deleteStore(std::string store) = 0;
    // Removes every tile of the store; the store and its metadata stay.
    virtual QCoro::Task<void> resetStore(std::string store) = 0;

    virtual QCoro::Task<std::optional<StoredTile>> readTile(std::string store, int z, int x, int y) = 0;
    // Stores the tiles (a tile of the same place is replaced) in one step, making the store
    // when missing; then, with a positive `maxLength`, removes the oldest tiles (by fetch
    // time) until the store holds at most that many.
    virtual QCoro::Task<void> writeTiles(std::string store, std::vector<TileWrite> tiles, std::int64_t maxLength) = 0;
    // The tiles the store holds of level z within columns x0 … x1 and rows y0 … y1.
    virtual QCoro::Task<std::vector<StoredTileTime>> tileTimes(std::string store, int z, int x0, int y0, int x1, int y1) = 0;

Q_SIGNALS:
    // The set of stores or what one of them holds changed.
    void changed();
};

// Not owned; null (the default) for none, which lists no store.
TileCacheStores *setTileCacheStores(TileCacheStores *stores);
// The stores installed; null for none.
TileCacheStores *tileCacheStores();

} // namespace store
