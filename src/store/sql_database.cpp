#include "store/sql_database.h"

#include "store/file_notices.h"

#include "meta/log/console.h"
#include "meta/results/exception_text.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace store {

namespace {

struct Table {
    const char *name;
    const char *columns;
};

const std::vector<Table> &tables()
{
    static const std::vector<Table> all{
        {"stash_item", "record_type INTEGER NOT NULL, type_parameter CHAR(255) NOT NULL, is_map_object_available INT, is_data_offline INT, parent_object_type CHAR(32), parent_object_id CHAR(255), object_header TEXT, created_at TIMESTAMP NOT NULL, object_type CHAR(32) NOT NULL, object_id CHAR(255) NOT NULL, object_type2 CHAR(32), object_id2 CHAR(255), state TEXT, result INT, last_edit TIMESTAMP, status INTEGER NOT NULL, op_status INT, title TEXT, PRIMARY KEY (record_type, object_type, object_id, object_type2, object_id2, parent_object_type, parent_object_id)"},
        {"asset_types", "type_id INTEGER NOT NULL, parent_id INTEGER NOT NULL, state TEXT, std_action_result_state TEXT, std_defect_result_state TEXT, std_inspection_result_state TEXT, document_list_result_state TEXT, title TEXT, PRIMARY KEY (type_id, parent_id)"},
        {"views_filters_list_data", "filter_context TEXT, filter_list_result_data TEXT, PRIMARY KEY (filter_context)"},
        {"find_result_list_data", "filter_id INTEGER, map_view_id INTEGER, filter_context TEXT, filter_name TEXT, filter_find_list_result_data TEXT, PRIMARY KEY (filter_context, filter_id, map_view_id)"},
        {"object_data", "object_key TEXT, object_type TEXT, object_details_state TEXT, related_asset_list_result_state TEXT, related_action_list_result_state TEXT, related_defect_list_result_state TEXT, related_asset_inspection_list_result_state TEXT, related_request_list_result_state TEXT, condition_inspection_history_list_data_state TEXT, defect_inspection_history_list_data_state TEXT, document_list_result_state TEXT, action_completion_details_result_state TEXT, PRIMARY KEY (object_key)"},
        {"code_list_data", "code_id INTEGER NOT NULL, code_list_item_name TEXT, code_data_state TEXT, PRIMARY KEY (code_id)"},
        {"function_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"org_unit_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"location_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"action_category_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"object_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"resource_header_list_data", "object_key TEXT, object_header_state_data TEXT, PRIMARY KEY (object_key)"},
        {"attribute_set_fields_list_data", "object_type TEXT, field_name TEXT, attribute_set_fields_state_data TEXT, PRIMARY KEY (object_type)"},
        {"context_list_data", "context_name TEXT, context_state_data TEXT, PRIMARY KEY (context_name)"},
        {"mapview_info_data", "map_view_id INTEGER NOT NULL, mapview_record_state_data TEXT, mapview_filters_state_data TEXT, base_layer_configurations_result_state TEXT, PRIMARY KEY (map_view_id)"},
        {"attribute_set_list_data", "attribute_set_id INTEGER NOT NULL, attribute_set_description TEXT, attribute_set_type TEXT, attribute_set_state TEXT, PRIMARY KEY (attribute_set_id)"},
        {"standard_defect", "std_defect_object_key TEXT, parent_id INTEGER, attribute_set_id INTEGER, standard_action_id INTEGER, std_defect_description TEXT, std_defect_layout TEXT, asset_type_name TEXT, PRIMARY KEY (std_defect_object_key)"},
        {"standard_action", "std_action_object_key TEXT, parent_id INTEGER, attribute_set_id INTEGER, standard_action_id INTEGER, std_action_description TEXT, std_action_type TEXT, std_action_category TEXT, std_request_response TEXT, std_asset_type TEXT, std_deleted TEXT, PRIMARY KEY (std_action_object_key)"},
        {"standard_inspection", "std_inspection_object_key TEXT, parent_id INTEGER, attribute_set_id INTEGER, std_inspection_description TEXT, std_asset_type TEXT, PRIMARY KEY (std_inspection_object_key)"},
        // The objects of the map views, one row each (see offline_check_in.cpp); `id` is the
        // row id.
        {kMapObjectTable, "id INTEGER NOT NULL, map_view_id INTEGER NOT NULL, chunk INTEGER NOT NULL, lookup_key INTEGER NOT NULL, object_state TEXT, PRIMARY KEY (id)"},
    };
    return all;
}

// The index by which a check-in finds the stored objects equal to one of its chunk.
const char *const mapObjectIndex =
    "INDEX IF NOT EXISTS map_object_list_data_equal ON map_object_list_data (map_view_id, lookup_key)";

// Files made before the map objects' rows were numbered by view kept them in the order of a
// `position` that each chunk's rows took below the stored ones (the newest chunk first), under a
// key of (map_view_id, position): each chunk's rows went into the middle of that key's index.
// Their rows are numbered anew in the order the current layout keeps (oldest chunk first, each
// chunk's rows in their order), in one transaction.
void reshapeMapObjects(SqliteConnection &connection, const std::string &columns)
{
    const std::string table = kMapObjectTable;
    if (connection.query("SELECT name FROM pragma_table_info('" + table + "') WHERE name = 'position'").empty())
        return;
    connection.transaction([&] {
        connection.execute("DROP INDEX IF EXISTS map_object_list_data_equal; ALTER TABLE " + table + " RENAME TO " +
                           table + "_before; CREATE TABLE " + table + " (" + columns + "); INSERT INTO " + table +
                           " (id, map_view_id, chunk, lookup_key, object_state) SELECT map_view_id * " +
                           std::to_string(kMapObjectIdsPerView) +
                           " + ROW_NUMBER() OVER (PARTITION BY map_view_id ORDER BY chunk, position) - 1, map_view_id, "
                           "chunk, lookup_key, object_state FROM " + table + "_before; DROP TABLE " + table +
                           "_before; CREATE " + mapObjectIndex);
    });
}

// The names of the columns `columns` defines, comma-separated: the first word of each
// definition before the primary key's.
std::string columnNames(const std::string &columns)
{
    std::string names;
    const std::string definitions = columns.substr(0, columns.find("PRIMARY KEY"));
    std::size_t start = 0;
    while (start < definitions.size()) {
        std::size_t end = definitions.find(',', start);
        if (end == std::string::npos)
            end = definitions.size();
        const std::size_t first = definitions.find_first_not_of(' ', start);
        if (first < end) {
            const std::size_t last = std::min(definitions.find(' ', first), end);
            names += (names.empty() ? "" : ", ") + definitions.substr(first, last - first);
        }
        start = end + 1;
    }
    return names;
}

// A failure answered by making the file anew: no migration path, or no stash table with
// the columns the client reads.
class RecreatableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool recreatable(std::exception_ptr caught)
{
    try {
        std::rethrow_exception(caught);
    } catch (const RecreatableError &) {
        return true;
    } catch (const SqliteError &error) {
        return error.primaryCode() == SQLITE_NOTADB || error.primaryCode() == SQLITE_CORRUPT;
    } catch (...) {
        return false;
    }
}

void post(std::exception_ptr caught)
{
    meta::sendNotification(
        meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(meta::Err::coerce(caught))));
}

void performMigration(SqliteConnection &connection, const std::vector<MigrationScript> &scripts, int stored,
                      int target, const std::string &path)
{
    const auto selected = selectMigrationScripts(scripts, stored, target);
    if (!selected)
        throw RecreatableError("no migration path found from version " + std::to_string(stored) + " to " +
                               std::to_string(target) + " for database " + path);
    for (const MigrationScript &script : *selected) {
        connection.execute(stored == 0 ? script.create : script.upgrade);
        if (!script.check.empty())
            connection.query(script.check);
    }
}

// Opens `path` and brings it to the scripts' version, in one transaction.
std::unique_ptr<SqliteConnection> openAndMigrate(const std::vector<MigrationScript> &scripts, const std::string &path)
{
    int target = 0;
    for (const MigrationScript &script : scripts)
        target = std::max(target, script.toVersion);
    if (target == 0)
        throw std::invalid_argument("no migration scripts for database " + path);
    auto connection = std::make_unique<SqliteConnection>(path);
    const int stored = connection->userVersion();
    connection->execute("PRAGMA journal_mode = DELETE");
    connection->execute("PRAGMA synchronous = FULL");
    if (stored != target) {
        connection->transaction([&] {
            if (stored < target)
                performMigration(*connection, scripts, stored, target, path);
            connection->setUserVersion(target);
        });
    }
    // A file of a newer version is left as it is.
    for (const MigrationScript &script : scripts) {
        if (stored > target || script.toVersion != target)
            continue;
        if (script.reshape)
            script.reshape(*connection);
        if (!script.ensure.empty())
            connection->execute(script.ensure);
    }
    const auto first = std::find_if(scripts.begin(), scripts.end(),
                                    [&](const MigrationScript &script) { return script.toVersion == target; });
    if (first != scripts.end() && !first->check.empty()) {
        try {
            connection->query(first->check);
        } catch (const SqliteError &error) {
            throw RecreatableError(std::string("the database has no table to check: ") + error.what());
        }
    }
    return connection;
}

FileRemover &installedRemover()
{
    static FileRemover remover = [](const QString &path) { return QFile::remove(path); };
    return remover;
}

// Deletes the database file and its companions, the companions first (the file goes only once
// nothing is left to roll back into it); answers the files that are still there.
std::vector<std::string> removeFiles(const std::string &path)
{
    std::vector<std::string> left;
    for (const char *suffix : {"-journal", "-wal", "-shm", ""}) {
        if (!removeFile(path + suffix))
            left.push_back(path + suffix);
    }
    return left;
}

// The stash columns a row salvaged from a damaged file is put back with.
const char *const kStashColumns =
    "record_type, type_parameter, is_map_object_available, is_data_offline, parent_object_type, parent_object_id, "
    "object_header, created_at, object_type, object_id, object_type2, object_id2, state, result, last_edit, status, "
    "op_status, title";

// The stash rows of the file at `path` that still read, in row order; reading stops at the
// first page that does not. The schema's own check of the file's length is lifted, so that a
// file cut short still gives the rows of the pages it kept.
std::vector<SqlRow> readableStashRows(const std::string &path)
{
    std::vector<SqlRow> rows;
    try {
        SqliteConnection damaged(path);
        damaged.execute("PRAGMA writable_schema = ON");
        damaged.eachRow(std::string("SELECT ") + kStashColumns + " FROM stash_item",
                        [&rows](SqlRow row) { rows.push_back(std::move(row)); });
    } catch (const std::exception &error) {
        meta::consolePrint("reading the stash of " + path + " stopped: " + error.what());
    }
    return rows;
}

// Puts `rows` into the stash of the fresh database; answers how many of them are unsent edits
// (neither a cached copy nor cleared). A row that does not go in is left out.
int putBackStashRows(SqliteConnection &connection, const std::vector<SqlRow> &rows)
{
    int edits = 0;
    const std::string insert = std::string("INSERT OR REPLACE INTO stash_item (") + kStashColumns +
                               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    connection.transaction([&] {
        for (const SqlRow &row : rows) {
            std::vector<SqlValue> values;
            for (const char *column : {"record_type", "type_parameter", "is_map_object_available", "is_data_offline",
                                       "parent_object_type", "parent_object_id", "object_header", "created_at",
                                       "object_type", "object_id", "object_type2", "object_id2", "state", "result",
                                       "last_edit", "status", "op_status", "title"}) {
                const auto found = row.find(column);
                values.push_back(found == row.end() ? SqlValue() : found->second);
            }
            try {
                connection.change(insert, values);
            } catch (const SqliteError &error) {
                meta::consolePrint(std::string("a salvaged stash row was left out: ") + error.what());
                continue;
            }
            const std::int64_t status = sqlInteger(row.at("status")).value_or(0);
            if (status != 5 && status != 6)
                ++edits;
        }
    });
    return edits;
}

std::string salvageText(int edits)
{
    if (edits == 0)
        return "No unsent edit could be read from it.";
    if (edits == 1)
        return "The one unsent edit that could be read from it was put back into the stash.";
    return "The " + std::to_string(edits) + " unsent edits that could be read from it were put back into the stash.";
}

} // namespace

FileRemover setFileRemover(FileRemover remover)
{
    FileRemover previous = std::move(installedRemover());
    installedRemover() = std::move(remover);
    return previous;
}

bool removeFile(const std::string &path)
{
    const QString file = QString::fromStdString(path);
    if (!QFile::exists(file))
        return true;
    installedRemover()(file);
    return !QFile::exists(file);
}

const std::vector<MigrationScript> &allScripts()
{
    static const std::vector<MigrationScript> scripts = [] {
        std::vector<MigrationScript> all;
        for (const Table &table : tables()) {
            const bool objects = std::string_view(table.name) == kMapObjectTable;
            const std::string create = std::string("CREATE TABLE ") + table.name + " (" + table.columns + ")" +
                                       (objects ? std::string("; CREATE ") + mapObjectIndex : std::string());
            all.push_back(MigrationScript{
                3, 4, create, std::string("DROP TABLE IF EXISTS ") + table.name + "; " + create,
                // Every column the client reads: a table without one cannot serve.
                "select " + columnNames(table.columns) + " from " + table.name + " limit 1",
                objects ? std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " (" + table.columns +
                              "); CREATE " + mapObjectIndex
                        : std::string(),
                objects ? [columns = std::string(table.columns)](
                              SqliteConnection &connection) { reshapeMapObjects(connection, columns); }
                        : std::function<void(SqliteConnection &)>()});
        }
        return all;
    }();
    return scripts;
}

std::optional<std::vector<MigrationScript>> selectMigrationScripts(const std::vector<MigrationScript> &scripts,
                                                                   int stored, int target)
{
    if (target == 0) {
        for (const MigrationScript &script : scripts)
            target = std::max(target, script.toVersion);
        if (target == 0)
            return std::nullopt;
    }
    std::vector<MigrationScript> selected;
    for (const MigrationScript &script : scripts) {
        const bool fits = stored == 0 ? script.toVersion == target && !script.create.empty()
                                      : script.fromVersion == stored && script.toVersion == target;
        if (fits)
            selected.push_back(script);
    }
    if (selected.empty())
        return std::nullopt;
    return selected;
}

// The open under way; later callers wait for it.
struct OpenTurn {
    meta::Completion<> done;
};

SqlDatabase::SqlDatabase(std::string name, std::vector<MigrationScript> scripts)
    : m_name(std::move(name)), m_scripts(std::move(scripts)), m_worker(std::make_unique<SqliteWorker>())
{
}

SqlDatabase::~SqlDatabase() = default;

std::string SqlDatabase::fullPath() const
{
    return QDir(platform::applicationDataFolder()).filePath(QString::fromStdString(m_name)).toStdString();
}

QCoro::Task<void> SqlDatabase::init()
{
    // Asked again after each wait: a close may have begun while this caller waited.
    for (;;) {
        if (m_closing) {
            const meta::Completion<> pending = m_closing->done;
            co_await pending;
            continue;
        }
        if (m_open)
            co_return;
        if (!m_opening)
            break;
        const meta::Completion<> pending = m_opening->done;
        co_await pending;
    }
    auto turn = std::make_shared<OpenTurn>();
    m_opening = turn;
    try {
        co_await open();
    } catch (...) {
        m_opening.reset();
        turn->done.fail(std::current_exception());
        throw;
    }
    m_opening.reset();
    turn->done.complete();
}

QCoro::Task<void> SqlDatabase::open()
{
    const std::string path = fullPath();
    m_path = path;
    QDir().mkpath(platform::applicationDataFolder());
    const SqliteWorker::Job openJob = [scripts = m_scripts, path](std::unique_ptr<SqliteConnection> &connection) {
        connection.reset();
        connection = openAndMigrate(scripts, path);
    };
    std::exception_ptr failed;
    try {
        co_await m_worker->run(openJob);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        if (!recreatable(failed)) {
            post(failed);
            std::rethrow_exception(failed);
        }
        // Never deleted: set aside, started anew, and what of its stash still reads put back.
        const std::string why = meta::exceptionText(failed);
        const std::string file = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
        QString error;
        const std::optional<QString> aside =
            setFileAside(QString::fromStdString(path), error, {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")});
        if (!aside) {
            tellFileSetAside("The local database " + file + " could not be opened (" + why +
                             ") and could not be set aside (" + error.toStdString() + ").");
            std::rethrow_exception(failed);
        }
        co_await m_worker->run(openJob);
        auto edits = std::make_shared<int>(0);
        const SqliteWorker::Job salvage = [from = aside->toStdString(), edits](std::unique_ptr<SqliteConnection> &connection) {
            *edits = putBackStashRows(*connection, readableStashRows(from));
        };
        co_await m_worker->run(salvage);
        tellFileSetAside("The local database " + file + " could not be opened (" + why + "). It was kept as " +
                         QFileInfo(*aside).fileName().toStdString() + " and a new one started. " + salvageText(*edits));
    }
    m_open = true;
}

QCoro::Task<void> SqlDatabase::close()
{
    const std::function<void()> nothing;
    co_await closeFor(nothing);
}

QCoro::Task<void> SqlDatabase::closeFor(std::function<void()> whileClosed)
{
    // One close at a time, and never in the middle of an open.
    while (m_closing || m_opening) {
        const meta::Completion<> pending = (m_closing ? m_closing : m_opening)->done;
        try {
            co_await pending;
        } catch (...) {
            // An open that failed left nothing open.
        }
    }
    auto turn = std::make_shared<OpenTurn>();
    m_closing = turn;
    std::exception_ptr failed;
    try {
        // Not open from the request on: a job asked from now waits in init for the turn's end,
        // and is never queued behind the reset onto the closed connection.
        if (m_open) {
            m_open = false;
            m_path.reset();
            const SqliteWorker::Job job = [](std::unique_ptr<SqliteConnection> &connection) { connection.reset(); };
            co_await m_worker->run(job);
        }
        if (whileClosed)
            whileClosed();
    } catch (...) {
        failed = std::current_exception();
    }
    m_closing.reset();
    turn->done.complete();
    if (failed)
        std::rethrow_exception(failed);
}

QCoro::Task<void> SqlDatabase::destroy()
{
    // Also a file this run never opened, and the copies set aside: a sign-out leaves nothing of
    // the connection behind.
    const std::function<void()> removeAll = [path = fullPath()] {
        std::vector<std::string> left = removeFiles(path);
        for (const QString &copy : asideCopiesOf(QString::fromStdString(path))) {
            if (!removeFile(copy.toStdString()))
                left.push_back(copy.toStdString());
        }
        if (!left.empty()) {
            std::string files;
            for (const std::string &file : left)
                files += (files.empty() ? "" : ", ") + file;
            throw std::runtime_error("could not delete " + files);
        }
    };
    co_await closeFor(removeAll);
}

QCoro::Task<void> SqlDatabase::run(SqliteWorker::Job job)
{
    co_await init();
    co_await m_worker->run(std::move(job));
}

} // namespace store
