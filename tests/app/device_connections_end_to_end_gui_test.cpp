// Device connections and API tokens in the running client against the fixture server:
// "Device Connections" of the drawer's Administration section lists the organisation's
// application leases, "+" opens "New API Token", a token for "Reports" lasting 180 days is made
// by a second sign-in as the application's device and copied, the new lease is listed after a
// pull, and its "Delete Token" ends it.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/create_token_page.h"
#include "admin/create_token_state.h"
#include "admin/device_connections_page.h"
#include "admin/device_connections_rules.h"
#include "form/combo_box.h"
#include "lists/datatable/custom_data_table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// The devices the page lists, row by row.
QStringList listedDevices(admin::DeviceConnectionsPage *page)
{
    QStringList devices;
    if (!page->table())
        return devices;
    for (int row = 0; row < page->table()->options().rowCount; ++row)
        devices << page->cellText(row, 1);
    return devices;
}

int rowOfDevice(admin::DeviceConnectionsPage *page, const QString &prefix)
{
    const QStringList devices = listedDevices(page);
    for (int row = 0; row < devices.size(); ++row)
        if (devices[row].startsWith(prefix))
            return row;
    return -1;
}

// The page's pull-to-refresh frame, pulled as a user drags the list down.
void pullToRefresh(QWidget *page)
{
    QWidget *frame = page->findChild<QWidget *>(QStringLiteral("futureValueRefreshIndicator"));
    ASSERT_TRUE(frame);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 5));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 200));
}

TEST_F(ClientEndToEnd, AnApiTokenIsMadeListedAndEndedFromDeviceConnections)
{
    startClient();
    signInToHome();

    shell::ContextMenuRow *entry = administrationRow(root(), QStringLiteral("Device Connections"));
    ASSERT_TRUE(entry) << "the demo administrator is offered Device Connections";
    shell::Routes::clearTabGuard();
    click(entry);

    auto *page = shown<admin::DeviceConnectionsPage>(root(), QStringLiteral("DeviceConnectionsPage"));
    ASSERT_TRUE(page) << "the drawer entry opens the device connections page, not a stand-in";
    EXPECT_FALSE(labelWith(root(), QStringLiteral("not available yet")));
    ASSERT_TRUE(waitUntil([&] { return listedDevices(page).size() == 5; })) << listedDevices(page).join(", ").toStdString();
    EXPECT_FALSE(listedDevices(page).contains("desktop-7"));
    EXPECT_EQ(page->cellText(0, 0), "-5 minutes") << "the expired lease first";
    EXPECT_EQ(page->cellColor(0, 0), QColor::fromRgba(0xFFFF5252));
    EXPECT_EQ(page->cellText(rowOfDevice(page, "Telemetry"), 3), "?");
    EXPECT_EQ(page->cellText(rowOfDevice(page, "Reports/1.0"), 0), "2 days");
    EXPECT_TRUE(desktopTabTitles().contains("Device Connections")) << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("device_connections_list"));

    // "+" opens "New API Token" in a tab of its own.
    shell::Routes::clearTabGuard();
    click(shown(page, QStringLiteral("addDeviceConnectionButton")));
    auto *tokenPage = shown<admin::CreateTokenPage>(root(), QStringLiteral("CreateTokenPage"));
    ASSERT_TRUE(tokenPage);
    EXPECT_TRUE(labelWith(tokenPage, QStringLiteral("New API Token")));
    typeInto(tokenPage->nameInput(), QStringLiteral("Reports"));
    tokenPage->expiryBox()->openMenu();
    ASSERT_EQ(tokenPage->expiryBox()->shownTexts(), (QStringList{"30 days", "90 days", "180 days"}));
    tokenPage->expiryBox()->chooseShownRow(2);
    EXPECT_EQ(tokenPage->state().getter().expiryOption().minutes, 259200);
    screenshot(QStringLiteral("device_connections_new_token"));

    server->control("POST", QStringLiteral("journal/reset"));
    QGuiApplication::clipboard()->clear();
    click(tokenPage->tokenButton());
    ASSERT_TRUE(waitUntil([&] { return tokenPage->findChild<QWidget *>(QStringLiteral("copyTokenButton")) != nullptr; }))
        << "the second sign-in gives a token";
    const QString token = QGuiApplication::clipboard()->text();
    ASSERT_FALSE(token.isEmpty()) << "the token is on the clipboard";
    EXPECT_TRUE(tokenPage->nameInput()->isReadOnly());
    // The button goes with the page's rebuild, which may still be pending on a loaded machine.
    EXPECT_TRUE(waitUntil([&] { return !tokenPage->findChild<QWidget *>(QStringLiteral("createTokenButton")); }));
    EXPECT_FALSE(labelWith(root(), token)) << "the token is never drawn";
    screenshot(QStringLiteral("device_connections_token_made"));

    // The second sign-in asked for the application's device and the lifetime; the token
    // reached the server only as the bearer of that sign-in's own connect calls.
    QJsonArray codes = server->journal(QStringLiteral("POST /api/accounts/auth-code"));
    for (const QJsonValue &call : server->journal(QStringLiteral("POST /sessions/get-auth-code")))
        codes.append(call);
    ASSERT_EQ(codes.size(), 1);
    const QJsonObject request = codes[0].toObject()[QStringLiteral("request")].toObject();
    EXPECT_TRUE(request[QStringLiteral("DeviceID")].toString().startsWith(
        QStringLiteral("app/6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10/Reports")))
        << request[QStringLiteral("DeviceID")].toString().toStdString();
    EXPECT_EQ(request[QStringLiteral("ExpiryInMinutes")].toInt(), 259200);
    for (const QJsonValue &call : server->journal(QString())) {
        QJsonObject entry = call.toObject();
        QJsonObject metadata = entry[QStringLiteral("metadata")].toObject();
        metadata.remove(QStringLiteral("authorization"));
        entry[QStringLiteral("metadata")] = metadata;
        EXPECT_FALSE(QJsonDocument(entry).toJson().contains(token.toUtf8()))
            << entry[QStringLiteral("method")].toString().toStdString();
    }

    // Back on the list, a pull shows the new lease, and its "Delete Token" ends it.
    closeTab(QStringLiteral("Create token"));
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); })) << "closing the token's tab shows the list again";
    pullToRefresh(page);
    ASSERT_TRUE(waitUntil([&] { return rowOfDevice(page, "Reports/") >= 0 && listedDevices(page).size() == 6; }))
        << listedDevices(page).join(", ").toStdString();
    int row = -1;
    for (int r = 0; r < listedDevices(page).size(); ++r)
        if (listedDevices(page)[r].startsWith("Reports/") && listedDevices(page)[r] != "Reports/1.0")
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(page->cellText(row, 0), "180 days");
    screenshot(QStringLiteral("device_connections_new_lease"));
    page->table()->options().onRowSelected(row);
    EXPECT_TRUE(page->state().isRowSelected(row));
    page->deletePressed(row);
    ASSERT_TRUE(waitUntil([&] { return listedDevices(page).size() == 5; })) << listedDevices(page).join(", ").toStdString();
    EXPECT_EQ(server->journal(QStringLiteral("POST /api/licences/end-lease")).size(), 1);
    EXPECT_EQ(page->state().selectedRow(), -1);
}

} // namespace
