// The sort order of a list kept as a user preference on the fixture server: its value form,
// the first load, a saved order restored and written back, types without a select context,
// and reads or writes that fail or find nothing usable.
#include "lists/record_data_source.h"
#include "lists/user_preferences_store.h"
#include "wire/json_text.h"

#include "api/profile_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "record_set_builder.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace lists_testing;
using lists::RecordDataSource;
using lists::SortParameters;
using namespace miravolt_api;
using testing_support::FixtureServer;

TEST(SortParametersTest, KeysAndJsonForm)
{
    const SortParameters parameters{"Assets", "AssetID", true};
    // The storage key depends on the context alone, so each list has one saved order. The sort key
    // adds the direction but not the column, which is why changing the column leaves it the same.
    EXPECT_EQ(parameters.storageKey(), "SortParameters(Assets)");
    EXPECT_EQ(parameters.sortKey(), "Assets(asc)");
    EXPECT_EQ(parameters.changeColumn("BusinessID").sortKey(), "Assets(asc)");
    EXPECT_EQ(parameters.toggleSortOrder().sortKey(), "Assets(desc)");
    // The text is compared as a whole, so the order of the fields is part of the stored form.
    EXPECT_EQ(parameters.toJson().dump(), R"({"context":"Assets","column":"AssetID","ascending":true})");

    // The fields may come in another order, and an absent "ascending" reads as false.
    const std::optional<SortParameters> read =
        SortParameters::fromJson(wire::parseJsonText(R"({"column":"AssetID","context":"Assets"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (SortParameters{"Assets", "AssetID", false}));
    // These fail for a lack of context, a column that is not text, and two values that are not
    // objects.
    for (const char *bad : {R"({"column":"AssetID"})", R"({"context":"Assets","column":3})", "[]", "\"Assets\""})
        EXPECT_FALSE(SortParameters::fromJson(wire::parseJsonText(bad))) << bad;
}

class SortBehaviourFixtureTest : public testing::Test {
protected:
    // The members are set up before this body runs, so the reset comes after the session exists.
    // The server is shared between tests, and the reset clears what an earlier one stored or
    // recorded.
    SortBehaviourFixtureTest() { server.reset(); }

    QJsonArray calls(const QString &method) { return server.journal(QStringLiteral("ProfileService/") + method); }

    // The value the last update wrote under `key`.
    std::string lastWritten(const QString &key)
    {
        const QJsonArray updates = calls(QStringLiteral("UpdateUserPreferences"));
        // Walks from the newest update to the oldest, so the first match is the last value
        // written. The step back comes before the read because end() cannot be read, and an empty
        // journal skips the loop.
        for (auto it = updates.end(); it != updates.begin();) {
            --it;
            for (const QJsonValue &preference : it->toObject()[QStringLiteral("request")][QStringLiteral("Preferences")].toArray())
                if (preference[QStringLiteral("Key")].toString() == key)
                    return preference[QStringLiteral("Value")].toString().toStdString();
        }
        // This text is not valid JSON, so it cannot be mistaken for a stored order.
        return "<none>";
    }

    // Stores `value` as it stands, JSON or not.
    void storeRaw(const std::string &key, const std::string &value)
    {
        // Writes through the profile service directly, because a data source would only store
        // well-formed sort parameters.
        UpdateUserPreferencesCommand command;
        UserPreference *preference = command.add_preferences();
        preference->set_key(key);
        preference->set_value(value);
        const api::MiravoltApiClient client = api::currentApiClient();
        // The lambda holds the command by reference, which works because runTask waits for the
        // answer before the command goes out of scope.
        ASSERT_TRUE(testing_support::runTask(client.call([&command](const api::Api &api) {
                        return api.profile().updateUserPreferences(command);
                    })).isSuccess());
        // Removes this helper's own write from the journal, so that later checks see just the
        // calls of the code under test.
        server.control("DELETE", QStringLiteral("journal"));
    }

    // The rows are in neither id nor text order, so the results can be told apart: B, C, A is the
    // server order, and A, B, C means sorted ascending. Position 0 is the key and position 1 the
    // text.
    std::shared_ptr<RecordDataSource> assets()
    {
        return RecordDataSource::create(RecordSetBuilder()
                                            .identity(ObjectType_Asset)
                                            .column("AssetID")
                                            .row({key(ObjectType_Asset, 2), text("B")})
                                            .row({key(ObjectType_Asset, 1), text("C")})
                                            .row({key(ObjectType_Asset, 3), text("A")})
                                            .build());
    }

    // Reads one column from top to bottom. A cell without text is taken to hold a key and gives
    // its integer id.
    static std::vector<std::string> column(const RecordDataSource &source, int position)
    {
        std::vector<std::string> cells;
        for (const RecordRow &row : source.recordSet().rows())
            cells.push_back(row.columns(position).has_stringvalue() ? row.columns(position).stringvalue()
                                                                    : std::to_string(row.columns(position).objectkeyvalue().int32value()));
        return cells;
    }

    // Has to stay above session, which is built from it: members are initialised in the order of
    // declaration.
    FixtureServer &server = FixtureServer::shared();
    testing_support::FixtureSession session{server};
};

TEST_F(SortBehaviourFixtureTest, TheFirstAssetListSavesTheDefaultAndKeepsTheServerOrder)
{
    const auto source = assets();
    // The context is known from the object type before anything is loaded. The empty column means
    // that no order has been chosen.
    EXPECT_EQ(source->sortParameters(), (SortParameters{"Assets", "", false}));
    // No order is stored for Assets after the reset, so the read finds none and the default is
    // written back. With an empty column the rows are not sorted.
    testing_support::runTask(source->resortList());

    const QJsonArray reads = calls(QStringLiteral("GetUserPreferences"));
    ASSERT_EQ(reads.size(), 1);
    // The request names no key, so the wanted preference is picked out of the answer on this side.
    EXPECT_TRUE(reads[0][QStringLiteral("request")].toObject().isEmpty()) << "neither Keys nor Prefix";
    ASSERT_EQ(calls(QStringLiteral("UpdateUserPreferences")).size(), 1);
    EXPECT_EQ(lastWritten(QStringLiteral("SortParameters(Assets)")), R"({"context":"Assets","column":"","ascending":false})");
    EXPECT_EQ(column(*source, 1), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(SortBehaviourFixtureTest, ASavedOrderSortsTheRowsAndIsWrittenBackUnchanged)
{
    const auto actions = RecordDataSource::create(RecordSetBuilder()
                                                      .identity(ObjectType_Action)
                                                      .column("Description")
                                                      .row({key(ObjectType_Action, 1), text("Vibration check")})
                                                      .row({key(ObjectType_Action, 2), text("Exercise valve")})
                                                      .row({key(ObjectType_Action, 3), text("Quarterly pump service")})
                                                      .build());
    // Nothing is stored by this test, yet a saved order is found: the fixture server has one for
    // Actions from the start.
    testing_support::runTask(actions->resortList());
    // Ascending by description gives Exercise, Quarterly, Vibration, which are the ids 2, 3, 1.
    EXPECT_EQ(column(*actions, 0), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(actions->sortParameters(), (SortParameters{"Actions", "Description", true}));
    EXPECT_EQ(lastWritten(QStringLiteral("SortParameters(Actions)")),
              R"({"context":"Actions","column":"Description","ascending":true})");

    // Given parameters are kept, saved and applied without a read.
    server.control("DELETE", QStringLiteral("journal"));
    // The journal was emptied just before, so the count of reads covers this call alone.
    // Descending order reverses the ids to 1, 3, 2.
    testing_support::runTask(actions->resortList(SortParameters{"Actions", "Description", false}));
    EXPECT_EQ(column(*actions, 0), (std::vector<std::string>{"1", "3", "2"}));
    EXPECT_EQ(calls(QStringLiteral("GetUserPreferences")).size(), 0);
    EXPECT_EQ(lastWritten(QStringLiteral("SortParameters(Actions)")),
              R"({"context":"Actions","column":"Description","ascending":false})");
}

TEST_F(SortBehaviourFixtureTest, ATypeWithoutSelectContextSendsNothing)
{
    // The rows start as b, a, so even a sort by name without a request would show in the last
    // check.
    const auto units = RecordDataSource::create(RecordSetBuilder()
                                                    .identity(ObjectType_OrganisationUnit)
                                                    .column("Name")
                                                    .row({key(ObjectType_OrganisationUnit, 2), text("b")})
                                                    .row({key(ObjectType_OrganisationUnit, 1), text("a")})
                                                    .build());
    // Without a context there is no key to store an order under, so the source has no parameters
    // and resortList() neither reads nor writes.
    EXPECT_FALSE(units->sortParameters());
    testing_support::runTask(units->resortList());
    EXPECT_EQ(server.journal(QStringLiteral("ProfileService/GetUserPreferences")).size(), 0);
    EXPECT_EQ(server.journal(QStringLiteral("ProfileService/UpdateUserPreferences")).size(), 0);
    EXPECT_EQ(column(*units, 1), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SortBehaviourFixtureTest, AFailedReadIsLoggedAndKeepsTheDefault)
{
    // The fault has to be in place before resortList(), which makes the read.
    server.injectFault({{"method", "ProfileService/GetUserPreferences"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "profile store down"}});
    // The capture has to exist before the load, or the logged lines would not be in it.
    meta::ConsoleCapture console;
    const auto source = assets();
    testing_support::runTask(source->resortList());
    EXPECT_TRUE(console.contains("could not read user preference 'SortParameters(Assets)'. ")) << console.text();
    EXPECT_TRUE(console.contains("profile store down"));
    EXPECT_TRUE(console.contains("not_found"));
    EXPECT_EQ(source->sortParameters(), (SortParameters{"Assets", "", false}));
    // The failed read does not stop the load: the default is still used and written.
    EXPECT_EQ(lastWritten(QStringLiteral("SortParameters(Assets)")), R"({"context":"Assets","column":"","ascending":false})");
}

TEST_F(SortBehaviourFixtureTest, UnusableValuesAreLoggedWithoutTheValueAndIgnored)
{
    // The first value is not JSON and the second is JSON without a context; both are logged and
    // leave the rows as they came. The third is usable and sorts them. The flag therefore also
    // tells which row order to expect.
    const struct {
        const char *value;
        bool logged;
    } cases[] = {
        {"secret-looking text {", true},
        {R"({"column":"AssetID","ascending":true})", true},
        {R"({"context":"Assets","column":"AssetID","ascending":true})", false},
    };
    for (const auto &c : cases) {
        storeRaw("SortParameters(Assets)", c.value);
        // Made anew for each value and after storeRaw(), so it holds just the lines of this load.
        meta::ConsoleCapture console;
        // A new source for each value, so no order is carried over from the round before.
        const auto source = assets();
        testing_support::runTask(source->resortList());
        EXPECT_EQ(console.contains("could not read user preference 'SortParameters(Assets)'. "), c.logged) << c.value;
        EXPECT_FALSE(console.contains("secret-looking")) << "values are never logged";
        EXPECT_EQ(column(*source, 1), c.logged ? (std::vector<std::string>{"B", "C", "A"})
                                               : (std::vector<std::string>{"A", "B", "C"}))
            << c.value;
    }
}

TEST_F(SortBehaviourFixtureTest, AMissingKeyGivesNoneWithoutALogAndAFailedWriteIsSilent)
{
    meta::ConsoleCapture console;
    const lists::UserPreferencesStore &store = lists::userPreferencesStore();
    // A key that was never stored is an ordinary case and not an error: the answer is empty and
    // the log stays quiet.
    EXPECT_FALSE(testing_support::runTask(store.read("SortParameters(Defects)")));
    EXPECT_FALSE(console.contains("could not read"));

    server.injectFault({{"method", "ProfileService/UpdateUserPreferences"}, {"kind", "status"}, {"code", "internal"}});
    // The fault makes the server refuse this write, yet the task ends normally and no error line
    // is logged. A caller therefore cannot learn from the write that it failed.
    testing_support::runTask(store.write("Assets", nlohmann::ordered_json(7)));
    EXPECT_FALSE(console.contains("E |")) << console.text();
    // Reading the key back gives nothing, which shows that the refused value 7 was not stored.
    EXPECT_FALSE(testing_support::runTask(store.read("Assets")));
}

} // namespace
