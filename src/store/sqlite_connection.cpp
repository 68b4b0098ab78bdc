/*
 * Wraps SQLite's C API in a connection that raises failing result codes as SqliteError, and gives
 * that connection a thread of its own. A statement is prepared, bound and stepped in eachRow,
 * which turns result rows into maps; query and change build on it, while apply reuses its prepared
 * statements inside one transaction. SqliteWorker posts jobs to an object living on its thread and
 * posts the outcome back to an object of the constructing thread, where the awaiting coroutine
 * gets it.
 */
#include "store/sqlite_connection.h"

#include "meta/runtime/async.h"

#include <QThread>

#include <algorithm>

#include <sqlite3.h>

namespace store {

SqliteError::SqliteError(int code, const std::string &message) : std::runtime_error(message), m_code(code) {}

// Bytes outside A to Z compare as they are, whatever the locale. Names that differ in ASCII case
// only are one key, so a result with columns "id" and "ID" keeps the later value.
bool SqlNameLess::operator()(std::string_view left, std::string_view right) const
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [&](char a, char b) { return lower(a) < lower(b); });
}

std::optional<std::string> sqlText(const SqlValue &value)
{
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return std::nullopt;
}

// Text is not parsed: "12" has no integer here. A real is cut towards zero, so 2.9 gives 2; the
// upper bound is exclusive because 2^63 is one more than the largest 64-bit integer.
std::optional<std::int64_t> sqlInteger(const SqlValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    // A real outside the integers' range (or not a number) has no integer.
    if (const auto *real = std::get_if<double>(&value); real && *real >= -0x1p63 && *real < 0x1p63)
        return std::int64_t(*real);
    return std::nullopt;
}

namespace {

struct Statement {
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Binds `values` in order; answers the first failing code, else SQLITE_OK.
int bindAll(sqlite3_stmt *handle, const std::vector<SqlValue> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int at = int(i) + 1;
        const SqlValue &value = values[i];
        int code = SQLITE_OK;
        // Text is bound by pointer, not copied (SQLITE_STATIC), so `values` must stay alive and
        // unchanged while the statement is stepped.
        if (const auto *number = std::get_if<std::int64_t>(&value))
            code = sqlite3_bind_int64(handle, at, *number);
        else if (const auto *real = std::get_if<double>(&value))
            code = sqlite3_bind_double(handle, at, *real);
        else if (const auto *text = std::get_if<std::string>(&value))
            code = sqlite3_bind_text(handle, at, text->data(), int(text->size()), SQLITE_STATIC);
        else
            code = sqlite3_bind_null(handle, at);
        if (code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

} // namespace

std::size_t SqlBatch::statement(std::string sql)
{
    statements.push_back(std::move(sql));
    return statements.size() - 1;
}

SqliteConnection::SqliteConnection(const std::string &path)
{
    const int code = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // SQLite mostly hands out a handle even when opening fails; it holds the message and must
        // be closed here, because the destructor does not run for a constructor that throws.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_db);
}

void SqliteConnection::fail(int code)
{
    throw SqliteError(sqlite3_extended_errcode(m_db) ? sqlite3_extended_errcode(m_db) : code, sqlite3_errmsg(m_db));
}

void SqliteConnection::execute(const std::string &sql)
{
    const int code = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code);
}

void SqliteConnection::eachRow(const std::string &sql, const std::function<void(SqlRow)> &take,
                               const std::vector<SqlValue> &values)
{
    ++m_queries;
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &statement.handle, nullptr);
    if (code != SQLITE_OK)
        fail(code);
    code = bindAll(statement.handle, values);
    if (code != SQLITE_OK)
        fail(code);
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        SqlRow row;
        const int columns = sqlite3_column_count(statement.handle);
        for (int c = 0; c < columns; ++c) {
            SqlValue value;
            switch (sqlite3_column_type(statement.handle, c)) {
            case SQLITE_INTEGER: value = std::int64_t(sqlite3_column_int64(statement.handle, c)); break;
            case SQLITE_FLOAT: value = sqlite3_column_double(statement.handle, c); break;
            case SQLITE_NULL: break;
            default: {
                // Texts and blobs both arrive here. The pointer is fetched before the length,
                // since the conversion to text can change the length; counting bytes keeps
                // embedded zeros, and an empty blob's null pointer becomes an empty string.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.handle, c));
                value = std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement.handle, c)));
            }
            }
            row[sqlite3_column_name(statement.handle, c)] = std::move(value);
        }
        take(std::move(row));
    }
    if (code != SQLITE_DONE)
        fail(code);
}

std::vector<SqlRow> SqliteConnection::query(const std::string &sql, const std::vector<SqlValue> &values)
{
    std::vector<SqlRow> rows;
    eachRow(sql, [&rows](SqlRow row) { rows.push_back(std::move(row)); }, values);
    return rows;
}

int SqliteConnection::change(const std::string &sql, const std::vector<SqlValue> &values)
{
    query(sql, values);
    // Counts rows changed directly, not those changed by triggers; after a statement that is no
    // INSERT, UPDATE or DELETE it is still the count of an earlier one.
    return sqlite3_changes(m_db);
}

int SqliteConnection::userVersion()
{
    const auto rows = query("PRAGMA user_version");
    return rows.empty() ? 0 : int(sqlInteger(rows.front().begin()->second).value_or(0));
}

void SqliteConnection::setUserVersion(int version)
{
    execute("PRAGMA user_version = " + std::to_string(version));
}

void SqliteConnection::transaction(const std::function<void()> &steps)
{
    // Takes the write lock at once, so a locked database fails here, before a step has run. SQLite
    // does not nest BEGIN: `steps` must not call transaction or apply.
    execute("BEGIN IMMEDIATE");
    ++m_transactions;
    try {
        steps();
    } catch (...) {
        // The result is ignored: SQLite may have rolled back by itself already, and the caller
        // needs the first error.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute("COMMIT");
}

void SqliteConnection::apply(const SqlBatch &batch)
{
    if (batch.empty())
        return;
    transaction([&] {
        // Sized once and never grown: a copied Statement would finalise the same handle twice.
        std::vector<Statement> prepared(batch.statements.size());
        for (std::size_t i = 0; i < batch.statements.size(); ++i) {
            const std::string &sql = batch.statements[i];
            const int code = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &prepared[i].handle, nullptr);
            if (code != SQLITE_OK)
                fail(code);
        }
        for (const auto &[index, values] : batch.rows) {
            sqlite3_stmt *handle = prepared.at(index).handle;
            int code = bindAll(handle, values);
            if (code == SQLITE_OK)
                code = sqlite3_step(handle);
            if (code != SQLITE_DONE && code != SQLITE_ROW)
                fail(code);
            // A statement must be reset before it can be bound again; clearing drops the pointers
            // into this row's values.
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
        }
    });
}

struct SqliteWorker::Thread {
    QThread thread;
    QObject *receiver = nullptr;
    std::unique_ptr<SqliteConnection> connection;
};

SqliteWorker::SqliteWorker() : m_thread(std::make_unique<Thread>()), m_home(std::make_unique<QObject>())
{
    m_thread->receiver = new QObject;
    m_thread->receiver->moveToThread(&m_thread->thread);
    QObject::connect(&m_thread->thread, &QThread::finished, m_thread->receiver, &QObject::deleteLater);
    m_thread->thread.start();
}

// Blocks until the queued jobs are done, so it must not run on the worker's own thread, where it
// would wait for itself.
SqliteWorker::~SqliteWorker()
{
    // The connection closes on its own thread, after every job already handed over.
    QMetaObject::invokeMethod(m_thread->receiver, [thread = m_thread.get()] { thread->connection.reset(); },
                              Qt::BlockingQueuedConnection);
    m_thread->thread.quit();
    m_thread->thread.wait();
}

QCoro::Task<void> SqliteWorker::run(Job job)
{
    meta::Completion<> done;
    auto error = std::make_shared<std::exception_ptr>();
    QObject *home = m_home.get();
    Thread *thread = m_thread.get();
    QMetaObject::invokeMethod(
        thread->receiver,
        [thread, job = std::move(job), done, error, home]() mutable {
            // The exception is carried over in `error`, as it must not leave a function run by the
            // worker's event loop.
            try {
                job(thread->connection);
            } catch (...) {
                *error = std::current_exception();
            }
            meta::postTo(home, [done, error]() mutable {
                if (*error)
                    done.fail(*error);
                else
                    done.complete();
            });
        },
        Qt::QueuedConnection);
    co_await done;
}

} // namespace store
