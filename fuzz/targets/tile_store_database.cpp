// The tile stores' file as the tile loader and the downloads page open it: the input is the
// file's content ("map_tile_stores.sqlite" in a temporary application data folder, without
// its write-ahead log). Opening brings it to the current schema or, when it is no database or
// is damaged, sets it aside and starts anew; then every store is listed, counted and its
// metadata, a tile and the tile times of a range are read, and a tile is written into a capped
// store. A failure is the database's SqliteError (which the loader and the page show as a
// failure of the store); nothing else may escape. The failures are caught inside the
// coroutine: one that escapes it would leave QCoro::waitFor's event loop waiting for ever.
#include "store/sqlite_connection.h"
#include "store/sqlite_tile_store.h"

#include "meta/log/console.h"

#include "app_data_folder.h"
#include "core_application.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

QCoro::Task<void> readStores(store::SqliteTileStore &stores)
{
    for (const std::string &name : co_await stores.storeNames()) {
        (void)co_await stores.tileCount(name);
        (void)co_await stores.metadata(name);
        (void)co_await stores.readTile(name, 0, 0, 0);
        (void)co_await stores.tileTimes(name, 1, 0, 0, 1, 1);
    }
    std::vector<store::TileWrite> tiles(1);
    tiles[0].z = 1;
    tiles[0].y = 1;
    tiles[0].bytes = QByteArrayLiteral("tile");
    co_await stores.writeTiles("fuzz", std::move(tiles), 1);
    (void)co_await stores.readTile("fuzz", 1, 0, 1);
}

struct Escaped {
    std::exception_ptr error;
};

QCoro::Task<Escaped> readFile(store::SqliteTileStore &stores)
{
    Escaped escaped;
    try {
        co_await readStores(stores);
    } catch (const store::SqliteError &) {
        // the database's clear error
    } catch (...) {
        escaped.error = std::current_exception();
    }
    co_return escaped;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    fuzzing::ensureCoreApplication(); // the store's worker answers through the event loop
    const QString name = QString::fromLatin1(store::SqliteTileStore::kFileName);
    if (!fuzzing::writeDatabaseFile(name, name + QStringLiteral(".damaged*"), data, size))
        return 0;
    {
        store::SqliteTileStore stores; // the file in the application data folder
        if (const Escaped escaped = QCoro::waitFor(readFile(stores)); escaped.error)
            std::rethrow_exception(escaped.error);
    }
    return 0;
}
