/*
 * Caches map tiles in named stores within one SQLite file. The database methods put their
 * statements in a Work function and hand it to run(), which starts the worker on first use and has
 * the file opened before the first statement. Results travel through a shared object that the
 * worker fills and the coroutine reads after its co_await. Triggers keep the number of tiles per
 * store, which the limit in writeTiles relies on. Methods that write emit changed() once their
 * work has succeeded.
 */
#include "store/sqlite_tile_store.h"

#include "store/sqlite_connection.h"

#include "meta/log/console.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace store {

namespace {

// A file with a higher number is set aside as unreadable. The schema leaves existing tables as
// they are, so raising this number needs a step of its own that alters older files.
constexpr int kTileSchemaVersion = 1;

// The triggers keep tile_count equal to the store's rows in tile. A tile written again goes
// through ON CONFLICT DO UPDATE, which does not fire the insert trigger, so it is not counted
// twice; INSERT OR REPLACE would add one each time, as by default it fires no delete trigger. The
// index tile_by_age gives the oldest tiles first.
const char *const kTileSchema = R"sql(
CREATE TABLE IF NOT EXISTS tile_store (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  tile_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tile_store_metadata (
  store_id INTEGER NOT NULL REFERENCES tile_store (id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (store_id, key)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tile (
  id INTEGER PRIMARY KEY,
  store_id INTEGER NOT NULL REFERENCES tile_store (id) ON DELETE CASCADE,
  z INTEGER NOT NULL,
  x INTEGER NOT NULL,
  y INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  fetched_at INTEGER NOT NULL,
  UNIQUE (store_id, z, x, y)
);
CREATE INDEX IF NOT EXISTS tile_by_age ON tile (store_id, fetched_at, id);
CREATE TRIGGER IF NOT EXISTS tile_counted_in AFTER INSERT ON tile BEGIN
  UPDATE tile_store SET tile_count = tile_count + 1 WHERE id = NEW.store_id;
END;
CREATE TRIGGER IF NOT EXISTS tile_counted_out AFTER DELETE ON tile BEGIN
  UPDATE tile_store SET tile_count = tile_count - 1 WHERE id = OLD.store_id;
END;
)sql";

// The worker's connection, opened at its first job: a cache may lose its last writes on a
// power loss, so the journal is written ahead and synchronised at checkpoints only.
void openTileFile(std::unique_ptr<SqliteConnection> &connection, const std::string &path)
{
    const auto prepare = [&] {
        connection = std::make_unique<SqliteConnection>(path);
        connection->execute("PRAGMA journal_mode = WAL");
        connection->execute("PRAGMA synchronous = NORMAL");
        // SQLite leaves foreign keys off by default and per connection; without this, ON DELETE
        // CASCADE would do nothing and deleting a store would leave its metadata.
        connection->execute("PRAGMA foreign_keys = ON");
        if (connection->userVersion() > kTileSchemaVersion)
            throw SqliteError(SQLITE_NOTADB, "the tile stores were written by a newer client");
        connection->execute(kTileSchema);
        // Tables of the same names but another shape (a file this client did not write) are
        // a damage like any other: every later statement would fail on them.
        try {
            connection->execute("SELECT id, name, tile_count FROM tile_store LIMIT 0; "
                                "SELECT store_id, key, value FROM tile_store_metadata LIMIT 0; "
                                "SELECT id, store_id, z, x, y, bytes, fetched_at FROM tile LIMIT 0");
        } catch (const SqliteError &error) {
            throw SqliteError(SQLITE_CORRUPT, std::string("the tile stores' tables are not this client's: ") + error.what());
        }
        connection->setUserVersion(kTileSchemaVersion);
    };
    try {
        prepare();
    } catch (const SqliteError &error) {
        // The primary code also covers the finer kinds of damage, such as 779 = 3 * 256 + 11,
        // where 11 is SQLITE_CORRUPT. A busy file or a full disk is no damage and leaves the file
        // in place.
        const int code = error.primaryCode();
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT)
            throw;
        connection.reset();
        const QString file = QString::fromStdString(path);
        const QString aside = file + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(file, aside);
        // The journal files are tied to the database by name; left behind, they would lie beside
        // the new, empty file as if they were its own.
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        meta::consolePrint(std::string("The map tile stores could not be read (") + error.what() +
                           "); they were set aside and start empty.");
        prepare();
    }
}

// The id of a store, made when missing.
std::int64_t storeId(SqliteConnection &db, const std::string &store)
{
    // The id is read back by name because a store that already exists inserts nothing, and the
    // last inserted row id would then belong to another row.
    db.change("INSERT INTO tile_store (name) VALUES (?) ON CONFLICT (name) DO NOTHING", {store});
    const auto rows = db.query("SELECT id FROM tile_store WHERE name = ?", {store});
    // A damaged file can refuse the row as a duplicate and still not find it: that is the
    // database's error, as any other damage is.
    if (rows.empty())
        throw SqliteError(SQLITE_CORRUPT, "the tile store " + store + " is missing after it was made");
    return sqlInteger(rows.front().at("id")).value_or(0);
}

std::string bytesOf(const QByteArray &bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

SqliteTileStore::SqliteTileStore(std::string path) : m_path(std::move(path)) {}

SqliteTileStore::~SqliteTileStore() = default;

QCoro::Task<void> SqliteTileStore::run(Work work)
{
    if (!m_worker) {
        if (m_path.empty()) {
            const QString folder = platform::applicationDataFolder();
            QDir().mkpath(folder);
            m_path = QDir(folder).filePath(QString::fromLatin1(kFileName)).toStdString();
        }
        m_worker = std::make_unique<SqliteWorker>();
    }
    const std::string path = m_path;
    const SqliteWorker::Job job = [path, work = std::move(work)](std::unique_ptr<SqliteConnection> &connection) {
        // Runs on the worker thread, hence the copied path. When the file cannot be opened at all,
        // the slot stays empty and the next job tries again.
        if (!connection)
            openTileFile(connection, path);
        work(*connection);
    };
    co_await m_worker->run(job);
}

QCoro::Task<void> SqliteTileStore::initialise()
{
    const Work nothing = [](SqliteConnection &) {};
    co_await run(nothing);
}

QCoro::Task<std::vector<std::string>> SqliteTileStore::storeNames()
{
    // Shared, because the work is copied into the job; the worker fills it before the coroutine
    // resumes, so the two threads do not use it at once.
    auto names = std::make_shared<std::vector<std::string>>();
    const Work list = [names](SqliteConnection &db) {
        for (const SqlRow &row : db.query("SELECT name FROM tile_store ORDER BY name"))
            names->push_back(sqlText(row.at("name")).value_or(std::string()));
    };
    co_await run(list);
    co_return std::vector<std::string>(*names);
}

QCoro::Task<std::int64_t> SqliteTileStore::tileCount(std::string store)
{
    auto count = std::make_shared<std::int64_t>(0);
    const Work read = [count, store](SqliteConnection &db) {
        // Reads the number the triggers keep and does not count rows; an unknown store has 0
        // tiles.
        const auto rows = db.query("SELECT tile_count FROM tile_store WHERE name = ?", {store});
        if (!rows.empty())
            *count = sqlInteger(rows.front().at("tile_count")).value_or(0);
    };
    co_await run(read);
    co_return *count;
}

QCoro::Task<std::map<std::string, std::string>> SqliteTileStore::metadata(std::string store)
{
    auto entries = std::make_shared<std::map<std::string, std::string>>();
    const Work read = [entries, store](SqliteConnection &db) {
        const auto rows = db.query("SELECT m.key, m.value FROM tile_store_metadata m JOIN tile_store s ON s.id = m.store_id "
                                   "WHERE s.name = ?",
                                   {store});
        for (const SqlRow &row : rows)
            (*entries)[sqlText(row.at("key")).value_or(std::string())] = sqlText(row.at("value")).value_or(std::string());
    };
    co_await run(read);
    co_return std::map<std::string, std::string>(*entries);
}

QCoro::Task<void> SqliteTileStore::createStore(std::string store)
{
    const Work create = [store](SqliteConnection &db) { storeId(db, store); };
    co_await run(create);
    Q_EMIT changed();
}

QCoro::Task<void> SqliteTileStore::setMetadata(std::string store, std::map<std::string, std::string> entries)
{
    const Work write = [store, entries](SqliteConnection &db) {
        db.transaction([&] {
            const std::int64_t id = storeId(db, store);
            // Keys not named here keep their values: with a=1 and b=2 stored, writing b=3 leaves
            // a=1 and b=3.
            for (const auto &[key, value] : entries)
                db.change("INSERT INTO tile_store_metadata (store_id, key, value) VALUES (?, ?, ?) "
                          "ON CONFLICT (store_id, key) DO UPDATE SET value = excluded.value",
                          {id, key, value});
        });
    };
    co_await run(write);
    Q_EMIT changed();
}

QCoro::Task<void> SqliteTileStore::deleteStore(std::string store)
{
    const Work remove = [store](SqliteConnection &db) {
        db.transaction([&] {
            // The tiles first, so that the counting trigger finds its store.
            db.change("DELETE FROM tile WHERE store_id = (SELECT id FROM tile_store WHERE name = ?)", {store});
            db.change("DELETE FROM tile_store WHERE name = ?", {store});
        });
    };
    co_await run(remove);
    Q_EMIT changed();
}

QCoro::Task<void> SqliteTileStore::resetStore(std::string store)
{
    const Work empty = [store](SqliteConnection &db) {
        db.transaction([&] {
            // The store and its metadata stay, and the delete trigger brings tile_count down to 0.
            // For an unknown name the subquery is NULL, which equals nothing, so no tile goes.
            db.change("DELETE FROM tile WHERE store_id = (SELECT id FROM tile_store WHERE name = ?)", {store});
        });
    };
    co_await run(empty);
    Q_EMIT changed();
}

QCoro::Task<std::optional<StoredTile>> SqliteTileStore::readTile(std::string store, int z, int x, int y)
{
    auto tile = std::make_shared<std::optional<StoredTile>>();
    const Work read = [tile, store, z, x, y](SqliteConnection &db) {
        db.eachRow(
            "SELECT t.bytes, t.fetched_at FROM tile t JOIN tile_store s ON s.id = t.store_id "
            "WHERE s.name = ? AND t.z = ? AND t.x = ? AND t.y = ?",
            [tile](SqlRow row) {
                const std::string bytes = sqlText(row.at("bytes")).value_or(std::string());
                *tile = StoredTile{QByteArray(bytes.data(), qsizetype(bytes.size())),
                                   sqlInteger(row.at("fetched_at")).value_or(0)};
            },
            {store, std::int64_t(z), std::int64_t(x), std::int64_t(y)});
    };
    co_await run(read);
    co_return std::optional<StoredTile>(*tile);
}

QCoro::Task<void> SqliteTileStore::writeTiles(std::string store, std::vector<TileWrite> tiles, std::int64_t maxLength)
{
    // Nothing to write: the store is not made and changed() is not emitted.
    if (tiles.empty())
        co_return;
    auto pending = std::make_shared<std::vector<TileWrite>>(std::move(tiles));
    const Work write = [store, pending, maxLength](SqliteConnection &db) {
        const std::int64_t id = storeId(db, store);
        // One transaction, each statement prepared once: the tiles, then the oldest beyond
        // the cap.
        SqlBatch batch;
        // SqlValue has no blob kind, so the bytes are bound as text and cast, which stores them as
        // a BLOB without altering them.
        const std::size_t upsert = batch.statement(
            "INSERT INTO tile (store_id, z, x, y, bytes, fetched_at) VALUES (?, ?, ?, ?, CAST(? AS BLOB), ?) "
            "ON CONFLICT (store_id, z, x, y) DO UPDATE SET bytes = excluded.bytes, fetched_at = excluded.fetched_at");
        for (const TileWrite &tile : *pending)
            batch.add(upsert, {id, std::int64_t(tile.z), std::int64_t(tile.x), std::int64_t(tile.y), bytesOf(tile.bytes),
                               tile.fetchedAt});
        // Added last, so that it runs after the inserts have raised tile_count. With a limit of
        // 100 and 97 tiles, five new tiles and one replaced make 102, and the 2 oldest go, the
        // lower id first when times are equal. max(0, ...) matters because SQLite takes a negative
        // LIMIT as no limit, which would empty the store. A `maxLength` of 0 or less sets no cap.
        if (maxLength > 0)
            batch.add(batch.statement("DELETE FROM tile WHERE id IN (SELECT id FROM tile WHERE store_id = ?1 "
                                      "ORDER BY fetched_at, id "
                                      "LIMIT max(0, (SELECT tile_count FROM tile_store WHERE id = ?1) - ?2))"),
                      {id, maxLength});
        db.apply(batch);
    };
    co_await run(write);
    Q_EMIT changed();
}

QCoro::Task<std::vector<StoredTileTime>> SqliteTileStore::tileTimes(std::string store, int z, int x0, int y0, int x1, int y1)
{
    auto times = std::make_shared<std::vector<StoredTileTime>>();
    // Both ends of each range count: x0 = 4 and x1 = 6 reads 4, 5 and 6. The values are bound as
    // x0, x1, y0, y1, unlike the order of the parameters. The rows come in no fixed order.
    const Work read = [times, store, z, x0, y0, x1, y1](SqliteConnection &db) {
        db.eachRow(
            "SELECT t.x, t.y, t.fetched_at FROM tile t JOIN tile_store s ON s.id = t.store_id "
            "WHERE s.name = ? AND t.z = ? AND t.x BETWEEN ? AND ? AND t.y BETWEEN ? AND ?",
            [times](SqlRow row) {
                times->push_back(StoredTileTime{int(sqlInteger(row.at("x")).value_or(0)), int(sqlInteger(row.at("y")).value_or(0)),
                                                sqlInteger(row.at("fetched_at")).value_or(0)});
            },
            {store, std::int64_t(z), std::int64_t(x0), std::int64_t(x1), std::int64_t(y0), std::int64_t(y1)});
    };
    co_await run(read);
    co_return std::vector<StoredTileTime>(*times);
}

void installTileCacheStores()
{
    // Owned by the application object: its worker thread ends while Qt still runs.
    auto *stores = new SqliteTileStore;
    // Needs the application object to exist: with none, the store would have no parent and nothing
    // would delete it.
    stores->setParent(QCoreApplication::instance());
    // Clears the installed pointer only while it is still this one, so stores installed later are
    // kept.
    QObject::connect(stores, &QObject::destroyed, [stores] {
        if (tileCacheStores() == stores)
            setTileCacheStores(nullptr);
    });
    setTileCacheStores(stores);
}

} // namespace store

#include "moc_sqlite_tile_store.cpp"
