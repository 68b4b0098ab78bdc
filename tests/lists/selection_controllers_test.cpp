// The multiple-selection controller of a list page and the generic selection controller with
// its events.
#include "lists/multiple_selection_controller.h"
#include "lists/selection_controller.h"

#include "record_set_builder.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using lists::MultipleSelectionController;
using lists_testing::objectKey;
using namespace miravolt_api;

// The id goes into the string value, so the tests can set a key of the same type and the same
// digits against one with an integer id.
ObjectKey textKey(ObjectType type, std::string id)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue(std::move(id));
    return key;
}

// Makes a key whose id is a timestamp, the kind that isSelected does not find again even when an
// equal key was added.
ObjectKey stampKey(ObjectType type, std::int64_t seconds)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.mutable_timestampvalue()->set_seconds(seconds);
    return key;
}

TEST(MultipleSelectionControllerTest, TickingTwiceUnticksButSelectAllKeepsTheTick)
{
    MultipleSelectionController controller;
    QSignalSpy changes(&controller, &MultipleSelectionController::changed);
    const ObjectKey pump = objectKey(ObjectType_Asset, 12);

    // The call is a toggle: the first one adds the key and the second takes it out. Both change
    // the selection, so both emit changed.
    controller.addRemoveObjectKeysOnSelection(pump);
    controller.addRemoveObjectKeysOnSelection(pump);
    EXPECT_TRUE(controller.selectedObjectKeys().empty());
    EXPECT_EQ(changes.count(), 2);

    // The spy keeps adding up, so it is emptied here to count the next two calls from zero.
    changes.clear();
    // With the last argument true the call can add but not remove. The second call finds the key
    // held, changes nothing and stays silent, which gives one signal instead of two.
    controller.addRemoveObjectKeysOnSelection(pump, std::nullopt, true);
    controller.addRemoveObjectKeysOnSelection(pump, std::nullopt, true);
    EXPECT_EQ(controller.selectedObjectKeys().size(), 1u);
    EXPECT_EQ(changes.count(), 1);
}

TEST(MultipleSelectionControllerTest, ASecondKeyIsHeldAndTheRowKeyGoesToCommands)
{
    MultipleSelectionController controller;
    const ObjectKey inspection = objectKey(ObjectType_Inspection, 4);
    const ObjectKey defect = objectKey(ObjectType_Defect, 40);
    // The row key comes first and the held key second. The entry is matched by both, while
    // getApiKeysForSelection hands out the row key.
    controller.addRemoveObjectKeysOnSelection(inspection, defect);
    controller.addRemoveObjectKeysOnSelection(objectKey(ObjectType_Asset, 15));

    EXPECT_TRUE(controller.isSelected(inspection, defect));
    EXPECT_FALSE(controller.isSelected(inspection));
    ASSERT_EQ(controller.getApiKeysForSelection().size(), 2u);
    EXPECT_EQ(controller.getApiKeysForSelection()[0].SerializeAsString(), inspection.SerializeAsString());
    // The type comes from the held defect key of the first entry, not from its inspection row key
    // or from the asset added later.
    EXPECT_EQ(controller.initializeObjectType(), ObjectType_Defect);

    // Removal looks at the held key, so naming the defect drops the whole entry and leaves asset
    // 15.
    controller.removeSelectedKeys({defect});
    EXPECT_EQ(controller.stringContainingSelectedObjectIDs(), "[15]");
    controller.clearListOnDispose();
    EXPECT_EQ(controller.stringContainingSelectedObjectIDs(), "[]");
}

TEST(MultipleSelectionControllerTest, KeysMatchByTypeAndTheSameKindOfId)
{
    MultipleSelectionController controller;
    controller.addRemoveObjectKeysOnSelection(objectKey(ObjectType_Asset, 12));
    controller.addRemoveObjectKeysOnSelection(objectKey(ObjectType_Asset, 15));
    controller.addRemoveObjectKeysOnSelection(textKey(ObjectType_Filter, "/7"));
    controller.addRemoveObjectKeysOnSelection(stampKey(ObjectType_Action, 100));

    EXPECT_TRUE(controller.isSelected(objectKey(ObjectType_Asset, 12)));
    EXPECT_FALSE(controller.isSelected(objectKey(ObjectType_Action, 12)));
    // An integer 12 and the text "12" do not match, even under the same object type.
    EXPECT_FALSE(controller.isSelected(textKey(ObjectType_Asset, "12")));
    EXPECT_TRUE(controller.isSelected(textKey(ObjectType_Filter, "/7")));
    EXPECT_FALSE(controller.isSelected(stampKey(ObjectType_Action, 100)));

    controller.removeSelectedKeys({textKey(ObjectType_Filter, "/7"), stampKey(ObjectType_Action, 100)});
    // The ids stand in the order in which they were ticked, and neither the text id nor the
    // timestamp is left in the list.
    EXPECT_EQ(controller.stringContainingSelectedObjectIDs(), "[12, 15]");
}

TEST(MultipleSelectionControllerTest, PagingTitleAndObjectType)
{
    MultipleSelectionController controller;
    // With nothing selected and no type given, the controller falls back to Asset.
    EXPECT_EQ(controller.initializeObjectType(), ObjectType_Asset);
    EXPECT_EQ(MultipleSelectionController::forType(ObjectType_Defect)->initializeObjectType(), ObjectType_Defect);

    // Pages start at 1, so two steps give 3. Passing true goes back to 1 instead of stepping, and
    // isPaginating is false again there.
    controller.updatePageNumber();
    controller.updatePageNumber();
    EXPECT_EQ(controller.currentPage(), 3);
    EXPECT_TRUE(controller.isPaginating());
    controller.updatePageNumber(true);
    EXPECT_EQ(controller.currentPage(), 1);
    EXPECT_FALSE(controller.isPaginating());

    EXPECT_EQ(controller.title(), "");
    EXPECT_EQ(controller.currentPageFilterID(), 0);
    Filter filter;
    filter.set_filterid(7);
    filter.set_filtername("Pumps");
    controller.setFilter(filter);
    EXPECT_EQ(controller.title(), "Pumps");
    EXPECT_EQ(controller.currentPageFilterID(), 7);
}

using Event = lists::SelectionEvent<std::string>;

// Flattens the events into one line to compare order and content together. Items are joined
// without a separator, so {"c", "a"} reads "selected(ca);" and an empty selection reads
// "selected();".
std::string describe(const std::vector<Event> &events)
{
    std::string out;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::SelectionCleared) {
            out += "cleared;";
            continue;
        }
        out += "selected(";
        for (const std::string &item : event.items)
            out += item;
        out += ");";
    }
    return out;
}

TEST(SelectionControllerTest, SingleModeClearsBeforeEachSelection)
{
    lists::SelectionController<std::string> controller;
    std::vector<Event> events;
    controller.subscribe([&](const Event &event) { events.push_back(event); });

    controller.select("a");
    controller.select("b");
    // Selecting the item that is already selected queues nothing, so the expected text has two
    // pairs and not three.
    controller.select("b");
    EXPECT_TRUE(events.empty()) << "events come after the operation";
    testing_support::processPendingEvents();
    EXPECT_EQ(describe(events), "cleared;selected(a);cleared;selected(b);");
    EXPECT_EQ(controller.selection(), (std::vector<std::string>{"b"}));

    events.clear();
    // "a" was already replaced by "b", so this has no event. Deselecting "b" then reports an empty
    // selection rather than a cleared one.
    controller.deselect("a");
    controller.deselect("b");
    testing_support::processPendingEvents();
    EXPECT_EQ(describe(events), "selected();");
}

TEST(SelectionControllerTest, MultiModeSetSelectionAndLateListeners)
{
    // True turns on multiple selection: a second select adds to the first, and no cleared event
    // comes in between.
    lists::SelectionController<std::string> controller(true);
    std::vector<Event> early;
    controller.subscribe([&](const Event &event) { early.push_back(event); });
    controller.select("a");
    controller.select("b");

    std::vector<Event> late;
    // The events for "a" and "b" are still waiting at this point, yet the new listener does not
    // get them: an event reaches those who were subscribed when its operation ran.
    controller.subscribe([&](const Event &event) { late.push_back(event); });
    // Replaces the whole selection with one event, keeping the given order and dropping "b".
    controller.setSelection({"c", "a"});
    testing_support::processPendingEvents();
    EXPECT_EQ(describe(early), "selected(a);selected(b);selected(ca);");
    EXPECT_EQ(describe(late), "selected(ca);");
    EXPECT_TRUE(controller.isSelected("c"));
    EXPECT_FALSE(controller.isSelected("b"));

    controller.clear();
    // The event of clear() is still queued here, and dispose() keeps it from being delivered.
    controller.dispose();
    testing_support::processPendingEvents();
    EXPECT_EQ(describe(late), "selected(ca);") << "nothing after dispose";
}

} // namespace
