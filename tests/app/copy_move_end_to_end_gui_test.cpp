// The copy of an asset in the running client against the fixture server: the asset page's task
// drawer offers "Copy", the hierarchy picker chooses the parent, the call goes out with the asset
// and the parent, the user is told, and the copy's page opens.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "hierarchy_rows.h"

#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "widgets/buttons/text_button.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;
using explorers::HierarchyBrowser;

// The client on the page of `asset`, with the picker the drawer's tile `caption` opened,
// titled `title`, showing the row `destination`.
class CopyMoveEndToEnd : public ClientEndToEnd {
protected:
    void openPicker(const QString &asset, const QString &caption, const QString &title, const QString &destination)
    {
        startClient();
        signInToHome();
        openAssetList();
        page = openRow(asset);
        ASSERT_TRUE(page);
        QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
        ASSERT_TRUE(drawer);
        QAbstractButton *tile = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, caption)) != nullptr && tile->isEnabled(); }))
            << "the drawer offers " << caption.toStdString();
        root()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
        click(tile);
        ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root())) != nullptr && dialog->content(); }))
            << "the picker opens" << topTexts().toStdString();
        EXPECT_TRUE(textShown(title)) << topTexts().toStdString();
        browser = dialog->content()->findChild<HierarchyBrowser *>();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(waitUntil([&] { return rowOf(*browser, destination) >= 0; })) << rowNames(*browser).join(", ").toStdString();
    }

    // Picks the row `destination` with "Select".
    void pick(const QString &destination)
    {
        server->control("DELETE", QStringLiteral("journal"));
        clickRow(*browser, destination);
        widgets::TextButton *select = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            select = dialog->content()->button(QStringLiteral("Select"));
            return select && !select->isDisabled();
        })) << rowNames(*browser).join(", ").toStdString();
        click(select);
    }

    // Closes the message `text` with its "OK".
    void acknowledge(const QString &text)
    {
        ASSERT_TRUE(waitUntil([&] { return textShown(text); })) << topTexts().toStdString();
        QAbstractButton *ok = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ok = buttonWith(root(), QStringLiteral("OK"))) != nullptr; }));
        // The routes' guard against a double tap lets the next tab through at once.
        shell::Routes::clearTabGuard();
        click(ok);
    }

    QWidget *page = nullptr;
    lists::ObjectSelectorDialog *dialog = nullptr;
    HierarchyBrowser *browser = nullptr;
};

TEST_F(CopyMoveEndToEnd, AnAssetIsCopiedUnderTheParentPickedInTheHierarchyPickerAndItsCopyOpens)
{
    ASSERT_NO_FATAL_FAILURE(openPicker(QStringLiteral("Inlet Pump 2"), QStringLiteral("Copy"), QStringLiteral("Copy Asset"),
                                       QStringLiteral("Pump Station North")));
    screenshot(QStringLiteral("copy_asset_picker"));
    ASSERT_NO_FATAL_FAILURE(pick(QStringLiteral("Pump Station North")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CopyAsset")).isEmpty(); }))
        << "the copy is sent" << topTexts().toStdString();
    const QJsonObject request = server->journal(QStringLiteral("AssetService/CopyAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ParentID"].toInt(), 2);
    const QJsonArray sources = request["AssetObjectKeys"].toArray();
    ASSERT_EQ(sources.size(), 1) << QJsonDocument(request).toJson().toStdString();
    EXPECT_EQ(sources[0].toObject()["objectType"].toString(), QStringLiteral("ObjectType_Asset"));
    EXPECT_EQ(sources[0].toObject()["int32Value"].toInt(), 4);

    const QStringList before = desktopTabTitles();
    screenshot(QStringLiteral("copy_asset_done"));
    ASSERT_NO_FATAL_FAILURE(acknowledge(QStringLiteral("The copy operation completed successfully.")));
    // The copy's page opens in a tab of its own, and names itself after its record (the copy is
    // named like its source); the fixture numbers the copy 100.
    const auto copyShown = [&] {
        for (auto *object : root()->findChildren<pages::ObjectPage *>())
            if (object->isVisible() && meta::objectKeyString(object->arguments().recordKey.objectKey()) == "Asset(100)")
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().size() == before.size() + 1 && copyShown(); }))
        << "the copy's page opens: " << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("copy_asset_opened"));
}

TEST_F(CopyMoveEndToEnd, AnAssetIsMovedUnderTheParentPickedAndTheUserIsTold)
{
    ASSERT_NO_FATAL_FAILURE(openPicker(QStringLiteral("Inlet Pump 2"), QStringLiteral("Move"), QStringLiteral("Move Asset"),
                                       QStringLiteral("Depot")));
    ASSERT_NO_FATAL_FAILURE(pick(QStringLiteral("Depot")));
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/MoveAsset")).isEmpty(); }))
        << "the move is sent" << topTexts().toStdString();
    const QJsonObject request = server->journal(QStringLiteral("AssetService/MoveAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ParentID"].toInt(), 7);
    EXPECT_EQ(request["AssetObjectKeys"].toArray().size(), 1);
    EXPECT_EQ(request["AssetObjectKeys"].toArray()[0].toObject()["int32Value"].toInt(), 4);
    screenshot(QStringLiteral("move_asset_done"));
    ASSERT_NO_FATAL_FAILURE(acknowledge(QStringLiteral("The move operation completed successfully.")));
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("The move operation completed successfully.")); }));
}

} // namespace
