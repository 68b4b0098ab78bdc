// The record controller against the fixture server, over the fake store: asset 3 opened and
// edited through a field state, and a command form on a server that has headers.

#include "record/record_controller.h"

#include "record/command_state.h"
#include "record/object_record_model.h"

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

class RecordControllerFixtureTest : public record_testing::RecordFixtureTest {
protected:
    RecordControllerFixtureTest()
    {
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        m_previousSender = meta::setRecordErrorSender(
            [this](const meta::RecordKey &, const meta::FailurePtr &error) { errors.push_back(error->toString()); });
    }
    ~RecordControllerFixtureTest() override
    {
        meta::setRecordErrorSender(std::move(m_previousSender));
        meta::MetadataRegistry::setApplication(nullptr);
    }

    testing_support::FakeConnectivityService connectivity;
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
    const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(k);
    });
    auto controller = RecordController::create(&context, key, service, &context);
    testing_support::waitFor([&] { return !controller->refreshing(); });
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(controller->heldState(), store.get(key));
    EXPECT_EQ(std::get<std::string>(controller->recordData()["AssetDescription"]), "Inlet Pump 1");
    ASSERT_TRUE(controller->header().has_value());
    EXPECT_EQ(controller->header()->objectkey().objecttype(), miravolt_api::ObjectType_AssetType);
    EXPECT_NE(controller->formItemCollection(), nullptr);
    EXPECT_EQ(controller->toString().rfind("RecordController#", 0), 0u);
    EXPECT_NE(controller->toString().find("(ObjectRecordState(RecordKey((RecordType.Object,Asset(3)"), std::string::npos)
        << controller->toString();

    meta::FieldState description(assetField("AssetDescription"), controller);
    description.performUpdate(meta::makeUpdate(text("Inlet Pump 1 (spare)")));
    processPendingEvents();
    const auto held = record::ObjectRecordState::cast(controller->heldState());
    EXPECT_EQ(held, store.get(key));
    EXPECT_EQ(std::get<std::string>(held->record()["AssetDescription"]), "Inlet Pump 1 (spare)");
    EXPECT_EQ(held->record().changes().size(), 1u);
    EXPECT_EQ(held->status(), meta::StashItemStatus::NotStashed);
    EXPECT_TRUE(errors.empty());
    controller->dispose();
}

TEST_F(RecordControllerFixtureTest, ACommandFormKeepsItsHeaderAbsent)
{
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
    EXPECT_FALSE(controller->nChanges().has_value());
    ASSERT_TRUE(controller->formItems().has_value());
    EXPECT_EQ(controller->formItems()->size(), 4u);
    EXPECT_EQ(store.stashRows.at(key.storageKey()).at("status"), "SavedModifiedForLater");
}

} // namespace
