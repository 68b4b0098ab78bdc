// The query-state files under "query_data", and their removal when the session cache is
// cleared.
#include "api/session/session_dependencies.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"
#include "query/context_query_storage.h"

#include "query_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using query::ContextQuery;
using query::ContextQueryStorage;
using query::ContextQueryStorageField;
using testing_support::runTask;

// gtest builds a new fixture object for each test, so each gets its own appData, while the folder
// that ContextQueryStorage works in is static state shared by the whole process. SetUp and
// TearDown therefore have to bracket each test with initData and forgetFolder.
class ContextQueryStorageTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so appData already exists when initData settles
    // on the folder.
    void SetUp() override { runTask(ContextQueryStorage::initData()); }
    void TearDown() override { ContextQueryStorage::forgetFolder(); }

    // Spells the expected path out by hand instead of asking toStoreFileName, so the naming is
    // checked against an independent value.
    QString file(const QString &relative) const { return appData.path() + QStringLiteral("/query_data/") + relative; }

    // Puts raw bytes on disk without going through the storage. It has to return void because
    // ASSERT_TRUE leaves the function with a plain return; a failed open thus ends this helper but
    // not the test that called it. The file is closed by the destructor of out, so the bytes are
    // on disk when the caller goes on.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Reads the selected_layers file of a query as an int. The converter throws when "value" is
    // absent or not a number, which is how the damaged file cases reach the converter's failure
    // path.
    static std::optional<int> loadValue(const ContextQuery &query, const std::function<bool(const int &)> &invalid = {})
    {
        return ContextQueryStorage::load<int>(
            query, ContextQueryStorageField::selected_layers,
            [](const nlohmann::ordered_json &json) { return json.at("value").get<int>(); }, invalid);
    }

    testing_support::TempAppData appData;
    const ContextQuery filter{{.filterID = 12}};
    const ContextQuery mapView{{.mapViewID = 7}};
};

TEST_F(ContextQueryStorageTest, NamesFilesByFilterElseMapView)
{
    EXPECT_EQ(ContextQueryStorage::toStoreFileName(filter, ContextQueryStorageField::map_objects),
              file(QStringLiteral("for_filter/12-map_objects")));
    EXPECT_EQ(ContextQueryStorage::toStoreFileName(mapView, ContextQueryStorageField::selected_layers),
              file(QStringLiteral("for_mapview/7-selected_layers")));
    // With both ids set the filter id decides: the name is 12-selected_filters under for_filter,
    // and 7 plays no part.
    EXPECT_EQ(ContextQueryStorage::toStoreFileName(ContextQuery({.filterID = 12, .mapViewID = 7}),
                                                   ContextQueryStorageField::selected_filters),
              file(QStringLiteral("for_filter/12-selected_filters")));
    // A query that has just a context carries no id to build a name from, so the result is empty.
    EXPECT_FALSE(ContextQueryStorage::toStoreFileName(ContextQuery::forContext("Assets"),
                                                      ContextQueryStorageField::map_objects));
    EXPECT_EQ(ContextQueryStorage::fieldText(ContextQueryStorageField::selected_layers),
              QStringLiteral("ContextQueryStorageField.selected_layers"));
}

TEST_F(ContextQueryStorageTest, NothingHappensBeforeTheFolderIsSet)
{
    // Undoes what SetUp did. TearDown calls it a second time, so forgetting must also work when no
    // folder is set.
    ContextQueryStorage::forgetFolder();
    EXPECT_FALSE(ContextQueryStorage::toStoreFileName(filter, ContextQueryStorageField::map_objects));
    ContextQueryStorage::save(mapView, {{"value", 1}}, ContextQueryStorageField::selected_layers);
    EXPECT_FALSE(QDir(appData.path() + QStringLiteral("/query_data")).exists());

    // The file sits exactly where mapView's layers would be stored, so the empty load and the
    // file's survival below come from the unset folder and not from a wrong path.
    write(file(QStringLiteral("for_mapview/7-selected_layers")), R"({"value":3})");
    EXPECT_FALSE(loadValue(mapView));
    ContextQueryStorage::clear(mapView, ContextQueryStorageField::selected_layers);
    ContextQueryStorage::clearAll(mapView);
    ContextQueryStorage::deleteAllData();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("for_mapview/7-selected_layers"))));
}

TEST_F(ContextQueryStorageTest, SavesAndLoadsUnlessSkipped)
{
    ContextQueryStorage::save(mapView, {{"value", 3}}, ContextQueryStorageField::selected_layers);
    EXPECT_EQ(loadValue(mapView), 3);

    // The last argument is a skip test that is given the new value. It returns true for 4, so
    // nothing is written and the next load still finds 3.
    ContextQueryStorage::save(mapView, {{"value", 4}}, ContextQueryStorageField::selected_layers,
                              [](const nlohmann::ordered_json &value) { return value.at("value") == 4; });
    EXPECT_EQ(loadValue(mapView), 3);
    ContextQueryStorage::save(mapView, {{"value", 5}}, ContextQueryStorageField::selected_layers);
    EXPECT_EQ(loadValue(mapView), 5);
    // The filter query has its own file, for_filter/12-selected_layers, which this test does not
    // write.
    EXPECT_FALSE(loadValue(filter));
}

TEST_F(ContextQueryStorageTest, LoadDeletesDamagedFiles)
{
    const QString path = file(QStringLiteral("for_mapview/7-selected_layers"));
    struct Case {
        const char *what;
        QByteArray content;
        std::function<bool(const int &)> invalid;
    };
    // Each row fails at a different stage of loading. The deeply nested row is valid JSON with a
    // readable value of 3, but 64 arrays inside the object make 65 levels, so the depth alone gets
    // it refused. The last row parses and converts well, and is turned down by its own invalid
    // test.
    const std::vector<Case> cases{
        {"not JSON", "{value", {}},
        {"not an object", "[3]", {}},
        {"nested too deep", "{\"value\":3,\"more\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}", {}},
        {"rejected by the converter", R"({"value":"three"})", {}},
        {"rejected by the invalid test", R"({"value":3})", [](const int &value) { return value == 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each row, because the load of the row before has deleted the file.
        write(path, c.content);
        EXPECT_FALSE(loadValue(mapView, c.invalid));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// The map objects' cache is replaced whole, leaves no file of its own beside it, and a path it
// cannot replace (a folder in the way) is reported with nothing left over.
TEST_F(ContextQueryStorageTest, CacheTextReplacesTheFileWhole)
{
    // The converter receives a view of the text, so it copies it into a string that can outlive
    // the load.
    const auto loadText = [&] {
        return ContextQueryStorage::loadText<std::string>(mapView, ContextQueryStorageField::map_objects,
                                                          [](std::string_view text) { return std::string(text); });
    };
    ContextQueryStorage::saveCacheText(mapView, R"({"value":1})", ContextQueryStorageField::map_objects);
    ContextQueryStorage::saveCacheText(mapView, R"({"value":22})", ContextQueryStorageField::map_objects);
    EXPECT_EQ(loadText(), std::optional<std::string>(R"({"value":22})"));
    // An exact list of names, so a helper file left beside the cache would fail here.
    EXPECT_EQ(QDir(file(QStringLiteral("for_mapview"))).entryList(QDir::Files),
              QStringList{QStringLiteral("7-map_objects")});

    // A folder takes the place of the file under the same name, which makes the replacement fail.
    QFile::remove(file(QStringLiteral("for_mapview/7-map_objects")));
    QDir().mkpath(file(QStringLiteral("for_mapview/7-map_objects")));
    EXPECT_THROW(ContextQueryStorage::saveCacheText(mapView, R"({"value":3})", ContextQueryStorageField::map_objects),
                 std::runtime_error);
    // QDir::Files leaves folders out, so the blocking folder is not listed and any entry would be
    // a leftover file.
    EXPECT_TRUE(QDir(file(QStringLiteral("for_mapview"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ContextQueryStorageTest, ClearsFilesAndTheFolder)
{
    // Three fields for two queries give six files, enough to show that each kind of clearing stops
    // at its own border: one field, one query, or everything.
    for (auto field : {ContextQueryStorageField::map_objects, ContextQueryStorageField::selected_layers,
                       ContextQueryStorageField::selected_filters}) {
        ContextQueryStorage::save(filter, {{"value", 1}}, field);
        ContextQueryStorage::save(mapView, {{"value", 1}}, field);
    }
    ContextQueryStorage::clear(mapView, ContextQueryStorageField::map_objects);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("for_mapview/7-map_objects"))));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("for_mapview/7-selected_layers"))));

    ContextQueryStorage::clearAll(filter);
    EXPECT_TRUE(QDir(file(QStringLiteral("for_filter"))).isEmpty());
    EXPECT_FALSE(QDir(file(QStringLiteral("for_mapview"))).isEmpty());

    ContextQueryStorage::deleteAllData();
    EXPECT_FALSE(QDir(appData.path() + QStringLiteral("/query_data")).exists());
}

TEST_F(ContextQueryStorageTest, SaveReportsAFolderItCannotMake)
{
    // A plain file now holds the name for_filter, so no folder of that name can be made for the
    // save.
    write(appData.path() + QStringLiteral("/query_data/for_filter"), "a file in the way");
    EXPECT_THROW(ContextQueryStorage::save(filter, {{"value", 1}}, ContextQueryStorageField::map_objects),
                 std::runtime_error);
}

TEST_F(ContextQueryStorageTest, ClearingTheSessionCacheRemovesTheFolder)
{
    // The session layer reaches the storage through this hook. The co_return is what makes the
    // lambda a coroutine, and as it captures nothing, it holds no reference that could go stale
    // while the task runs.
    api::SessionDependencies::install({.deleteStoredContextQueries = []() -> QCoro::Task<void> {
        ContextQueryStorage::deleteAllData();
        co_return;
    }});
    query_testing::ConnectedSession session;
    ContextQueryStorage::save(filter, {{"value", 1}}, ContextQueryStorageField::map_objects);

    // Capturing has to start before the command is dispatched, or its message would be missed.
    meta::ConsoleCapture console;
    runTask(meta::clearSessionCache.dispatch().wait());
    EXPECT_NE(console.text().find("clearing cache"), std::string::npos);
    EXPECT_FALSE(QDir(appData.path() + QStringLiteral("/query_data")).exists());
    // The installed hooks are static, so they are reset for the tests that follow. The EXPECT
    // checks above do not return on failure, so this line is still reached after one fails.
    api::SessionDependencies::install({});
}

} // namespace
