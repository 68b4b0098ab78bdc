// A new action in the running client against the fixture server: the task drawer of the pump's
// page offers it under "New", the selector lists the standard actions of the pump's type and
// "<none>", and the chosen one is created on the asset and opened.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "record_page_rows.h"

#include "lists/list_item_tile.h"
#include "lists/object_list.h"
#include "lists/object_list_view.h"
#include "lists/object_selector.h"
#include "pages/object_page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListView>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// The selector's list rows once they have loaded.
QListView *selectorRows(QWidget *root)
{
    QListView *rows = nullptr;
    waitUntil([&] {
        lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root);
        auto *view = dialog ? dialog->content()->findChild<lists::ObjectListView *>() : nullptr;
        lists::ObjectList *list = view ? view->objectList() : nullptr;
        rows = list && list->narrowLayout() ? list->narrowLayout()->listView() : nullptr;
        return rows && rows->model() && rows->model()->rowCount() > 0;
    });
    return rows;
}

QStringList titles(const QListView *rows)
{
    QStringList out;
    for (int row = 0; row < rows->model()->rowCount(); ++row)
        out.push_back(rows->model()->index(row, 0).data().toString());
    return out;
}

TEST_F(ClientEndToEnd, ANewActionIsCreatedOnTheAssetFromTheChosenStandardAction)
{
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *action = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if ((action = buttonWith(drawer, QStringLiteral("Action"))))
            return true;
        record_page_rows::unfoldGroup(drawer, QStringLiteral("New"));
        return false;
    })) << "the drawer's New group offers Action";

    server->control("DELETE", QStringLiteral("journal"));
    click(action);
    QListView *rows = selectorRows(root());
    ASSERT_TRUE(rows) << "the selector lists the standard actions";
    EXPECT_EQ(titles(rows), (QStringList{QStringLiteral("Pump overhaul"), QStringLiteral("Pump bearing check"),
                                         QStringLiteral("Pump impeller clean")}));
    lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root());
    auto *none = dialog->content()->findChild<lists::AdhocTile *>();
    ASSERT_TRUE(none) << "and the <none> tile";
    screenshot(QStringLiteral("new_action_selector"));

    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return dialog->content()->button("Select") && !dialog->content()->button("Select")->isDisabled(); }));
    // The new action's page is a tab request, and a tab request within a second of the last
    // accepted one (the pump's page, opened above) is dropped as a double tap. A user takes
    // longer than that from opening the pump to choosing the action; the test may not.
    shell::Routes::clearTabGuard();
    QTest::mouseClick(dialog->content()->button("Select"), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CreateActionForAsset")).isEmpty(); }))
        << "the action is created";
    const QJsonObject sent = server->journal(QStringLiteral("AssetService/CreateActionForAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["StdActionID"].toInt(), 21);
    EXPECT_EQ(sent["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(sent["ActionType"].toString(), QStringLiteral("ActionType_Unscheduled"));

    // The new action's page: an object page on the action the server answered, marked new,
    // showing the action.
    pages::ObjectPage *newAction = nullptr;
    const bool opened = waitUntil([&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() &&
                candidate->arguments().recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Action &&
                candidate->arguments().recordKey.objectKey().int32value() >= 100 && candidate->arguments().isNewAction)
                newAction = candidate;
        return newAction != nullptr;
    });
    if (newAction) {
        EXPECT_TRUE(waitUntil([&] { return fieldText(newAction, "ActionDescription") == QStringLiteral("Pump overhaul"); }))
            << "the page shows the new action";
    }
    screenshot(QStringLiteral("new_action_opened"));
    EXPECT_TRUE(opened) << "the new action's page opens";
    EXPECT_FALSE(server->journal(QStringLiteral("ActionService/GetAction")).isEmpty()) << "and loads the action";
}

} // namespace
