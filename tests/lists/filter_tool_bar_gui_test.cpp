// The filter and search tool bar above a list of "Assets" against the fixture server: the
// conditions popup in workstation mode (a condition on the description becomes the list's
// server query and comes back in the next bar; Apply and Escape close it, and it does not come
// back by itself), the search kept over a refresh, and the bottom sheet outside it (shared
// conditions, Cancel and Apply).
#include "lists/build_filter_bottom_sheet.h"
#include "lists/filter_and_search_tool_bar.h"
#include "lists/filter_conditions_popup.h"
#include "lists/filter_tool_bar_rules.h"
#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"

#include "meta/runtime/provider.h"
#include "query/field_criterion_model_state.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/observable_values.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "wait_until.h"

#include <QApplication>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists::FilterAndSearchToolBar;
using lists::SimpleCondition;
using lists::SimpleConditionPtr;
using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

SimpleConditionPtr condition(const std::string &field, miravolt_api::CompareOperator op, const std::string &text = {})
{
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname(field);
    criterion.set_compareoperator(op);
    if (!text.empty())
        criterion.mutable_value()->set_stringvalue(text);
    return std::make_shared<SimpleCondition>(
        query::FieldCriterionModelState::fromCriterion(0, miravolt_api::ObjectType_Asset, criterion));
}

class FilterToolBarTest : public testing::Test {
protected:
    void open(bool workstation, QSize size)
    {
        layout.emplace(false, workstation,
                       workstation ? widgets::DeviceWidth::Wide : widgets::DeviceWidth::Narrow);
        lists::resetInitializedViews();
        FixtureServer &server = FixtureServer::shared();
        server.reset();
        session.emplace(server);
        meta::provide(&window, &selection);
        view = new lists::ObjectListView(query::ContextQuery::forContext("Assets"), "Assets",
                                         {.supportsFiltering = true}, &window);
        window.resize(size);
        view->resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([this] { return bar() && bar()->firstShowFinished(); }));
    }

    FilterAndSearchToolBar *bar() const
    {
        for (FilterAndSearchToolBar *found : view->findChildren<FilterAndSearchToolBar *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }

    // Held still: the list loads once, after it is first shown (its 20 ms refresh never comes),
    // so the bar on screen is not replaced under the test.
    testing_support::FakeClock clock;
    std::optional<widgets::ScopedLayoutState> layout;
    std::optional<testing_support::FixtureSession> session;
    lists::MultipleSelectionController selection;
    QWidget window;
    lists::ObjectListView *view = nullptr;
};

TEST_F(FilterToolBarTest, APopupConditionBecomesTheListsQueryAndTheNextBarRestoresIt)
{
    open(true, QSize(1200, 800));
    FilterAndSearchToolBar *first = bar();
    // No criterion value: the popup opens by itself, empty (the first asset list clears).
    lists::FilterConditionsPopup *popup = first->popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->context());
    EXPECT_TRUE(popup->findChild<QLabel *>());
    EXPECT_FALSE(popup->findChild<QWidget *>(QStringLiteral("popupConditionRow")));
    EXPECT_FALSE(first->badge()->isVisible());
    // Below the bar, 16 from the window's right, 800 wide, at most 0.6 of the height.
    const QRect panel = popup->panel()->geometry();
    EXPECT_EQ(panel.top(), first->mapTo(&window, QPoint(0, first->height())).y() + 6);
    EXPECT_EQ(panel.right() + 1, window.width() - 16);
    EXPECT_EQ(panel.width(), 800);
    EXPECT_LE(panel.height(), int(window.height() * 0.6));

    popup->addCondition();
    popup->addCondition();
    testing_support::processPendingEvents();
    ASSERT_EQ(first->conditions().size(), 2u);
    first->conditions()[0]->setState(
        condition("AssetDescription", miravolt_api::CompareOperator_StringContains, "pump")->state());
    // A field with no operator yet counts in the badge but gives no criterion.
    first->conditions()[1]->setState(condition("BusinessID", miravolt_api::CompareOperator_None)->state());
    popup->redraw();
    testing_support::processPendingEvents();
    EXPECT_EQ(popup->findChildren<QWidget *>(QStringLiteral("popupConditionRow")).size(), 2);
    EXPECT_EQ(popup->findChildren<QWidget *>(QStringLiteral("popupValuePart")).size(), 1) << "none for no operator";
    EXPECT_EQ(first->badge()->text(), QStringLiteral("2"));
    EXPECT_TRUE(first->countTexts().contains(QStringLiteral("Filtered: 8")));
    testing_support::saveScreenshot(&window, QStringLiteral("filter_tool_bar_popup"));

    // Cancel keeps the edits; the Filter button opens the same list again.
    QTest::mouseClick(popup->findChild<QAbstractButton *>(QStringLiteral("popupCancel")), Qt::LeftButton);
    EXPECT_FALSE(first->popup());
    EXPECT_EQ(first->conditions().size(), 2u);
    QTest::mouseClick(first->filterButton(), Qt::LeftButton);
    popup = first->popup();
    ASSERT_TRUE(popup);
    testing_support::processPendingEvents();
    EXPECT_EQ(popup->findChildren<QWidget *>(QStringLiteral("popupConditionRow")).size(), 2);

    // Delete the second row, then apply.
    QTest::mouseClick(popup->findChildren<QAbstractButton *>(QStringLiteral("popupDeleteCondition"))[1],
                      Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_EQ(first->conditions().size(), 1u);
    QTest::mouseClick(popup->findChild<QAbstractButton *>(QStringLiteral("popupApply")), Qt::LeftButton);

    QPointer<FilterAndSearchToolBar> replaced(first);
    ASSERT_TRUE(waitUntil([&] {
        return view->currentQuery().criteria().items_size() == 1 && bar() && bar()->firstShowFinished() &&
               (!replaced || !replaced->isVisible());
    })) << view->currentQuery().criteria().items_size() << " " << bool(bar());
    const QJsonArray calls = FixtureServer::shared().journal(QStringLiteral("ViewService/Find"));
    const QJsonObject criteria = calls.last()[QStringLiteral("request")][QStringLiteral("Criteria")].toObject();
    const QJsonArray items = criteria[QStringLiteral("Items")].toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(criteria[QStringLiteral("And")].toBool());
    const QJsonArray fields = items[0][QStringLiteral("Fields")][QStringLiteral("Items")].toArray();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0][QStringLiteral("FieldName")].toString(), QStringLiteral("AssetDescription"));
    EXPECT_EQ(fields[0][QStringLiteral("CompareOperator")].toString(), QStringLiteral("CompareOperator_StringContains"));

    // The list shows the pump assets; the new bar restores the condition, the box empty.
    ASSERT_TRUE(waitUntil([this] { return view->objectList() && view->objectList()->rows()->rowCount() > 0; }));
    EXPECT_LT(view->objectList()->rows()->rowCount(), 8);
    FilterAndSearchToolBar *next = bar();
    ASSERT_EQ(next->conditions().size(), 1u);
    EXPECT_EQ(next->conditions()[0]->state().contextPath(), std::optional<std::string>("AssetDescription"));
    EXPECT_EQ(next->badge()->text(), QStringLiteral("1"));
    EXPECT_TRUE(next->searchBox()->text().isEmpty());
    EXPECT_FALSE(next->popup()) << "a criterion value has content";
    testing_support::saveScreenshot(&window, QStringLiteral("filter_tool_bar"));
}

// What a user of the wide list sees: the popup that opened by itself goes on "Escape"; the
// search typed stays in the box and on the rows through the footer's refresh, and no popup
// comes with the reload; "Apply" closes the popup, and the reloaded list does not open it again.
TEST_F(FilterToolBarTest, EscapeAndApplyCloseThePopupAndTheSearchOutlivesARefresh)
{
    open(true, QSize(1200, 800));
    FilterAndSearchToolBar *shown = bar();
    ASSERT_TRUE(shown->popup());
    QPointer<lists::FilterConditionsPopup> popup = shown->popup();
    EXPECT_TRUE(QApplication::focusWidget() == popup.data()) << "the popup takes the keyboard";
    // Escape in a control of the panel that leaves the key to it.
    auto *add = popup->findChild<QWidget *>(QStringLiteral("popupAddCondition"));
    ASSERT_TRUE(add);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Escape);
    EXPECT_FALSE(shown->popup());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);
    EXPECT_NE(QApplication::focusWidget(), add) << "the keyboard left the closed popup";

    // The search narrows the rows; the footer's refresh reloads them from the server.
    const auto shownRows = [this] { return view->objectList() ? view->objectList()->shownRows()->rowCount() : -1; };
    ASSERT_TRUE(waitUntil([&] { return shownRows() == 8; }));
    QTest::keyClicks(shown->searchBox(), QStringLiteral("pump"));
    clock.advance(meta::Duration(600));
    ASSERT_TRUE(waitUntil([&] { return shownRows() == 3; })) << shownRows();
    const qsizetype finds = FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size();
    QPointer<lists::ObjectList> before(view->objectList());
    QWidget *refresh = nullptr;
    for (QWidget *button : view->findChildren<QWidget *>(QStringLiteral("footerRefresh")))
        if (button->isVisible())
            refresh = button;
    ASSERT_TRUE(refresh) << "the wide list's footer has its refresh";
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size() > finds &&
               view->objectList() && view->objectList() != before.data();
    }));
    testing_support::processPendingEvents();
    clock.advance(meta::Duration(600));
    ASSERT_TRUE(waitUntil([&] { return shownRows() == 3; })) << shownRows();
    EXPECT_EQ(bar(), shown) << "the bar stays over the reloaded rows";
    EXPECT_EQ(shown->searchBox()->text(), QStringLiteral("pump"));
    EXPECT_FALSE(shown->popup()) << "a refresh opens no popup";
    testing_support::saveScreenshot(&window, QStringLiteral("filter_tool_bar_refreshed"));

    // Apply with no conditions: the popup closes and stays closed over the reloaded list.
    QTest::mouseClick(shown->filterButton(), Qt::LeftButton);
    ASSERT_TRUE(shown->popup());
    const qsizetype applied = FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size();
    QTest::mouseClick(shown->popup()->findChild<QAbstractButton *>(QStringLiteral("popupApply")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size() > applied && bar() &&
               bar()->firstShowFinished() && shownRows() >= 0;
    }));
    testing_support::processPendingEvents();
    clock.advance(meta::Duration(600));
    ASSERT_TRUE(waitUntil([&] { return shownRows() == 3; })) << shownRows();
    EXPECT_FALSE(bar()->popup()) << "Apply closes the popup";
    for (lists::FilterConditionsPopup *left : window.findChildren<lists::FilterConditionsPopup *>())
        EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(bar()->searchBox()->text(), QStringLiteral("pump")) << "the box shows what the rows are filtered by";
}

TEST_F(FilterToolBarTest, ClearEmptiesTheEditorAndForgetsTheTextsButKeepsTheListsQuery)
{
    open(true, QSize(1200, 800));
    FilterAndSearchToolBar *shown = bar();
    ASSERT_TRUE(shown->popup());
    runTask(session->store().setPreference<std::string>("last_search_text", "inlet"));
    shown->addCondition(condition("AssetDescription", miravolt_api::CompareOperator_NotSet));
    shown->searchBox()->setText(QStringLiteral("inlet"));
    QTest::mouseClick(shown->popup()->findChild<QAbstractButton *>(QStringLiteral("popupClear")), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(shown->popup()) << "stays open";
    EXPECT_TRUE(shown->conditions().empty());
    EXPECT_TRUE(shown->searchBox()->text().isEmpty());
    EXPECT_FALSE(shown->badge()->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !runTask(session->store().getPreference<std::string>("last_search_text")); }));
    EXPECT_EQ(view->currentQuery().criteria().items_size(), 0) << "the list's query stays";
    EXPECT_EQ(bar(), shown);

    // A click beside the panel closes it like Cancel; the popup goes with its bar.
    QTest::mouseClick(shown->popup(), Qt::LeftButton, {}, QPoint(5, window.height() - 5));
    EXPECT_FALSE(shown->popup());
    // A bar whose page leaves the screen takes its popup away with it.
    shown->openPopup();
    ASSERT_TRUE(shown->popup());
    shown->parentWidget()->hide();
    EXPECT_FALSE(shown->popup());
    shown->parentWidget()->show();
    shown->openPopup();
    QPointer<lists::FilterConditionsPopup> open = shown->popup();
    delete shown;
    testing_support::processPendingEvents();
    EXPECT_FALSE(open);
}

TEST_F(FilterToolBarTest, TheSheetSharesConditionsAndOnlyApplyReplacesTheBarsList)
{
    open(false, QSize(420, 800));
    FilterAndSearchToolBar *shown = bar();
    shown->removePopup();
    const SimpleConditionPtr kept = condition("AssetDescription", miravolt_api::CompareOperator_StringContains, "p");
    shown->addCondition(kept);

    QTest::mouseClick(shown->filterButton(), Qt::LeftButton);
    auto *sheet = window.findChild<lists::BuildFilterBottomSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(shown->popup());
    EXPECT_EQ(sheet->height(), int(window.height() * 0.85));
    ASSERT_EQ(sheet->conditions().size(), 1u);
    sheet->addCondition();
    testing_support::processPendingEvents();
    EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("sheetConditionCard")).size(), 2);
    testing_support::saveScreenshot(sheet, QStringLiteral("filter_bottom_sheet"));

    // Delete the shared condition in the sheet, edit it, then Cancel: the bar still holds it,
    // edited and usable.
    sheet->removeCondition(0);
    kept->setState(kept->state().updateCompareOperator(miravolt_api::CompareOperator_NotSet));
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(QStringLiteral("sheetCancel")), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_EQ(shown->conditions().size(), 1u);
    EXPECT_EQ(shown->conditions()[0], kept);
    EXPECT_FALSE(kept->disposed());
    EXPECT_EQ(kept->state().compareOperator(), miravolt_api::CompareOperator_NotSet);

    // Apply with an empty list leaves the bar with none and runs the query without criteria.
    QTest::mouseClick(shown->filterButton(), Qt::LeftButton);
    sheet = nullptr;
    for (auto *found : window.findChildren<lists::BuildFilterBottomSheet *>())
        if (found->isVisible())
            sheet = found;
    ASSERT_TRUE(sheet);
    sheet->clearConditions();
    testing_support::processPendingEvents();
    EXPECT_TRUE(sheet->findChildren<QWidget *>(QStringLiteral("sheetConditionCard")).isEmpty());
    const qsizetype finds = FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size();
    QTest::mouseClick(sheet->findChild<QAbstractButton *>(QStringLiteral("sheetApply")), Qt::LeftButton);
    EXPECT_TRUE(shown->conditions().empty());
    ASSERT_TRUE(waitUntil([&] {
        return runTask(session->store().getPreference<std::string>("last_search_text")) == std::string();
    }));
    ASSERT_TRUE(waitUntil([&] {
        return FixtureServer::shared().journal(QStringLiteral("ViewService/Find")).size() > finds;
    }));
    const QJsonObject criteria = FixtureServer::shared()
                                     .journal(QStringLiteral("ViewService/Find"))
                                     .last()[QStringLiteral("request")][QStringLiteral("Criteria")]
                                     .toObject();
    EXPECT_TRUE(criteria[QStringLiteral("Items")].toArray().isEmpty());
}

TEST_F(FilterToolBarTest, TheCountsFollowTheSelectionAndTheSearchIconClearsOnlyTheRowsFilter)
{
    open(false, QSize(420, 800));
    FilterAndSearchToolBar *shown = bar();
    shown->removePopup();
    EXPECT_FALSE(shown->countTexts().join(' ').contains(QStringLiteral("Selected")));
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_stringvalue("3");
    selection.addRemoveObjectKeysOnSelection(key);
    ASSERT_TRUE(waitUntil([&] { return shown->countTexts().contains(QStringLiteral("Selected: 1")); }));

    runTask(session->store().setPreference<std::string>("last_search_text", "kept"));
    QTest::keyClicks(shown->searchBox(), QStringLiteral("inl"));
    lists::FilteredListController *filter = shown->arguments().filteredListController;
    EXPECT_EQ(filter->filterToken(), QStringLiteral("inl"));
    shown->searchBox()->actions().first()->trigger();
    EXPECT_TRUE(shown->searchBox()->text().isEmpty());
    EXPECT_EQ(filter->filterToken(), QString());
    EXPECT_EQ(runTask(session->store().getPreference<std::string>("last_search_text")), std::string("kept"));
}

// The list's rows are read into its filter index after they show: the bar says how far the
// reading is until every row is read.
TEST_F(FilterToolBarTest, TheBarShowsTheIndexingOfTheRowsUntilItEnds)
{
    open(false, QSize(420, 800));
    FilterAndSearchToolBar *shown = bar();
    shown->removePopup();
    lists::FilteredListController *filter = shown->arguments().filteredListController;
    ASSERT_TRUE(filter->isIndexing()) << "the reading waits for the rows to show";
    EXPECT_TRUE(shown->indexingNote()->isVisible());
    EXPECT_EQ(shown->indexingNote()->text(), QStringLiteral("Indexing 0%"));
    EXPECT_FALSE(shown->countTexts().join(' ').contains(QStringLiteral("Indexing"))) << "not one of the counts";
    testing_support::saveScreenshot(&window, QStringLiteral("filter_tool_bar_indexing"));

    clock.advance(lists::FilteredListController::indexAfterFetch);
    ASSERT_TRUE(waitUntil([&] { return !filter->isIndexing(); }));
    testing_support::processPendingEvents();
    EXPECT_FALSE(shown->indexingNote()->isVisible());
    QTest::keyClicks(shown->searchBox(), QStringLiteral("inl"));
    filter->applyFilter();
    EXPECT_FALSE(filter->filtered().empty()) << "the fixture's inlet assets";
}

} // namespace
