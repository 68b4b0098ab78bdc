#pragma once

// The local SQLite database of one server database connection: its file in the application
// data folder, opened and brought to schema version 4 once, started anew when it cannot serve
// (not a database, corrupt, no migration path, no stash table), closed and destroyed. A file
// that cannot serve is never deleted: it is set aside (store/file_notices.h), the stash rows
// that still read from it are put back into the new file's stash, and the user is told.
//
// Durability: the rollback journal ("DELETE") with synchronous FULL, so that a check-in that
// returned survives a killed process (and a power loss).

#include "store/sqlite_connection.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

// One table's step from one schema version to another.
struct MigrationScript {
    int fromVersion;
    int toVersion;
    std::string create;
    std::string upgrade;
    std::string check;
    // Run at every open of a file of `toVersion` (statements that change nothing when what they
    // make is there): a table that came within the version reaches files made before it.
    std::string ensure = {};
    // Run at every open of a file of `toVersion`, before `ensure`: brings a table that changed
    // its layout within the version to the current one, keeping its rows (nothing when it has it).
    std::function<void(SqliteConnection &)> reshape = {};
};

// The table of the map views' objects (one row an object). A map view's rows have the ids
// from `firstMapObjectId` to `lastMapObjectId`, each check-in's after those before it.
inline constexpr const char *kMapObjectTable = "map_object_list_data";
inline constexpr std::int64_t kMapObjectIdsPerView = std::int64_t(1) << 32;
constexpr std::int64_t firstMapObjectId(std::int64_t view) { return view * kMapObjectIdsPerView; }
constexpr std::int64_t lastMapObjectId(std::int64_t view) { return firstMapObjectId(view) + kMapObjectIdsPerView - 1; }

// The 20 tables of schema version 4, stash_item first; the last, map_object_list_data, came
// within the version and is made in older files of it at their next open.
const std::vector<MigrationScript> &allScripts();

// The scripts that bring `stored` to `target`; none when there is no path.
std::optional<std::vector<MigrationScript>> selectMigrationScripts(const std::vector<MigrationScript> &scripts,
                                                                   int stored, int target);

// Deletes one file; false when it is still there. Tests install one that fails.
using FileRemover = std::function<bool(const QString &path)>;
FileRemover setFileRemover(FileRemover remover);
// Deletes `path` through the remover in force; true when it is gone (or was never there).
bool removeFile(const std::string &path);

class SqlDatabase {
public:
    explicit SqlDatabase(std::string name, std::vector<MigrationScript> scripts = allScripts());
    ~SqlDatabase();

    const std::string &name() const { return m_name; }
    // The application data folder joined with the name.
    std::string fullPath() const;
    bool isOpen() const { return m_open; }

    // Opens and migrates the file unless it is open; two callers share one open. A close under
    // way (and what runs while the file is closed) ends first: the file is then opened anew.
    QCoro::Task<void> init();
    QCoro::Task<void> close();
    // Closes the file (after an open under way) and runs `whileClosed` before anyone may open it
    // again: every job asked before the close runs on the open connection, every later one
    // after `whileClosed` on a file opened anew. Its exception goes on.
    QCoro::Task<void> closeFor(std::function<void()> whileClosed);
    // Closes the file when it is open and deletes it with its journal companions, also when
    // this run never opened it; std::runtime_error naming the files that are still there.
    QCoro::Task<void> destroy();

    // Runs `job` on the open connection (init first).
    QCoro::Task<void> run(SqliteWorker::Job job);

private:
    QCoro::Task<void> open();

    std::string m_name;
    std::vector<MigrationScript> m_scripts;
    std::unique_ptr<SqliteWorker> m_worker;
    bool m_open = false;
    std::optional<std::string> m_path;
    std::shared_ptr<struct OpenTurn> m_opening;
    // The close under way, until what runs while the file is closed has ended.
    std::shared_ptr<struct OpenTurn> m_closing;
};

} // namespace store
