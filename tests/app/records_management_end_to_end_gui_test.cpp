// The records-management pages and the barcode find in the running client against the fixture
// server, with the TrimDocuments feature on: the connection dialog of its route shows the
// fixture's status and connects; the barcode scan (a scripted scanning page) opens the list
// "Barcode = 12345" holding the fixture's asset of that barcode; "Search TRIM document" opens
// the search dialog.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "documents/document_sources.h"
#include "documents/trim/configure_trim_credentials_page.h"
#include "documents/trim/search_trim_documents.h"
#include "documents/trim/trim_rules.h"
#include "form/text_editing_controller.h"
#include "platform/device_permissions.h"
#include "shell/views/shell_hooks.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"
#include "widgets/navigation/close_navigation.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

const QString sendPath = QStringLiteral("TrimService/SendTrimCredentials");

TEST_F(ClientEndToEnd, TheRecordsManagementPagesAndTheBarcodeFindInTheRunningClient)
{
    server->updateSettings(QJsonObject{{"availableFeatures", QJsonObject{{"Documents", true}, {"TrimDocuments", true}}}});
    const platform::BarcodeScanner::Page previousPage = platform::BarcodeScanner::installPage({});
    startClient();
    signInToHome();
    // The client installed its own scanning page; a scripted one reads "12345".
    platform::BarcodeScanner::installPage([](QObject *, platform::ScanOptions)
                                              -> QCoro::Task<std::variant<std::optional<QString>, platform::ScanError>> {
        co_return std::optional<QString>(QStringLiteral("12345"));
    });

    shell::Routes::clearTabGuard();
    QWidget *home = shown(root(), QStringLiteral("findToolHeaderView"));
    shell::runDetached(shell::Routes::showManageTRIMCredentialsPage(home));
    auto *page = shown<documents::trim::ConfigureTrimCredentialsPage>(root(), QStringLiteral("ConfigureTrimCredentialsPage"));
    ASSERT_TRUE(page) << "the dialog shows the connection page, not a stand-in";
    ASSERT_TRUE(waitUntil([&] { return page->state().statusText() == "User: trimadmin, Database: Harbourside Records(HR)"; }));
    page->userName().setText(QStringLiteral("records.admin"));
    page->password().setText(QStringLiteral("typed-secret"));
    click(page->buttonsBar()->buttons()[0]);
    ASSERT_TRUE(waitUntil([&] { return page->state().statusText().startsWith("User: records.admin"); }));
    ASSERT_EQ(server->journal(sendPath).size(), 1);
    EXPECT_EQ(server->journal(sendPath).at(0).toObject().value("request").toObject(),
              (QJsonObject{{"UserName", "records.admin"}, {"Password", "typed-secret"}}));
    screenshot(QStringLiteral("trim_connection_dialog"));
    widgets::handleCloseNavigation(page);
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("ConfigureTrimCredentialsPage"), 0); }));

    // The home page's barcode tab runs the shell's scan: the assets of the scanned barcode.
    home = shown(root(), QStringLiteral("findToolHeaderView"));
    shell::ShellHooks::current().scanBarcode(home, miravolt_api::ObjectType_Asset, QStringLiteral("v_Assets.Barcode"));
    ASSERT_TRUE(waitUntil([&] { return labelWith(root(), QStringLiteral("Barcode = 12345")) != nullptr; }, 30'000));
    ASSERT_TRUE(waitUntil([&] {
        QTableView *grid = listPage() ? gridOf(listPage()) : nullptr;
        return grid && rowsAre(grid, {QStringLiteral("Inlet Pump 1")});
    }, 30'000)) << "the list holds the fixture's asset of that barcode";
    screenshot(QStringLiteral("barcode_asset_list"));

    // "Search TRIM document" opens the search dialog.
    const std::optional<documents::FileSelector> trim = documents::FileSelector::find(QStringLiteral("Search TRIM document"));
    ASSERT_TRUE(trim);
    auto chosen = testing_support::startTask(trim->select(listPage(), std::nullopt));
    auto *search = shown<documents::trim::SearchTrimDocuments>(root(), QStringLiteral("SearchTrimDocuments"));
    ASSERT_TRUE(search);
    search->titleWord().setText(QStringLiteral("warranty"));
    search->search();
    ASSERT_TRUE(waitUntil([&] { return search->state().results() && search->state().results()->size() == 1; }));
    search->state().selectRow(0);
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("trim_search_dialog"));
    click(search->buttonsBar()->buttons()[1]);
    ASSERT_TRUE(waitUntil([&] { return chosen.isDone(); }));
    EXPECT_EQ(chosen.value().link(), QString("trim://trim/REC/23/0140"));
    platform::BarcodeScanner::installPage(previousPage);
}

} // namespace
