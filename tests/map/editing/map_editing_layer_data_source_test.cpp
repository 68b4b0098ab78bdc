// The editing layer over a fake record controller: the focused and parent items of the record,
// every edit written as a pending change of "LocationCoordinates" through the controller, the
// edit permission, the styles by source message and the console lines of the item setters.
#include "map/editing/map_editing_layer_data_source.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/string_value.h"
#include "support/fake_record_controller.h"

#include "editing_test_support.h"
#include "map_settings.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <vector>

namespace map_editing_layer_data_source_test {

using editing_testing::locationText;
using editing_testing::path;
using editing_testing::pinAt;
using editing_testing::wktOf;
using map::MapEditingLayerDataSource;
using testing_support::FakeRecordController;
using testing_support::TestRecordState;

// Checks the editing layer against a fake controller, without a server. open() builds a record
// with an own and a parent location and puts a state feed and a layer on it. An edit that is
// accepted shows up as a new state in feed->dispatched, and one that is refused leaves that list
// as it was. In the other direction, setState() on the controller stands for a change from outside
// that the layer has to follow. Console lines and shown errors are captured by the fixture, while
// the styles test at the end works on bare messages.
const std::string location = "LocationCoordinates";

// Without data the result is still a value object, one that holds a null geography. An empty
// GeographyData is a different case: it is present but has no field set, and the tests rely on
// that difference.
meta::ValuePtr geographyValue(std::optional<miravolt_api::GeographyData> data)
{
    return std::make_shared<const meta::GeographyDataValue>(
        data ? std::make_shared<const miravolt_api::GeographyData>(*data) : nullptr);
}

// The geography the state's record holds now.
std::optional<miravolt_api::GeographyData> locationOf(const meta::RecordStatePtr &state)
{
    // The cast gives null for a missing value and for one of another type, so both end as nullopt,
    // just like a value that holds no geography.
    const auto *value = dynamic_cast<const meta::GeographyDataValue *>(state->objectRecord().currentValue(location).get());
    if (!value || !value->value())
        return std::nullopt;
    return *value->value();
}

// A test has to call open() before it uses the controller, feed or layer, which are empty until
// then. It may call open() again for another record, but the console text and the shown errors
// carry on from one open() to the next.
class EditingLayerTest : public map_testing::MapSettingsFixture {
protected:
    // The sender stored here writes to `shownErrors`. That member is declared before
    // m_previousSender and so exists by the time the sender is installed.
    EditingLayerTest()
        : m_previousSender(meta::setAlwaysShownRecordErrorSender(
              [this](const meta::RecordKey &, const meta::FailurePtr &error) { shownErrors.push_back(error->toString()); }))
    {
    }
    ~EditingLayerTest() override { meta::setAlwaysShownRecordErrorSender(std::move(m_previousSender)); }

    // A controller of asset 12 (or of `type`) whose record holds the two locations.
    void open(std::optional<miravolt_api::GeographyData> own, std::optional<miravolt_api::GeographyData> parent = std::nullopt,
              miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
    {
        controller = FakeRecordController::withFields(
            {{"AssetDescription", std::make_shared<const meta::StringValue>("Inlet Pump 12")},
             {location, geographyValue(own)},
             {"ParentLocationCoordinates", geographyValue(parent)}},
            meta::objectKeyFor(type, {.id = 12}));
        // The feed is in place before the layer is built. On a second open() emplace() destroys
        // the earlier feed and layer, so counts of dispatched states have to be taken after it.
        feed.emplace(controller);
        layer.emplace(controller);
    }

    void lock()
    {
        // Works on a copy, because the current state is shared by pointer and a changed state has
        // to arrive as a new object. The Lock message stays empty: having one is enough to lock
        // the record.
        auto locked = TestRecordState::copyOf(controller->state);
        locked->recordLock = std::make_shared<miravolt_api::Lock>();
        controller->setState(locked);
    }

    std::shared_ptr<FakeRecordController> controller;
    std::optional<testing_support::ScopedRecordStateFeed> feed;
    // Declared after the controller and the feed, so it is destroyed before them.
    std::optional<MapEditingLayerDataSource> layer;
    meta::ConsoleCapture console;
    std::vector<std::string> shownErrors;

private:
    meta::RecordErrorSender m_previousSender;
};

TEST_F(EditingLayerTest, WithoutAnOwnGeographyOnlyTheParentShowsAndNoEditWrites)
{
    open(std::nullopt, pinAt(-37, 145));
    ASSERT_EQ(layer->mappedItems().size(), 1u);
    EXPECT_EQ(layer->mappedItems()[0], layer->parentItem());
    EXPECT_TRUE(layer->parentItem()->isParentAssetData());
    EXPECT_EQ(layer->parentItem()->title(), "Inlet Pump 12");
    EXPECT_EQ(layer->parentItem()->group(), -1);

    // The position and the shapes would do for an edit, for example three points for the polygon,
    // so it is the missing own geography that stops these calls.
    const meta::LatLng pos{-37.1, 145.1};
    layer->addLineArea(pos, path({{145, -37}, {146, -38}}), false);
    layer->addPolygonArea(pos, path({{145, -37}, {146, -37}, {146, -38}}));
    layer->addFreeShapeArea(pos, "MULTILINESTRING ((145 -37, 146 -38))", true);
    layer->removeSelectedGeometry(pos, path({{145, -37}, {146, -38}}));
    layer->move(pos);
    layer->clearMapObject();
    EXPECT_TRUE(feed->dispatched.empty());
    EXPECT_FALSE(layer->hasChange());
}

TEST_F(EditingLayerTest, AnOwnPinOrTextHidesTheParentAndAnEmptyOneShowsIt)
{
    open(pinAt(-37, 145), pinAt(-36, 144));
    EXPECT_EQ(layer->parentItem(), nullptr);
    ASSERT_EQ(layer->mappedItems().size(), 1u);
    EXPECT_TRUE(layer->mappedItems()[0]->pin());

    open(locationText("LINESTRING (145 -37, 146 -38)"), pinAt(-36, 144));
    EXPECT_EQ(layer->parentItem(), nullptr);

    // The own geography is present here but empty. It has no centroid and is left out of the
    // mapped items, so the one item counted below is the parent.
    open(miravolt_api::GeographyData(), pinAt(-36, 144));
    ASSERT_NE(layer->parentItem(), nullptr);
    EXPECT_EQ(layer->mappedItems().size(), 1u) << "the own item has no centroid";
}

TEST_F(EditingLayerTest, APolygonNeedsThreePointsAndIsWrittenAsAClosedRing)
{
    open(pinAt(-37, 145));
    // Attached before the refused edit, so that a count of zero shows that two points cause no
    // signal at all.
    QSignalSpy changed(&*layer, &map::MapGeometryDataSource::changed);
    layer->addPolygonArea({-37, 145}, path({{145, -37}, {146, -37}}));
    EXPECT_TRUE(feed->dispatched.empty());
    EXPECT_EQ(changed.count(), 0);

    layer->addPolygonArea({-37, 145}, path({{145, -37}, {146, -37}, {146, -38}}));
    ASSERT_EQ(feed->dispatched.size(), 1u);
    const std::optional<miravolt_api::GeographyData> written = locationOf(feed->dispatched.back());
    ASSERT_TRUE(written);
    // Three points went in and four come out: the first one, 145 -37, is repeated to close the
    // ring.
    EXPECT_EQ(wktOf(*written), "POLYGON ((145 -37, 146 -37, 146 -38, 145 -37))");
    EXPECT_FALSE(written->pin());
    EXPECT_TRUE(layer->hasChange());
    EXPECT_EQ(layer->focusedItem()->geography()->kind(), map::GeographyKind::polygon);
    // A lower bound, so the test does not depend on how many signals one edit sends.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(feed->dispatched.back()->i(), 1) << "one state after the opened one";
}

TEST_F(EditingLayerTest, UndoDropsThePendingChangeAndTheStoredGeographyShowsAgain)
{
    open(pinAt(-37, 145));
    // A copy of the item and not its pointer, since the comparisons below are by content and the
    // layer gets other item objects as the record changes.
    const map::MappedItem stored = *layer->focusedItem();
    layer->addLineArea({-37, 145}, path({{145, -37}, {146, -38}}), false);
    ASSERT_TRUE(layer->hasChange());
    EXPECT_FALSE(*layer->focusedItem() == stored);

    layer->undo();
    EXPECT_FALSE(layer->hasChange());
    // The undo is dispatched as a state too, one whose record has no change of the location left.
    EXPECT_FALSE(feed->dispatched.back()->objectRecord().hasChange(location));
    EXPECT_TRUE(*layer->focusedItem() == stored);

    // Without a pending change nothing visible changes.
    layer->undo();
    EXPECT_FALSE(layer->hasChange());
    EXPECT_TRUE(*layer->focusedItem() == stored);
}

TEST_F(EditingLayerTest, ClearingWritesAnEmptyGeographyThatLeavesTheMap)
{
    open(locationText("LINESTRING (145 -37, 146 -38)"));
    layer->clearMapObject();
    const std::optional<miravolt_api::GeographyData> written = locationOf(feed->dispatched.back());
    ASSERT_TRUE(written);
    // A size of zero means that no field is set. The geography is written as an empty message and
    // not as null, so locationOf() still returns a value.
    EXPECT_EQ(written->ByteSizeLong(), 0u) << written->DebugString();
    // The focused item stays after clearing; it is missing from the mapped items because it has no
    // centroid.
    ASSERT_NE(layer->focusedItem(), nullptr);
    EXPECT_FALSE(layer->focusedItem()->centroid());
    EXPECT_TRUE(layer->mappedItems().empty());
}

TEST_F(EditingLayerTest, MoveMakesAPinAtThePositionWhenItsCentroidIsValid)
{
    open(locationText("LINESTRING (145 -37, 146 -38)"));
    layer->move({-36.5, 144.5});
    std::optional<miravolt_api::GeographyData> written = locationOf(feed->dispatched.back());
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->pin());
    // The pin replaces the line: the old text is dropped and not kept beside the new coordinates.
    EXPECT_FALSE(written->has_wkt());
    EXPECT_EQ(written->latitude(), -36.5);
    EXPECT_EQ(written->longitude(), 144.5);

    const std::size_t writes = feed->dispatched.size();
    // Latitude 95 lies outside -90 to 90, and a latitude of 0 is not accepted as a valid centroid
    // either, so neither move writes a state.
    layer->move({95, 144.5});
    layer->move({0, 144.5});
    EXPECT_EQ(feed->dispatched.size(), writes);
}

TEST_F(EditingLayerTest, ALockedRequestIsEditableExactlyWhenCompletedRequestEditingIsOn)
{
    struct Case {
        miravolt_api::ObjectType type;
        bool locked;
        std::optional<std::string> setting;
        bool editable;
    };
    // The setting matters just for a locked request: "true" opens it, while "false" and unset keep
    // it closed. A locked asset stays closed even with "true", and an unlocked request is editable
    // even with "false".
    const std::vector<Case> cases{
        {miravolt_api::ObjectType_Asset, false, std::nullopt, true},
        {miravolt_api::ObjectType_Asset, true, std::nullopt, false},
        {miravolt_api::ObjectType_Asset, true, "true", false},
        {miravolt_api::ObjectType_Request, true, "true", true},
        {miravolt_api::ObjectType_Request, true, "false", false},
        {miravolt_api::ObjectType_Request, true, std::nullopt, false},
        {miravolt_api::ObjectType_Request, false, "false", true},
    };
    for (const Case &c : cases) {
        // Loaded before open(), so the setting is in place whenever the layer reads it.
        loadFlag(meta::SystemPreference::completedRequestEditing(), c.setting);
        open(pinAt(-37, 145), std::nullopt, c.type);
        // Locked after the layer was built, so canEdit() has to go by the controller's present
        // state and not by the one it was opened with.
        if (c.locked)
            lock();
        const std::string name = std::to_string(c.type) + (c.locked ? " locked, " : " open, ") + c.setting.value_or("unset");
        EXPECT_EQ(layer->canEdit(), c.editable) << name;
        const std::size_t before = feed->dispatched.size();
        layer->move({-36.5, 144.5});
        // The same move is valid for an unlocked record, so a missing state can only come from the
        // edit permission.
        EXPECT_EQ(feed->dispatched.size(), before + (c.editable ? 1 : 0)) << name;
    }
}

TEST_F(EditingLayerTest, AFailedEditIsPrintedAndShownAndChangesNothing)
{
    open(locationText("LINESTRING (145 -37, 146 -38)"));
    // Drops what opening the record printed, so the text checked below comes from the two edits.
    console.clear();
    // A line of one point cannot be built, and the text in the next call is no WKT. Each of the
    // two calls adds one shown error, so index 1 below belongs to the text.
    layer->addLineArea({-37, 145}, path({{147, -39}}), false);
    layer->addFreeShapeArea({-37, 145}, "not a shape", false);
    EXPECT_TRUE(feed->dispatched.empty());
    EXPECT_FALSE(layer->hasChange());
    EXPECT_TRUE(console.contains("Failed to update geometry: ")) << console.text();
    EXPECT_TRUE(console.contains("Failed to update geometry: Invalid geometry")) << console.text();
    ASSERT_EQ(shownErrors.size(), 2u);
    EXPECT_NE(shownErrors[1].find("Failed to update geometry: Invalid geometry"), std::string::npos) << shownErrors[1];

    // A merge GEOS finds invalid is refused the same way.
    open(locationText("POLYGON ((140 -40, 150 -40, 150 -30, 140 -30, 140 -40), "
                      "(144 -36, 146 -36, 146 -34, 144 -34, 144 -36))"));
    // The stored square has a hole from 144 to 146 and from -36 to -34, and this triangle lies
    // wholly inside the hole. The console still holds the earlier failures, so the check looks for
    // the longer message about the merge.
    layer->addPolygonArea({-35, 145}, path({{144.5, -35.5}, {145.5, -35.5}, {145.5, -34.5}}));
    EXPECT_TRUE(feed->dispatched.empty());
    EXPECT_TRUE(console.contains("Failed to update geometry: Invalid merged geometry: ")) << console.text();
}

TEST_F(EditingLayerTest, TheSettersPrintEachChangeOfItemAndIgnoreAnEqualOne)
{
    // With neither an own nor a parent location both old centroids print as null.
    open(std::nullopt);
    const auto item = std::make_shared<const map::MappedItem>(editing_testing::assetItem(pinAt(-37, 145)));
    console.clear();
    layer->setFocusedItem(item);
    EXPECT_EQ(console.text(), "old centroid null != new centroid LatLng(latitude:-37, longitude:145), "
                              "Set focused item LatLng(latitude:-37, longitude:145)\n");
    console.clear();
    // Another object with equal content: the setter compares items by value, prints nothing and
    // keeps the pointer it already had.
    layer->setFocusedItem(std::make_shared<const map::MappedItem>(editing_testing::assetItem(pinAt(-37, 145))));
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(layer->focusedItem(), item);

    layer->setParentItem(item);
    // The console is not cleared between the two calls, so the text below holds both lines, first
    // null to the item and then the item to null.
    layer->setParentItem(nullptr);
    EXPECT_EQ(console.text(), "old parent centroid null != new parent centroid LatLng(latitude:-37, longitude:145), "
                              "Set parent item LatLng(latitude:-37, longitude:145)\n"
                              "old parent centroid LatLng(latitude:-37, longitude:145) != new parent centroid null, "
                              "Set parent item null\n");
}

TEST_F(EditingLayerTest, ItFollowsTheControllerUntilDisposed)
{
    open(pinAt(-37, 145));
    EXPECT_EQ(layer->key(), controller->state->recordKey().storageKey());
    QSignalSpy changed(&*layer, &map::MapGeometryDataSource::changed);

    auto moved = TestRecordState::copyOf(controller->state);
    // The new location is a pending change on the copied record, so the layer has to show the
    // current value and not the stored one.
    moved->record = moved->record.updated({{location, meta::makeUpdate(geographyValue(pinAt(-36, 144)))}});
    controller->setState(moved);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(layer->focusedItem()->centroid(), (meta::LatLng{-36, 144}));

    // Disposing ends the subscription once, and the state set afterwards must not raise the signal
    // count.
    layer->dispose();
    EXPECT_EQ(controller->unsubscribed, 1);
    controller->setState(TestRecordState::copyOf(controller->state));
    EXPECT_EQ(changed.count(), 1);
}

TEST(EditingLayerStylesTest, TheStylesComeFromTheRecordsSourceMessage)
{
    miravolt_api::Style red;
    red.set_styletype("line_style");
    miravolt_api::Style blue;
    blue.set_styletype("shape_style");

    miravolt_api::RequestEntity request;
    *request.mutable_mapstyle() = red;
    miravolt_api::AssetEntity asset;
    *asset.mutable_mapstyle() = red;
    *asset.mutable_parentmapstyle() = blue;
    miravolt_api::DefectEntity defect;
    *defect.mutable_parentmapstyle() = blue;
    miravolt_api::ActionEntity action;
    *action.mutable_mapstyle() = red;
    const miravolt_api::MapViewEntity mapView;

    // "none" stands for no style at all, while an empty string is a style whose type is not set.
    // The table needs both to tell an unset field from a message that offers no such style.
    const auto styleType = [](const std::optional<miravolt_api::Style> &style) {
        return style ? style->styletype() : std::string("none");
    };
    struct Case {
        const char *name;
        const google::protobuf::Message *source;
        const char *mapStyle;
        const char *parentMapStyle;
    };
    // A defect without a map style still gives a default style with an empty type, and so does an
    // action without a parent style. A request has no parent style to offer and gives "none", as
    // do another message type and a null source.
    const std::vector<Case> cases{
        {"request", &request, "line_style", "none"},
        {"asset", &asset, "line_style", "shape_style"},
        {"defect, its map style unset", &defect, "", "shape_style"},
        {"action, its parent style unset", &action, "line_style", ""},
        {"another type", &mapView, "none", "none"},
        {"no source", nullptr, "none", "none"},
    };
    for (const Case &c : cases) {
        const map::EditingLayerStyles styles = map::editingLayerStyles(c.source);
        EXPECT_EQ(styleType(styles.mapStyle), c.mapStyle) << c.name;
        EXPECT_EQ(styleType(styles.parentMapStyle), c.parentMapStyle) << c.name;
    }
}

} // namespace map_editing_layer_data_source_test
