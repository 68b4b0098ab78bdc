// The record controller against the fixture server, over the fake store: asset 3 opened and
// edited through a field state, and a command form on a server that has headers.

#include "record/record_controller.h"

#include "record/command_state.h"
#include "record/object_record_model.h"
#include "record/save_path.h"

#include "meta/metadata/metadata_registry.h"
#include "meta/records/field_state.h"

#include "controller_test_support.h"
#include "record_fixture_session.h"

namespace {

using controller_testing::assetField;
using controller_testing::text;
using record::RecordController;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Swaps two process-wide settings, the metadata registry and the error sender, for the length of a
// test and puts them back afterwards. Errors land in errors, so a test can require that there were
// none.
class RecordControllerFixtureTest : public record_testing::RecordFixtureTest {
protected:
    RecordControllerFixtureTest()
    {
        // A function-local static, so the registry is loaded once per process and shared by the
        // tests of this class.
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        m_previousSender = meta::setRecordErrorSender(
            [this](const meta::RecordKey &, const meta::FailurePtr &error) { errors.push_back(error->toString()); });
    }
    ~RecordControllerFixtureTest() override
    {
        // The sender installed by the constructor captures this, so it must be gone before the
        // fixture is.
        meta::setRecordErrorSender(std::move(m_previousSender));
        meta::MetadataRegistry::setApplication(nullptr);
    }

    testing_support::FakeConnectivityService connectivity;
    // Takes a reference to connectivity. Members are built in the order they are declared, so it
    // has to stay below it.
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
    std::vector<std::string> errors;

private:
    meta::RecordErrorSender m_previousSender;
};

TEST_F(RecordControllerFixtureTest, OpensAsset3AndAnEditReachesTheStore)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    // A real model is made here, so the record and its form come from the fixture server and not
    // from a prepared description.
    const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(k);
    });
    auto controller = RecordController::create(&context, key, service, &context);
    // The answer comes from a server, so one pass over the pending events may not be enough; the
    // test waits until the load has ended.
    testing_support::waitFor([&] { return !controller->refreshing(); });
    ASSERT_TRUE(errors.empty()) << errors.front();
    // Compares pointers: controller and store hold the same state object, not two equal ones.
    EXPECT_EQ(controller->heldState(), store.get(key));
    EXPECT_EQ(std::get<std::string>(controller->recordData()["AssetDescription"]), "Inlet Pump 1");
    ASSERT_TRUE(controller->header().has_value());
    EXPECT_EQ(controller->header()->objectkey().objecttype(), miravolt_api::ObjectType_AssetType);
    EXPECT_NE(controller->formItemCollection(), nullptr);
    // rfind with position 0 can match at the start alone, so this checks the prefix. The number
    // after the # varies.
    EXPECT_EQ(controller->toString().rfind("RecordController#", 0), 0u);
    EXPECT_NE(controller->toString().find("(ObjectRecordState(RecordKey((RecordType.Object,Asset(3)"), std::string::npos)
        << controller->toString();

    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Inlet Pump 1 (spare)")));
    // performUpdate hands the edit to the store, whose report comes back through the event loop.
    // The held state is read after that.
    processPendingEvents();
    const auto held = record::ObjectRecordState::cast(controller->heldState());
    EXPECT_EQ(held, store.get(key));
    EXPECT_EQ(std::get<std::string>(held->record()["AssetDescription"]), "Inlet Pump 1 (spare)");
    // The edit is a pending change over the loaded values. It has not been sent, and the active
    // copy is still marked as not stashed.
    EXPECT_EQ(held->record().changes().size(), 1u);
    EXPECT_EQ(held->status(), meta::StashItemStatus::NotStashed);
    EXPECT_TRUE(errors.empty());
    controller->dispose();
}

TEST_F(RecordControllerFixtureTest, ACommandFormKeepsItsHeaderAbsent)
{
    // Shared between the test and the model the service makes, so it stays alive as long as either
    // needs it.
    auto control = std::make_shared<controller_testing::ModelControl>();
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                              std::nullopt, std::nullopt, "set_status");
    const record::RecordServiceWrapper service([control](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<controller_testing::FakeModel>(k, control);
    });
    auto controller = RecordController::create(&context, key, service, &context);
    processPendingEvents();
    EXPECT_FALSE(controller->header().has_value());
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(record::CommandRecordState::cast(controller->heldState()), nullptr);
    // The count is absent here and not 0; an object record without edits gives 0, as the save test
    // below shows.
    EXPECT_FALSE(controller->nChanges().has_value());
    ASSERT_TRUE(controller->formItems().has_value());
    EXPECT_EQ(controller->formItems()->size(), 4u);
    // The row is in the stash right after opening, though this test makes no edit.
    EXPECT_EQ(store.stashRows.at(key.storageKey()).at("status"), "SavedModifiedForLater");
}

TEST_F(RecordControllerFixtureTest, ASavedEditReachesTheServerAndTheReloadShowsIt)
{
    const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(k);
    });
    auto openAsset = [&](int id) {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
        auto controller = RecordController::create(&context, key, service, &context);
        testing_support::waitFor([&] { return !controller->refreshing(); });
        return controller;
    };
    // Makes one edit and saves it. The edit has to reach the store before the command is
    // submitted, and the command has to start before the wait, which would otherwise find an idle
    // controller and return at once. The last pass delivers reports still on their way.
    auto saveAndSettle = [&](const RecordController::Ptr &controller, const std::string &description) {
        meta::FieldState field(assetField("AssetDescription"), controller);
        field.performUpdate(meta::makeUpdate(text(description)));
        processPendingEvents();
        record::submitRecordCommand(controller, &context);
        processPendingEvents();
        testing_support::waitFor([&] { return !controller->isBusy() && !controller->refreshing(); });
        processPendingEvents();
    };

    auto controller = openAsset(3);
    saveAndSettle(controller, "Inlet Pump 1 (rebuilt)");
    const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The request names the edited field alone, so a save does not write back values the user
    // never touched.
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 (rebuilt)"));
    EXPECT_EQ(std::get<std::string>(controller->recordData()["AssetDescription"]), "Inlet Pump 1 (rebuilt)");
    // The pending change is gone while the new text stays, so the text now comes from the server.
    EXPECT_EQ(controller->nChanges(), 0u) << "reloaded from the server";
    EXPECT_TRUE(errors.empty()) << errors.front();

    // A refusal keeps the edit in the active copy and the stash row.
    server.injectFault(QJsonObject{{"method", "AssetService/UpdateAsset"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database offline"}});
    saveAndSettle(controller, "Inlet Pump 1 (spare)");
    // Read from the store and not from the controller, to show that the refusal was published.
    auto failed = record::ObjectRecordState::cast(store.get(controller->recordKey()));
    EXPECT_EQ(failed->status(), meta::StashItemStatus::NotStashed);
    ASSERT_TRUE(failed->result() && failed->result()->isFailure());
    EXPECT_EQ(failed->record().changes().size(), 1u);
    // Reads the stash row back through fromJson, so the edit is shown to survive in the stored
    // form as well as in memory.
    EXPECT_EQ(record::ObjectRecordState::fromJson(store.stashRows.at(controller->recordKey().storageKey()))->record().changes().size(),
              1u);
    EXPECT_EQ(errors.size(), 1u);
    controller->dispose();

    // Someone else saved asset 5 meanwhile.
    errors.clear();
    // Opened and edited like asset 3, but the save ends in a conflict, which belongs to the state
    // and is not posted as an error.
    auto other = openAsset(5);
    saveAndSettle(other, "Outlet Valve A (new)");
    const auto conflict = record::ObjectRecordState::cast(store.get(other->recordKey()));
    ASSERT_TRUE(conflict->conflictingRevision());
    EXPECT_EQ(conflict->conflictingRevision()->editor(), "JSMITH");
    // The user's own edit survives beside the other revision, both here and in the stash row, so
    // it can still be applied or dropped.
    EXPECT_EQ(conflict->record().changes().size(), 1u);
    EXPECT_EQ(record::ObjectRecordState::fromJson(store.stashRows.at(other->recordKey().storageKey()))->record().changes().size(),
              1u);
    EXPECT_TRUE(errors.empty()) << errors.front();
    other->dispose();
}

} // namespace
