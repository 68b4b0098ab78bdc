/*
 * Drives the SQL stash repository against real SQLite files in a temporary directory and checks
 * both what its calls return and what the rows hold. Free helpers build record keys and states;
 * the fixture swaps in process-wide hooks for state readers, notifications and session
 * dependencies, and puts them back or resets them afterwards. The usual path is a check-in, a look
 * at the raw stash_item row, and then a read through index, checkout or a lookup. Time and the
 * offline flag are set by the tests, because the stored timestamps and marks depend on both. A
 * file prepared through the fixture's path helper is the one a repository opens when given the
 * same bare name.
 */
#include "store/record_store.h"
#include "store/sql_database.h"
#include "store/sql_record_repository.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"

#include "support/fake_clock.h"
#include "support/file_notice_recorder.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"

#include "miravolt_software/api_v4/report.pb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <chrono>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace store;
using meta::RecordStatePtr;
using meta::StashItemStatus;
using record::CommandRecordState;
using record::ObjectRecordState;
using testing_support::runTask;
using Json = nlohmann::ordered_json;

namespace {

miravolt_api::ObjectKey asset(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// Identifies the asset by its creation time instead of an id. The stamp is set in whole seconds,
// so the stored object_id is expected to end in 23:30:00.000Z, and CheckInColumns expects
// created_at to come from this same moment.
miravolt_api::ObjectKey createdAsset()
{
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC).toSecsSinceEpoch());
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = stamp});
}

meta::RecordKey stashObjectKey(miravolt_api::ObjectKey key, std::string typeParameter = {},
                          std::optional<miravolt_api::ObjectKey> second = std::nullopt)
{
    return meta::RecordKey(meta::RecordType::Object, std::move(key), std::move(second), std::nullopt,
                           std::move(typeParameter));
}

meta::RecordKey stashCommandKey(miravolt_api::ObjectKey key, std::string typeParameter)
{
    return meta::RecordKey(meta::RecordType::Command, std::move(key), std::nullopt, std::nullopt, std::move(typeParameter));
}

// Builds an object record with two text values and one pending update, so a state read back from
// the stash has exactly one change. Passing another changedField moves that change to a different
// field, and an empty one skips the update and leaves the record unmodified.
RecordStatePtr stashObjectState(const meta::RecordKey &key, StashItemStatus status = StashItemStatus::SavedModifiedForLater,
                           std::string changedField = "AssetDescription")
{
    meta::Record record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", std::make_shared<const meta::StringValue>("Pump")},
                                                 {"LocationCoordinates", std::make_shared<const meta::StringValue>("1,2")}},
                            ""),
                        meta::Revision());
    if (!changedField.empty())
        record = record.updated({{changedField, meta::makeUpdate(std::make_shared<const meta::StringValue>("New"))}});
    return std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 2, .status = status}, record);
}

// Wraps a fresh form for the key, so the command carries no input of its own. Tests that need
// content in the command build the CommandRecordState themselves.
RecordStatePtr stashCommandState(const meta::RecordKey &key, StashItemStatus status = StashItemStatus::SavedModifiedForLater)
{
    return std::make_shared<const CommandRecordState>(2, key, status, record::CommandRecordFormState::fresh(key));
}

// The hooks replaced here are global to the process, so each one is saved in SetUp or reset in
// TearDown; a hook left behind would leak into the next test and call into a destroyed fixture.
class SqlStashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the readers first hands back the previous set for TearDown, and the install
        // that follows then starts from an empty one.
        previousReaders = setStateReaders({});
        record::installRecordStateReaders();
        previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &notification) { notifications.push_back(notification.error); });
        // The lambda reads the member when it is called, so a test switches between online and
        // offline by assigning offline, even after the repository has been opened.
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
    }
    void TearDown() override
    {
        setStateReaders(previousReaders);
        meta::setNotificationPoster(previousPoster);
        // The installed lambda captures this fixture, so it has to be dropped before the fixture
        // goes away.
        api::SessionDependencies::install({});
    }

    std::string path(const std::string &name = "records.db") const
    {
        return QDir(appData.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    // Rows of `sql` on the repository's open database.
    std::vector<SqlRow> rows(const std::string &sql, std::vector<SqlValue> values = {})
    {
        // The job holds its own copies of the statement and values and shares ownership of the
        // result vector, so it does not depend on this function's locals. Statements that return
        // nothing, such as an UPDATE or CREATE TRIGGER, also go through here and give an empty
        // vector.
        auto out = std::make_shared<std::vector<SqlRow>>();
        runTask(repository.database().run([sql, values, out](std::unique_ptr<SqliteConnection> &connection) {
            *out = connection->query(sql, values);
        }));
        return *out;
    }
    // Matches on object id and type parameter alone. An object and a command under the same id and
    // type parameter, or two keys that differ just in their second object, would both match and
    // the first row found would win, so tests with such rows query by record_type themselves. A
    // missing record gives an empty row, and reading a column of it with at() then fails.
    SqlRow row(const meta::RecordKey &key)
    {
        const auto found = rows("SELECT * FROM stash_item WHERE object_id = ? AND type_parameter = ?",
                                {sqlText(SqlValue(meta::objectKeyIdString(key.objectKey()).value_or(""))).value(),
                                 key.typeParameter()});
        return found.empty() ? SqlRow() : found.front();
    }

    // Members are built in this order and destroyed in reverse, so the temporary directory and the
    // fake clock exist before the repository and outlive it. Keep the repository below them.
    testing_support::TempAppData appData;
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)};
    SqlRecordRepository repository{"records.db"};
    bool offline = false;
    std::vector<meta::FailurePtr> notifications;
    StateReaders previousReaders;
    meta::NotificationPoster previousPoster;
    testing_support::FileNoticeRecorder notices;
};

TEST_F(SqlStashTest, NewFileHoldsTheSchemaOfVersionFour)
{
    // The capture has to be in place before init, since the check on "DELETE " below covers what
    // opening a new file logs.
    meta::ConsoleCapture console;
    runTask(repository.init());
    EXPECT_TRUE(notifications.empty());
    EXPECT_FALSE(console.contains("DELETE "));
    EXPECT_EQ(rows("PRAGMA user_version").front().begin()->second, SqlValue(std::int64_t(4)));
    std::vector<std::string> names;
    // Rows of sqlite_master are added as tables are created, so ordering by rowid shows the order
    // in which the scripts ran. Other tests rely on that order: they edit the first script as the
    // one for stash_item and leave out the last one to drop map_object_list_data.
    for (const SqlRow &table : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))
        names.push_back(*sqlText(table.at("name")));
    EXPECT_EQ(names, (std::vector<std::string>{
                         "stash_item", "asset_types", "views_filters_list_data", "find_result_list_data", "object_data",
                         "code_list_data", "function_header_list_data", "org_unit_header_list_data",
                         "location_header_list_data", "action_category_header_list_data", "object_header_list_data",
                         "resource_header_list_data", "attribute_set_fields_list_data", "context_list_data",
                         "mapview_info_data", "attribute_set_list_data", "standard_defect", "standard_action",
                         "standard_inspection", "map_object_list_data"}));
    for (const std::string &name : names)
        EXPECT_TRUE(rows("SELECT * FROM " + name).empty()) << name;
    // SQLite itself makes the sqlite_autoindex_ entries to back primary keys and unique
    // constraints. Filtering them out leaves the indexes the schema creates by name.
    const auto indexes = rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(sqlText(indexes.front().at("name")), "map_object_list_data_equal");

    // name, declared type, NOT NULL, primary-key position
    const std::vector<std::tuple<std::string, std::string, int, int>> stashItem{
        {"record_type", "INTEGER", 1, 1}, {"type_parameter", "CHAR(255)", 1, 0}, {"is_map_object_available", "INT", 0, 0},
        {"is_data_offline", "INT", 0, 0}, {"parent_object_type", "CHAR(32)", 0, 6}, {"parent_object_id", "CHAR(255)", 0, 7},
        {"object_header", "TEXT", 0, 0}, {"created_at", "TIMESTAMP", 1, 0}, {"object_type", "CHAR(32)", 1, 2},
        {"object_id", "CHAR(255)", 1, 3}, {"object_type2", "CHAR(32)", 0, 4}, {"object_id2", "CHAR(255)", 0, 5},
        {"state", "TEXT", 0, 0}, {"result", "INT", 0, 0}, {"last_edit", "TIMESTAMP", 0, 0},
        {"status", "INTEGER", 1, 0}, {"op_status", "INT", 0, 0}, {"title", "TEXT", 0, 0}};
    // table_info lists columns in declaration order and gives pk as a position counted from 1, or
    // 0 outside the key. Type_parameter is not in the primary key, and SQLite treats NULLs in such
    // a key as distinct, so rows with a NULL second or parent object do not collide. The key alone
    // therefore does not hold a record to one row.
    const auto info = rows("PRAGMA table_info(stash_item)");
    // Stops the test on a different column count, because the loop indexes both lists with the
    // same counter.
    ASSERT_EQ(info.size(), stashItem.size());
    for (std::size_t c = 0; c < info.size(); ++c) {
        const auto &[name, type, notNull, key] = stashItem[c];
        EXPECT_EQ(sqlText(info[c].at("name")), name);
        EXPECT_EQ(sqlText(info[c].at("type")), type) << name;
        EXPECT_EQ(sqlInteger(info[c].at("notnull")), notNull) << name;
        EXPECT_EQ(sqlInteger(info[c].at("pk")), key) << name;
    }
    const auto assetTypes = rows("PRAGMA table_info(asset_types)");
    ASSERT_EQ(assetTypes.size(), 8u);
    EXPECT_EQ(sqlInteger(assetTypes[1].at("pk")), 2);
}

// Writes a file at `version` holding the given statements.
void makeFile(const std::string &path, int version, const std::vector<std::string> &statements)
{
    // The connection is closed when this function returns, so the file is complete and free before
    // a repository opens it.
    SqliteConnection connection(path);
    for (const std::string &statement : statements)
        connection.execute(statement);
    // The version is stored whatever the statements made, which lets a case pair version 4 with a
    // schema that lacks a table or a column.
    connection.setUserVersion(version);
}

TEST_F(SqlStashTest, OldNewerAndBrokenFiles)
{
    // All current create scripts in order, that is the schema of a new file. The variants below
    // are copies of it with a row added, a table added or a column cut out.
    std::vector<std::string> all;
    for (const MigrationScript &script : allScripts())
        all.push_back(script.create);
    std::vector<std::string> withRow = all;
    withRow.push_back("INSERT INTO code_list_data (code_id) VALUES (1)");
    std::vector<std::string> newer = all;
    newer.push_back("CREATE TABLE future (x)");
    std::vector<std::string> lacking = all;
    const std::size_t column = lacking.front().find("is_data_offline INT, ");
    // Without the match, erase would be called at npos and throw; stopping here says instead that
    // the script's wording has changed.
    ASSERT_NE(column, std::string::npos);
    lacking.front().erase(column, std::string("is_data_offline INT, ").size());

    struct Case {
        std::string name;
        std::function<void(const std::string &)> make;
        // Set aside and started anew, the user told.
        int setAside;
        bool keepsFuture = false;
    };
    // Three outcomes are covered. The version 3 file ends at version 4 without its code_list_data
    // row and without a notice. Files with no usable schema, and the random bytes, are set aside
    // and replaced. The version 5 file is opened in place: its extra table survives and its
    // version reads 4 afterwards.
    const std::vector<Case> cases{
        {"version 3 with rows", [&](const std::string &p) { makeFile(p, 3, withRow); }, 0},
        {"version 2", [&](const std::string &p) { makeFile(p, 2, {"CREATE TABLE old (x)"}); }, 1},
        {"version 4 without stash_item", [&](const std::string &p) { makeFile(p, 4, {"CREATE TABLE other (x)"}); }, 1},
        {"version 4 with a stash_item short of a column", [&](const std::string &p) { makeFile(p, 4, lacking); }, 1},
        {"random bytes",
         [](const std::string &p) {
             QFile file(QString::fromStdString(p));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The bytes do not begin with SQLite's file header, so the file is not taken for a
             // database at all.
             file.write(QByteArray(4096, '\x5a'));
         },
         1},
        {"version 5", [&](const std::string &p) { makeFile(p, 5, newer); }, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the vector, so its distance from data() is the
        // index: the third case opens case2.db. Separate names keep one case's leftover and
        // set-aside files out of the next one's counts.
        const std::string name = "case" + std::to_string(&c - cases.data()) + ".db";
        c.make(path(name));
        notices.notices.clear();
        SqlRecordRepository opened(name);
        runTask(opened.init());
        EXPECT_TRUE(notifications.empty());
        // setAside is 0 or 1 and serves as the expected number of both notices and .damaged files,
        // so a file that is set aside silently, or a notice without a kept file, fails the case.
        EXPECT_EQ(notices.notices.size(), std::size_t(c.setAside));
        EXPECT_EQ(QDir(appData.path()).entryList({QString::fromStdString(name) + ".*.damaged"}).size(), c.setAside)
            << "kept, not deleted";
        auto out = std::make_shared<std::vector<SqlRow>>();
        runTask(opened.database().run([out](std::unique_ptr<SqliteConnection> &connection) {
            *out = connection->query("SELECT (SELECT user_version FROM pragma_user_version) AS version, "
                                     "(SELECT count(*) FROM code_list_data) AS codes, "
                                     "(SELECT count(*) FROM sqlite_master WHERE name = 'future') AS future");
        }));
        EXPECT_EQ(sqlInteger(out->front().at("version")), 4);
        EXPECT_EQ(sqlInteger(out->front().at("codes")), 0);
        EXPECT_EQ(sqlInteger(out->front().at("future")), c.keepsFuture ? 1 : 0);
    }
    // A file of version 4 made before the map objects had their own table gets it, rows kept.
    std::vector<std::string> withoutObjects(all.begin(), all.end() - 1);
    // The same row that is gone after opening a version 3 file has to survive here, since this
    // file already carries version 4 and just lacks the last script's table.
    withoutObjects.push_back("INSERT INTO code_list_data (code_id) VALUES (1)");
    makeFile(path("before_objects.db"), 4, withoutObjects);
    notices.notices.clear();
    SqlRecordRepository beforeObjects("before_objects.db");
    runTask(beforeObjects.init());
    EXPECT_TRUE(notices.notices.empty());
    auto tables = std::make_shared<std::vector<SqlRow>>();
    runTask(beforeObjects.database().run([tables](std::unique_ptr<SqliteConnection> &connection) {
        *tables = connection->query("SELECT (SELECT count(*) FROM code_list_data) AS codes, "
                                    "(SELECT count(*) FROM sqlite_master WHERE name LIKE 'map_object_list_data%') AS made");
    }));
    // The LIKE pattern in the query matches map_object_list_data and map_object_list_data_equal,
    // hence two entries for one script.
    EXPECT_EQ(sqlInteger(tables->front().at("codes")), 1);
    EXPECT_EQ(sqlInteger(tables->front().at("made")), 2) << "the table and its index";

    notices.notices.clear();
    makeFile(path("two.db"), 2, {"CREATE TABLE old (x)"});
    SqlRecordRepository two("two.db");
    runTask(two.init());
    ASSERT_EQ(notices.notices.size(), 1u);
    // The message is expected to name both versions and the full path, so a notice can be matched
    // to the file it is about.
    EXPECT_NE(notices.notices[0].message.find("no migration path found from version 2 to 4 for database " + path("two.db")),
              std::string::npos)
        << notices.notices[0].message;
}

// A database cut to half its length no longer opens: it is set aside, a new one started, and
// the stash rows that still read are put back, so an unsent edit in it is kept.
TEST_F(SqlStashTest, ACutDatabaseIsSetAsideAndItsReadableStashRowsKept)
{
    // Checking in offline sets is_data_offline to 1, and the recovered entry is expected to carry
    // that mark still.
    offline = true;
    // The edit is written before the filler, so it lies near the start of the file, in the half
    // that survives the cut.
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(12)))));
    // The offline copy fills the rest of the file.
    runTask(repository.database().run([](std::unique_ptr<SqliteConnection> &connection) {
        // One transaction spares a commit for each of the 400 rows. At 2000 bytes each they add at
        // least 800,000 bytes, which the length check below confirms before the file is halved.
        connection->transaction([&] {
            for (int n = 0; n < 400; ++n)
                connection->change("INSERT INTO object_data (object_key, object_details_state) VALUES (?, ?)",
                                   {std::to_string(n), std::string(2000, 'x')});
        });
    }));
    // Closing first puts everything into the main file and releases it; cutting a file under an
    // open connection would test something else.
    runTask(repository.database().close());
    QFile file(QString::fromStdString(path()));
    const qint64 length = file.size();
    ASSERT_GT(length, 400 * 2000);
    ASSERT_TRUE(file.resize(length / 2));

    SqlRecordRepository reopened("records.db");
    // No init comes before this call: the first operation opens the file, and so it also has to
    // carry out the recovery.
    const std::vector<StashEntryInfo> entries = runTask(reopened.index(true));
    ASSERT_EQ(entries.size(), 1u) << "the unsent edit is back in the stash";
    EXPECT_EQ(entries[0].recordKey, stashObjectKey(asset(12)));
    EXPECT_TRUE(entries[0].isDataOffline.value_or(false)) << "and the sync sends it";
    const std::optional<Json> stored = runTask(reopened.checkout(stashObjectKey(asset(12))));
    ASSERT_TRUE(stored.has_value());
    // Passing the stored JSON through the installed reader shows that the edit itself came back,
    // with its one pending change, and not merely a row with the right key.
    const RecordStatePtr edit = stateReaders().object(*stored);
    EXPECT_EQ(edit->objectRecord().changes().size(), 1u);
    const QStringList aside = QDir(appData.path()).entryList({QStringLiteral("records.db.*.damaged")});
    ASSERT_EQ(aside.size(), 1) << "kept, never deleted";
    // The set-aside file has the size left by the cut, so recovery has not shortened or rewritten
    // it to another length.
    EXPECT_EQ(QFileInfo(QDir(appData.path()).filePath(aside.front())).size(), length / 2);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_NE(notices.notices[0].message.find(aside.front().toStdString()), std::string::npos) << notices.notices[0].message;
    EXPECT_NE(notices.notices[0].message.find("The one unsent edit that could be read from it was put back into the stash."),
              std::string::npos)
        << notices.notices[0].message;
    EXPECT_TRUE(notifications.empty());
}

// Destroying the database (a sign-out) deletes the connection's files also when this run
// never opened them, and says which file it could not delete.
TEST_F(SqlStashTest, DestroyingDeletesAFileNeverOpenedAndReportsOneThatStays)
{
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(12)))));
    runTask(repository.database().close());
    // Each temporary QFile creates an empty file and closes it at the end of the statement,
    // leaving a journal and an older set-aside copy beside the database.
    QFile(QString::fromStdString(path() + "-journal")).open(QIODevice::WriteOnly);
    QFile(QString::fromStdString(path() + ".20240101-000000.damaged")).open(QIODevice::WriteOnly);

    // A second database object on the same name, which has opened nothing, must work out the files
    // to delete from the name alone.
    SqlDatabase unopened("records.db");
    runTask(unopened.destroy());
    for (const std::string &file : {path(), path() + "-journal", path() + ".20240101-000000.damaged"})
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << file;

    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(12)))));
    // Stands in for a file the system refuses to delete. The remover is global, so the previous
    // one is put back after the catch block.
    const FileRemover previous = setFileRemover([](const QString &) { return false; });
    try {
        runTask(repository.destroy());
        // ADD_FAILURE records the failure and carries on, so the remover is still restored below;
        // a fatal assertion would return early and leave the refusing one in place.
        ADD_FAILURE() << "a file that stays is not reported";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("could not delete " + path()), std::string::npos) << error.what();
    }
    setFileRemover(previous);
}

// A page may read the stash while the file is being closed (a clear of the offline copy, a
// sign-out's deletion): the read waits for the close and whatever follows it, and then finds
// the file open again, never a closed connection.
TEST_F(SqlStashTest, AReadAskedWhileTheFileClosesFindsItOpenAgain)
{
    const meta::RecordKey key = stashObjectKey(asset(12));
    const std::vector<std::pair<const char *, std::function<QCoro::Task<void>()>>> closings{
        {"close", [this] { return repository.database().close(); }},
        {"destroy", [this] { return repository.destroy(); }},
        {"clear of the offline copy", [this] { return repository.clearTableFromLocalDB(); }},
    };
    for (const auto &[name, closing] : closings) {
        SCOPED_TRACE(name);
        // Each round stores the entry again, because destroy and the clear leave the stash empty
        // for the next.
        runTask(repository.checkin(stashObjectState(key)));
        // The start order is the point of the test: the closing goes first, and the two reads and
        // the init are asked for before anything waits on it. If the reads started earlier they
        // would see the entry in every round.
        auto closed = testing_support::startTask(closing());
        auto listed = testing_support::startTask(repository.index(false));
        auto read = testing_support::startTask(repository.checkout(key));
        auto opened = testing_support::startTask(repository.init());
        testing_support::waitFor([&] { return closed.isDone() && listed.isDone() && read.isDone() && opened.isDone(); });
        EXPECT_FALSE(closed.failed() || listed.failed() || read.failed() || opened.failed());
        EXPECT_TRUE(repository.database().isOpen());
        // name is a const char pointer, so it is wrapped in a string_view to compare the text and
        // not the addresses. A plain close leaves the row in the file, while the other two remove
        // it, giving expected sizes of 1, 0 and 0.
        const bool kept = std::string_view(name) == "close";
        EXPECT_EQ(listed.value().size(), kept ? 1u : 0u) << "the read sees the file as the closing left it";
        EXPECT_EQ(read.value().has_value(), kept);
        EXPECT_EQ(runTask(repository.index(false)).size(), kept ? 1u : 0u);
    }
}

TEST_F(SqlStashTest, AStoredStateThatIsNoJsonIsUnreadableNotAbsent)
{
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(12)))));
    // Cuts the stored state off in the middle of an object, so the row still exists but its text
    // does not parse.
    rows("UPDATE stash_item SET state = '{\"record\": {' WHERE object_id = '12'");
    RecordRepository facade("records.db");
    const CheckedOut found = runTask(facade.checkoutRow(stashObjectKey(asset(12)), stateReaders().object));
    EXPECT_EQ(found.state, nullptr);
    // Both lookups lack a usable state, and the flag tells them apart: true means there is a row
    // whose content cannot be read, false that nothing is stored under the key.
    EXPECT_TRUE(found.unreadable);
    const CheckedOut absent = runTask(facade.checkoutRow(stashObjectKey(asset(13)), stateReaders().object));
    EXPECT_FALSE(absent.unreadable);
}

TEST_F(SqlStashTest, AFileOfAnUnknownSchemaFormatFailsItsOpenClearlyAndIsKept)
{
    // A well-formed header whose schema format number (bytes 44-47) no SQLite writes:
    // SQLite refuses the file as a plain error, not as corrupt, so it is not made anew.
    std::vector<std::string> all;
    for (const MigrationScript &script : allScripts())
        all.push_back(script.create);
    makeFile(path("format.db"), 4, all);
    QFile file(QString::fromStdString(path("format.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(44));
    // The length is given explicitly because the literal starts with a zero byte and would
    // otherwise be taken as empty. SQLite stores the number big-endian, so these bytes mean 5, one
    // above the highest schema format it defines.
    file.write(QByteArray("\0\0\0\x05", 4));
    // Closing flushes the changed bytes before the repository opens the file by its own handle.
    file.close();

    SqlRecordRepository opened("format.db");
    try {
        runTask(opened.init());
        ADD_FAILURE() << "the open succeeded";
    } catch (const SqliteError &error) {
        EXPECT_NE(std::string(error.what()).find("unsupported file format"), std::string::npos) << error.what();
    }
    // Here the failure reaches both the caller, as a SqliteError, and the user, as one
    // notification. The recoverable cases in OldNewerAndBrokenFiles expect no notification, just a
    // file notice where the file is set aside.
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_FALSE(opened.database().isOpen());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("format.db"))));
}

TEST_F(SqlStashTest, ColumnsSpelledInAnotherCaseAreReadByTheirNames)
{
    // SQL names are the same in any case, so such a file is kept and its rows read whole.
    std::vector<std::string> all;
    for (const MigrationScript &script : allScripts())
        all.push_back(script.create);
    for (const std::string &name : {std::string("op_status"), std::string("title"), std::string("record_type")}) {
        // The trailing space finds the column where its type follows, not a mention in a list that
        // ends in a comma.
        const std::size_t at = all.front().find(name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        // Raising the first and fourth letters turns op_status into Op_Status, title into TitLe
        // and record_type into RecOrd_type. A reader that looks columns up by exact spelling would
        // miss all three.
        all.front()[at] = char(std::toupper(static_cast<unsigned char>(all.front()[at])));
        all.front()[at + 3] = char(std::toupper(static_cast<unsigned char>(all.front()[at + 3])));
    }
    all.push_back("INSERT INTO stash_item (record_type, type_parameter, created_at, object_type, object_id, status, "
                  "op_status, title) VALUES (0, '', 1, 'Asset', '12', 1, 1, 'Pump')");
    makeFile(path("spelled.db"), 4, all);

    SqlRecordRepository opened("spelled.db");
    runTask(opened.init());
    EXPECT_TRUE(notifications.empty());
    const auto entries = runTask(opened.index(false));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].recordKey, stashObjectKey(asset(12)));
    EXPECT_EQ(entries[0].title, "Pump");
    // The 1 inserted as op_status comes back as Submitting. A column missed because of its case
    // would leave this, the title or the record type at some other value.
    EXPECT_EQ(entries[0].opStatus, meta::StashItemOperationStatus::Submitting);
}

TEST_F(SqlStashTest, IntegersOfRealsOutOfRangeAreNone)
{
    // A real is cut towards zero, so 2.75 gives 2. The limits of a 64-bit integer lie near 9.22e18
    // on either side, so -9.0e18 still converts while 9.3e18 and -9.3e18 just miss.
    EXPECT_EQ(sqlInteger(SqlValue(2.75)), 2);
    EXPECT_EQ(sqlInteger(SqlValue(-9.0e18)), std::int64_t(-9.0e18));
    // Converting a double that does not fit is undefined behaviour in C++, so the range has to be
    // tested before the cast. NaN needs care in such a test, as every ordered comparison with it
    // is false.
    for (const double real : {9.3e18, -9.3e18, 1e300, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(sqlInteger(SqlValue(real)), std::nullopt) << real;
}

TEST_F(SqlStashTest, OpensOnceDestroysAndBindsEveryValue)
{
    auto first = testing_support::startTask(repository.init());
    auto second = testing_support::startTask(repository.init());
    // An empty job queued behind both init calls. Once it has run, both must be done without
    // having been waited for, which shows that overlapping opens share one result.
    runTask(repository.database().run([](std::unique_ptr<SqliteConnection> &) {}));
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_FALSE(first.failed() || second.failed());

    const meta::RecordKey key = stashObjectKey(asset(12));
    auto state = stashCommandState(stashCommandKey(asset(12), "x"));
    state->setTitle("x'); DROP TABLE stash_item;--");
    runTask(repository.checkin(state));
    // The title holds a quote, a bracket and a whole statement. It can come back letter for letter
    // only if it is bound as a value and not pasted into the SQL text.
    EXPECT_EQ(sqlText(row(stashCommandKey(asset(12), "x")).at("title")), "x'); DROP TABLE stash_item;--");

    // Plants a write-ahead log beside the database, so that destroy has a companion file to
    // delete.
    QFile(QString::fromStdString(path() + "-wal")).open(QIODevice::WriteOnly);
    runTask(repository.destroy());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path() + "-wal")));
    // Destroying again and closing with nothing open must both pass quietly, since there is no
    // file or connection left to act on.
    runTask(repository.destroy());
    runTask(repository.database().close());
    EXPECT_TRUE(runTask(repository.index(false)).empty()) << "the next operation makes the file anew";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path())));
}

TEST_F(SqlStashTest, CheckInColumns)
{
    runTask(repository.init());
    const meta::RecordKey key = stashObjectKey(asset(12));
    runTask(repository.checkin(stashObjectState(key)));
    const std::int64_t first = clock.now().toMSecsSinceEpoch();
    clock.advance(std::chrono::minutes(1));
    // The state returned by setActiveOpState is the one stored. This second check-in comes a
    // minute after the first, so created_at has to keep the first time while last_edit moves on,
    // and the row count below shows that the row was replaced and not added.
    runTask(repository.checkin(stashObjectState(key)->setActiveOpState(
        meta::OpState{meta::StashItemOperationStatus::Submitting, "save"})));
    SqlRow stored = row(key);
    EXPECT_EQ(sqlInteger(stored.at("record_type")), 0);
    EXPECT_EQ(sqlText(stored.at("object_type")), "Asset");
    EXPECT_EQ(sqlText(stored.at("object_id")), "12");
    EXPECT_EQ(stored.at("object_type2"), SqlValue());
    EXPECT_EQ(stored.at("parent_object_id"), SqlValue());
    EXPECT_EQ(sqlInteger(stored.at("created_at")), first);
    EXPECT_EQ(sqlInteger(stored.at("last_edit")), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(sqlInteger(stored.at("op_status")), 1);
    // Checked in online, the row has mark 0 and a NULL object_header; the offline check-in further
    // down gets mark 1 and an empty header written as {}.
    EXPECT_EQ(sqlInteger(stored.at("is_data_offline")), 0);
    EXPECT_EQ(stored.at("object_header"), SqlValue());
    EXPECT_EQ(rows("SELECT * FROM stash_item").size(), 1u);

    offline = true;
    const meta::RecordKey created = stashObjectKey(createdAsset());
    // The change is made to LocationCoordinates this time, and is_map_object_available is expected
    // to be 1 for it.
    runTask(repository.checkin(stashObjectState(created, StashItemStatus::SavedModifiedForLater, "LocationCoordinates")));
    stored = row(created);
    EXPECT_EQ(sqlText(stored.at("object_id")), "2024-03-01T23:30:00.000Z");
    // An object identified by its creation time takes created_at from its key and not from the
    // clock, which stands at a different day. The command below, on the same object key, takes the
    // clock's time instead.
    EXPECT_EQ(sqlInteger(stored.at("created_at")), QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(sqlInteger(stored.at("is_data_offline")), 1);
    EXPECT_EQ(sqlInteger(stored.at("is_map_object_available")), 1);
    EXPECT_EQ(sqlText(stored.at("object_header")), "{}");
    EXPECT_EQ(stored.at("op_status"), SqlValue());

    const meta::RecordKey onCreated = stashCommandKey(createdAsset(), "delete_object");
    runTask(repository.checkin(stashCommandState(onCreated)));
    EXPECT_EQ(sqlInteger(row(onCreated).at("created_at")), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(sqlInteger(row(onCreated).at("record_type")), 1);
    EXPECT_EQ(sqlInteger(row(onCreated).at("is_map_object_available")), 0);
}

// An edit stashed offline is offline work, which the next run sends by itself: checked in
// again online while it waits (the page stores it again as the network comes back), it keeps
// that mark; stored by a run that is sending it (refused), it takes the mark of the moment.
TEST_F(SqlStashTest, AnEntryStashedOfflineKeepsItsMarkOnlineUntilARunStoresWhatItSends)
{
    runTask(repository.init());
    const meta::RecordKey key = stashObjectKey(asset(12));
    offline = true;
    runTask(repository.checkin(stashObjectState(key)));
    ASSERT_EQ(sqlInteger(row(key).at("is_data_offline")), 1);

    offline = false;
    runTask(repository.checkin(stashObjectState(key)));
    EXPECT_EQ(sqlInteger(row(key).at("is_data_offline")), 1) << "stored again online while it waits";
    const std::vector<StashEntryInfo> waiting = runTask(repository.index(true));
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(waiting[0].isDataOffline.value_or(false)) << "the next run sends it";

    // markSubmitting is what tells the two online check-ins apart. The one above came without it
    // and kept mark 1; the one below follows it and takes the current mark, 0.
    runTask(repository.markSubmitting(key));
    const auto refused = std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, "refused");
    runTask(repository.checkin(stashObjectState(key)->businessRuleViolation(refused)));
    EXPECT_EQ(sqlInteger(row(key).at("is_data_offline")), 0) << "refused online: later runs leave it to the user";
    EXPECT_EQ(row(key).at("op_status"), SqlValue()) << "the mark goes with the check-in";
}

TEST_F(SqlStashTest, OfflineFormsOfSomeKeysAreKeptUnmodified)
{
    runTask(repository.init());
    // Two object keys and two command keys whose type parameters get special treatment: when
    // checked in offline, a state saved with status 1 is stored with status 5,
    // CacheUnmodifiedForLater.
    const std::vector<meta::RecordKey> keys{stashObjectKey(asset(1), "complete_action"),
                                            stashObjectKey(asset(2), "new_condition_inspection"),
                                            stashCommandKey(asset(3), "new_defect_for_asset"),
                                            stashCommandKey(asset(4), "new_defect_for_asset_inspection")};
    const auto stateOf = [](const meta::RecordKey &key) {
        return key.type() == meta::RecordType::Command ? stashCommandState(key) : stashObjectState(key);
    };
    for (const auto &key : keys)
        runTask(repository.checkin(stateOf(key)));
    for (const auto &key : keys)
        EXPECT_EQ(sqlInteger(row(key).at("status")), 1) << "online without a previous row: " << key.toString();
    offline = true;
    for (const auto &key : keys)
        runTask(repository.checkin(stateOf(key)));
    offline = false;
    // The second pass runs online over rows that were stored offline. Their status 5 has to hold
    // although the incoming state asks for 1, so the result depends on the row already there as
    // well as on the connection.
    for (const auto &key : keys) {
        EXPECT_EQ(sqlInteger(row(key).at("status")), 5) << key.toString();
        runTask(repository.checkin(stateOf(key)));
        EXPECT_EQ(sqlInteger(row(key).at("status")), 5) << "online over an offline row: " << key.toString();
    }
    // Rows with status 5 are kept for their forms but are not listed as entries.
    EXPECT_TRUE(runTask(repository.index(false)).empty());
}

TEST_F(SqlStashTest, ReadsOfTheStash)
{
    runTask(repository.init());
    // Asset 1 is stored at 10:00 and again at 10:02, asset 2 at 10:01. Oldest creation first gives
    // 1 then 2, and latest edit first also gives 1 then 2. Asset 3 is stored as a cache and
    // appears in neither list.
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(1)))));
    clock.advance(std::chrono::minutes(1));
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(2)))));
    clock.advance(std::chrono::minutes(1));
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(1)))));
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(3)), StashItemStatus::CacheUnmodifiedForLater)));
    const auto byCreation = runTask(repository.index(true));
    ASSERT_EQ(byCreation.size(), 2u);
    EXPECT_EQ(byCreation[0].recordKey, stashObjectKey(asset(1)));
    const auto byEdit = runTask(repository.index(false));
    EXPECT_EQ(byEdit[0].recordKey, stashObjectKey(asset(1)));
    EXPECT_EQ(byEdit[1].recordKey, stashObjectKey(asset(2)));

    // A number that matches no known status reads as NotStashed, whereas a key without a row gives
    // no status at all. Callers can tell an odd row from a missing one.
    rows("UPDATE stash_item SET status = 42 WHERE object_id = '2'");
    EXPECT_EQ(runTask(repository.getStatus(stashObjectKey(asset(2)))), StashItemStatus::NotStashed);
    EXPECT_EQ(runTask(repository.getStatus(stashObjectKey(asset(9)))), std::nullopt);
    // This text is valid JSON but holds no record, so it passes the parser and fails in the state
    // reader. The facade then returns null and logs the problem instead of throwing.
    rows("UPDATE stash_item SET state = '{\"i\": 1}' WHERE object_id = '2'");
    RecordRepository facade("records.db");
    meta::ConsoleCapture console;
    EXPECT_EQ(runTask(facade.checkout(stashObjectKey(asset(2)), stateReaders().object)), nullptr);
    EXPECT_TRUE(console.contains("does not read")) << console.text();

    // clear of a key without a second key takes the rows that have one.
    const meta::RecordKey withSecond = stashObjectKey(asset(5), "", asset(6));
    // The key is built with asset 5 first and asset 6 second, so finding it by asset 6 shows that
    // the lookup also searches the second key.
    runTask(repository.checkin(stashObjectState(withSecond)));
    EXPECT_EQ(runTask(repository.getStashItemByObjectKey(asset(6)))->recordKey, withSecond) << "by the second key";
    runTask(repository.clear(stashObjectKey(asset(5))));
    EXPECT_EQ(runTask(repository.getStashItemByObjectKey(asset(6))), std::nullopt);

    runTask(repository.checkin(stashCommandState(stashCommandKey(asset(7), "add_document"))));
    runTask(repository.checkin(stashCommandState(stashCommandKey(asset(7), "delete_object"))));
    EXPECT_EQ(runTask(repository.getStashItemByObjectKey(asset(7))), std::nullopt) << "object records only";
    const auto history = meta::objectKeyFor(miravolt_api::ObjectType_ConditionHistory, {.id = 8});
    runTask(repository.checkin(stashCommandState(stashCommandKey(history, "edit_condition"))));
    EXPECT_EQ(runTask(repository.getStashItemByObjectKey(history)), std::nullopt);
    // With the second argument set, the lookup accepts the command row stored for the condition
    // history; without it the same row is passed over, as for asset 7.
    EXPECT_NE(runTask(repository.getStashItemByObjectKey(history, true)), std::nullopt);
}

// A command's form keeps its working copy, with the changes made on it, as an object row under
// the command's key. While the command waits that copy is part of it, not an entry of its own
// (it was listed as a second entry of "Tag as Inspected"); without its command, or beside a
// command kept only as a cache (a new defect made offline), it is one.
TEST_F(SqlStashTest, ACommandsFormCopyIsNoEntryOfItsOwnWhileItsCommandWaits)
{
    runTask(repository.init());
    offline = true;
    const auto keysOf = [this](bool byCreation) {
        std::vector<meta::RecordKey> keys;
        for (const StashEntryInfo &entry : runTask(repository.index(byCreation)))
            keys.push_back(entry.recordKey);
        return keys;
    };
    // Each row made a second after the one before: the creation order is the order of the calls.
    const auto checkin = [this](const RecordStatePtr &state) {
        clock.advance(std::chrono::seconds(1));
        runTask(repository.checkin(state));
    };
    const meta::RecordKey edit = stashObjectKey(asset(3));
    const meta::RecordKey formCopy = stashObjectKey(asset(3), "tag_asset_as_inspected");
    const meta::RecordKey command = stashCommandKey(asset(3), "tag_asset_as_inspected");
    checkin(stashObjectState(edit));
    checkin(stashObjectState(formCopy));
    EXPECT_EQ(keysOf(true), (std::vector<meta::RecordKey>{edit, formCopy})) << "the open form's copy, kept for a restart";
    checkin(stashCommandState(command));
    // The copy shares the command's object key and type parameter, so it drops out of the list.
    // The plain edit of the same asset has no type parameter and stays.
    EXPECT_EQ(keysOf(true), (std::vector<meta::RecordKey>{edit, command}));
    EXPECT_EQ(keysOf(false).size(), 2u);
    EXPECT_EQ(rows("SELECT * FROM stash_item WHERE record_type = 0 AND object_id = '3' AND type_parameter <> ''").size(), 1u)
        << "the copy stays for the command's form";

    // The copy of another object, or of a second key, is not this command's.
    const meta::RecordKey otherCopy = stashObjectKey(asset(4), "tag_asset_as_inspected");
    const meta::RecordKey secondKeyCopy = stashObjectKey(asset(3), "tag_asset_as_inspected", asset(9));
    checkin(stashObjectState(otherCopy));
    checkin(stashObjectState(secondKeyCopy));
    EXPECT_EQ(keysOf(true), (std::vector<meta::RecordKey>{edit, command, otherCopy, secondKeyCopy}));

    // A command kept as a cache leaves its object an entry of its own.
    const meta::RecordKey defect = stashObjectKey(asset(5), "new_defect_for_asset");
    // The test is offline, so the command stored next gets status 5 under the rule for
    // new_defect_for_asset. It is not listed itself and therefore does not hide the object.
    checkin(stashObjectState(defect));
    checkin(stashCommandState(stashCommandKey(asset(5), "new_defect_for_asset")));
    EXPECT_EQ(sqlInteger(rows("SELECT status FROM stash_item WHERE record_type = 1 AND object_id = '5'").front().at("status")), 5);
    // The list runs by creation and the defect was the last listed row to be made, so it stands at
    // the end.
    EXPECT_EQ(keysOf(true).back(), defect);

    // Once the command is gone its copy is listed again.
    runTask(repository.clear(command));
    // The copy returns in second place, where its creation time puts it, which shows that it was
    // left out of the list and not deleted and stored again.
    EXPECT_EQ(keysOf(true), (std::vector<meta::RecordKey>{edit, formCopy, otherCopy, secondKeyCopy, defect}));
    offline = false;
}

TEST_F(SqlStashTest, LookupsOfCommandsAndHeaders)
{
    runTask(repository.init());
    miravolt_api::RelateCommand relate;
    // One added relation with the value 77 is enough to tell a command read back whole from an
    // empty one.
    relate.add_added()->mutable_a()->set_int32value(77);
    const meta::RecordKey relateKey = stashCommandKey(asset(12), "relate_asset");
    runTask(repository.checkin(std::make_shared<const CommandRecordState>(
        2, relateKey, StashItemStatus::SavedModifiedForLater,
        record::CommandRecordFormState(relateKey, std::make_shared<miravolt_api::RelateCommand>(relate)))));
    const auto read = runTask(repository.getRelatedStashItemData("relate_asset", asset(12)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->added(0).a().int32value(), 77);
    EXPECT_EQ(runTask(repository.getRelatedStashItemData("relate_asset", asset(13))), std::nullopt);
    EXPECT_EQ(runTask(repository.getCacheUnmodifiedForLaterCommandStashItemData("relate_asset", asset(12))), std::nullopt)
        << "status 5 rows only";
    // Stores the same command under the same key again, now as a cache, so that the lookup which
    // found nothing a moment ago finds it.
    runTask(repository.checkin(std::make_shared<const CommandRecordState>(
        2, relateKey, StashItemStatus::CacheUnmodifiedForLater,
        record::CommandRecordFormState(relateKey, std::make_shared<miravolt_api::RelateCommand>(relate)))));
    // The stored form keys fields by number and not by name: the outer 1 holds the added list, the
    // inner 1 is its a, and 2 is the int32 value. Changing those numbers would make rows already
    // stored unreadable.
    EXPECT_EQ(runTask(repository.getCacheUnmodifiedForLaterCommandStashItemData("relate_asset", asset(12)))->dump(),
              R"({"1":[{"1":{"2":77}}]})");

    EXPECT_EQ(runTask(repository.getStashItemObjectHeaderData(asset(20))), std::nullopt);
    offline = true;
    // Replaces the source of the header stored with an offline check-in. It is a coroutine because
    // the hook returns a task, and it is put back once the check-in has finished using it.
    const auto previous = setStashHeaderName([](meta::RecordStatePtr) -> QCoro::Task<miravolt_api::ObjectHeader> {
        miravolt_api::ObjectHeader header;
        header.set_objectname("Pump 20");
        co_return header;
    });
    runTask(repository.checkin(stashObjectState(stashObjectKey(asset(20)))));
    setStashHeaderName(previous);
    EXPECT_EQ(runTask(repository.getStashItemObjectHeaderData(asset(20)))->objectname(), "Pump 20");
}

TEST_F(SqlStashTest, AFailingInsertKeepsThePreviousRowAndReachesTheCaller)
{
    runTask(repository.init());
    const meta::RecordKey key = stashObjectKey(asset(12));
    runTask(repository.checkin(stashObjectState(key)));
    const std::string before = *sqlText(row(key).at("state"));
    // Makes every insert into the stash fail. SQLite's ABORT undoes just the failing statement, so
    // if the old row is removed by a separate statement, a transaction has to bring it back.
    rows("CREATE TRIGGER refuse BEFORE INSERT ON stash_item BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(runTask(repository.checkin(stashObjectState(key, StashItemStatus::BusinessRuleViolationOrServerFailure))),
                 SqliteError);
    EXPECT_EQ(*sqlText(row(key).at("state")), before);

    // The trigger is part of the file, so the store opened here on the same name meets the same
    // refusal.
    ScopedRecordStore scoped("records.db");
    std::vector<meta::RecordKey> errors;
    const auto previous = meta::setRecordErrorSender([&](const meta::RecordKey &k, const meta::FailurePtr &) {
        errors.push_back(k);
    });
    runTask(scoped.store().repository().init());
    // Through the store the failure does not surface as an exception from the wait; it goes to the
    // record error sender, and just once for the key.
    runTask(setRecordState.dispatch(stashObjectState(key)).wait());
    // Pending events are processed while the test's sender is still installed, so a report
    // delivered through the event loop is not lost to the previous one.
    testing_support::processPendingEvents();
    meta::setRecordErrorSender(previous);
    EXPECT_EQ(errors, std::vector<meta::RecordKey>{key});
}

} // namespace

namespace {

// The suffix goes into every field, so text found in the stored row shows which of several reports
// it came from.
miravolt_api::ReportDataResult reportWithSecrets(const std::string &suffix)
{
    miravolt_api::ReportDataResult data;
    data.set_reportname("Work order " + suffix);
    data.set_pbiembededurl("https://reports.example.test/embed/" + suffix);
    data.set_pbiembededtoken("embed-token-" + suffix);
    data.set_powerbiaccesstoken("access-token-" + suffix);
    data.set_downloadreporturl("https://reports.example.test/download?sig=" + suffix);
    return data;
}

} // namespace

TEST_F(SqlStashTest, AReportsTokensAndDownloadAddressNeverReachTheStashRow)
{
    const meta::RecordKey key = stashObjectKey(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 7}));
    // Puts a report inside another message, because cleaning just the top-level report fields
    // would leave this one's tokens in the row.
    miravolt_api::LoadReportCommand command;
    *command.mutable_reportdataresultdata() = reportWithSecrets("nested");
    command.set_reportdefinition("work-order");
    const auto report = [](const miravolt_api::ReportDataResult &data) {
        return meta::ObjectValue::of<miravolt_api::ReportDataResult>(
            std::make_shared<const miravolt_api::ReportDataResult>(data));
    };
    meta::Record record(
        key,
        std::make_shared<const meta::RecordValue>(
            meta::RecordFieldMap{
                {"ReportDataResultData", report(reportWithSecrets("stored"))},
                {"LoadReport", meta::ObjectValue::of<miravolt_api::LoadReportCommand>(
                                   std::make_shared<const miravolt_api::LoadReportCommand>(command))},
                // Text that only looks like a token is the user's and stays.
                {"Notes", std::make_shared<const meta::StringValue>("embed-token-typed")}},
            ""),
        meta::Revision());
    // Adds a third place for a report: a pending update over the stored value. Both the value and
    // its update are written to the row, so both have to be stripped.
    record = record.updated({{"ReportDataResultData", meta::makeUpdate(report(reportWithSecrets("pending")))}});
    const auto state =
        std::make_shared<const ObjectRecordState>(meta::RecordStateFields{.i = 2, .status = StashItemStatus::SavedModifiedForLater}, record);

    runTask(repository.checkin(state));
    const std::string stored = sqlText(row(key).at("state")).value_or("");
    // An empty text would satisfy every check that something is absent, so the test stops here if
    // nothing was stored.
    ASSERT_FALSE(stored.empty());
    for (const char *suffix : {"stored", "pending", "nested"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(stored.find(std::string("embed-token-") + suffix), std::string::npos);
        EXPECT_EQ(stored.find(std::string("access-token-") + suffix), std::string::npos);
        EXPECT_EQ(stored.find(std::string("sig=") + suffix), std::string::npos);
        // The name and the embed address must still be there for all three reports, which shows
        // that single fields are removed and not whole reports.
        EXPECT_NE(stored.find(std::string("Work order ") + suffix), std::string::npos) << "the rest of the report stays";
        EXPECT_NE(stored.find(std::string("https://reports.example.test/embed/") + suffix), std::string::npos);
    }
    EXPECT_NE(stored.find("embed-token-typed"), std::string::npos);

    // The state in memory keeps its report.
    const auto reportIn = [](const meta::ValuePtr &value) -> const miravolt_api::ReportDataResult * {
        // Gives null for a missing value, for a payload that is not a message, and for a message
        // of another type, so the assertion below fails cleanly instead of crashing.
        const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
        const auto *message = std::get_if<meta::WireMessage>(&payload);
        return message && *message ? dynamic_cast<const miravolt_api::ReportDataResult *>(message->get()) : nullptr;
    };
    const meta::ValuePtr inMemory = state->objectRecord().currentValue("ReportDataResultData");
    ASSERT_NE(reportIn(inMemory), nullptr);
    // currentValue gives the pending update over the stored value, hence the suffix. The token is
    // still present after the check-in, so the stripping works on a copy and leaves the open
    // page's state intact.
    EXPECT_EQ(reportIn(inMemory)->pbiembededtoken(), "embed-token-pending");
}
