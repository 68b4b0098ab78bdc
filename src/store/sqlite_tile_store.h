#pragma once

// The tile stores of the running client: one SQLite file in the application data folder
// ("map_tile_stores.sqlite") holding every store, its metadata and its tiles, worked on by one
// worker thread in arrival order. Store names and every other value are bound, never spliced
// into SQL nor used as file names. Each store keeps its tile count (triggers count the rows
// in and out), so a count is one row read. The file opens at the first operation; a file
// that is no database, is damaged or holds tables of another shape under the same names is
// set aside and started anew (the tiles are a cache and are downloaded again).

#include "store/tile_cache_stores.h"

#include <functional>
#include <memory>
#include <string>

namespace store {

class SqliteConnection;
class SqliteWorker;

class SqliteTileStore final : public TileCacheStores {
    Q_OBJECT

public:
    static constexpr const char *kFileName = "map_tile_stores.sqlite";

    // `path` empty: the file in the application data folder, found at the first operation.
    explicit SqliteTileStore(std::string path = {});
    ~SqliteTileStore() override;

    // The file worked on (known once the first operation has started).
    std::string path() const { return m_path; }

    QCoro::Task<std::vector<std::string>> storeNames() override;
    QCoro::Task<std::int64_t> tileCount(std::string store) override;
    QCoro::Task<std::map<std::string, std::string>> metadata(std::string store) override;
    QCoro::Task<void> initialise() override;
    QCoro::Task<void> createStore(std::string store) override;
    QCoro::Task<void> setMetadata(std::string store, std::map<std::string, std::string> entries) override;
    QCoro::Task<void> deleteStore(std::string store) override;
    QCoro::Task<void> resetStore(std::string store) override;
    QCoro::Task<std::optional<StoredTile>> readTile(std::string store, int z, int x, int y) override;
    QCoro::Task<void> writeTiles(std::string store, std::vector<TileWrite> tiles, std::int64_t maxLength) override;
    QCoro::Task<std::vector<StoredTileTime>> tileTimes(std::string store, int z, int x0, int y0, int x1, int y1) override;

private:
    using Work = std::function<void(SqliteConnection &)>;
    // Runs `work` on the open file (opening it first).
    QCoro::Task<void> run(Work work);

    std::string m_path;
    std::unique_ptr<SqliteWorker> m_worker;
};

// Installs the client's tile stores (one for the run) with setTileCacheStores.
void installTileCacheStores();

} // namespace store
