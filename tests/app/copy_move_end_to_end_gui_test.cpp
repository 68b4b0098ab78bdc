// The copy of an asset in the running client against the fixture server: the asset page's task
// drawer offers "Copy", the hierarchy picker chooses the parent, the call goes out with the asset
// and the parent, the user is told, and the copy's page opens.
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

TEST_F(ClientEndToEnd, AnAssetIsCopiedUnderTheParentPickedInTheHierarchyPickerAndItsCopyOpens)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 2"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, QStringLiteral("Copy"))) != nullptr && tile->isEnabled(); }))
        << "the drawer offers the copy";

    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    click(tile);
    lists::ObjectSelectorDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root())) != nullptr && dialog->content(); }))
        << "the picker opens" << topTexts().toStdString();
    EXPECT_TRUE(textShown(QStringLiteral("Copy Asset"))) << topTexts().toStdString();
    HierarchyBrowser *browser = dialog->content()->findChild<HierarchyBrowser *>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitUntil([&] { return rowOf(*browser, QStringLiteral("Pump Station North")) >= 0; }))
        << rowNames(*browser).join(", ").toStdString();
    screenshot(QStringLiteral("copy_asset_picker"));

    server->control("DELETE", QStringLiteral("journal"));
    clickRow(*browser, QStringLiteral("Pump Station North"));
    widgets::TextButton *select = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        select = dialog->content()->button(QStringLiteral("Select"));
        return select && !select->isDisabled();
    })) << rowNames(*browser).join(", ").toStdString();
    click(select);

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/CopyAsset")).isEmpty(); }))
        << "the copy is sent" << topTexts().toStdString();
    const QJsonObject request = server->journal(QStringLiteral("AssetService/CopyAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ParentID"].toInt(), 2);
    const QJsonArray sources = request["AssetObjectKeys"].toArray();
    ASSERT_EQ(sources.size(), 1) << QJsonDocument(request).toJson().toStdString();
    EXPECT_EQ(sources[0].toObject()["objectType"].toString(), QStringLiteral("ObjectType_Asset"));
    EXPECT_EQ(sources[0].toObject()["int32Value"].toInt(), 4);

    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("The copy operation completed successfully.")); }))
        << topTexts().toStdString();
    screenshot(QStringLiteral("copy_asset_done"));
    const QStringList before = desktopTabTitles();
    QAbstractButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = buttonWith(root(), QStringLiteral("OK"))) != nullptr; })) << [&] {
        std::string texts;
        for (QAbstractButton *button : root()->findChildren<QAbstractButton *>())
            if (button->isVisible())
                texts += "'" + button->text().toStdString() + "' " + button->metaObject()->className() + "; ";
        return texts;
    }();
    // The routes' guard against a double tap lets the next tab through at once.
    shell::Routes::clearTabGuard();
    click(ok);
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

} // namespace
