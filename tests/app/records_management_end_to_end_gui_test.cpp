// The records-management pages and the barcode find in the running client against the fixture
// server, with the TrimDocuments feature on: the connection dialog of its route shows the
// fixture's status and connects; the barcode scan (a scripted scanning page) opens the list
// "Barcode = 12345" holding the fixture's asset of that barcode; the narrow home page's barcode
// tab scans once when first shown and again on a tap; in an asset's "New Document" panel
// "Search TRIM document" finds and selects a record and the panel shows it.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "record_page_rows.h"

#include "documents/add_document_panel.h"
#include "documents/add_document_panel_state.h"
#include "documents/document_sources.h"
#include "documents/trim/configure_trim_credentials_page.h"
#include "documents/trim/search_trim_documents.h"
#include "documents/trim/trim_rules.h"
#include "form/text_editing_controller.h"
#include "platform/device_permissions.h"
#include "shell/models/home_tabs.h"
#include "shell/views/search_page.h"
#include "shell/views/shell_hooks.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"
#include "widgets/navigation/close_navigation.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace records_management_end_to_end {

using namespace end_to_end_testing;

using record_page_rows::groupRow;
using record_page_rows::shownHomePage;
using record_page_rows::sourceRow;

// Every text the widgets under `root` show.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    for (QLineEdit *line : root->findChildren<QLineEdit *>())
        if (line->isVisible())
            texts << line->text();
    return texts;
}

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

    // An asset's "New Document": the panel's source "Search TRIM document" finds a record,
    // "Select" hands it to the panel, which shows the TRIM document and its title.
    QWidget *asset = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(asset);
    QAbstractButton *add = groupRow(asset, QStringLiteral("New"), QStringLiteral("add_document"));
    ASSERT_TRUE(add);
    QPointer<documents::AddDocumentPanel> panel = record_page_rows::openedAddDocumentPanel(root(), add);
    ASSERT_TRUE(panel);
    QWidget *source = nullptr;
    ASSERT_TRUE(waitUntil([&] { return panel && (source = sourceRow(panel, QStringLiteral("Search TRIM document"))) != nullptr; }))
        << "the panel offers the TRIM search";
    click(source);
    auto *search = shown<documents::trim::SearchTrimDocuments>(root(), QStringLiteral("SearchTrimDocuments"));
    ASSERT_TRUE(search);
    search->titleWord().setText(QStringLiteral("warranty"));
    search->search();
    ASSERT_TRUE(waitUntil([&] { return search->state().results() && search->state().results()->size() == 1; }));
    search->state().selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return search->buttonsBar() && search->buttonsBar()->buttons()[1]->isEnabled(); }));
    screenshot(QStringLiteral("trim_search_dialog"));
    click(search->buttonsBar()->buttons()[1]);
    ASSERT_TRUE(waitUntil([&] {
        return panel && panel->state().selection().link() == std::optional<QString>(QStringLiteral("trim://trim/REC/23/0140")) &&
               shownTexts(panel).contains(QStringLiteral("TRIM document"));
    })) << (panel ? shownTexts(panel).join(" | ").toStdString() : std::string());
    screenshot(QStringLiteral("trim_document_in_panel"));
    platform::BarcodeScanner::installPage(previousPage);
}

TEST_F(ClientEndToEnd, TheNarrowHomePagesBarcodeTabScansWhenFirstShownAndOnATap)
{
    server->updateSettings(QJsonObject{{"availableFeatures", QJsonObject{{"Documents", true}, {"TrimDocuments", true}}}});
    const platform::BarcodeScanner::Page previousPage = platform::BarcodeScanner::installPage({});
    startClient(QSize(480, 860));
    signInToHome();
    // The first scan is cancelled (an empty text opens nothing); the next reads "12345".
    int scans = 0;
    platform::BarcodeScanner::installPage([&scans](QObject *, platform::ScanOptions)
                                              -> QCoro::Task<std::variant<std::optional<QString>, platform::ScanError>> {
        ++scans;
        co_return std::optional<QString>(scans == 1 ? QString() : QStringLiteral("12345"));
    });
    shell::SearchPage *home = shownHomePage(root());
    ASSERT_TRUE(home);
    const std::vector<shell::HomeTab> &tabs = home->model()->tabs();
    const auto at = std::find_if(tabs.begin(), tabs.end(), [](const shell::HomeTab &tab) { return tab.kind == shell::HomeTabKind::Barcode; });
    ASSERT_NE(at, tabs.end());
    // The tab is chosen as the user does, on the bottom bar.
    shell::BottomTabBar *bar = home->bottomBar();
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(at - tabs.begin())).center());
    QWidget *tab = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tab = shown(root(), QStringLiteral("BarcodeFindPage"), 0)) != nullptr && scans == 1; }));
    screenshot(QStringLiteral("barcode_tab"));
    EXPECT_FALSE(labelWith(root(), QStringLiteral("Barcode = ")));
    click(shown(root(), QStringLiteral("BarcodeFindPage")));
    ASSERT_TRUE(waitUntil([&] { return scans == 2; })) << "once when first shown, once on the tap";
    ASSERT_TRUE(waitUntil([&] { return labelWith(root(), QStringLiteral("Barcode = 12345")) != nullptr; }, 30'000));
    // The narrow list shows its rows as cards.
    // The narrow list draws its rows as cards: one asset, the fixture's of that barcode (the
    // workstation test above reads its row).
    ASSERT_TRUE(waitUntil([&] { return labelWith(root(), QStringLiteral("Total: 1")) != nullptr; }, 30'000));
    screenshot(QStringLiteral("barcode_tab_list"));
    EXPECT_EQ(scans, 2);
    platform::BarcodeScanner::installPage(previousPage);
}

} // namespace records_management_end_to_end
