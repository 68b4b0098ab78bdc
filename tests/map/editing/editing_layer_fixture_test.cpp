// The editing layer on asset 3 opened from the fixture server: edits stay in the record store
// until the form is saved, and the save sends the edited "LocationCoordinates" in its change set.
#include "map/editing/map_editing_layer_data_source.h"

#include "record/object_record_model.h"
#include "record/record_controller.h"
#include "record/save_path.h"

#include "meta/metadata/metadata_registry.h"
#include "meta/records/record_error_sender.h"

#include "controller_test_support.h"
#include "editing_test_support.h"
#include "record_fixture_session.h"

#include <QJsonArray>
#include <QJsonObject>

namespace editing_layer_fixture_test {

using editing_testing::path;
using testing_support::processPendingEvents;
using testing_support::runTask;

// Runs the map editing layer on a RecordController that loads asset 3 from the fixture server and
// keeps its states in a fake record store. The fixture sets the application's metadata registry
// and collects reported record errors. The test draws, undoes and draws again, compares the server
// journal with the record store, then submits the record and reads the update request back from
// the journal. Edits and the save finish through the event loop, so it has to run before their
// results are checked.
class EditingLayerFixtureTest : public record_testing::RecordFixtureTest {
protected:
    EditingLayerFixtureTest()
    {
        // Loaded once and shared by later fixtures; the application's registry is still set per
        // test, because the destructor sets it back to null.
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        m_previousSender = meta::setRecordErrorSender(
            [this](const meta::RecordKey &, const meta::FailurePtr &error) { errors.push_back(error->toString()); });
    }
    ~EditingLayerFixtureTest() override
    {
        // The installed sender captured `this`, so it has to be replaced here, while `errors`
        // still exists.
        meta::setRecordErrorSender(std::move(m_previousSender));
        meta::MetadataRegistry::setApplication(nullptr);
    }

    record::RecordController::Ptr openAsset(int id)
    {
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
        const record::RecordServiceWrapper service([](const meta::RecordKey &k, meta::Duration) {
            return std::make_unique<record::ObjectRecordModel>(k);
        });
        auto controller = record::RecordController::create(&context, key, service, &context);
        // The end of refreshing does not tell whether the load succeeded, which is why the test
        // looks at `errors` right after opening.
        testing_support::waitFor([&] { return !controller->refreshing(); });
        return controller;
    }

    // `network` is built from `connectivity`, so it has to be declared after it.
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
    std::vector<std::string> errors;

private:
    meta::RecordErrorSender m_previousSender;
};

TEST_F(EditingLayerFixtureTest, EditsStayInTheRecordStoreUntilTheFormSavesThem)
{
    auto controller = openAsset(3);
    ASSERT_TRUE(errors.empty()) << errors.front();
    map::MapEditingLayerDataSource layer(controller);

    // The demo asset stands at its map object's place, in its map style.
    ASSERT_EQ(layer.mappedItems().size(), 1u);
    const map::MappedItemPtr own = layer.focusedItem();
    EXPECT_TRUE(own->pin());
    EXPECT_EQ(own->centroid(), (meta::LatLng{-36.8485, 174.7633}));
    EXPECT_EQ(own->title(), "Inlet Pump 1");
    ASSERT_TRUE(own->style().has_value()) << "a valid MapStyle is kept";
    EXPECT_EQ(own->style()->styletype(), "line_style");
    EXPECT_TRUE(layer.canEdit());

    // Counted after the load, so the calls that opened the asset are not taken for calls made by
    // an edit.
    const int callsBefore = int(server.journal().size());
    layer.addPolygonArea({-36.8485, 174.7633}, path({{174.7630, -36.8480}, {174.7640, -36.8480}, {174.7640, -36.8490}}));
    processPendingEvents();
    const std::string drawn = "POLYGON ((174.763 -36.848, 174.764 -36.848, 174.764 -36.849, 174.763 -36.848))";
    layer.addLineArea({-36.8485, 174.7633}, path({{174.7650, -36.8492}, {174.7660, -36.8495}}), false);
    processPendingEvents();
    EXPECT_EQ(layer.focusedItem()->geography()->kind(), map::GeographyKind::lineString)
        << "a line does not merge into a polygon: it replaces it";
    // One undo drops the polygon and the line together: it goes back to the stored pin, not to the
    // edit before.
    layer.undo();
    processPendingEvents();
    EXPECT_FALSE(layer.hasChange());
    layer.addPolygonArea({-36.8485, 174.7633}, path({{174.7630, -36.8480}, {174.7640, -36.8480}, {174.7640, -36.8490}}));
    processPendingEvents();

    EXPECT_EQ(int(server.journal().size()), callsBefore) << "nothing reached the server while editing";
    const auto held = record::ObjectRecordState::cast(store.get(controller->recordKey()));
    ASSERT_TRUE(held->record().hasChange("LocationCoordinates"));
    // Compares pointers: the store and the controller hold the same state object, not two equal
    // ones.
    EXPECT_EQ(held, controller->heldState());
    EXPECT_TRUE(layer.hasChange());
    EXPECT_EQ(editing_testing::wktOf(layer.focusedItem()->geographyData()), drawn);

    record::submitRecordCommand(controller, &context);
    processPendingEvents();
    // Waits for the save and for the reload as well, since the checks at the end need the record
    // as the server returns it.
    testing_support::waitFor([&] { return !controller->isBusy() && !controller->refreshing(); });
    processPendingEvents();
    const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("LocationCoordinates")});
    const QJsonObject geography = sent["Updated"].toObject()["LocationCoordinates"].toObject()["value"].toObject();
    EXPECT_EQ(geography["wkt"].toString().toStdString(), drawn);
    // toBool() is also false for an absent key, so the request may leave out an unset pin.
    EXPECT_FALSE(geography["pin"].toBool());
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Reloaded from the server, the saved polygon is the stored geography.
    processPendingEvents();
    EXPECT_FALSE(layer.hasChange());
    EXPECT_EQ(layer.focusedItem()->geography()->kind(), map::GeographyKind::polygon);
    // The layer listens to the controller, so it is disposed first.
    layer.dispose();
    controller->dispose();
}

} // namespace editing_layer_fixture_test
