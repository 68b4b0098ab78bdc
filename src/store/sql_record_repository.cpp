/*
 * Keeps stashed records as rows of the SQLite table `stash_item` and reads them back as entries,
 * JSON or protobuf messages. A record key becomes a WHERE text with bound values; the statement
 * runs as a job on the `SqlDatabase`, and rows come back through a shared vector that is read once
 * the awaited job has ended. `checkin` first reads the old row, because its creation time and
 * offline mark decide what the new row holds, then replaces it. Documents added offline are found
 * by object id and creation time and re-dispatched as record states when edited. Downloaded
 * offline chunks share the connection but go to `checkInOfflineChunk`.
 */
#include "store/sql_record_repository.h"

#include "wire/json_limits.h"

#include "api/session/session_dependencies.h"
#include "api/signin/session_store.h"
#include "store/key_value_storage.h"
#include "store/offline_check_in.h"
#include "store/record_store.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/records/stash_status.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <charconv>

namespace store {

using Json = nlohmann::ordered_json;

namespace {

// One maker of object headers for the whole process, empty until `setStashHeaderName` installs
// one; `checkin` therefore tests it before calling. As a local static it is constructed at first
// use, whatever the order in which other globals are initialised.
StashHeaderName &headerName()
{
    static StashHeaderName installed;
    return installed;
}

// The text stored in the type columns. `keyOfColumns` turns it back with `objectTypeFromName`, so
// rows already stored depend on these names staying the same.
std::string typeName(const miravolt_api::ObjectKey &key)
{
    return objectTypeName(key.objecttype());
}

// The text stored in the id columns and compared in the lookups; a key without an id text gives an
// empty string, which `keyOfColumns` later reads as no key.
std::string idText(const miravolt_api::ObjectKey &key)
{
    return meta::objectKeyIdString(key).value_or("");
}

// Drops what is finer than a millisecond: 12 s and 345678901 ns give 12000 + 345 = 12345.
std::int64_t milliseconds(const google::protobuf::Timestamp &stamp)
{
    return stamp.seconds() * 1000 + stamp.nanos() / 1000000;
}

// The selection of a record key's rows, and its values.
struct KeyFilter {
    // Holds one `?` for each entry of `values`, in the same order. Statements with placeholders
    // before the WHERE must put their own values in front.
    std::string where;
    std::vector<SqlValue> values;
};

// The added text begins with " AND ", so `where` must already hold a condition. Only the column
// names go into the SQL text; type and id are bound as values.
void addObjectKey(KeyFilter &filter, const char *typeColumn, const char *idColumn, const miravolt_api::ObjectKey &key)
{
    filter.where += std::string(" AND ") + typeColumn + " = ? AND " + idColumn + " = ?";
    filter.values.emplace_back(typeName(key));
    filter.values.emplace_back(idText(key));
}

// Two conditions on the record, two on the object key, and two more for each further key that is
// present: a command with a second key and no parent gives six placeholders and six values. An
// absent second or parent key adds no condition.
KeyFilter recordKeyFilter(const meta::RecordKey &key)
{
    // The same coding as `checkin` writes: 1 for a command, 0 for an object. The two must stay
    // alike, or a check-in would no longer find the row it replaces.
    KeyFilter filter{"record_type = ? AND type_parameter = ?",
                     {std::int64_t(key.type() == meta::RecordType::Command ? 1 : 0), key.typeParameter()}};
    addObjectKey(filter, "object_type", "object_id", key.objectKey());
    if (key.objectKey2())
        addObjectKey(filter, "object_type2", "object_id2", *key.objectKey2());
    if (key.parentObjectKey())
        addObjectKey(filter, "parent_object_type", "parent_object_id", *key.parentObjectKey());
    return filter;
}

// The type or the id text of a key that may be absent. Absence is stored as NULL, which `index`
// relies on when it compares the key columns with IS.
SqlValue optionalKeyValue(const std::optional<miravolt_api::ObjectKey> &key, bool type)
{
    if (!key)
        return {};
    return type ? SqlValue(typeName(*key)) : SqlValue(idText(*key));
}

// The key of a type and id column pair; none when either is NULL or empty.
std::optional<miravolt_api::ObjectKey> keyOfColumns(const SqlRow &row, const char *typeColumn, const char *idColumn)
{
    const auto type = sqlText(row.at(typeColumn));
    const auto id = sqlText(row.at(idColumn));
    if (!type || type->empty() || !id || id->empty())
        return std::nullopt;
    // The columns do not say which kind of id the text was, so it is tried as a number, then as a
    // time, and last taken as plain text. The order matters, since the plain text attempt would
    // accept everything.
    const miravolt_api::ObjectType objectType = meta::objectTypeFromName(*type);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(id->data(), id->data() + id->size(), number);
    // Both tests are needed: `from_chars` reports success for "42a" after reading only "42", so
    // the end must be reached too. A number beyond 32 bits sets the error and goes on to the next
    // attempts.
    if (error == std::errc() && end == id->data() + id->size())
        return meta::objectKeyFor(objectType, {.id = number});
    const QDateTime time = QDateTime::fromString(QString::fromStdString(*id), Qt::ISODateWithMs);
    if (time.isValid()) {
        google::protobuf::Timestamp stamp;
        stamp.set_seconds(time.toMSecsSinceEpoch() / 1000);
        // The part below a second, from milliseconds to nanoseconds: a time ending in .250 gives
        // 250 * 1000000 = 250000000.
        stamp.set_nanos(int(time.toMSecsSinceEpoch() % 1000) * 1000000);
        return meta::objectKeyFor(objectType, {.createTime = stamp});
    }
    return meta::objectKeyFor(objectType, {.stringValue = *id});
}

bool offlineModeActive()
{
    return api::SessionDependencies::current().offlineModeActive();
}

// Creation time for a row that has none yet: the second key's timestamp when it has one, as with a
// document added offline; else the object key's own, but only without a type parameter; else the
// current time. With a type parameter the object key's time belongs to the object acted on, not to
// this record.
std::int64_t createdDate(const meta::RecordKey &key)
{
    if (key.objectKey2() && key.objectKey2()->has_timestampvalue())
        return milliseconds(key.objectKey2()->timestampvalue());
    if (key.objectKey().has_timestampvalue() && key.typeParameter().empty())
        return milliseconds(key.objectKey().timestampvalue());
    return meta::clock().now().toMSecsSinceEpoch();
}

// Online, the state's own status stands. Offline, two type parameters of each record kind are
// stored as cached for later instead; the kind counts, so "complete_action" is cached as an object
// but keeps its own status as a command.
meta::StashItemStatus determineStatus(const meta::RecordKey &key, meta::StashItemStatus own, bool offline)
{
    if (!offline)
        return own;
    const std::string &parameter = key.typeParameter();
    const bool cached =
        key.type() == meta::RecordType::Object
            ? parameter == "new_condition_inspection" || parameter == "complete_action"
            : parameter == "new_defect_for_asset" || parameter == "new_defect_for_asset_inspection";
    return cached ? meta::StashItemStatus::CacheUnmodifiedForLater : own;
}

// Type parameter of the rows that hold a document added offline. Two lookups below exclude these
// rows with the same word spelled out in their SQL, so a change here must be made there as well.
constexpr const char *kAddDocument = "add_document";

// The key of a document added offline: of type Document, holding its creation time.
miravolt_api::ObjectKey documentKey(const google::protobuf::Timestamp &createTime)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Document, {.createTime = createTime});
}

// The add command kept in a stash row's state ("record" -> "viewModel"); none when it does
// not read.
std::optional<miravolt_api::AddDocumentCommand> addDocumentCommand(const SqlRow &row)
{
    const std::optional<std::string> text = sqlText(row.at("state"));
    if (!text)
        return std::nullopt;
    const Json state = wire::parseJsonOrDiscarded(*text);
    // The steps are checked from the outside in, because `operator[]` on a constant JSON value
    // must not be asked for a missing key. Discarded text is no object and ends here too.
    if (!state.is_object() || !state.contains("record") || !state["record"].is_object() ||
        !state["record"].contains("viewModel"))
        return std::nullopt;
    // Filled from JSON that names fields by number; a command that was only partly merged is
    // dropped, not returned.
    miravolt_api::AddDocumentCommand command;
    if (!wire::mergeFromNumberedJsonValue(state["record"]["viewModel"], command))
        return std::nullopt;
    return command;
}

// "First Last" of the signed-in user's profile; an absent part is empty.
std::string signedInUserName()
{
    // Without a session or profile the result is a single space, the same as a profile with both
    // names empty.
    const auto &services = api::sessionStore().model().servicesSession();
    if (!services || !services->profile())
        return " ";
    return services->profile()->firstName + " " + services->profile()->lastName;
}

// Ids of documents listed from the stash: this prefix followed by a random number's digits.
constexpr const char *kStashDocumentIdPrefix = "1000";

// The digits are appended, not added: 7 gives 10007 and 9999 gives 10009999, the largest possible,
// which fits 32 bits. A new number is drawn at each listing, so it cannot be used to find the
// document again; the stash functions use object id and creation time for that.
std::int32_t stashDocumentId()
{
    const int random = int(QRandomGenerator::global()->bounded(10000));
    return std::stoi(kStashDocumentIdPrefix + std::to_string(random));
}

} // namespace

// Hands back the maker that was in force, so that a caller can install its own for a while and put
// the old one back.
StashHeaderName setStashHeaderName(StashHeaderName next)
{
    StashHeaderName previous = std::move(headerName());
    headerName() = std::move(next);
    return previous;
}

// Turns whole rows into entries, in the order of the rows. It needs the key, title, status and
// mark columns, which is why `index` and `getStashItemByObjectKey` select `*`. A row without an
// object type or id is skipped, so there can be fewer entries than rows.
std::vector<StashEntryInfo> stashEntriesOfRows(const std::vector<SqlRow> &rows)
{
    std::vector<StashEntryInfo> entries;
    for (const SqlRow &row : rows) {
        const auto objectKey = keyOfColumns(row, "object_type", "object_id");
        if (!objectKey)
            continue;
        const bool command = sqlInteger(row.at("record_type")).value_or(0) == 1;
        StashEntryInfo entry{
            .recordKey = meta::RecordKey(command ? meta::RecordType::Command : meta::RecordType::Object, *objectKey,
                                         keyOfColumns(row, "object_type2", "object_id2"),
                                         keyOfColumns(row, "parent_object_type", "parent_object_id"),
                                         sqlText(row.at("type_parameter")).value_or(""))};
        entry.title = sqlText(row.at("title"));
        entry.isDataOffline = sqlInteger(row.at("is_data_offline")).value_or(0) != 0;
        // NULL counts as index 0; a number that no status has becomes `NotStashed`, so one odd row
        // does not stop the whole listing.
        entry.status = meta::stashItemStatusFromIndex(int(sqlInteger(row.at("status")).value_or(0)))
                           .value_or(meta::StashItemStatus::NotStashed);
        // NULL means that no operation is under way and leaves `opStatus` unset. 1 is what
        // `markSubmitting` writes; other numbers are shown as retrieving.
        if (const auto op = sqlInteger(row.at("op_status")))
            entry.opStatus = *op == 1 ? meta::StashItemOperationStatus::Submitting : meta::StashItemOperationStatus::Retrieving;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Passes no scripts, so the database uses those of `allScripts()`.
SqlRecordRepository::SqlRecordRepository(std::string name) : m_database(std::move(name)) {}

SqlRecordRepository::~SqlRecordRepository() = default;

// Only brings the opening forward: `run` opens the file itself when a job needs it.
QCoro::Task<void> SqlRecordRepository::init()
{
    return m_database.init();
}

// Stores a state as the row of its key, in two jobs: the first reads what the old row says, the
// second deletes it and inserts the new one. What must outlive the replacement, the creation time
// and the offline mark, is carried over in between.
QCoro::Task<void> SqlRecordRepository::checkin(meta::RecordStatePtr state)
{
    const meta::RecordKey key = state->recordKey();
    // Encoded before the database is touched, so an exception thrown here leaves the stored row as
    // it was.
    const std::string text = encodeOrReport(*state);
    const KeyFilter filter = recordKeyFilter(key);
    // Shared with the job, which fills it; it may be read only after the awaited `run` has ended.
    // The other jobs here return their results in the same way.
    auto current = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job readRow = [filter, current](std::unique_ptr<SqliteConnection> &connection) {
        *current = connection->query("SELECT created_at, is_data_offline, op_status FROM stash_item WHERE " + filter.where +
                                         " LIMIT 1",
                                     filter.values);
    };
    co_await m_database.run(readRow);
    const bool offline = offlineModeActive();
    std::optional<std::int64_t> createdAt;
    std::optional<std::int64_t> wasOffline;
    bool beingSubmitted = false;
    if (!current->empty()) {
        createdAt = sqlInteger(current->front().at("created_at"));
        // 0 stands for an unknown creation time, like NULL, and is replaced below by one worked
        // out from the key.
        if (createdAt == 0)
            createdAt.reset();
        wasOffline = sqlInteger(current->front().at("is_data_offline"));
        // A NULL `op_status` compares unequal, so an entry without an operation counts as waiting.
        beingSubmitted = sqlInteger(current->front().at("op_status")) == std::int64_t(meta::StashItemOperationStatus::Submitting);
    }
    // An earlier time is kept, so an entry checked in again does not move in the listing ordered
    // by `created_at`.
    if (!createdAt)
        createdAt = createdDate(key);
    // Used only for the status, where it counts when the app is online: a row marked as offline
    // work still gets its status by the offline rules. Unlike `keptOffline` it does not ask
    // whether the entry is being submitted.
    const bool offlineRow = wasOffline ? *wasOffline == 1 : offline;
    // The mark says the entry is offline work, which the next run sends by itself. A check-in
    // online keeps it while the entry waits (a page storing the stashed edit again as the
    // network comes back would otherwise leave the edit unsent); what a run stores of an entry
    // it is sending (refused, in conflict, cut off) takes the mark of the moment, so that later
    // runs leave it to the user.
    const bool keptOffline = offline || (wasOffline == 1 && !beingSubmitted);
    // Stays NULL when online. Offline it always holds a header's JSON, that of an empty header
    // when no maker is installed.
    SqlValue header;
    if (offline) {
        miravolt_api::ObjectHeader made;
        // A copy, because another maker may be installed while this one is awaited, and the
        // running one must not be destroyed under it.
        const StashHeaderName name = headerName();
        if (name)
            made = co_await name(state);
        header = wire::toNumberedJson(made);
    }
    const bool command = state->kind() == meta::RecordState::Kind::Command;
    // The kind is tested first, so that `objectRecord()` is asked only of an object's state. The
    // flag is set when the offline changes include the object's location.
    const bool movedOnMap = !command && offline && state->objectRecord().changes().contains("LocationCoordinates");
    const meta::StashItemStatus status = determineStatus(key, state->status(), offline || offlineRow);
    // 0 without a result, 1 for success, 2 for failure.
    std::int64_t resultType = 0;
    if (state->result())
        resultType = state->result()->isFailure() ? 2 : 1;
    const std::optional<std::string> title = state->title();
    // Bound by position: the 18 values must stand in the order of the column list in the INSERT
    // below. A column added there needs its value at the same place here and one more `?`.
    const std::vector<SqlValue> row{
        std::int64_t(command ? 1 : 0),
        key.typeParameter(),
        std::int64_t(movedOnMap ? 1 : 0),
        std::int64_t(keptOffline ? 1 : 0),
        optionalKeyValue(key.parentObjectKey(), true),
        optionalKeyValue(key.parentObjectKey(), false),
        header,
        *createdAt,
        typeName(key.objectKey()),
        idText(key.objectKey()),
        optionalKeyValue(key.objectKey2(), true),
        optionalKeyValue(key.objectKey2(), false),
        text,
        resultType,
        std::int64_t(meta::clock().now().toMSecsSinceEpoch()),
        std::int64_t(status),
        state->op() ? SqlValue(std::int64_t(state->op()->status)) : SqlValue(),
        title ? SqlValue(*title) : SqlValue(),
    };
    const SqliteWorker::Job replaceRow = [filter, row](std::unique_ptr<SqliteConnection> &connection) {
        const auto replace = [&] {
            // Delete and insert share one transaction, so that the old row is not given up without
            // the new one taking its place.
            connection->transaction([&] {
                connection->change("DELETE FROM stash_item WHERE " + filter.where, filter.values);
                connection->change(
                    "INSERT OR FAIL INTO stash_item (record_type, type_parameter, is_map_object_available, "
                    "is_data_offline, parent_object_type, parent_object_id, object_header, created_at, object_type, "
                    "object_id, object_type2, object_id2, state, result, last_edit, status, op_status, title) VALUES "
                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    row);
            });
        };
        try {
            replace();
        } catch (const SqliteError &error) {
            if (std::string(error.what()).find("has no column named created_at") == std::string::npos)
                throw;
            connection->execute("ALTER TABLE stash_item ADD COLUMN created_at TIMESTAMP NOT NULL DEFAULT 0");
            replace();
        }
    };
    co_await m_database.run(replaceRow);
    meta::consolePrint("checkin " + key.storageKey());
}

// The first stash row of `key` with the one `column`, none without a row.
static QCoro::Task<std::optional<SqlRow>> firstRowOfKey(SqlDatabase &database, const meta::RecordKey &key, std::string column)
{
    // `column` becomes part of the SQL text and is not bound, so it must be a column name fixed in
    // the code, as "state" and "status" are in the two callers.
    const KeyFilter filter = recordKeyFilter(key);
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job job = [filter, rows, column](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query("SELECT " + column + " FROM stash_item WHERE " + filter.where + " LIMIT 1", filter.values);
    };
    co_await database.run(job);
    if (rows->empty())
        co_return std::nullopt;
    co_return SqlRow(rows->front());
}

// No row and a NULL state both give none. Text that is there but does not parse is a different
// case and throws `UnreadableStashRow`, so the caller can tell a damaged entry from a missing one.
QCoro::Task<std::optional<Json>> SqlRecordRepository::checkout(meta::RecordKey key)
{
    const std::optional<SqlRow> row = co_await firstRowOfKey(m_database, key, "state");
    if (!row)
        co_return std::nullopt;
    const std::optional<std::string> text = sqlText(row->at("state"));
    if (!text)
        co_return std::nullopt;
    try {
        co_return wire::parseJson(*text);
    } catch (const std::exception &error) {
        // Names the record by its storage key, since the parser's error alone would not say which
        // row it came from.
        throw UnreadableStashRow("checkout " + key.storageKey() + ": the stored state does not read: " + safeErrorText(error));
    }
}

// Deletes what the key's filter selects, whatever its status; a key without a row is no error.
QCoro::Task<void> SqlRecordRepository::clear(meta::RecordKey key)
{
    const KeyFilter filter = recordKeyFilter(key);
    const SqliteWorker::Job job = [filter](std::unique_ptr<SqliteConnection> &connection) {
        connection->change("DELETE FROM stash_item WHERE " + filter.where, filter.values);
    };
    co_await m_database.run(job);
}

// None means there is no row. A row with an unknown status number gives `NotStashed`, as in the
// listing.
QCoro::Task<std::optional<meta::StashItemStatus>> SqlRecordRepository::getStatus(meta::RecordKey key)
{
    const std::optional<SqlRow> row = co_await firstRowOfKey(m_database, key, "status");
    if (!row)
        co_return std::nullopt;
    co_return meta::stashItemStatusFromIndex(int(sqlInteger(row->at("status")).value_or(0)))
        .value_or(meta::StashItemStatus::NotStashed);
}

QCoro::Task<void> SqlRecordRepository::updateTitle(meta::RecordKey key, std::string title)
{
    // A new title is not worth opening the file for: while the database is closed the call does
    // nothing and reports nothing.
    if (!m_database.isOpen())
        co_return;
    KeyFilter filter = recordKeyFilter(key);
    std::vector<SqlValue> values{title};
    // The title's `?` stands in SET, before those of the WHERE, so its value must come first and
    // the filter's values after it. `last_edit` is left alone, so the entry keeps its place in the
    // listing.
    values.insert(values.end(), filter.values.begin(), filter.values.end());
    const SqliteWorker::Job job = [filter, values](std::unique_ptr<SqliteConnection> &connection) {
        connection->change("UPDATE stash_item SET title = ? WHERE " + filter.where, values);
    };
    co_await m_database.run(job);
}

// While the 1 is set, a check-in of this entry takes the offline mark of the moment instead of
// keeping the old one, and the listing shows it as submitting.
QCoro::Task<void> SqlRecordRepository::markSubmitting(meta::RecordKey key)
{
    return setOpStatus(std::move(key), SqlValue(std::int64_t(1)));
}

// Writes NULL, not 0: the listing reads any number in `op_status` as an operation under way.
QCoro::Task<void> SqlRecordRepository::unmarkSubmitting(meta::RecordKey key)
{
    return setOpStatus(std::move(key), SqlValue());
}

// Changes `op_status` alone, so state, offline mark and last edit stay as they were. As in
// `updateTitle`, the value for SET goes before the filter's. A check-in writes the column anew
// from its state's own operation.
QCoro::Task<void> SqlRecordRepository::setOpStatus(meta::RecordKey key, SqlValue status)
{
    const KeyFilter filter = recordKeyFilter(key);
    std::vector<SqlValue> values{std::move(status)};
    values.insert(values.end(), filter.values.begin(), filter.values.end());
    const SqliteWorker::Job job = [filter, values](std::unique_ptr<SqliteConnection> &connection) {
        connection->change("UPDATE stash_item SET op_status = ? WHERE " + filter.where, values);
    };
    co_await m_database.run(job);
}

// Lists the stash without rows of status 5 or 6, oldest creation first or latest edit first. A
// working copy is hidden only while its command is itself listed: if the command's status is 5 or
// 6, the object row appears as an entry.
QCoro::Task<std::vector<StashEntryInfo>> SqlRecordRepository::index(bool isOrderByCreatedAt)
{
    // One of two fixed texts, so it can be joined into the statement; a sort order cannot be bound
    // as a value. The second and parent keys are compared there with IS, since `=` on two NULLs is
    // not true and a copy without those keys would be listed beside its command.
    const std::string order = isOrderByCreatedAt ? "created_at ASC" : "last_edit DESC";
    auto rows = std::make_shared<std::vector<SqlRow>>();
    // A command's form keeps its working copy as an object row under the command's key (the
    // stash pass writes it while the form is open, with the changes made on it): while the
    // command waits, that copy is part of it, no entry of its own.
    const SqliteWorker::Job job = [order, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query(
            "SELECT * FROM stash_item AS s WHERE status NOT IN (5, 6) AND NOT (record_type = 0 AND type_parameter <> '' "
            "AND EXISTS (SELECT 1 FROM stash_item AS c WHERE c.record_type = 1 AND c.status NOT IN (5, 6) AND "
            "c.type_parameter = s.type_parameter AND c.object_type = s.object_type AND c.object_id = s.object_id AND "
            "c.object_type2 IS s.object_type2 AND c.object_id2 IS s.object_id2 AND c.parent_object_type IS "
            "s.parent_object_type AND c.parent_object_id IS s.parent_object_id)) ORDER BY " +
            order);
    };
    co_await m_database.run(job);
    co_return stashEntriesOfRows(*rows);
}

// Finds an entry that has `key` as its object key or as its second key, leaving out document
// commands and statuses 5 and 6. None is also the answer when the row found has no usable object
// key of its own.
QCoro::Task<std::optional<StashEntryInfo>> SqlRecordRepository::getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                                        bool isFromDataTable)
{
    // Commands are considered only for a condition history asked for from the data table;
    // otherwise the statement is limited to object rows.
    const bool commandsToo = isFromDataTable && key.objecttype() == miravolt_api::ObjectType_ConditionHistory;
    const std::string sql =
        std::string("SELECT * FROM stash_item WHERE ((object_id = ? AND object_type = ?) OR (object_id2 = ? AND "
                    "object_type2 = ?)) AND type_parameter NOT IN ('add_document', 'edit_document') AND status NOT "
                    "IN (5, 6)") +
        (commandsToo ? "" : " AND record_type = 0") + " LIMIT 1";
    // The pair is given twice, once for each half of the OR, with the id before the type as in the
    // statement.
    const std::vector<SqlValue> values{idText(key), typeName(key), idText(key), typeName(key)};
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job job = [sql, values, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query(sql, values);
    };
    co_await m_database.run(job);
    const auto entries = stashEntriesOfRows(*rows);
    if (entries.empty())
        co_return std::nullopt;
    co_return std::optional<StashEntryInfo>(entries.front());
}

// Adds the LIMIT itself, so `sql` must end where one may follow: no LIMIT of its own and no
// semicolon. Without an ORDER BY, which of several matching rows comes back is not fixed.
QCoro::Task<std::optional<SqlRow>> SqlRecordRepository::firstRow(std::string sql, std::vector<SqlValue> values)
{
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job job = [sql, values, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query(sql + " LIMIT 1", values);
    };
    co_await m_database.run(job);
    if (rows->empty())
        co_return std::nullopt;
    co_return std::optional<SqlRow>(rows->front());
}

// Compares the object key only, not the second key as `getStashItemByObjectKey` does. A row
// checked in online has a NULL header and gives none, just as a missing row does.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>>
SqlRecordRepository::getStashItemObjectHeaderData(miravolt_api::ObjectKey key)
{
    const std::string sql =
        "SELECT object_header FROM stash_item WHERE object_id = ? AND object_type = ? AND type_parameter NOT IN "
        "('add_document', 'edit_document') AND status NOT IN (5, 6)";
    const std::vector<SqlValue> values{idText(key), typeName(key)};
    const std::optional<SqlRow> row = co_await firstRow(sql, values);
    const std::optional<std::string> text = row ? sqlText(row->at("object_header")) : std::nullopt;
    if (!text)
        co_return std::nullopt;
    co_return wire::fromJson<miravolt_api::ObjectHeader>(*text);
}

// The common lookup behind the next two functions. `cached` chooses between rows of status 5 and
// rows of neither 5 nor 6, so one row can never answer both.
QCoro::Task<std::optional<Json>> SqlRecordRepository::storedViewModel(std::string typeParameter,
                                                                      miravolt_api::ObjectKey key, bool cached)
{
    const std::string sql =
        std::string("SELECT state FROM stash_item WHERE type_parameter = ? AND object_type = ? AND object_id = ? AND ") +
        (cached ? "status = 5" : "status NOT IN (5, 6)");
    const std::vector<SqlValue> values{typeParameter, typeName(key), idText(key)};
    const std::optional<SqlRow> row = co_await firstRow(sql, values);
    const std::optional<std::string> text = row ? sqlText(row->at("state")) : std::nullopt;
    if (!text)
        co_return std::nullopt;
    // Stricter than `addDocumentCommand`: text that does not parse, or a state without record or
    // view model, throws here, while none is kept for a missing row or a NULL state.
    const Json state = wire::parseJson(*text);
    co_return std::optional<Json>(state.at("record").at("viewModel"));
}

// None when there is no such row or when its view model does not fit a `RelateCommand`; a state
// that cannot be parsed still throws from `storedViewModel`.
QCoro::Task<std::optional<miravolt_api::RelateCommand>>
SqlRecordRepository::getRelatedStashItemData(std::string typeParameter, miravolt_api::ObjectKey key)
{
    const std::optional<Json> viewModel = co_await storedViewModel(std::move(typeParameter), std::move(key), false);
    miravolt_api::RelateCommand command;
    if (!viewModel || !wire::mergeFromNumberedJsonValue(*viewModel, command))
        co_return std::nullopt;
    co_return command;
}

// Looks among the rows of status 5 and hands on the JSON as it is, leaving it to the caller to
// merge it into the message that fits the type parameter.
QCoro::Task<std::optional<Json>>
SqlRecordRepository::getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter,
                                                                    miravolt_api::ObjectKey key)
{
    co_return co_await storedViewModel(std::move(typeParameter), std::move(key), true);
}

// Builds the list from the add commands waiting for this object id; the object's type is not
// compared. None means there are no such rows, while rows whose commands cannot be read are passed
// over and may leave an empty list.
QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>>
SqlRecordRepository::getStashDocumentList(miravolt_api::ObjectKey key)
{
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const std::vector<SqlValue> values{idText(key), std::string(kAddDocument)};
    const SqliteWorker::Job job = [values, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query("SELECT state FROM stash_item WHERE object_id = ? AND type_parameter = ?", values);
    };
    co_await m_database.run(job);
    if (rows->empty())
        co_return std::nullopt;
    // The stashed command's author is not looked up: each listed document gets the name of whoever
    // is signed in now.
    const std::string createdBy = signedInUserName();
    miravolt_api::GetDocumentsResult result;
    for (const SqlRow &row : *rows) {
        const std::optional<miravolt_api::AddDocumentCommand> command = addDocumentCommand(row);
        if (!command)
            continue;
        miravolt_api::Document &document = *result.add_documents();
        *document.mutable_objectkey() = command->objectkey();
        document.set_documentid(stashDocumentId());
        document.set_documentdescription(command->documentdescription());
        document.set_contenttype(command->contenttype());
        document.set_createdby(createdBy);
        *document.mutable_createtime() = command->createtime();
    }
    co_return result;
}

// The selection of the rows of a document added offline: its object's id (any type), the
// add command, and its creation time as the second key's id.
static std::vector<SqlValue> documentRowValues(const miravolt_api::Document &document)
{
    // The creation time goes through `documentKey` and `idText`, as a check-in's second key does,
    // so the texts match. The document must therefore come back with the creation time it was
    // listed with.
    return {idText(document.objectkey()), std::string(kAddDocument), idText(documentKey(document.createtime()))};
}

// The order of the three `?` is that of `documentRowValues`; change both together.
static constexpr const char *kDocumentRows = "FROM stash_item WHERE object_id = ? AND type_parameter = ? AND object_id2 = ?";

// "<verb> FROM stash_item WHERE …" over one document's rows.
static std::string documentRowsStatement(const char *verb)
{
    // `verb` must bring its own trailing space, as "DELETE " and "SELECT state " do, because the
    // rest begins directly with FROM.
    std::string statement = verb;
    statement += kDocumentRows;
    return statement;
}

// True when at least one row was deleted, false when the document has none in the stash.
QCoro::Task<bool> SqlRecordRepository::removeStashDocument(miravolt_api::Document document)
{
    const std::vector<SqlValue> values = documentRowValues(document);
    auto removed = std::make_shared<int>(0);
    const SqliteWorker::Job job = [values, removed](std::unique_ptr<SqliteConnection> &connection) {
        *removed = connection->change(documentRowsStatement("DELETE "), values);
    };
    co_await m_database.run(job);
    co_return *removed > 0;
}

// Rewrites the description inside the stashed add command. None tells the caller that the document
// is not in the stash; true, that rows of it were found.
QCoro::Task<std::optional<bool>> SqlRecordRepository::updateStashDocumentDescription(miravolt_api::Document document)
{
    const std::vector<SqlValue> values = documentRowValues(document);
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job job = [values, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query(documentRowsStatement("SELECT state "), values);
    };
    co_await m_database.run(job);
    if (rows->empty())
        co_return std::nullopt;
    // Asked only once rows are found, so a document outside the stash gets its none even when no
    // builder is installed.
    const auto &stashedCommand = stateReaders().stashedCommand;
    if (!stashedCommand)
        throw std::logic_error("no builder of stashed command states is installed");
    // The creation time as second key tells several documents of one object apart. All the rows
    // found share this key, since they were selected by the same object id and time.
    const meta::RecordKey key(meta::RecordType::Command, document.objectkey(), documentKey(document.createtime()),
                              std::nullopt, kAddDocument);
    for (const SqlRow &row : *rows) {
        std::optional<miravolt_api::AddDocumentCommand> command = addDocumentCommand(row);
        if (!command)
            continue;
        command->set_documentdescription(document.documentdescription());
        const meta::RecordStatePtr state =
            stashedCommand(key, std::make_shared<const miravolt_api::AddDocumentCommand>(*command));
        // No UPDATE is made here: the changed command goes out as a new record state. Each
        // dispatch is awaited before the next row is taken.
        co_await setRecordState.dispatch(state).wait();
    }
    co_return true;
}

// Stores one downloaded chunk. A chunk of unknown type is dropped before the database is asked
// for, so it does not cause the file to be opened.
QCoro::Task<void> SqlRecordRepository::checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk)
{
    if (downloadDataType(chunk) == DownloadDataType::unKnown)
        co_return;
    // Held by a shared pointer, so that copying the job does not copy the chunk, which may be
    // large.
    const auto data = std::make_shared<miravolt_api::DownloadOfflineStreamDataResult>(std::move(chunk));
    // Moved out on the worker, so that the chunk is freed there as well.
    SqliteWorker::Job job = [data](std::unique_ptr<SqliteConnection> &connection) {
        // Empties the shared chunk, so this job can do its work only once; a second run would find
        // nothing to store.
        const miravolt_api::DownloadOfflineStreamDataResult owned = std::move(*data);
        checkInOfflineChunk(*connection, owned);
    };
    co_await m_database.run(std::move(job));
}

// Takes all stash rows with the file, unsent offline work included. The repository stays usable,
// as the next job opens a new file.
QCoro::Task<void> SqlRecordRepository::destroy()
{
    return m_database.destroy();
}

} // namespace store
