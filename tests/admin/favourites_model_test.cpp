// Which keys may be favourites, by type, parameters, settings and server; and the favourites
// model against the fixture server: loading, adding and removing.
#include "admin/favourites_model.h"

#include "meta/keys/object_key.h"
#include "meta/log/log_entry.h"
#include "meta/log/logging_client.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace favourites_model_test {

using namespace miravolt_api;
using testing_support::runTask;

// Takes the factory function and not a setting, so one helper serves every boolean setting. It
// waits for the dispatch to finish, because the callers rely on the new value in their next line.
void setFavouriteSetting(meta::SettingPtr<bool> (*factory)(), bool on)
{
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(factory()->update(on))).wait());
}

// The default id serves the cases where only the type matters.
ObjectKey favouriteTestKey(ObjectType type, int id = 1)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Keeps the order of the items, so a comparison checks the order as well as the content.
std::vector<std::string> favouriteKeyStrings(const std::vector<UserHistoryItem> &items)
{
    std::vector<std::string> keys;
    for (const UserHistoryItem &item : items)
        keys.push_back(meta::objectKeyString(item.link().objectkey()));
    return keys;
}

// The settings store is given the preferences when it is built, so they must be declared first;
// they also outlive it that way.
class FavouritesModelTest : public ::testing::Test {
protected:
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
};

TEST_F(FavouritesModelTest, CanBeFavouriteFollowsTypeParametersModeAndServer)
{
    struct Case {
        const char *what;
        ObjectType type;
        std::optional<std::string> parameters;
        bool requestMode;
        bool mapViews;
        std::string version;
        std::string resources;
        bool expected;
    };
    // Lies above the highest version limit in the table, 4.4.2, so a refusal in a row that uses it
    // has another cause than the server's age.
    const std::string newest = "4.4.3";
    // Neighbouring rows mostly differ in one column, which is then the reason for the other
    // outcome. Missing and empty parameters are different cases: a filter with none is refused,
    // one with empty text is accepted outside request mode. The hierarchy rows need versions
    // compared part by part as numbers, since as plain text 4.3.10 would sort before 4.3.9.
    const std::vector<Case> cases{
        {"filter without parameters", ObjectType_Filter, std::nullopt, false, true, newest, "", false},
        {"filter of locations", ObjectType_Filter, "Location", false, true, newest, "", false},
        {"filter of locations, request mode", ObjectType_Filter, "Location", true, true, newest, "", false},
        {"filter with empty parameters", ObjectType_Filter, "", false, true, newest, "", true},
        {"filter with empty parameters, request mode", ObjectType_Filter, "", true, true, newest, "", false},
        {"filter of requests", ObjectType_Filter, "Request", false, true, newest, "", true},
        {"filter of requests, request mode", ObjectType_Filter, "Request", true, true, newest, "", true},
        {"filter of assets", ObjectType_Filter, "Asset", false, true, newest, "", true},
        {"map view, request mode", ObjectType_MapView, std::nullopt, true, true, newest, "", false},
        {"map view, setting on", ObjectType_MapView, std::nullopt, false, true, newest, "", true},
        {"map view, setting off", ObjectType_MapView, std::nullopt, false, false, newest, "", false},
        {"asset type before 4.3.7", ObjectType_AssetType, std::nullopt, false, true, "4.3.6", "", false},
        {"asset type from 4.3.7", ObjectType_AssetType, std::nullopt, false, true, "4.3.7", "", true},
        {"organisation unit before 4.3.8", ObjectType_OrganisationUnit, std::nullopt, false, true, "4.3.7", "", false},
        {"organisation unit from 4.3.8", ObjectType_OrganisationUnit, std::nullopt, false, true, "4.3.8", "", true},
        {"hierarchy before 4.3.10", ObjectType_Hierarchy, std::nullopt, false, true, "4.3.9", "", false},
        {"hierarchy from 4.3.10", ObjectType_Hierarchy, std::nullopt, false, true, "4.3.10", "", true},
        {"user before 4.4.2", ObjectType_User, std::nullopt, false, true, "4.4.1", "", false},
        {"user from 4.4.2", ObjectType_User, std::nullopt, false, true, "4.4.2", "", true},
        {"user from 4.4.2, request mode", ObjectType_User, std::nullopt, true, true, newest, "", false},
        {"resource without the right", ObjectType_Resource, std::nullopt, false, true, newest, "", false},
        {"resource readable", ObjectType_Resource, std::nullopt, false, true, newest, "PermissionType_ReadOnly", true},
        {"asset", ObjectType_Asset, std::nullopt, false, true, newest, "", true},
        {"asset, request mode", ObjectType_Asset, std::nullopt, true, true, newest, "", false},
        {"request, request mode", ObjectType_Request, std::nullopt, true, true, newest, "", true},
        {"a type outside the table", ObjectType_Document, std::nullopt, false, true, newest, "", false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the same check.
        SCOPED_TRACE(c.what);
        // Both settings are written for each row, because the store lives for the whole test and
        // would keep the values of the row before.
        setFavouriteSetting(meta::enableRequestMode, c.requestMode);
        setFavouriteSetting(meta::enablePinnedOrFavouriteMapViews, c.mapViews);
        // Version and resource permission come from the session, so each row gets its own, and it
        // ends with the loop body.
        testing_support::ScopedSession session{testing_support::connectedSessionModel(
            QUrl("http://127.0.0.1:9"), QStringLiteral("token"), {.apiVersion = c.version, .resourcesPermission = c.resources})};
        EXPECT_EQ(admin::canBeFavourite(favouriteTestKey(c.type), c.parameters), c.expected);
    }
}

// Adds the server, a session and a model to the settings. The spy is declared after the model it
// listens to, so it is connected from the start and destroyed first.
class FavouritesModelFixtureTest : public FavouritesModelTest {
protected:
    void SetUp() override
    {
        server.reset();
        // Map views are accepted only with this setting on, and the tests below count on
        // MapView(7) being in the list.
        setFavouriteSetting(meta::enablePinnedOrFavouriteMapViews, true);
    }
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    admin::FavouritesModel model;
    QSignalSpy changes{&model, &admin::FavouritesModel::changed};
};

TEST_F(FavouritesModelFixtureTest, ALoadKeepsTheAcceptedItemsInServerOrderInTheSameList)
{
    // The address is kept to show that a load changes the contents in place, so code holding on to
    // the list sees the new items.
    const std::vector<UserHistoryItem> *list = &model.favourites();
    runTask(model.load());
    EXPECT_EQ(&model.favourites(), list) << "the list object is never replaced";
    EXPECT_EQ(favouriteKeyStrings(model.favourites()),
              (std::vector<std::string>{"Asset(3)", "Filter(22)", "MapView(7)"}))
        << "the filter of locations is left out";
    // One signal for the whole load, not one per item.
    EXPECT_EQ(changes.size(), 1);
    const QJsonArray gets = server.journal(QStringLiteral("ProfileService/GetHistoryItems"));
    ASSERT_EQ(gets.size(), 1);
    // Compares the complete request, so any further field that was sent would fail here.
    EXPECT_EQ(gets[0].toObject()["request"].toObject(), (QJsonObject{{"Favourites", true}})) << "only Favourites is sent";

    // In request-only mode only the filter of requests stays.
    setFavouriteSetting(meta::enableRequestMode, true);
    // The keys are filtered during the load, so the mode has to be switched before it.
    runTask(model.load());
    // Switching the mode back does not refill the list by itself. The check below still sees the
    // one filter, and the load after it brings back all three.
    setFavouriteSetting(meta::enableRequestMode, false);
    EXPECT_EQ(favouriteKeyStrings(model.favourites()), (std::vector<std::string>{"Filter(22)"}));

    // A failed load logs one error and leaves the list and the listeners alone.
    runTask(model.load());
    // Taken after the full list is back, so that what follows can be put down to the failing load
    // alone.
    const int before = int(changes.size());
    // The log is shared beyond this test, so only the growth is compared.
    const std::size_t logged = meta::loggingClient().size();
    server.injectFault({{"method", "ProfileService/GetHistoryItems"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "the profile service is down"}});
    runTask(model.load());
    EXPECT_EQ(changes.size(), before);
    EXPECT_EQ(model.favourites().size(), 3u);
    ASSERT_EQ(meta::loggingClient().size(), logged + 1);
    // The front of the view is read as the newest entry, the one just added.
    EXPECT_EQ(meta::loggingClient().view().front().level(), meta::LogLevel::Error);
}

TEST_F(FavouritesModelFixtureTest, AnAddSendsOnlyTheKeyAndShowsTheFavouriteAfterTheFollowingLoad)
{
    runTask(model.load());
    UserHistoryItem item;
    *item.mutable_link()->mutable_objectkey() = favouriteTestKey(ObjectType_Asset, 4);
    // Description and order are filled in on purpose: the request checked below must leave them
    // out.
    item.mutable_link()->set_linkdescription("Outlet Pump");
    item.mutable_order()->set_value(9);
    // Listening before the add: the load it starts may answer while the journal is read.
    QSignalSpy loaded(&model, &admin::FavouritesModel::changed);
    const meta::Result<> added = runTask(model.add(item));
    ASSERT_TRUE(added.isSuccess());
    // A successful add does not put the item into the list itself; it shows up through the load
    // that follows.
    EXPECT_FALSE(model.checkIfFavoriteView(item.link().objectkey())) << "not before the load has answered";
    const QJsonArray adds = server.journal(QStringLiteral("ProfileService/AddFavourite"));
    ASSERT_EQ(adds.size(), 1);
    // The request has a single field, the key, although the item carried more.
    EXPECT_EQ(adds[0].toObject()["request"].toObject().keys(), QStringList{"ObjectKey"});
    // The signal may have come already, and wait() only notices later ones, so the count is looked
    // at first. Otherwise it waits up to 15 seconds.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15'000));
    EXPECT_TRUE(model.checkIfFavoriteView(item.link().objectkey()));
    // One call from the load at the top and one started by the add.
    EXPECT_EQ(server.journal(QStringLiteral("ProfileService/GetHistoryItems")).size(), 2);

    // A refused add changes nothing, tells nobody and answers the failure.
    server.injectFault({{"method", "ProfileService/AddFavourite"}, {"kind", "status"}, {"code", "internal"}});
    const int before = int(changes.size());
    const meta::Result<> refused = runTask(model.add(item));
    EXPECT_TRUE(refused.isFailure());
    EXPECT_EQ(changes.size(), before);
    // Still two calls, so a refused add starts no load.
    EXPECT_EQ(server.journal(QStringLiteral("ProfileService/GetHistoryItems")).size(), 2);
}

TEST_F(FavouritesModelFixtureTest, ARemovalDropsTheEqualItemAndNotifiesOnSuccessAndFailure)
{
    runTask(model.load());
    // A copy and not a reference, because the removals below change the list and this item is used
    // again after it is gone.
    const UserHistoryItem held = model.favourites().front();
    // Built from the key alone: removed on the server, kept on screen.
    UserHistoryItem bare;
    *bare.mutable_link()->mutable_objectkey() = model.favourites()[2].link().objectkey();
    // Each step is measured against a fresh count, since the load at the top has already emitted
    // the signal.
    int before = int(changes.size());
    EXPECT_TRUE(runTask(model.remove(bare)).isSuccess());
    EXPECT_EQ(changes.size(), before + 1);
    // The local list drops an item only if the whole of it is equal. The bare one has the key but
    // not the other content, so the row stays although the server accepted the removal.
    EXPECT_EQ(model.favourites().size(), 3u);

    // An unchanged copy of the first item is equal to it in full, so this time the list shrinks
    // from three to two.
    EXPECT_TRUE(runTask(model.remove(held)).isSuccess());
    EXPECT_EQ(favouriteKeyStrings(model.favourites()),
              (std::vector<std::string>{"Filter(22)", "MapView(7)"}));

    // The server no longer holds asset 3: the refusal is the answer and listeners hear of it.
    before = int(changes.size());
    // A failed removal still emits changed, unlike a failed load or add, while the list keeps its
    // two items.
    EXPECT_TRUE(runTask(model.remove(held)).isFailure());
    EXPECT_EQ(changes.size(), before + 1);
    EXPECT_EQ(model.favourites().size(), 2u);
}

TEST_F(FavouritesModelFixtureTest, AFavouriteIsOneOfTheSameWholeKey)
{
    runTask(model.load());
    // Type and id both have to match: Asset 3 is in the loaded list and Asset 4 is not.
    EXPECT_TRUE(model.checkIfFavoriteView(favouriteTestKey(ObjectType_Asset, 3)));
    EXPECT_FALSE(model.checkIfFavoriteView(favouriteTestKey(ObjectType_Asset, 4)));
    // A key built from type and id is enough to find the filter; its title and parameters are not
    // needed.
    EXPECT_TRUE(model.checkIfFavoriteView(meta::objectKeyFor(ObjectType_Filter, {.id = 22})));
    EXPECT_FALSE(model.checkIfFavoriteView(meta::objectKeyFor(ObjectType_Filter, {.id = 23})));
}

} // namespace favourites_model_test
