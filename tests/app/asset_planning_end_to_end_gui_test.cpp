// The asset-planning (ZIRE+) connector in the running client against the fixture server: with
// the server reporting the connector, the drawer's "ZIRE+ Connector" opens the page, "Asset
// Views" lists the fixture's asset views, a chosen view shows the six mapping rows, and after
// two picks "Export to ZIRE+" writes the workbook the ZIRE+ import reads.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/asset_planning_connector.h"
#include "admin/asset_planning_connector_page.h"
#include "commands/export_to_excel_command.h"
#include "form/combo_box.h"
#include "lists/object_selector.h"
#include "platform/url_launcher.h"
#include "support/workbook_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// Opens nothing; keeps what it was asked to open.
class RecordingConnectorLauncher final : public platform::UrlLauncher {
public:
    // Answering true lets the client go on to launch(), where the address is recorded.
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url);
        co_return true;
    }
    // In the order of the requests. The test polls it to learn that the export has finished.
    std::vector<QUrl> launched;
};

// Reads the first column from top to bottom. A null grid gives an empty list, so the function can
// be used in a failure message before the grid exists.
QStringList gridNames(QTableWidget *grid)
{
    QStringList names;
    for (int row = 0; grid && row < grid->rowCount(); ++row)
        names << grid->item(row, 0)->text();
    return names;
}

// Follows one export from the drawer to the cells of the written workbook. The settings come
// first, then the start, then the replaced save dialog and launcher, and only then the clicks that
// need them.
TEST_F(ClientEndToEnd, TheZirePlusConnectorExportsAChosenAssetView)
{
    // Set before the client starts, so that the features it reads from the server already include
    // "ZIREPlus"; the drawer entry depends on it.
    server->updateSettings(QJsonObject{
        {"availableFeatures", QJsonObject{{"AzureAddressSearch", true}, {"Documents", true}, {"Emails", true},
                                          {"DatabaseUpToDate", true}, {"Offline", true}, {"PreviewWorkOrder", true},
                                          {"ZIREPlus", true}}}});
    startClient();
    signInToHome();
    // After the start: the program installs the system's save dialog.
    QTemporaryDir folder;
    // Given without an extension on purpose of the check further down: the written file is
    // expected as "Zire_Plus.xlsx".
    const QString chosen = folder.filePath("Zire_Plus");
    // Installing answers the dialog that was there before; it is kept so that the end of the test
    // can put it back.
    commands::SaveFileDialog previous = commands::installSaveFileDialog(
        [chosen](QObject *, commands::SaveFileRequest request) -> QCoro::Task<meta::Result<std::optional<QString>>> {
            EXPECT_EQ(request.title, "Please select an output file:");
            EXPECT_EQ(request.proposedName, "Zire_Plus.xlsx");
            co_return meta::Result<std::optional<QString>>::success(chosen);
        });
    RecordingConnectorLauncher launcher;
    // Declared after the launcher, so it is destroyed first and the launcher outlives its use.
    platform::ScopedUrlLauncher launching(launcher);

    shell::ContextMenuRow *tools = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
    click(tools);
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("ZIRE+ Connector"))) != nullptr; }))
        << "the connector is offered once the server reports it";
    shell::Routes::clearTabGuard();
    click(entry);
    auto *page = shown<admin::asset_planning::AssetPlanningConnectorPage>(
        root(), QStringLiteral("ZIREPlusConnectorConfigurationPage"));
    ASSERT_TRUE(page) << "the drawer entry opens the connector page, not a stand-in";
    EXPECT_FALSE(labelWith(root(), QStringLiteral("not available yet")));
    EXPECT_FALSE(page->grid()) << "nothing below the view field before a view is chosen";

    // "Asset Views" opens "Select View" with the fixture's two asset views.
    QTest::mouseClick(page->viewField(), Qt::LeftButton);
    lists::ObjectSelectorDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root())) != nullptr; }));
    QWidget *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The name is matched on the label but the row around it is kept, as the row is what gets
        // clicked.
        for (QWidget *candidate : dialog->findChildren<QWidget *>(QStringLiteral("assetViewRow")))
            for (QLabel *name : candidate->findChildren<QLabel *>(QStringLiteral("assetViewName")))
                if (name->text() == "Pumps in poor condition")
                    row = candidate;
        return row != nullptr;
    })) << "the selector lists the asset views";
    EXPECT_TRUE(waitUntil([&] { return labelWith(dialog, QStringLiteral("Assets without location")) != nullptr; }));
    click(row);
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("assetViewTick")) != nullptr; }));
    // The rows made anew show and the old ones go, as the program's event loop would have done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes after the explicit delivery of deferred deletes, which processEvents() alone would
    // leave pending when no event loop runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->content()->button(QStringLiteral("Select"))) << "the view can be confirmed";
    screenshot(QStringLiteral("zire_plus_select_view"));
    dialog->content()->press(QStringLiteral("Select"));

    // The grid is made only after the view is chosen, so its existence is tested before its row
    // count.
    ASSERT_TRUE(waitUntil([&] { return page->grid() && page->grid()->rowCount() == 6; })) << gridNames(page->grid()).join(", ").toStdString();
    EXPECT_EQ(page->viewField()->text(), "Pumps in poor condition");
    EXPECT_EQ(gridNames(page->grid()), (QStringList{"Sub Category", "Description 1/From", "Description 2/To",
                                                    "Function(1-5)", "Capacity/Utilisation(1-5)", "Criticality(1-5)"}));
    // One choice of a view must cost one request for its data.
    EXPECT_EQ(server->journal(QStringLiteral("ExportToExcel/GetDataForZirePlus")).size(), 1);
    ASSERT_TRUE(page->exportButton()->isVisible());

    // Two picks: the material as "Description 1/From", the failure consequence as "Function(1-5)".
    auto *material = page->grid()->findChild<form::ComboBoxBase *>(QStringLiteral("columnMapperDropdownCell1"));
    // The number in the object name is the row's index from zero: Cell1 is "Description 1/From"
    // and Cell3 is "Function(1-5)" in the list checked above.
    auto *function = page->grid()->findChild<form::ComboBoxBase *>(QStringLiteral("columnMapperDropdownCell3"));
    ASSERT_TRUE(material && function);
    EXPECT_EQ(material->closedText(), "Tap to select");
    material->openMenu();
    const int materialRow = int(material->shownTexts().indexOf("Material"));
    // indexOf() answers -1 for a text that is not offered; stopping here keeps that from being
    // used as a row.
    ASSERT_GE(materialRow, 0) << material->shownTexts().join(", ").toStdString();
    EXPECT_FALSE(material->shownTexts().contains("x__internal"));
    material->chooseShownRow(materialRow);
    function->openMenu();
    // The whole list is compared, order included, because the next line picks by position: index 2
    // is "Failure consequence".
    ASSERT_EQ(function->shownTexts(), (QStringList{"Service importance", "Network capacity", "Failure consequence"}));
    function->chooseShownRow(2);
    screenshot(QStringLiteral("zire_plus_mappings"));

    click(page->exportButton());
    const QString written = folder.filePath("Zire_Plus.xlsx");
    // The client asks to open the workbook once it is written, so a recorded launch means the file
    // can be read.
    ASSERT_TRUE(waitUntil([&] { return !launcher.launched.empty(); })) << "the workbook is written and opened";
    EXPECT_EQ(launcher.launched.front(), QUrl::fromLocalFile(written));
    const testing_support::ReadWorkbook book = testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, written);
    // Row 0 holds the captions, so the view's records are rows 1 to 4 in the checks below.
    ASSERT_EQ(book.rows.size(), 5) << "the caption row and the view's four rows";
    EXPECT_EQ(book.cell(0, 0)["value"].toString(), "Asset ID");
    EXPECT_EQ(book.cell(0, 12)["value"].toString(), "Criticality(1-5)");
    EXPECT_EQ(book.cell(1, 0)["value"].toDouble(), 1);
    EXPECT_EQ(book.cell(1, 2)["value"].toString(), "Inlet Pump 1");
    EXPECT_EQ(book.cell(1, 3)["value"].toString(), "Cast iron") << "the picked Material";
    EXPECT_EQ(book.cell(3, 3)["value"].toString(), "=1+2") << "a formula's text stays text";
    EXPECT_EQ(book.cell(1, 9)["value"].toDouble(), 2) << "Condition(1-5) by its own caption";
    // Column 10 takes its values from the pick made for "Function(1-5)", whereas column 9 was
    // filled without one.
    EXPECT_EQ(book.cell(1, 10)["value"].toDouble(), 3) << "the picked Param3";
    // The caption row uses two fills: column 0 has one and column 9 the other.
    EXPECT_EQ(book.cell(0, 0)["fill"].toString(), "FF333F4F");
    EXPECT_EQ(book.cell(0, 9)["fill"].toString(), "FF69B7B5");
    screenshot(QStringLiteral("zire_plus_exported"));
    // Puts the earlier dialog back, so the replacement with its captured path does not stay
    // installed after the test.
    commands::installSaveFileDialog(previous);
}

} // namespace
