// The relate and copy-down commands in the running client against the fixture server: an
// action page's task drawer relates a request picked in the selector, and an asset page's
// "Copy Down" sends the names ticked in its list, in tick order.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "lists/copy_down_field_name_list.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "lists/object_view_list_with_search.h"
#include "lists/multiple_selection_controller.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "widgets/tabs/tab_controller.h"
#include "shell/models/routes.h"
#include "widgets/buttons/text_button.h"

#include <QJsonArray>
#include <QPointer>
#include <QJsonObject>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace relations_copy_down_end_to_end {

using namespace end_to_end_testing;

// Builds an object key in the JSON form the journal records, so a sent key can be compared as a
// whole: keyJson("ObjectType_Action", 1) gives {"objectType": "ObjectType_Action", "int32Value":
// 1}. A further field in the sent key would make the comparison fail.
QJsonObject keyJson(const char *type, int id)
{
    return QJsonObject{{"objectType", QString::fromLatin1(type)}, {"int32Value", id}};
}

// Looks through the visible top-level windows by object name and answers null when none matches,
// so the same call serves to wait for the selector to open and, later, for it to close.
QWidget *selectorDialog()
{
    for (QWidget *top : visibleWindows())
        if (top->objectName() == QLatin1String("ObjectListSelectorWithSearch"))
            return top;
    return nullptr;
}

TEST_F(ClientEndToEnd, TheActionPageRelatesARequestPickedInTheSelector)
{
    startClient();
    // A fatal assertion inside a helper only leaves that helper; the wrapper ends the test too, so
    // nothing below runs without a signed-in home page.
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // The action's page, opened as a link to it opens it.
    shell::Routes::clearTabGuard();
    // The result is dropped on purpose: the test learns that the page has opened by waiting for
    // the widget named "objectPage".
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Quarterly pump service"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}))));
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    // The outcome is kept instead of asserted at once, so that a missing button can be reported
    // with a screenshot and the text and tooltip of each button the drawer does hold.
    const bool offered = waitUntil([&] { return (tile = buttonWith(drawer, QStringLiteral("Relate Request"))) != nullptr; });
    if (!offered) {
        QStringList texts;
        for (QAbstractButton *button : drawer->findChildren<QAbstractButton *>())
            texts << button->text() + "/" + button->toolTip();
        screenshot(QStringLiteral("relate_request_missing"));
        FAIL() << "the drawer offers Relate Request: " << texts.join(", ").toStdString();
    }
    // The journal is cleared right before the click, so the exact count of one checked further
    // down covers only what this command sends.
    server->control("DELETE", QStringLiteral("journal"));
    click(tile);

    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = selectorDialog()) != nullptr; })) << "the selector opens";
    auto *selector = dialog->findChild<lists::ObjectViewListWithSearch *>();
    ASSERT_TRUE(selector);
    QWidget *find = selector->tabs()->findChild<QWidget *>(QStringLiteral("find_tool_tab"));
    ASSERT_TRUE(find);
    // The find tab is made current before its rows are awaited. The label, the grid and the
    // "Relate" button are all looked up inside this tab, so a match elsewhere in the dialog does
    // not count.
    selector->tabs()->setCurrentWidget(find);
    // The request may show as a label or as a grid cell, and either is accepted; the grid is read
    // only when no label is found. The screenshot is saved before the assertion, so a failed wait
    // still leaves a picture.
    const bool listed = waitUntil([&] { return labelWith(find, QStringLiteral("Low water pressure")) != nullptr ||
                                                rowTexts(gridOf(find)).join(QLatin1Char(' ')).contains(QStringLiteral("Low water pressure")); });
    testing_support::saveScreenshot(dialog, "end_to_end_relate_request_selector");
    ASSERT_TRUE(listed) << "the selector lists request 1";

    // Request 1 is ticked through the selector's selection controller, not by a mouse click on its
    // row. Its key is the one expected as "b" in the relation sent.
    selector->selection().addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}));
    QAbstractButton *relate = nullptr;
    // The button is looked up again on each pass and must also be enabled, since the click has to
    // come after the selection has reached it.
    ASSERT_TRUE(waitUntil([&] {
        relate = buttonWith(find, QStringLiteral("Relate"));
        return relate && relate->isEnabled();
    }));
    click(relate);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("RelationsService/RelateObjects")).isEmpty(); }))
        << "the relation is sent";
    const QJsonArray sent = server->journal(QStringLiteral("RelationsService/RelateObjects"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray added = sent[0].toObject()["request"].toObject()["Added"].toArray();
    ASSERT_EQ(added.size(), 1);
    // The page's own record is side "a" and the picked one side "b": here action 1 and request 1.
    EXPECT_EQ(added[0].toObject()["a"].toObject(), keyJson("ObjectType_Action", 1));
    EXPECT_EQ(added[0].toObject()["b"].toObject(), keyJson("ObjectType_Request", 1));
    EXPECT_TRUE(waitUntil([] { return selectorDialog() == nullptr; })) << "the selector closes";
}

TEST_F(ClientEndToEnd, TheRelatedDefectsTabUnrelatesTheTickedDefect)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Exercise valve"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 4}))));
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    auto *object = qobject_cast<pages::ObjectPage *>(page);
    ASSERT_TRUE(object);
    int index = -1;
    // The tab is found by its id, because its position depends on which tabs the record has; -1
    // means not found yet. The tab controller is awaited as well, since the next step uses it.
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < object->tabs().size(); ++i)
            if (object->tabs()[i].id == "Related Items")
                index = int(i);
        return index >= 0 && object->tabController();
    })) << "the action's related items tab";
    object->tabController()->setIndex(index);
    ASSERT_TRUE(shown(page, QStringLiteral("relatedItemsView")));
    // The page builds its tabs again when its record arrives: look the list up at each turn.
    const QPointer<QWidget> relatedPage(page);
    QWidget *related = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        related = relatedPage ? relatedPage->findChild<QWidget *>(QStringLiteral("relatedItemsView")) : nullptr;
        QTableView *grid = related && related->isVisible() ? gridOf(related) : nullptr;
        return grid && rowTexts(grid).join(QLatin1Char(' ')).contains(QStringLiteral("Weeping flange joint"));
    })) << "the defects related to the action";
    // The controller is looked up from the list's own widget, so the tick lands in the selection
    // that applies to that list, the one the drawer's "Unrelate Defect" acts on.
    auto *selection = meta::find<lists::MultipleSelectionController>(related);
    ASSERT_TRUE(selection);
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = 2}));

    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tile = buttonWith(drawer, QStringLiteral("Unrelate Defect"));
        return tile && tile->isEnabled();
    })) << "the tab's section offers Unrelate Defect";
    screenshot(QStringLiteral("unrelate_defect_in_tab"));
    server->control("DELETE", QStringLiteral("journal"));
    // The drawer builds its tiles again at each refresh: take the one shown now.
    ASSERT_TRUE(waitUntil([&] {
        tile = buttonWith(drawer, QStringLiteral("Unrelate Defect"));
        return tile && tile->isEnabled();
    }));
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("RelationsService/RelateObjects")).isEmpty(); }));
    // Unrelating goes through the same RelateObjects call as relating, with the pair under
    // "Removed" instead of "Added".
    const QJsonArray removed =
        server->journal(QStringLiteral("RelationsService/RelateObjects"))[0].toObject()["request"].toObject()["Removed"].toArray();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].toObject()["a"].toObject(), keyJson("ObjectType_Action", 4));
    EXPECT_EQ(removed[0].toObject()["b"].toObject(), keyJson("ObjectType_Defect", 2));
    // The page reloads its record and its tabs: the defect has left the related list.
    const QPointer<QWidget> shownPage(page);
    // A visible grid is required along with the missing text, so the moment when the tabs are
    // being rebuilt and no list exists does not pass as the defect having left.
    EXPECT_TRUE(waitUntil([&] {
        QWidget *list = shownPage ? shownPage->findChild<QWidget *>(QStringLiteral("relatedItemsView")) : nullptr;
        QTableView *grid = list && list->isVisible() ? gridOf(list) : nullptr;
        return grid && !rowTexts(grid).join(QLatin1Char(' ')).contains(QStringLiteral("Weeping flange joint"));
    })) << "the tab's list reloads without the defect";
}

TEST_F(ClientEndToEnd, CopyDownSendsTheTickedNamesInTickOrder)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Pump Station North"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QStringLiteral("Copy Down"))) != nullptr; }))
        << "the drawer offers Copy Down";
    server->control("DELETE", QStringLiteral("journal"));
    click(tile);

    lists::CopyDownFieldNameList *list = nullptr;
    // The list may sit in a window of its own or inside the main window, so the visible windows
    // are searched first and then everything under the root. Visibility is checked in both cases.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : visibleWindows())
            if ((list = top->findChild<lists::CopyDownFieldNameList *>()) && list->isVisible())
                return true;
        list = root()->findChild<lists::CopyDownFieldNameList *>();
        return list && list->isVisible();
    })) << "the tick list shows";
    // The count is asserted before rows 2 and 0 are indexed. They are ticked in reverse of their
    // list order, so that tick order and list order give different results.
    ASSERT_EQ(list->rows().size(), 3u);
    click(list->rows()[2]);
    click(list->rows()[0]);
    screenshot(QStringLiteral("copy_down_tick_list"));
    auto *content = qobject_cast<lists::ObjectSelectorContent *>(list->parentWidget());
    // Climbs from the list through its parents to the nearest ObjectSelectorContent, which holds
    // the "Select" button. The cast gives null for other widgets, and content stays null if the
    // parents run out.
    for (QWidget *at = list; at && !content; at = at->parentWidget())
        content = qobject_cast<lists::ObjectSelectorContent *>(at);
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->button(QStringLiteral("Select")) && content->button(QStringLiteral("Select"))->isEnabled(); }));
    click(content->button(QStringLiteral("Select")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("KnowledgeBaseService/SetCopyDownFieldNames")).isEmpty(); }));
    const QJsonArray sent = server->journal(QStringLiteral("KnowledgeBaseService/SetCopyDownFieldNames"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()["request"].toObject();
    // Array equality is sensitive to order: row 2 was ticked first and gives "InstallDate", row 0
    // second and gives "Condition". Sending in list order would put "Condition" first and fail
    // here.
    EXPECT_EQ(request["FieldNames"].toArray(), (QJsonArray{"InstallDate", "Condition"}));
    EXPECT_EQ(request["ObjectKey"].toObject(), keyJson("ObjectType_Asset", 2));
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Asset Copy Down completed")); }))
        << "the completion is shown" << topTexts().toStdString();
    dismissDialogs();
}

} // namespace relations_copy_down_end_to_end
