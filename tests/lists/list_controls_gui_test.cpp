// The sort-order menu, the count badge with its filter menu, the map button and the
// long-press selection of a card, on small data sources without a server.
#include "lists/expandable_object_list_item.h"
#include "lists/list_dependencies.h"
#include "lists/list_overlay_controls.h"
#include "lists/list_page_markers.h"
#include "lists/object_list_row_model.h"
#include "lists/sort_list_button.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "record_set_builder.h"

#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace lists_testing;
using testing_support::processPendingEvents;

TEST(SortOrderMenuTest, OnlyTheCurrentColumnShowsTheMarkUpsideDownWhenDescending)
{
    // Declared before the menu, whose callback refers to it.
    std::vector<std::string> chosen;
    // The sort order given here is by AssetID with false for ascending, so the mark belongs to
    // AssetID and is flipped.
    lists::ContextQuerySortOrderSelectorMenuItems menu({"ID", "__TITLE", "AssetID", "Description"},
                                                       [&chosen](std::string alias) { chosen.push_back(alias); },
                                                       {"Assets", "AssetID", false}, false);
    EXPECT_EQ(menu.toolTip(), QStringLiteral("Sort"));
    ASSERT_EQ(menu.actions().size(), 4);
    // Title comes first although "__TITLE" is the second alias passed in, so the entries do not
    // follow the order of the list. The label also differs from the alias.
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Title"));
    EXPECT_TRUE(menu.showsMark("AssetID"));
    EXPECT_FALSE(menu.showsMark("Description"));
    EXPECT_TRUE(menu.markFlipped());
    menu.actionFor("Description")->trigger();
    // The callback gets the column's alias and not the text shown in the menu.
    EXPECT_EQ(chosen, std::vector<std::string>{"Description"});
}

TEST(CountBadgeTest, TheFilterMenuTogglesOneNamePerChoiceAndHandsOnTheWholeSet)
{
    std::vector<std::set<std::string>> calls;
    QWidget window;
    // The count of 12 is passed with the flag for further records, which gives "12 or more".
    // "Open" is the one filter already chosen out of two.
    auto *badge = new lists::ContextQueryCountButton(
        12, true, {"Open", "Completed"}, {"Open"},
        [&calls](std::set<std::string> names) { calls.push_back(std::move(names)); }, &window);
    EXPECT_EQ(badge->text(), QStringLiteral("12 or more"));
    // The button is used through its pointer below, so the test stops here if there is none.
    ASSERT_TRUE(badge->hasFilters());
    lists::ContextQueryFilterSelectorButton *button = badge->filterButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Filters"));
    QList<QAction *> entries = button->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_EQ(entries[0]->font().weight(), QFont::Bold);
    // "Open" was chosen, so this switches it off and hands on an empty set.
    entries[0]->trigger();
    // Asks the menu for its actions again instead of using `entries`, so the test does not depend
    // on the old actions surviving the first choice.
    button->menu()->actions()[1]->trigger();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::set<std::string>{});
    // The button keeps the set between choices: after "Open" was removed, "Completed" is added to
    // an empty set and not to the initial one.
    EXPECT_EQ(calls[1], std::set<std::string>{"Completed"});
    window.resize(200, 40);
    window.show();
    testing_support::saveScreenshot(&window, QStringLiteral("count_badge"));

    // Without any filter to offer, the button stays but cannot be pressed.
    lists::ContextQueryFilterSelectorButton empty({}, {}, [](std::set<std::string>) {});
    EXPECT_FALSE(empty.isEnabled());

    // On an object list page the badge never opens the filter menu.
    QWidget page;
    lists::ObjectListPageMarker marker;
    // The marker is provided before the badge is created, and the badge gets the page as its
    // parent, which is how it can find the marker while it is built.
    meta::provide(&page, &marker);
    // A stack widget with a stack parent has to be declared after it: it is destroyed first and
    // removes itself from the page, which then does not delete it again.
    lists::ContextQueryCountButton inPage(0, true, {"Open"}, {}, [](std::set<std::string>) {}, &page);
    EXPECT_FALSE(inPage.hasFilters());
    // With a count of 0 the flag for further records has no effect, and the text is not "0 or
    // more".
    EXPECT_EQ(inPage.text(), QStringLiteral("no records"));
}

TEST(MapButtonTest, OpensTheMapOfTheQueryWithTheTypeInTheTitleBarForm)
{
    std::vector<lists::ShowListRequest> requests;
    // Takes the place of opening a list page, so that a click just records its request. The
    // replacement holds while `dependencies` is in scope.
    lists::ScopedListDependencies dependencies({.showList = [&requests](QWidget *, const lists::ShowListRequest &r) {
        requests.push_back(r);
    }});
    // The record set has no rows; the button needs just the type of its results.
    const auto source = lists::RecordDataSource::create(
        RecordSetBuilder().identity(miravolt_api::ObjectType_Asset).resultType(miravolt_api::ObjectType_Asset).build(),
        std::nullopt);
    // Both buttons get the same source and query and differ in the last argument, so a difference
    // between their requests comes from the form alone.
    lists::ObjectListMapButton titleBar(source, query::ContextQuery::forContext("Assets"), true);
    lists::ObjectListMapButton floating(source, query::ContextQuery::forContext("Assets"), false);
    EXPECT_EQ(titleBar.toolTip(), QStringLiteral("Map"));
    titleBar.click();
    floating.click();
    ASSERT_EQ(requests.size(), 2u);
    for (const lists::ShowListRequest &r : requests) {
        EXPECT_TRUE(r.map);
        EXPECT_EQ(r.title, "");
        EXPECT_EQ(r.viewContext, "ObjectType_MapView");
        EXPECT_EQ(r.query.context(), "Assets");
    }
    // The title bar form names the source's object type; the floating one leaves the list of types
    // empty. The rest of the two requests was found equal in the loop above.
    EXPECT_EQ(requests[0].objectTypes, std::vector<miravolt_api::ObjectType>{miravolt_api::ObjectType_Asset});
    EXPECT_TRUE(requests[1].objectTypes.empty());
}

TEST(CardGestureTest, ALongPressTogglesTheSelectionAndWithoutExpansionThereIsNoExpander)
{
    // The values of the row belong to the columns in order: the key of defect 4 for the identity,
    // then the title and the subtitle.
    const auto source = lists::RecordDataSource::create(RecordSetBuilder()
                                                            .identity(miravolt_api::ObjectType_Defect)
                                                            .column("__TITLE")
                                                            .column("__SUBTITLE1")
                                                            .row({key(miravolt_api::ObjectType_Defect, 4), text("Leak"),
                                                                  text("North")})
                                                            .build(),
                                                        std::nullopt);
    lists::ObjectListRowModel rows;
    rows.setDataSource(source);
    QListView view;
    view.setModel(&rows);
    lists::SelectionController<miravolt_api::ObjectKey> selection(true);
    // The cards and this test share one selection controller, and the check box is switched on so
    // that both ways of selecting can be tried on the same row.
    auto *cards = new lists::ExpandableObjectListItem(&view, &rows, {.selectionController = &selection,
                                                                     .showSelectionCheckBox = true});
    // A Qt view does not take ownership of its delegate, so setting it here does not decide how
    // long it lives.
    view.setItemDelegate(cards);
    view.resize(360, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Taken after the window is exposed, since the row's rectangle depends on the laid-out view.
    // The clicks below aim at parts of this geometry.
    const QRect rect = view.visualRect(rows.index(0));
    const lists::ExpandableObjectListItem::Geometry g = cards->geometry(rect, 0);
    EXPECT_FALSE(g.multiSelectBox.isValid()) << "a defect outside an object page";
    EXPECT_TRUE(g.selectionBox.isValid());
    EXPECT_FALSE(cards->canExpand(0));
    // The expander's strip keeps its height even though this row cannot be expanded.
    EXPECT_EQ(g.expander.height(), lists::ExpandableObjectListItem::expanderSize);

    // Installed after the wait for the window, so that time stands still just for the gestures.
    testing_support::FakeClock clock;
    // The first long press selects the row and the second removes the selection again.
    for (const bool expected : {true, false}) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, g.title.center());
        // The time passes between press and release, which makes this a long press. The selection
        // is checked after the release, so a release that toggled it a second time would be
        // noticed.
        clock.advance(std::chrono::milliseconds(500));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, g.title.center());
        EXPECT_EQ(cards->isSelected(0), expected);
    }
    // The selection box ticks with a tap.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, g.selectionBox.center());
    // The loop left the row unselected, so a single tap on the box has to select it.
    EXPECT_TRUE(cards->isSelected(0));
    processPendingEvents();
    testing_support::saveScreenshot(&view, QStringLiteral("card_selected"));
}

} // namespace
