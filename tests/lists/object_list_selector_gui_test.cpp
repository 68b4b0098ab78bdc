// The list selector over the fixture server's "Assets": ticking several assets gives one
// combined key on "Select", "Cancel" cancels whatever is ticked, and the selection controller
// is disposed when the selector ends.
#include "lists/object_list_selector.h"

#include "lists/list_item_tile.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_view.h"
#include "lists/selector_style_object_list_item.h"
#include "support/screenshot.h"
#include "lists/object_view_list_with_search.h"
#include "meta/keys/object_key.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "widgets/buttons/text_button.h"

#include "wait_until.h"

#include <QDialog>
#include <QListView>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace lists;
using lists_testing::waitUntil;
using miravolt_api::ObjectKey;

// The tests compare keys by value, so a key built here equals the one the list holds for the same
// id.
ObjectKey asset(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// Members are destroyed in reverse order: the window and the dialogs below it go first, while the
// session they use is still there.
class ObjectListSelectorTest : public ::testing::Test {
protected:
    ObjectListSelectorTest()
    {
        window.resize(1000, 800);
        window.show();
    }

    // Looks the dialog up afresh on each call and gives null while none is open, so callers poll
    // it instead of keeping the pointer. The cast is needed because the method is const and the
    // lookup takes a mutable widget.
    ObjectSelectorContent *content() const
    {
        ObjectSelectorDialog *dialog = openObjectSelectorDialog(const_cast<QWidget *>(&window));
        return dialog ? dialog->content() : nullptr;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    QWidget window;
};

TEST_F(ObjectListSelectorTest, TickedAssetsTravelAsOneKeyAndCancelCancels)
{
    // The same steps run twice, ending once with "Select" and once with "Cancel", so the ticks are
    // identical and the button alone decides the result.
    for (const bool select : {true, false}) {
        // Made anew for each round, since the selector disposes the controller it was given when
        // it ends.
        SelectionController<ObjectKey> controller(true);
        ObjectListSelectorOptions options;
        options.isMultiSelect = true;
        options.selectionControllerData = &controller;
        auto result = testing_support::startTask(
            showObjectListSelector(&window, query::ContextQuery::forContext("Assets"), std::move(options)));
        ASSERT_TRUE(waitUntil([&] { return content() != nullptr; }));
        EXPECT_EQ(content()->titleBar()->findChild<QLabel *>("selectorTitle")->text(), "Selector");
        auto *list = content()->findChild<ObjectListView *>();
        ASSERT_TRUE(list);
        // Ticked as 7, then 3: the combined key keeps the order of ticking and reads "[7, 3]", not
        // a sorted list.
        controller.select(asset(7));
        controller.select(asset(3));
        // The button may not exist yet or may still be disabled, so both are polled; a click on a
        // disabled button would do nothing.
        ASSERT_TRUE(waitUntil([&] { return content()->button("Select") && !content()->button("Select")->isDisabled(); }));
        if (select) {
            controller.deselect(asset(3));
            controller.deselect(asset(7));
            EXPECT_TRUE(waitUntil([&] { return content()->button("Select")->isDisabled(); }))
                << "unticking the last key disables Select";
            // Ticked again in the same order as before, because the text of the combined key
            // depends on it.
            controller.select(asset(7));
            controller.select(asset(3));
            ASSERT_TRUE(waitUntil([&] { return !content()->button("Select")->isDisabled(); }));
            QTest::mouseClick(content()->button("Select"), Qt::LeftButton);
        } else {
            QTest::mouseClick(content()->button("Cancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return result.isDone(); }));
        if (select) {
            const auto *made = selectionMade(result.value());
            ASSERT_TRUE(made);
            EXPECT_EQ(made->action, "Select");
            EXPECT_EQ(made->value.objecttype(), miravolt_api::ObjectType_Asset);
            EXPECT_EQ(made->value.stringvalue(), "[7, 3]");
        } else {
            EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value())) << "Cancel never starts the pick";
        }
        // A live controller would hand out a subscription id; 0 is its answer once disposed.
        EXPECT_EQ(controller.subscribe([](const auto &) {}), 0) << "the supplied controller is disposed";
        // Carries out the pending deleteLater calls now, so that the next round's lookup does not
        // meet widgets left from this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ObjectListSelectorTest, ALoneStandardActionCompletesAtOnceUnlessTheNoneTileIsShown)
{
    // A query whose context takes an asset type as its parameter; for type 5 the fixture server
    // offers a single action, which is what lets the selector decide alone.
    const auto valveActions = [] {
        query::ContextQueryContextOptions options;
        options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 5});
        return query::ContextQuery::forContext("StandardActionsAvailableForAssetType", options);
    };
    std::vector<int> rows;
    ObjectListSelectorOptions options;
    // Receives the index of the row in the record set, here 0, while the result carries the row's
    // key, here 11.
    options.onRowSelected = [&rows](const miravolt_api::RecordSet &, int row) { rows.push_back(row); };
    // The options are copied, not moved, because the second half of the test uses them again with
    // a tile added.
    auto result = testing_support::startTask(showObjectListSelector(&window, valveActions(), options));
    ASSERT_TRUE(waitUntil([&] { return result.isDone(); }));
    const auto *made = selectionMade(result.value());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->action, "Select");
    EXPECT_EQ(made->value.int32value(), 11);
    EXPECT_EQ(rows, std::vector<int>{0});
    QCoreApplication::processEvents();

    // The tile is a second possible choice beside the one row, so the row can no longer be taken
    // without asking.
    options.adhocTileBuilder = [](SelectionController<ObjectKey> *controller, QWidget *parent) -> QWidget * {
        return new AdhocTile(QStringLiteral("<none>"), asset(0), controller, false, parent);
    };
    auto waiting = testing_support::startTask(showObjectListSelector(&window, valveActions(), options));
    ASSERT_TRUE(waitUntil([&] { return content() && content()->findChild<AdhocTile *>(); }));
    // The condition is never true, so this simply runs the event loop for 1.5 seconds and gives a
    // wrong early completion the time to show itself.
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(waiting.isDone()) << "with a <none> tile the selector waits";
    // Ends the selector so that its task finishes before the options and the window go out of
    // scope.
    content()->cancel();
    ASSERT_TRUE(waitUntil([&] { return waiting.isDone(); }));
}

TEST_F(ObjectListSelectorTest, TheSelectorWithSearchOffersThreeTabsAndEndsOnAPick)
{
    for (const bool pick : {true, false}) {
        auto result = testing_support::startTask(
            showObjectListSelectorWithSearch(&window, query::ContextQuery::forContext("Assets"), "Relate assets"));
        QDialog *dialog = nullptr;
        // The lambda assigns the dialog as it tests it, so the pointer is set as soon as the wait
        // succeeds.
        ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<QDialog *>("ObjectListSelectorWithSearch")); }));
        auto *view = dialog->findChild<ObjectViewListWithSearch *>();
        ASSERT_TRUE(view);
        QTabWidget *tabs = view->tabs();
        ASSERT_EQ(tabs->count(), 3);
        // Object name, tab text and tool tip in tab order. The tab texts end with a space and the
        // tool tips do not.
        const std::tuple<const char *, const char *, const char *> expected[] = {
            {"view_list_tab", "View List ", "View List"},
            {"recent_items_tab", "Recent Items ", "Recent Items"},
            {"find_tool_tab", "Find Tool ", "Find Tool"},
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tabs->widget(i)->objectName(), std::get<0>(expected[i]));
            EXPECT_EQ(tabs->tabText(i), std::get<1>(expected[i]));
            EXPECT_EQ(tabs->tabToolTip(i), std::get<2>(expected[i]));
        }
        auto *find = qobject_cast<RelatedObjectRecordListView *>(tabs->widget(2));
        ASSERT_TRUE(find);
        EXPECT_TRUE(find->listView()->currentQuery().withoutDefaultCriteria()) << "the find tool lists without defaults";
        if (pick) {
            // Selects through the view's shared selection instead of clicking a row; the find
            // tool's Relate button follows that selection.
            view->selection().addRemoveObjectKeysOnSelection(asset(12));
            ASSERT_TRUE(waitUntil([&] { return !find->relateButton()->isDisabled(); }));
            QTest::mouseClick(find->relateButton(), Qt::LeftButton);
        } else {
            // Closing from the title bar must end the task as a cancel too, or a caller awaiting
            // the result would never resume.
            QTest::mouseClick(view->titleBar()->findChild<QWidget *>("selectorClose"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return result.isDone(); }));
        if (pick) {
            const auto *made = selectionMade(result.value());
            ASSERT_TRUE(made);
            EXPECT_EQ(made->action, "Select");
            // Even a single asset travels as a list in the string value, "[12]", unlike the plain
            // number of a single-choice selector.
            EXPECT_EQ(made->value.stringvalue(), "[12]");
        } else {
            EXPECT_TRUE(std::holds_alternative<SelectionCancelled>(result.value()));
            EXPECT_EQ(actionOf(result.value()), "Cancel");
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(ObjectListSelectorTest, RelateHandsOnOneKeyForTheSelectedAssets)
{
    // Declared before the views, which keep a pointer to it, so it outlives them.
    MultipleSelectionController selection;
    std::vector<std::pair<std::string, std::string>> related;
    RelatedObjectRecordListView view(
        query::ContextQuery::forContext("Assets"),
        [&related](const ObjectKey &key, const std::string &text) { related.emplace_back(key.stringvalue(), text); },
        &selection, &window);
    EXPECT_TRUE(view.clearButton()->isDisabled()) << "nothing selected";
    EXPECT_TRUE(view.relateButton()->isDisabled());
    selection.addRemoveObjectKeysOnSelection(asset(12));
    selection.addRemoveObjectKeysOnSelection(asset(40));
    ASSERT_FALSE(view.relateButton()->isDisabled());
    QTest::mouseClick(view.relateButton(), Qt::LeftButton);
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(related[0].first, "[12, 40]");
    // The second argument of the action is the text form of the combined key, so both arguments
    // describe the same two assets.
    EXPECT_EQ(related[0].second, meta::objectKeyString(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.stringValue = "[12, 40]"})));
    EXPECT_EQ(selection.selectedObjectKeys().size(), 2u) << "the selection stays";
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(selection.selectedObjectKeys().empty());
    EXPECT_TRUE(view.relateButton()->isDisabled());

    // Shares the selection just cleared but has an empty action. Asset 3 is added so that Relate
    // is enabled and the click really reaches the handler.
    RelatedObjectRecordListView silent(query::ContextQuery::forContext("Assets"), {}, &selection, &window);
    selection.addRemoveObjectKeysOnSelection(asset(3));
    QTest::mouseClick(silent.relateButton(), Qt::LeftButton);
    EXPECT_EQ(related.size(), 1u) << "without an action Relate does nothing visible";
}

TEST_F(ObjectListSelectorTest, ATapOnASelectorRowMakesItCurrent)
{
    auto result = testing_support::startTask(showObjectListSelector(&window, query::ContextQuery::forContext("Assets")));
    ObjectList *list = nullptr;
    // Dialog, view, list, layout, model and rows come into being one after another, so each step
    // is checked for null on each poll and the list is read again.
    ASSERT_TRUE(waitUntil([&] {
        auto *view = content() ? content()->findChild<ObjectListView *>() : nullptr;
        list = view ? view->objectList() : nullptr;
        return list && list->narrowLayout() && list->narrowLayout()->listView()->model() &&
               list->narrowLayout()->listView()->model()->rowCount() > 0;
    }));
    QListView *rows = list->narrowLayout()->listView();
    EXPECT_LT(rows->visualRect(rows->model()->index(0, 0)).height(), 90) << "compact selector-style rows";
    EXPECT_TRUE(content()->button("Select")->isDisabled());
    // Item views take mouse events on their viewport, so the click goes there, at the centre of
    // the second row's rectangle.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(1, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !content()->button("Select")->isDisabled(); })) << "a tap selects the row";
    testing_support::saveScreenshot(&window, "object_list_selector");
    QTest::mouseClick(content()->button("Select"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.isDone(); }));
    const auto *made = selectionMade(result.value());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->value.objecttype(), miravolt_api::ObjectType_Asset);
    // No controller was supplied and one row was tapped, so the key holds a plain id and not a
    // list in its string value.
    EXPECT_GT(made->value.int32value(), 0);
}

TEST(SelectorStyleObjectListItemTest, TitleSubtitleAndTwoTaps)
{
    // A line break becomes a space, so a title with several lines flows as one text.
    EXPECT_EQ(selectorItemTitle("Pump\nstation 3"), "Pump station 3");
    EXPECT_FALSE(selectorItemSubtitle({"North"})) << "one subtitle shows no subtitle line";
    // Of two subtitles the first is shown; with one the function returns no value, which differs
    // from returning an empty text.
    EXPECT_EQ(selectorItemSubtitle({"North", "Pump"}), "North");
    // Single choice. The item is never put in a window; the clicks are sent straight to the
    // widget.
    SelectionController<ObjectKey> controller(false);
    record::ObjectSummary summary;
    summary.objectKey = asset(5);
    summary.title = "Pump\nstation";
    SelectorStyleObjectListItem item({}, summary, &controller);
    item.resize(300, 48);
    EXPECT_EQ(item.content().title, "Pump station");
    EXPECT_EQ(item.content().titleMaxLines, 2);
    QTest::mouseClick(&item, Qt::LeftButton);
    EXPECT_TRUE(controller.isSelected(asset(5)));
    QTest::mouseClick(&item, Qt::LeftButton);
    EXPECT_FALSE(controller.isSelected(asset(5))) << "a second tap deselects";
    controller.select(asset(5));
    // The result of the wait is ignored on purpose, as the check below reports the failure with
    // its message.
    waitUntil([&] { return item.content().selected; }, 2000);
    EXPECT_TRUE(item.content().selected) << "the mark follows the controller's events";
}

TEST(ObjectListSelectorRulesTest, RowsAreFoundByTheirIdColumnInAnyCase)
{
    miravolt_api::RecordSet set;
    set.add_columns()->set_alias("Name");
    // The alias is spelled "Id" and sits in the second column, so the lookup has to go by name,
    // without regard to case, and not by position.
    set.add_columns()->set_alias("Id");
    for (int id : {4, 9}) {
        miravolt_api::RecordRow *row = set.add_rows();
        row->add_columns()->set_stringvalue("x");
        *row->add_columns()->mutable_objectkeyvalue() = asset(id);
    }
    // Assets 4 and 9 are rows 0 and 1, so asset 9 is found at 1. Asset 5 is in no row and gives no
    // index, which callers must tell apart from row 0.
    EXPECT_EQ(rowOfKey(set, asset(9)), 1);
    EXPECT_FALSE(rowOfKey(set, asset(5)));
    // The rows keep their keys and only the alias changes, which shows that the alias decides
    // where keys are looked for.
    set.mutable_columns(1)->set_alias("Key");
    EXPECT_FALSE(rowOfKey(set, asset(9))) << "no identity column";
}

} // namespace
