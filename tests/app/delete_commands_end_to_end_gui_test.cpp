// The delete commands in the running client against the fixture server: the asset page of
// "Outlet Valve A" deletes its asset from the task drawer after the confirmation, its tab
// closes, and the asset has left its parent's child-assets tab.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "pages/object_page.h"
#include "widgets/tabs/tab_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace delete_commands_end_to_end {

using namespace end_to_end_testing;

// The button labelled `text` in the main window or in a window of its own.
QAbstractButton *anyButtonWith(QWidget *root, const QString &text)
{
    // The main window is searched first, so a button inside it wins over one with the same text in
    // a separate window.
    if (QAbstractButton *button = buttonWith(root, text))
        return button;
    // Reached only when the main window has no match, which covers a dialog shown as its own
    // top-level window. The root is skipped because it was just searched, and the first match ends
    // the search.
    for (QWidget *top : visibleWindows())
        if (top != root)
            if (QAbstractButton *button = buttonWith(top, text))
                return button;
    return nullptr;
}

TEST_F(ClientEndToEnd, AnAssetPageDeletesItsAssetAfterTheConfirmationAndItsTabCloses)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Outlet Valve A"));
    ASSERT_TRUE(page);
    // Taken while the asset's page is already open, so the count includes the tab that the
    // deletion has to close.
    const QStringList tabsBefore = desktopTabTitles();
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    // The condition assigns `tile` on each poll, so the wait both finds the button and keeps it
    // for the click. It must also be enabled, since a disabled button ignores clicks.
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QStringLiteral("Delete"))) != nullptr && tile->isEnabled(); }))
        << "the drawer offers Delete";
    // Cleared before the tap, so the DeleteAsset calls counted below come from this deletion.
    server->control("DELETE", QStringLiteral("journal"));
    click(tile);

    ASSERT_TRUE(waitUntil([&] { return labelWith(root(), QStringLiteral("Please confirm the deletion of this Asset")) ||
                                       textShown(QStringLiteral("Please confirm the deletion of this Asset")); }))
        << "the confirmation shows" << topTexts().toStdString();
    screenshot(QStringLiteral("delete_asset_confirmation"));
    ASSERT_TRUE(anyButtonWith(root(), QStringLiteral("Cancel")));
    QAbstractButton *confirm = anyButtonWith(root(), QStringLiteral("Confirm Deletion"));
    ASSERT_TRUE(confirm);
    click(confirm);

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/DeleteAsset")).isEmpty(); }))
        << "the deletion is sent";
    const QJsonArray sent = server->journal(QStringLiteral("AssetService/DeleteAsset"));
    // Exactly one call is wanted, so a repeated send fails here. It is an ASSERT because `sent[0]`
    // is read next.
    ASSERT_EQ(sent.size(), 1);
    // The whole key array is compared, so an extra key would fail as well as a wrong one.
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["AssetObjectKeys"].toArray(),
              (QJsonArray{QJsonObject{{"objectType", "ObjectType_Asset"}, {"int32Value", 5}}}));
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().size() == tabsBefore.size() - 1; }))
        << "the page's tab closes: " << desktopTabTitles().join(", ").toStdString() << " (was " << tabsBefore.join(", ").toStdString() << ")";

    // The parent's child-assets tab no longer lists it.
    QWidget *parent = openRow(QStringLiteral("Pump Station North"));
    ASSERT_TRUE(parent);
    auto *object = qobject_cast<pages::ObjectPage *>(parent);
    ASSERT_TRUE(object);
    int index = -1;
    QStringList ids;
    // `ids` is emptied on each poll, so a failure message lists the tabs of the last attempt only.
    // The tab controller is part of the condition because it is used straight after the wait.
    ASSERT_TRUE(waitUntil([&] {
        ids.clear();
        for (std::size_t i = 0; i < object->tabs().size(); ++i) {
            ids << QString::fromStdString(object->tabs()[i].id);
            if (object->tabs()[i].id == "Assets")
                index = int(i);
        }
        return index >= 0 && object->tabController();
    })) << "the asset's child-assets tab: " << ids.join(", ").toStdString();
    object->tabController()->setIndex(index);
    // Events run during the wait below, and the QPointer turns null if the page is destroyed
    // meanwhile.
    const QPointer<QWidget> shownPage(parent);
    QStringList rows;
    ASSERT_TRUE(waitUntil([&] {
        QTableView *grid = shownPage ? gridOf(shownPage) : nullptr;
        rows = grid ? rowTexts(grid) : QStringList();
        // Waiting for another child asset proves that the list has loaded. Without it, the check
        // that "Outlet Valve A" is absent would pass on a grid that is still empty.
        return rows.join(QLatin1Char(' ')).contains(QStringLiteral("Inlet Pump 1"));
    })) << "the child assets list: " << rows.join(" | ").toStdString() << " tabs " << ids.join(", ").toStdString();
    screenshot(QStringLiteral("delete_asset_parent_children"));
    EXPECT_FALSE(rows.join(QLatin1Char(' ')).contains(QStringLiteral("Outlet Valve A"))) << rows.join(" | ").toStdString();
}

} // namespace delete_commands_end_to_end
