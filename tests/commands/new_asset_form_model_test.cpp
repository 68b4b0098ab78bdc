// The new-asset form's presenter: the save condition and the status options by type, the
// change marks, the session memory of parent and type, and the save online against the fixture
// server and offline as a new, unsaved asset.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/creation_commands.h"
#include "commands/new_asset_form_model.h"

#include "meta/future/clear_session_cache.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/store.h"
#include "meta/settings/session_value.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace new_asset_form_model_test {

using namespace command_testing;
using commands::FormState;
using commands::NewAssetFormModel;
using miravolt_api::AssetTypeEntity;
using miravolt_api::CreateAssetCommand;
using miravolt_api::ObjectKey;

// Gives a key that holds an id, as a saved object has. A key built with objectKeyFor and no id
// holds a time stamp instead, and the tests below use both kinds.
ObjectKey key(miravolt_api::ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Without `attributeSet` the attribute id stays absent from the entity rather than being set to 0.
AssetTypeEntity assetType(std::int32_t id, std::string description, bool valuation, std::optional<std::int32_t> attributeSet = {})
{
    AssetTypeEntity entity;
    entity.set_typeid_(id);
    entity.mutable_record()->mutable_typedescription()->set_value(std::move(description));
    entity.mutable_record()->set_valitem(valuation);
    if (attributeSet)
        entity.mutable_attributeid()->set_value(*attributeSet);
    return entity;
}

// Runs the real presenter with its surroundings replaced: navigation ends in `opened` and
// `closes`, and asset types come from the `types` map. The server is a shared instance and the
// session values outlive a model, so both need resetting for a test to stand on its own.
class NewAssetForm : public ::testing::Test {
protected:
    NewAssetForm()
        : m_dependencies({
              .showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  opened.push_back(request);
                  co_return;
              },
              .closeNavigation = [this](QObject *) { ++closes; },
          })
    {
        // The tests check the journal for emptiness and for an exact size, so calls of an earlier
        // test must not be left on the shared server.
        server.reset();
        // A remembered type would be preselected in the first form of the next test, which expects
        // to start with none.
        meta::resetSessionValues();
    }
    ~NewAssetForm() override { meta::resetSessionValues(); }

    // The form of a New Asset run on asset 3, with `location` as the caller's place.
    FormState form(std::optional<std::pair<double, double>> location = std::nullopt)
    {
        CreateAssetCommand command;
        command.set_assetdescription("New Asset");
        *command.mutable_parentassetobjectkey() = key(miravolt_api::ObjectType_Asset, 3);
        // Calling mutable_geographydata() creates the submessage, so it is touched only when there
        // is a place. A successful save then opens the "Asset Location" view with a place and the
        // default view without one.
        if (location) {
            command.mutable_geographydata()->set_latitude(location->first);
            command.mutable_geographydata()->set_longitude(location->second);
        }
        // The key names the launching asset, 3, and the parameter "new_asset". The tests find the
        // same parameter on an asset made offline, and this key in the "clear" event after a save.
        return FormState(meta::RecordKey(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 3), std::nullopt,
                                         std::nullopt, "new_asset"),
                         std::make_shared<const CreateAssetCommand>(command));
    }

    // The loader captures the fixture, so a model must not outlive it; the tests keep theirs as
    // locals. An id missing from `types` gives nullopt, which is how a load that fails is played.
    std::unique_ptr<NewAssetFormModel> model(FormState state)
    {
        return std::make_unique<NewAssetFormModel>(
            std::move(state), commands::newAssetCommand()->recordingSend(), &context,
            [this](std::int32_t id) -> QCoro::Task<std::optional<AssetTypeEntity>> {
                loads.push_back(id);
                const auto found = types.find(id);
                // The found entity is wrapped explicitly because nullopt and a plain
                // AssetTypeEntity have no common type for the conditional operator.
                co_return found == types.end() ? std::nullopt : std::optional<AssetTypeEntity>(found->second);
            });
    }

    // A fixed time lets the offline test compare the new asset's time stamp with clock.now()
    // exactly.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 30), Qt::UTC)};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    FakeCommandStore store;
    RecordedErrors errors;
    OfflineSwitch offline;
    QObject context;
    // Types 3 and 5 are valuation items and bring up the status options, type 4 is not. Type 5
    // alone has an attribute set. Id 9 has to stay out of the map, since a step below picks it as
    // the type that does not load.
    std::map<std::int32_t, AssetTypeEntity> types{{3, assetType(3, "Pump", true)}, {4, assetType(4, "Pipe", false)},
                                                  {5, assetType(5, "Valve", true, 3)}};
    std::vector<std::int32_t> loads;
    std::vector<commands::ObjectRouteRequest> opened;
    int closes = 0;

private:
    // Declared last, so it is destroyed first: the callbacks it holds write to `opened` and
    // `closes`, which must still exist while they can be called.
    commands::ScopedCommandDependencies m_dependencies;
};

// The check shows once a type is picked, and for a valuation type only while a status is chosen as
// well. Type 4 shows it at once; type 3 hides it until "Proposed" is picked.
TEST_F(NewAssetForm, TheSaveConditionAndTheStatusFollowTheType)
{
    // The new variable already hides the member function of the same name inside its own
    // initializer, hence `this->`.
    const auto form = model(this->form());
    EXPECT_FALSE(form->isCheckVisible()) << "no type yet";
    struct Step {
        const char *what;
        std::function<void()> act;
        bool options;
        bool check;
        std::string status;
        bool proposed;
    };
    // The steps share one form and each starts from what the one before left, so their order
    // matters. Picking the chosen status again takes it back: "Proposed" three times gives on,
    // off, on. Picking type 5 then empties the status while the command's proposed flag stays
    // true, until "Existing" turns it off.
    const Step steps[] = {
        {"a type that is no valuation item", [&] { testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 4))); }, false, true, "", false},
        {"a valuation type", [&] { testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 3))); }, true, false, "", false},
        {"Proposed", [&] { form->pickStatus("Proposed"); }, true, true, "Proposed", true},
        {"Proposed again", [&] { form->pickStatus("Proposed"); }, true, false, "", false},
        {"Proposed once more", [&] { form->pickStatus("Proposed"); }, true, true, "Proposed", true},
        {"another valuation type", [&] { testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 5))); }, true, false, "", true},
        {"Existing", [&] { form->pickStatus("Existing"); }, true, true, "Existing", false},
        {"a type that does not load", [&] { testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 9))); }, false, true, "", false},
    };
    for (const Step &step : steps) {
        // The lambdas run here, not when the table is built, so the checks below see the form
        // right after this step and before the next.
        step.act();
        EXPECT_EQ(form->valuationFlag(), step.options) << step.what;
        EXPECT_EQ(form->isCheckVisible(), step.check) << step.what;
        EXPECT_EQ(form->selectedAssetStatus(), step.status) << step.what;
        EXPECT_EQ(form->command().proposed(), step.proposed) << step.what;
    }
    EXPECT_EQ(form->command().typeid_(), 9) << "the picked id goes into the command";
    // Stops the test when nothing is remembered, because the next line dereferences the value.
    ASSERT_TRUE(meta::lastEnteredAssetType().value());
    EXPECT_EQ(meta::lastEnteredAssetType().value()->typeid_(), 5) << "a failed load leaves the remembered type";
}

// compareObjectKeys answers true when the keys differ, not when they match. The second half shows
// the marks going on for a changed value and off again when the value returns to the start or is
// reset.
TEST_F(NewAssetForm, KeysAreComparedByIdThenByTimeStampAndDriveTheMarks)
{
    const ObjectKey one = key(miravolt_api::ObjectType_Asset, 1);
    const ObjectKey two = key(miravolt_api::ObjectType_Asset, 2);
    google::protobuf::Timestamp early;
    early.set_seconds(100);
    google::protobuf::Timestamp late;
    late.set_seconds(200);
    // These two keys have no id and differ only in their stamps, 100 s and 200 s, so the
    // comparison has to fall back to the time.
    const ObjectKey newEarly = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = early});
    const ObjectKey newLate = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = late});
    struct Case {
        const char *name;
        std::optional<ObjectKey> a, b;
        bool differ;
    };
    // Two absent keys count as equal, one absent key as a difference. A key with an id and one
    // with only a time stamp differ too, as they share no value to compare.
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, false},
        {"no b", one, std::nullopt, true},
        {"no a", std::nullopt, one, true},
        {"same id", one, one, false},
        {"other id", one, two, true},
        {"same time stamp", newEarly, newEarly, false},
        {"other time stamp", newEarly, newLate, true},
        {"id and time stamp", one, newEarly, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commands::compareObjectKeys(c.a, c.b), c.differ) << c.name;

    const auto form = model(this->form());
    form->pickParent(two);
    EXPECT_TRUE(form->parentMarked());
    form->pickParent(key(miravolt_api::ObjectType_Asset, 3));
    EXPECT_FALSE(form->parentMarked()) << "back at the launching asset";
    testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 3)));
    EXPECT_TRUE(form->typeMarked());
    form->pickStatus("Existing");
    EXPECT_TRUE(form->statusMarked());
    // Types 3 and 5 both offer the status options, so the mark goes because a type was picked and
    // not because the options vanished.
    testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 5)));
    EXPECT_FALSE(form->statusMarked()) << "a picked type resets the status mark";
}

TEST_F(NewAssetForm, TheSessionRemembersParentAndTypeUntilItsCacheIsCleared)
{
    {
        // The block destroys the first form before the next is made, so the type the next one
        // starts with can only come from the session.
        const auto first = model(this->form());
        EXPECT_EQ(first->assetTypeValue().int32value(), 0);
        first->pickParent(key(miravolt_api::ObjectType_Asset, 7));
        // The remembered parent is a variant: an int64 for a saved asset, a Timestamp for one made
        // offline. std::get throws if the other alternative is held.
        EXPECT_EQ(std::get<std::int64_t>(*meta::lastEnteredAssetID().value()), 7);
        const ObjectKey made = meta::objectKeyFor(miravolt_api::ObjectType_Asset);
        first->pickParent(made);
        EXPECT_TRUE(std::holds_alternative<google::protobuf::Timestamp>(*meta::lastEnteredAssetID().value()))
            << "an asset made offline is remembered by its time stamp";
        testing_support::runTask(first->pickType(key(miravolt_api::ObjectType_AssetType, 5)));
    }
    const auto next = model(this->form());
    EXPECT_EQ(next->assetTypeValue().int32value(), 5) << "the next form starts with the type";
    EXPECT_TRUE(next->valuationFlag());
    // The remembered parent is still the time stamp of `made` here, yet the form shows asset 3,
    // the one its command names.
    EXPECT_EQ(next->assetValue().int32value(), 3) << "and shows the launching asset";
    next->tickBuilt();
    EXPECT_FALSE(meta::lastEnteredAssetID().value()) << "the command's parent has an id: the time stamp goes";

    // Fills both values again, since tickBuilt dropped the parent; otherwise the check after the
    // clearing would prove nothing for it.
    testing_support::runTask(next->pickType(key(miravolt_api::ObjectType_AssetType, 4)));
    next->pickParent(key(miravolt_api::ObjectType_Asset, 8));
    testing_support::runTask([]() -> QCoro::Task<void> { co_await meta::clearSessionCache.dispatch().wait(); }());
    EXPECT_FALSE(meta::lastEnteredAssetType().value());
    EXPECT_FALSE(meta::lastEnteredAssetID().value());
}

// A null FailurePtr means that no failure is reported, which is also the answer when the save had
// nothing to do.
TEST_F(NewAssetForm, SavingSendsCreateAssetAndOpensTheNewAssetOrKeepsTheFormOnAFailure)
{
    {
        const auto none = model(this->form());
        const meta::FailurePtr failure = testing_support::runTask(none->save(&context));
        EXPECT_FALSE(failure);
        EXPECT_TRUE(server.journal(QStringLiteral("AssetService/CreateAsset")).isEmpty()) << "no type: nothing happens";
    }
    types[3] = assetType(3, "Pump", true);
    const auto form = model(this->form({{-36.85, 174.76}}));
    testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 3)));
    form->pickStatus("Proposed");
    form->pickParent(key(miravolt_api::ObjectType_Asset, 2));

    // The fault hits a single call: the first save fails, and the second succeeds without the
    // fault being lifted.
    server.injectFault(QJsonObject{{"method", "AssetService/CreateAsset"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "The register is locked"}});
    const meta::FailurePtr failed = testing_support::runTask(form->save(&context));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message().value_or(""), "The register is locked");
    EXPECT_EQ(closes, 0) << "the form stays open with its values";
    EXPECT_EQ(form->selectedAssetStatus(), "Proposed");

    EXPECT_FALSE(testing_support::runTask(form->save(&context)));
    const QJsonArray sent = server.journal(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(sent.size(), 2);
    // The journal holds the failed call too, as sent[0], so the request that went through is the
    // second.
    const QJsonObject request = sent[1].toObject()["request"].toObject();
    // The description is "New " and the type's description, in place of the "New Asset" that the
    // command came with.
    EXPECT_EQ(request["AssetDescription"].toString(), QStringLiteral("New Pump"));
    EXPECT_EQ(request["TypeID"].toInt(), 3);
    EXPECT_TRUE(request["Proposed"].toBool());
    EXPECT_EQ(request["ParentAssetObjectKey"].toObject()["int32Value"].toInt(), 2) << "saved under the parent shown";
    EXPECT_EQ(closes, 1);
    // The stored record of the form is cleared on success, so that finished input does not stay
    // behind.
    EXPECT_EQ(store.events.back(), "clear " + form->form().recordKey().toString());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, "New Pump");
    EXPECT_EQ(opened[0].key.objectKey().int32value(), 100);
    EXPECT_EQ(opened[0].view, "Asset Location") << "the command has a latitude and a longitude";

    // An empty description gives "New ", no remembered type "New Asset".
    meta::lastEnteredAssetType().setValue(assetType(4, "", false));
    // The type is taken from the session here instead of being picked. It is no valuation item, so
    // the save needs no status.
    const auto blank = model(this->form());
    EXPECT_FALSE(testing_support::runTask(blank->save(&context)));
    // The journal still holds the two calls from above, so the last entry is the one to read.
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/CreateAsset")).last().toObject()["request"].toObject()["AssetDescription"].toString(),
              QStringLiteral("New "));
    EXPECT_EQ(opened.back().view, "") << "no location: the default view";
}

// The form closes and its record is cleared just as online, but the asset travels in the route
// request as `newItem` instead of going to the server.
TEST_F(NewAssetForm, OfflineANewUnsavedAssetOpensInsteadOfASend)
{
    offline.offline = true;
    const auto form = model(this->form());
    testing_support::runTask(form->pickType(key(miravolt_api::ObjectType_AssetType, 5)));
    form->pickStatus("Existing");
    EXPECT_FALSE(testing_support::runTask(form->save(&context)));
    EXPECT_TRUE(server.journal(QStringLiteral("AssetService/CreateAsset")).isEmpty());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store.events.back(), "clear " + form->form().recordKey().toString());
    ASSERT_EQ(opened.size(), 1u);
    const commands::ObjectRouteRequest &request = opened[0];
    EXPECT_EQ(request.title, "New Valve");
    EXPECT_EQ(request.key.type(), meta::RecordType::Object);
    EXPECT_TRUE(meta::isNewItem(request.key.objectKey()));
    EXPECT_EQ(meta::timestampToDateTime(request.key.objectKey().timestampvalue()), clock.now());
    ASSERT_TRUE(request.key.parentObjectKey());
    EXPECT_EQ(request.key.parentObjectKey()->int32value(), 3);
    EXPECT_EQ(request.key.typeParameter(), "new_asset");
    // `newItem` is held as a general message; the cast gives null for another type, and the ASSERT
    // stops the test before it is used.
    const auto *entity = dynamic_cast<const miravolt_api::AssetEntity *>(request.newItem.get());
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->parentid(), 3);
    // This 3 is the attribute set of type 5 and has nothing to do with the parent asset 3 checked
    // above.
    EXPECT_EQ(entity->attributeid().value(), 3) << "the remembered type's attribute set";
    EXPECT_EQ(entity->record().assetdescription(), "New Valve");
    EXPECT_EQ(entity->record().typeid_().value(), 5);
}

} // namespace new_asset_form_model_test
