// The logbook and document commands in the running client against the fixture server: the
// "Log Book" group of an asset page's task drawer makes a new logbook for an asset without one
// and opens it, and assigns the logbook chosen in the chooser to an asset that has one; the
// "New" group's "New Document" opens the add-document panel in a tab of its own, whose chosen
// file is uploaded to the fixture and listed on the asset's "Documents" tab.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "record_page_rows.h"
#include "object_page_steps.h"

#include "documents/add_document_panel.h"
#include "documents/document_list.h"
#include "documents/document_tile_state.h"
#include "platform/documents_folder.h"
#include "widgets/files/file_chooser.h"

#include "lists/object_list.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/record_grid_view.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProgressBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>

#include <gtest/gtest.h>

namespace logbook_end_to_end {

using namespace end_to_end_testing;

// The row `id` of the group `groupKey` ("LogBook", "New") of the page's task drawer, the group
// opened first. The drawer builds its groups again as the page settles: look them up at each
// turn.
using record_page_rows::groupRow;
using record_page_rows::sourceRow;

// Narrows groupRow to the "LogBook" group. The drawer may rebuild its rows while the page settles,
// so fetch the button again right before using it instead of keeping it across a wait.
QAbstractButton *logBookRow(QWidget *page, const QString &id)
{
    return groupRow(page, QStringLiteral("LogBook"), id);
}

// The chooser dialog while it is on screen, or null. It is looked for below each visible window
// and a hidden one counts as absent, so the same call can wait both for the opening and for the
// closing.
QWidget *chooserDialog()
{
    for (QWidget *top : visibleWindows())
        if (auto *found = top->findChild<QWidget *>(QStringLiteral("LogBookChooserDialog")); found && found->isVisible())
            return found;
    return nullptr;
}

// The chooser's grid once it lists `names`, in any order.
lists::RecordGridView *chooserGrid(QWidget *dialog, const QStringList &names)
{
    lists::RecordGridView *grid = nullptr;
    // The view, its wide layout and the grid are looked up afresh on each turn, because any of
    // them may be missing or replaced while the dialog loads. A missing one only means another
    // turn.
    const bool listed = waitUntil([&] {
        auto *view = dialog->findChild<lists::ObjectListView *>();
        auto *wide = view && view->objectList() ? qobject_cast<lists::ObjectListWideLayout *>(view->objectList()->wideLayout())
                                                : nullptr;
        grid = wide ? wide->grid() : nullptr;
        if (!grid)
            return false;
        // The texts of all cells go into one list, so a name may stand in any column. It must
        // equal the whole cell text, and an empty `names` would accept the first grid found.
        QStringList texts;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                texts << grid->model()->index(r, c).data().toString();
        return std::ranges::all_of(names, [&](const QString &name) { return texts.contains(name); });
    });
    // After a timeout `grid` may still point at a grid that lacks some of the names; null is
    // returned then, so that a caller's assertion stops the test there.
    return listed ? grid : nullptr;
}

// The first row with a cell whose text equals `name` exactly, or -1. Since -1 makes an invalid
// model index, wait for the name with chooserGrid before clicking on the row found here.
int rowWith(lists::RecordGridView *grid, const QString &name)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->index(r, c).data().toString() == name)
                return r;
    return -1;
}

// Runs both commands in one session: "New" on Inlet Pump 2 (asset 4), then "Select" on Inlet Pump
// 1 (asset 3). Each half clicks, waits until the request is in the fixture's journal, checks its
// keys and then checks what the client shows. Pages of the first half may still exist during the
// second, so the lookups compare object type and id.
TEST_F(ClientEndToEnd, TheLogBookGroupMakesANewLogBookAndAssignsTheChosenOne)
{
    startClient();
    // A fatal assertion in a helper only leaves that helper. The wrapper ends the test too, so
    // that later steps don't run without a signed-in window.
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = openRow(QStringLiteral("Inlet Pump 2"));
    ASSERT_TRUE(page);
    // Drops the journal entries of the sign-in and the asset list, so that entry 0 of a method
    // read below comes from this test's own commands.
    server->control("DELETE", QStringLiteral("journal"));

    // "New": the asset has no logbook (-1).
    QAbstractButton *create = logBookRow(page, QStringLiteral("new_logbook"));
    ASSERT_TRUE(create) << "the Log Book group offers New";
    EXPECT_EQ(create->toolTip(), QStringLiteral("New Log Book"));
    screenshot(QStringLiteral("logbook_group"));
    // A tab asked for within a second of the last one is dropped as a double tap.
    shell::Routes::clearTabGuard();
    click(create);
    // The click returns before the request has been made, so the journal is polled; only then may
    // its entry 0 be read.
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("LogBookService/UpdateLogBookRecord")).isEmpty(); }))
        << "the new logbook is sent";
    const QJsonObject request =
        server->journal(QStringLiteral("LogBookService/UpdateLogBookRecord"))[0].toObject()["request"].toObject();
    // The client builds the description from the asset's name, here "Inlet Pump 2" followed by " -
    // LogBook", and names the asset by its key, 4.
    EXPECT_EQ(request["Updated"].toObject()["LogDescription"].toString(), QStringLiteral("Inlet Pump 2 - LogBook"));
    EXPECT_EQ(request["Updated"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    pages::ObjectPage *logBookPage = nullptr;
    // The asset's page is an ObjectPage as well, so visibility alone would not do: the object type
    // of the record key picks out the logbook's page.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() &&
                candidate->arguments().recordKey.objectKey().objecttype() == miravolt_api::ObjectType_LogBook)
                logBookPage = candidate;
        return logBookPage != nullptr;
    })) << "the new logbook's page opens";
    // The new record must carry an id of its own from the server, 100 or higher; the existing
    // logbooks used in this test have the ids 1 and 2.
    EXPECT_GE(logBookPage->arguments().recordKey.objectKey().int32value(), 100);
    // The page could be deleted while events are processed in the wait below. The guarded pointer
    // then turns null and the condition stays false, where a plain pointer would dangle.
    const QPointer<QWidget> shownLogBook(logBookPage);
    // Either form of the description will do: a label with the text, or the value of the
    // "LogDescription" field.
    EXPECT_TRUE(waitUntil([&] {
        return shownLogBook && (labelWith(shownLogBook, QStringLiteral("Inlet Pump 2 - LogBook")) ||
                                fieldText(shownLogBook, "LogDescription") == QStringLiteral("Inlet Pump 2 - LogBook"));
    })) << "the page shows the new logbook";
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("new_logbook_page"));

    // "Select": the asset has logbook 1; the chooser lists the demo logbooks.
    shell::Routes::clearTabGuard();
    // Opens the asset straight through the object route instead of going back to the list. The
    // call's result is dropped; the wait below finds the page.
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
    // Cleared so that the wait can't succeed with the Inlet Pump 2 page left over from the first
    // half.
    page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() && candidate->arguments().recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Asset &&
                candidate->arguments().recordKey.objectKey().int32value() == 3)
                page = candidate;
        // The page alone is not enough: its description field must exist too, which shows that the
        // form has been built before the drawer is used.
        return page != nullptr && fieldEdit(page, "AssetDescription") != nullptr;
    })) << "Inlet Pump 1's page opens";
    QAbstractButton *select = logBookRow(page, QStringLiteral("select_logbook"));
    ASSERT_TRUE(select) << "the Log Book group offers Select";
    click(select);
    QWidget *dialog = nullptr;
    // The assignment inside the condition keeps the dialog found on the successful turn for the
    // steps after the wait.
    ASSERT_TRUE(waitUntil([&] { return (dialog = chooserDialog()) != nullptr; })) << "the chooser opens";
    lists::RecordGridView *grid = chooserGrid(dialog, {QStringLiteral("Pump hours"), QStringLiteral("Blower run time")});
    ASSERT_TRUE(grid) << "the chooser lists the demo logbooks";
    // The model can hold its rows before the grid is on screen, while the click below needs cells
    // with a real position.
    EXPECT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("logbook_chooser"));
    const int row = rowWith(grid, QStringLiteral("Blower run time"));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // itself. Column 0 is enough to choose the row, whichever column holds the name.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("LogBookService/AssignLogBook")).isEmpty(); }))
        << "the chosen logbook is assigned";
    const QJsonObject assigned =
        server->journal(QStringLiteral("LogBookService/AssignLogBook"))[0].toObject()["request"].toObject();
    // The request must pair the asset whose page is open, 3, with the logbook of the clicked row,
    // 2, and not with logbook 1, which the asset had before.
    EXPECT_EQ(assigned["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(assigned["LogBookObjectKey"].toObject()["int32Value"].toInt(), 2);
    EXPECT_TRUE(waitUntil([] { return chooserDialog() == nullptr; })) << "the chooser closes";
    screenshot(QStringLiteral("logbook_assigned"));
}

// A file-open dialog that answers one file.
class OneFileChooser final : public widgets::FileChooser {
public:
    explicit OneFileChooser(QString path) : m_path(std::move(path)) {}
    // Finishes without showing a dialog and ignores both the parent and the list passed in. The
    // path is copied into the result, so the chooser can be asked more than once.
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList) override { co_return m_path; }

private:
    QString m_path;
};

// Follows one document from the chosen file to its card. The folder and the file chooser are set
// up before the client starts, and the upload delay before the submit, because each must be in
// force when the client first needs it. The description typed in the panel identifies the document
// in the request and on the card.
TEST_F(ClientEndToEnd, NewDocumentUploadsAChosenFileAndTheDocumentsTabShowsIt)
{
    QTemporaryDir documentsFolder;
    platform::setApplicationDocumentsFolder(documentsFolder.path());
    // A folder apart from the application's documents folder, so that the later check on the
    // user's file can't be met by a copy the client keeps for itself.
    QTemporaryDir userFolder;
    const QString userFile = userFolder.filePath(QStringLiteral("Inspection report.pdf"));
    {
        // The inner block destroys the QFile, which writes out its buffer and closes it before the
        // client reads the file.
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n% inspection of Inlet Pump 1\n%%EOF\n");
    }
    OneFileChooser chooser(userFile);
    // Declared after the chooser it refers to, so it is destroyed first and the installed chooser
    // never outlives its object.
    widgets::ScopedFileChooser installedChooser(chooser);
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    QAbstractButton *add = groupRow(page, QStringLiteral("New"), QStringLiteral("add_document"));
    ASSERT_TRUE(add) << "the New group offers New Document";
    EXPECT_EQ(add->toolTip(), QStringLiteral("New Document"));
    // Guarded because the panel may be deleted once the document is sent; the waits below test the
    // pointer before using it.
    QPointer<documents::AddDocumentPanel> panel = record_page_rows::openedAddDocumentPanel(root(), add);
    ASSERT_TRUE(panel) << "the command's page opens";
    auto *tabs = root()->findChild<shell::PageNavigationController *>();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->openTabs()[std::size_t(tabs->focusedIndex())].title, QStringLiteral("New Document"));
    QWidget *file = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (file = sourceRow(panel, QStringLiteral("File"))) != nullptr; }))
        << "the panel offers its sources";
    EXPECT_TRUE(sourceRow(panel, QStringLiteral("Image")));
    screenshot(QStringLiteral("new_document_sources"));
    click(file);
    ASSERT_TRUE(waitUntil([&] { return panel && panel->descriptionInput()->text() == QStringLiteral("Inspection report.pdf"); }))
        << "the chosen file proposes its name";
    EXPECT_TRUE(panel->submitButton()->isEnabled());
    // Replaces the proposed file name with a different text, so that the request shows whether the
    // typed description is sent and not the file's name.
    typeInto(panel->descriptionInput(), QStringLiteral("Pump inspection report"));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("new_document_chosen_file"));
    // The upload is held a while, so that its card shows the pill and the bar.
    server->injectFault(QJsonObject{{"method", "/uploads"}, {"kind", "delay"}, {"delayMs", 8000}});
    click(panel->submitButton());
    // Both a deleted and a merely hidden panel count as closed.
    ASSERT_TRUE(waitUntil([&] { return !panel || !panel->isVisible(); })) << "the panel closes once sent";
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("POST /uploads")).isEmpty(); }))
        << "the file is uploaded to the fixture";
    // AddDocument gets no wait of its own: its entry is expected to be in the journal by the time
    // the upload is.
    const QJsonObject added =
        server->journal(QStringLiteral("DocumentService/AddDocument"))[0].toObject()["request"].toObject();
    EXPECT_EQ(added["DocumentDescription"].toString(), QStringLiteral("Pump inspection report"));
    EXPECT_EQ(added["ContentType"].toString(), QStringLiteral("application/pdf"));
    EXPECT_TRUE(QFile::exists(userFile)) << "the user's file stays where it was";

    pages::ObjectPage *assetPage = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() && candidate->arguments().recordKey.objectKey().int32value() == 3)
                assetPage = candidate;
        return assetPage != nullptr;
    })) << "the asset's page shows again";
    ASSERT_TRUE(app_testing::showTab(*assetPage, "Documents"));
    // While it uploads, the new document's card shows "Uploading ..." and its bar.
    const auto uploadingTile = [&]() -> documents::DocumentTile * {
        auto *list = assetPage->findChild<documents::DocumentList *>();
        if (!list)
            return nullptr;
        for (documents::DocumentListItem *item : list->items())
            if (item->tile() && item->tile()->statusPill() && item->tile()->statusPill()->isVisible() &&
                labelWith(item->tile()->statusPill(), QStringLiteral("Uploading ...")) &&
                item->tile()->progressBar() && item->tile()->progressBar()->isVisible() &&
                item->state().document().documentdescription() == "Pump inspection report")
                return item->tile();
        return nullptr;
    };
    EXPECT_TRUE(waitUntil([&] { return uploadingTile() != nullptr; }))
        << "the uploading card shows its pill and bar while the upload is held";
    screenshot(QStringLiteral("new_document_uploading"));
    // The limit of 30,000 ms has to cover the 8,000 ms for which the upload is held, plus the time
    // the client takes to refresh the list.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *list = assetPage->findChild<documents::DocumentList *>();
            if (!list)
                return false;
            // The description alone would also match the card that is still uploading; a document
            // id above 0 is what marks the server's document here.
            for (documents::DocumentListItem *item : list->items())
                if (item->state().document().documentdescription() == "Pump inspection report" &&
                    item->state().document().documentid() > 0)
                    return true;
            return false;
        },
        30'000))
        << "the Documents tab shows the server's document";
    // The card names its document and its author, as for the server's other documents.
    EXPECT_TRUE(waitUntil([&] {
        auto *list = assetPage->findChild<documents::DocumentList *>();
        if (!list)
            return false;
        // Looks at what the card displays, not at its state: the label must be visible, and may
        // hold more text than the description.
        for (documents::DocumentListItem *item : list->items())
            if (item->tile() && item->tile()->descriptionLabel() && item->tile()->descriptionLabel()->isVisible() &&
                item->tile()->descriptionLabel()->text().contains(QStringLiteral("Pump inspection report")))
                return true;
        return false;
    }));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("new_document_listed"));
    // The setting outlasts this test, while the temporary folder is removed at its end, so later
    // tests must not be left pointing at it.
    platform::setApplicationDocumentsFolder({});
}

} // namespace logbook_end_to_end
