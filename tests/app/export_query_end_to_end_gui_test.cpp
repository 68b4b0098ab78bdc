// The export, the query run and the list-field dialog in the running client against the
// fixture server: the Assets list's "Export to Excel" writes the two selected rows to the file
// chosen in the save dialog and opens it, "Run" in the filter builder of a query filter shows
// the statement's rows (which can then be exported), and a view's "Set Asset View Fields"
// saves the context's fields.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "lists/multiple_selection_controller.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "query/context_query.h"
#include "query/pages/view_field_panels.h"
#include "shell/models/routes.h"
#include "support/workbook_reader.h"

#include "../shell/recording_launcher.h"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace export_query_end_to_end {

using namespace end_to_end_testing;

// The visible button captioned `caption` of the list page's selection task panel.
QAbstractButton *panelButton(QWidget *page, const QString &caption)
{
    // Several widgets can carry this object name, so hidden panels are passed over. A disabled
    // button counts as absent, which lets callers poll until the button can really be pressed.
    // Null means no visible panel offers it yet.
    for (QWidget *panel : page->findChildren<QWidget *>(QStringLiteral("selectionTaskPanel")))
        if (panel->isVisible())
            if (QAbstractButton *button = buttonWith(panel, caption); button && button->isEnabled())
                return button;
    return nullptr;
}

// Text for failure messages: each visible button as caption, slash and tooltip, with "(off)" added
// when it is disabled, so a disabled Run without a tooltip reads "Run/(off)". Unlike panelButton
// it keeps disabled buttons, which tells a missing button from one that is only off. Buttons in a
// hidden panel are themselves not visible and so drop out.
QString panelTexts(QWidget *page)
{
    QStringList texts;
    for (QWidget *panel : page->findChildren<QWidget *>(QStringLiteral("selectionTaskPanel")))
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            if (button->isVisible())
                texts << button->text() + "/" + button->toolTip() + (button->isEnabled() ? "" : "(off)");
    return texts.join(", ");
}

// The system's save dialog runs its own event loop: it is answered from a timer, with `path`
// typed into its name box as a user would.
class SaveDialogAnswer {
public:
    // The timer starts here, so the object has to exist before the click that opens the dialog:
    // while the dialog's own event loop runs, the test's next statement is not reached, but timer
    // ticks still are.
    explicit SaveDialogAnswer(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Until the dialog is up there is no active modal widget, or it is of another kind and
            // the cast gives null. The tick then does nothing and the next one, 100 ms later,
            // looks again.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the dialog is touched, so that no later tick answers it a second
            // time.
            m_timer.stop();
            title = dialog->windowTitle();
            testing_support::saveScreenshot(dialog, "end_to_end_export_to_excel_save_dialog");
            // This is the object name of the name box in Qt's own widget dialog. A native platform
            // dialog has no such child, and the path would then not be filled in.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(m_path);
            // QFileDialog makes accept() protected while QDialog has it public. The call is
            // virtual, so going through the base still runs the file dialog's own handling of the
            // typed name.
            static_cast<QDialog *>(dialog)->accept();
        });
        m_timer.start();
    }

    // The caption of the dialog that was answered, kept because the dialog is finished by the time
    // the test can check it. It stays empty if no dialog came up.
    QString title;

private:
    QString m_path;
    // The timeout handler captures this object. Being a member, the timer dies with it, so a test
    // that leaves early through an ASSERT gets no tick on a destroyed object.
    QTimer m_timer;
};

// The builder of a saved view of `filterId`.
QWidget *openBuilder(QWidget *context, int filterId, miravolt_api::FilterType type)
{
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showFilterBuilderPage(
        context, QStringLiteral("Assets"),
        shell::Routes::FilterBuilderOptions{
            .filterId = filterId,
            .objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = filterId}),
            .filterType = type,
        }));
    // The page is looked up by object name from the window down, since it does not open inside the
    // context widget handed to the route. Callers assert that the result is not null.
    return shown(context->window(), QStringLiteral("filterBuilderPage"));
}

// Selects assets 3 and 5, exports them, and checks the result at three points: the URL handed to
// the launcher, the ids in the request, and the cells of the written workbook.
TEST_F(ClientEndToEnd, TheAssetsListExportsTheSelectedRowsToTheChosenFileAndOpensIt)
{
    RecordingLauncher launcher;
    // Declared after the launcher it refers to, so it is destroyed first and the launcher outlives
    // its use.
    platform::ScopedUrlLauncher scopedLauncher(launcher);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The space in the name has to survive both the dialog's name box and the file URL that is
    // launched.
    const QString path = folder.filePath(QStringLiteral("selected assets.xlsx"));

    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = listPage();
    ASSERT_TRUE(page);
    auto *selection = meta::find<lists::MultipleSelectionController>(gridOf(page));
    ASSERT_TRUE(selection);
    // The rows are selected by key through the grid's controller instead of by clicking, so the
    // test does not depend on where the rows stand.
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5}));
    QAbstractButton *exportButton = nullptr;
    const bool offered = waitUntil([&] { return (exportButton = panelButton(page, QStringLiteral("Export to Excel"))) != nullptr; });
    screenshot(QStringLiteral("export_to_excel_offered"));
    ASSERT_TRUE(offered) << "the selection panel offers the export: " << panelTexts(page).toStdString();
    // Emptied just before the click, so the single request asserted below can only come from this
    // export.
    server->control("DELETE", QStringLiteral("journal"));

    SaveDialogAnswer answer(path);
    // Searched again because the panel may have replaced its buttons since the first wait, which
    // would leave the earlier pointer dangling.
    ASSERT_TRUE(waitUntil([&] { return (exportButton = panelButton(page, QStringLiteral("Export to Excel"))) != nullptr; }));
    click(exportButton);

    // The launch serves as the sign that the file is complete, so the workbook is read only after
    // it. This wait has a longer limit of its own, 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return !launcher.launched.empty(); }, 30'000)) << "the written file is opened";
    EXPECT_EQ(answer.title, QStringLiteral("Please select an output file:"));
    EXPECT_EQ(launcher.launched.front().toString().toStdString(), QUrl::fromLocalFile(path).toString().toStdString());
    const QJsonArray sent = server->journal(QStringLiteral("ExportToExcel/GetDataForExportToExcel"));
    ASSERT_EQ(sent.size(), 1);
    QStringList ids;
    // The ids arrive as JSON strings. A JSON number would turn into an empty string here and fail
    // the comparison.
    for (const QJsonValue &id : sent[0].toObject()["request"].toObject()["SelectedIds"].toArray())
        ids << id.toString();
    // Sorted so that the order in which the selection is sent does not matter. The sort is by
    // text, which suits "3" and "5" but would put "10" before "3".
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"3", "5"}));

    const testing_support::ReadWorkbook book = testing_support::readWorkbook(QStringLiteral(MIRAVOLT_READ_WORKBOOK), path);
    EXPECT_EQ(book.sheets, (QJsonArray{"Sheet1"}));
    ASSERT_EQ(book.rows.size(), 3) << "the captions and the two selected rows";
    EXPECT_EQ(book.cell(0, 0)["value"].toString(), QStringLiteral("Asset ID"));
    EXPECT_TRUE(book.cell(0, 0)["bold"].toBool());
    EXPECT_EQ(book.cell(1, 0)["value"].toString(), QStringLiteral("WTP-01-PS-N-P1"));
    EXPECT_EQ(book.cell(2, 0)["value"].toString(), QStringLiteral("WTP-01-PS-N-V1"));
    screenshot(QStringLiteral("export_to_excel_done"));
}

// Here no row is selected, and the export is offered all the same. The server's refusal has to
// reach the user as an error label, with no file opened.
TEST_F(ClientEndToEnd, AFailedExportShowsItsErrorOnTheListPageAndOpensNothing)
{
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher scopedLauncher(launcher);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("refused.xlsx"));

    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = listPage();
    ASSERT_TRUE(page);
    // The fault is set once the list is open and names only the export's method, so sign-in and
    // the loading of the list are not affected.
    server->control("POST", QStringLiteral("faults"),
                    QJsonObject{{"method", "ExportToExcel/GetDataForExportToExcel"}, {"kind", "status"}, {"code", 13},
                                {"message", "the export service is down"}});
    QAbstractButton *exportButton = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (exportButton = panelButton(page, QStringLiteral("Export to Excel"))) != nullptr; }))
        << panelTexts(page).toStdString();
    SaveDialogAnswer answer(path);
    click(exportButton);

    const bool shownInTime = waitUntil([&] { return labelWith(page, QStringLiteral("the export service is down")) != nullptr; });
    screenshot(QStringLiteral("export_to_excel_failed"));
    ASSERT_TRUE(shownInTime) << "the failure shows on the list page" << topTexts().toStdString();
    // The property tells a label shown as an error from an ordinary label with the same words.
    EXPECT_TRUE(labelWith(page, QStringLiteral("the export service is down"))->property("isError").toBool());
    // Checked after the error is on screen, when the export has already failed; an earlier check
    // would pass merely because nothing had happened yet.
    EXPECT_TRUE(launcher.launched.empty()) << "nothing is opened";
}

TEST_F(ClientEndToEnd, RunInTheFilterBuilderOfAQueryShowsItsRows)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QWidget *builder = openBuilder(shown(root(), QStringLiteral("findToolHeaderView")), 30, miravolt_api::QueryBuilderFilter);
    ASSERT_TRUE(builder) << "the filter builder opens";
    QAbstractButton *run = nullptr;
    const bool offered = waitUntil([&] { return (run = panelButton(builder, QStringLiteral("Run"))) != nullptr; });
    screenshot(QStringLiteral("filter_builder_run_offered"));
    ASSERT_TRUE(offered) << "the builder's task panel offers Run: " << panelTexts(builder).toStdString();
    server->control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(waitUntil([&] { return (run = panelButton(builder, QStringLiteral("Run"))) != nullptr; }));
    click(run);

    // One press of Run sends two requests to the same method: first the count with a limit of 1,
    // then the run itself without a limit.
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("ViewService/RunSQLForQuery")).size() >= 2; }))
        << "the count and the run are sent";
    const QJsonArray sent = server->journal(QStringLiteral("ViewService/RunSQLForQuery"));
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["Limit"].toInt(), 1);
    // A missing Limit and a Limit of 0 both read as 0 here, so either form of "no limit" passes.
    EXPECT_EQ(sent[1].toObject()["request"].toObject()["Limit"].toInt(0), 0);
    // Becomes null if the page is destroyed while the rows load, so the polling below sees "not
    // there" instead of using a dead widget.
    const QPointer<QWidget> shownBuilder(builder);
    const bool rows = waitUntil([&] {
        QTableView *grid = shownBuilder ? gridOf(shownBuilder) : nullptr;
        // The texts are joined into one string so that the pump is found whichever row holds it.
        return grid && rowTexts(grid).join(QLatin1Char(' ')).contains(QStringLiteral("Inlet Pump 1"));
    });
    EXPECT_TRUE(rows) << "the builder shows the query's rows";
    // With the rows loaded the query's result can be exported.
    EXPECT_TRUE(waitUntil([&] { return shownBuilder && panelButton(shownBuilder, QStringLiteral("Export to Excel")); }))
        << panelTexts(builder).toStdString();
    screenshot(QStringLiteral("filter_builder_run_rows"));
}

TEST_F(ClientEndToEnd, SetViewFieldsInTheBuilderOfAViewSavesTheContextsFieldsAndCloses)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QWidget *builder = openBuilder(shown(root(), QStringLiteral("findToolHeaderView")), 12, miravolt_api::FilterType_UserView);
    ASSERT_TRUE(builder) << "the filter builder opens";
    QAbstractButton *tile = nullptr;
    const bool offered = waitUntil([&] { return (tile = panelButton(builder, QStringLiteral("Set Asset View Fields"))) != nullptr; });
    ASSERT_TRUE(offered) << "the builder's task panel offers the view's fields: " << panelTexts(builder).toStdString();
    EXPECT_TRUE(panelButton(builder, QStringLiteral("Set Global - Form List Fields")));
    server->control("DELETE", QStringLiteral("journal"));
    // The panel builds its tiles again at each refresh: take the one shown now.
    ASSERT_TRUE(waitUntil([&] { return (tile = panelButton(builder, QStringLiteral("Set Asset View Fields"))) != nullptr; }));
    click(tile);

    QWidget *dialog = shown(root(), QStringLiteral("ViewFieldsDialog"));
    ASSERT_TRUE(dialog) << "the dialog opens" << topTexts().toStdString();
    const QPointer<QWidget> shownDialog(dialog);
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("View Fields - Assets")));
    EXPECT_TRUE(waitUntil([&] { return labelWith(dialog, QStringLiteral("Available Fields")) != nullptr; }));
    auto *chooser = dialog->findChild<query::SetViewFieldsContentWidget *>();
    ASSERT_TRUE(chooser) << "the dialog holds the field chooser";
    EXPECT_TRUE(waitUntil([&] { return !chooser->availableFields()->findChildren<QAbstractButton *>().isEmpty(); }))
        << "the view's fields are offered";
    // Ok is pressed only after this text has gone, so that the save does not run ahead of the
    // chosen fields.
    EXPECT_TRUE(waitUntil([&] { return !labelWith(dialog, QStringLiteral("Loading filter...")); }))
        << "the chosen fields load";
    screenshot(QStringLiteral("set_view_fields_dialog"));
    QAbstractButton *ok = buttonWith(dialog, QStringLiteral("Ok"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(buttonWith(dialog, QStringLiteral("Cancel")));
    click(ok);

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ViewService/UpdateListViewFields")).isEmpty(); }))
        << "the fields are saved";
    const QJsonObject request =
        server->journal(QStringLiteral("ViewService/UpdateListViewFields"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["Context"].toString(), QStringLiteral("Assets"));
    // The absent FilterID is what makes this a save for the whole context; the filter's own
    // fields, in the next test, are sent with FilterID 12.
    EXPECT_FALSE(request.contains(QStringLiteral("FilterID")));
    // A closed dialog may be either destroyed or just hidden, and both count.
    EXPECT_TRUE(waitUntil([&] { return !shownDialog || !shownDialog->isVisible(); })) << "the dialog closes";
    // The success shows over the builder once the dialog has gone.
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("ViewFields Saved!")); })) << topTexts().toStdString();
    screenshot(QStringLiteral("set_view_fields_saved"));
}

TEST_F(ClientEndToEnd, TheFiltersOwnFieldsCancelSavesNothingAndOkReopensItsList)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QWidget *builder = openBuilder(shown(root(), QStringLiteral("findToolHeaderView")), 12, miravolt_api::FilterType_UserView);
    ASSERT_TRUE(builder) << "the filter builder opens";
    const QPointer<QWidget> shownBuilder(builder);
    QAbstractButton *tile = nullptr;
    // Finds the tile afresh at each call, since the dialog is opened twice and the panel may have
    // been rebuilt in between. Gives null if the tile is never offered.
    const auto openDialog = [&]() -> QWidget * {
        if (!waitUntil([&] { return shownBuilder && (tile = panelButton(shownBuilder, QStringLiteral("Set View Fields"))); }))
            return nullptr;
        click(tile);
        return shown(root(), QStringLiteral("ViewFieldsDialog"));
    };
    server->control("DELETE", QStringLiteral("journal"));
    QWidget *dialog = openDialog();
    ASSERT_TRUE(dialog) << "the dialog opens: " << (shownBuilder ? panelTexts(shownBuilder).toStdString() : std::string());
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("View Fields - Assets - Pumps in poor condition")));
    const QPointer<QWidget> cancelled(dialog);
    click(buttonWith(dialog, QStringLiteral("Cancel")));
    EXPECT_TRUE(waitUntil([&] { return !cancelled || !cancelled->isVisible(); })) << "Cancel closes the dialog";
    // The journal is not emptied again after this. As it holds no save at this point, entry 0
    // further down must be the one sent by Ok.
    EXPECT_TRUE(server->journal(QStringLiteral("ViewService/UpdateListViewFields")).isEmpty()) << "Cancel saves nothing";

    dialog = openDialog();
    ASSERT_TRUE(dialog) << "the dialog opens again";
    const QPointer<QWidget> accepted(dialog);
    shell::Routes::clearTabGuard();
    click(buttonWith(dialog, QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ViewService/UpdateListViewFields")).isEmpty(); }));
    EXPECT_EQ(server->journal(QStringLiteral("ViewService/UpdateListViewFields"))[0].toObject()["request"].toObject()["FilterID"].toInt(),
              12);
    EXPECT_TRUE(waitUntil([&] { return !accepted || !accepted->isVisible(); })) << "the dialog closes";
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Pumps in poor condition")); }))
        << "the filter's list opens again: " << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("set_filter_view_fields_reopened"));
}

} // namespace export_query_end_to_end

namespace export_query_end_to_end {

// "Edit View" in a saved view's list opens the view's filter builder in a tab of its own (the
// view manager asked the routes from the window, above the tabs, and the builder was dropped).
TEST_F(ClientEndToEnd, EditViewInASavedViewsListOpensItsFilterBuilder)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showList(shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Pumps"),
                                              query::ContextQuery(query::ContextQueryParts{.filterID = 7})));
    QAbstractButton *edit = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The page is fetched at each poll, as it may be null until the list's tab has opened.
        QWidget *list = listPage();
        edit = list ? drawerButton(list, QStringLiteral("Edit View")) : nullptr;
        return edit != nullptr;
    })) << "the list's task drawer offers Edit View: " << (listPage() ? panelTexts(listPage()).toStdString() : "no list");
    shell::Routes::clearTabGuard();
    server->control("DELETE", QStringLiteral("journal"));
    click(edit);
    QWidget *builder = shown(root(), QStringLiteral("filterBuilderPage"));
    ASSERT_TRUE(builder) << "the view's filter builder opens";
    EXPECT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ViewService/GetCriterionFilter")).isEmpty(); }))
        << "the builder loads the view";
    // The list's tab and the builder's are both named after the view.
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().count(QStringLiteral("Pumps")) == 2; }))
        << "the builder's tab names the view: " << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("edit_view_filter_builder"));
}

} // namespace export_query_end_to_end
