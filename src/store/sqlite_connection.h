#pragma once

// A small layer over SQLite's C API: one connection (RAII), statements with bound values
// only, and a worker thread per open file that runs jobs on the connection in arrival order
// while the UI thread awaits them.

#include <QCoroTask>

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace store {

// A bound value or a column value: NULL, an integer, a real or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
// Orders column names as SQL compares them: ASCII letters without regard to case, so a row
// of a table that spells a column "Op_Status" is read by the name "op_status".
struct SqlNameLess {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const;
};
// One row: column name to value.
using SqlRow = std::map<std::string, SqlValue, SqlNameLess>;

// A failure of SQLite: its extended result code and message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string &message);
    int code() const { return m_code; }
    // The primary code (the low byte).
    int primaryCode() const { return m_code & 0xff; }

private:
    int m_code;
};

// The text of a value, or none for NULL; an integer as its digits.
std::optional<std::string> sqlText(const SqlValue &value);
std::optional<std::int64_t> sqlInteger(const SqlValue &value);

// Rows for a few statements, applied in one transaction: each statement is prepared once and
// run for each of its rows, in row order.
struct SqlBatch {
    std::vector<std::string> statements;
    // The statement (its index) and values of each row.
    std::vector<std::pair<std::size_t, std::vector<SqlValue>>> rows;

    // Adds a statement; answers its index.
    std::size_t statement(std::string sql);
    void add(std::size_t statement, std::vector<SqlValue> values) { rows.emplace_back(statement, std::move(values)); }
    bool empty() const { return rows.empty(); }
};

class SqliteConnection {
public:
    // Opens (creating when missing) the file at `path`; throws SqliteError.
    explicit SqliteConnection(const std::string &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs statements that take no values (schema, pragmas, transactions).
    void execute(const std::string &sql);
    // Runs one statement with its values bound in order; answers its rows.
    std::vector<SqlRow> query(const std::string &sql, const std::vector<SqlValue> &values = {});
    // Runs one statement, handing its rows to `take` one at a time as they are read; a failure
    // raises after the rows before it were handed.
    void eachRow(const std::string &sql, const std::function<void(SqlRow)> &take, const std::vector<SqlValue> &values = {});
    // Runs one statement with bound values; answers the number of rows it changed.
    int change(const std::string &sql, const std::vector<SqlValue> &values = {});
    int userVersion();
    void setUserVersion(int version);

    // Runs `steps` in one immediate transaction: committed when they return, rolled back when
    // they throw (the exception goes on).
    void transaction(const std::function<void()> &steps);
    // Applies `batch` in one immediate transaction; nothing at all (no transaction) when it
    // holds no row. A failing row rolls the whole batch back and raises its error.
    void apply(const SqlBatch &batch);
    // How many transactions this connection has begun.
    int transactionsBegun() const { return m_transactions; }
    // How many statements query and change have run on this connection.
    int statementsRun() const { return m_queries; }

private:
    [[noreturn]] void fail(int code);
    sqlite3 *m_db = nullptr;
    int m_transactions = 0;
    int m_queries = 0;
};

// The thread on which one file's connection lives. Jobs run one at a time in arrival order;
// each awaited from the UI thread. The connection slot is touched only by jobs.
class SqliteWorker {
public:
    using Job = std::function<void(std::unique_ptr<SqliteConnection> &connection)>;

    SqliteWorker();
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker &) = delete;
    SqliteWorker &operator=(const SqliteWorker &) = delete;

    // Runs `job` on the worker; the job's exception is raised in the awaiting coroutine.
    QCoro::Task<void> run(Job job);

private:
    struct Thread;
    std::unique_ptr<Thread> m_thread;
    std::unique_ptr<QObject> m_home;
};

} // namespace store
