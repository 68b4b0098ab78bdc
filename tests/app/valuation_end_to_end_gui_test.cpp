// The valuation tools of an asset in the running client against the fixture server: "Journal
// Entry" in the task drawer of a valuation asset opens its form prefilled with the asset's
// figures and sends the edited value; "Rollback Transaction" on a row of the asset's
// transactions sends the ticked option and hands the job to the job monitor.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "actions/valuation_transaction_views.h"
#include "form/boolean_inputs.h"
#include "jobs/job_monitor_store.h"
#include "lists/multiple_selection_controller.h"
#include "lists/record_grid_model.h"
#include "lists/record_grid_view.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"
#include "widgets/tabs/tab_controller.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace valuation_end_to_end {

using namespace end_to_end_testing;

// The three tests share one chain: openValuationAsset() gives the page, transactionsGrid() needs
// that page, and runRowTask() needs that grid. Each helper answers null or false when its wait
// runs out, so a test asserts on the answer before it goes on. The client must be started and
// signed in first, because the helpers look for widgets below root().
class ValuationEndToEnd : public ClientEndToEnd {
protected:
    // Opens asset 4 as a link does; answers its page once its form has loaded.
    pages::ObjectPage *openValuationAsset()
    {
        shell::Routes::clearTabGuard();
        // Id 4 comes back in the tests' expectations: as "AssetObjectKey" in the journal entry
        // request, as the row's second key, and in the rollback command's key. Changing it here
        // means changing those too.
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}));
        static_cast<void>(
            shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 2"), key));
        // A fatal gtest assertion can't stand in a function that returns a value, so a missing tab
        // is only recorded here; the caller's ASSERT on the returned page is what stops the test.
        EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Inlet Pump 2")); }))
            << desktopTabTitles().join(", ").toStdString();
        pages::ObjectPage *page = nullptr;
        // The wait's result is dropped on purpose, since a timeout leaves `page` null and that is
        // the answer. Being visible is not enough: the description editor must be found too, so
        // that a page whose form is still loading is not handed out.
        waitUntil([&] {
            for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
                if (candidate->isVisible() && fieldEdit(candidate, "AssetDescription"))
                    page = candidate;
            return page != nullptr;
        });
        return page;
    }

    // The grid of the asset's transactions on its "Valuation" tab, in the mode the list bar's
    // "open in new" link sets; null when it does not show its two rows.
    lists::RecordGridView *transactionsGrid(pages::ObjectPage *page)
    {
        // -1 stands for "no such tab yet". The wait ends only when the title has been found and
        // the tab controller exists, because setIndex() below needs both.
        int valuation = -1;
        const bool hasTab = waitUntil([&] {
            for (std::size_t i = 0; i < page->tabs().size(); ++i)
                if (page->tabs()[i].title == "Valuation")
                    valuation = int(i);
            return valuation >= 0 && page->tabController();
        });
        if (!hasTab)
            return nullptr;
        // The mode can only be toggled, so it is read first; toggling it when it is already on
        // would switch it off. It is set before the tab is shown.
        if (!page->selection().openInNewMode())
            page->selection().toggleOpenInNewMode();
        page->tabController()->setIndex(valuation);
        lists::RecordGridView *grid = nullptr;
        // The row count is what picks the grid out of the page's other grids: a visible grid with
        // one row or three is passed over. The fixture's asset 4 must therefore keep exactly two
        // transactions, or this answers null.
        waitUntil([&] {
            for (auto *candidate : page->findChildren<lists::RecordGridView *>())
                if (candidate->isVisible() && candidate->model() && candidate->model()->rowCount() == 2)
                    grid = candidate;
            return grid != nullptr;
        });
        return grid;
    }

    // Opens the task menu of the grid's first row and triggers its entry `caption`.
    static bool runRowTask(lists::RecordGridView *grid, const QString &caption)
    {
        // The slot writes to this local variable through a reference. The connection must be cut
        // before the function returns, on the failing path as well, or a later menu of the same
        // grid would write to a variable that is gone.
        QMenu *menu = nullptr;
        const QMetaObject::Connection watching = QObject::connect(
            grid, &lists::RecordGridView::taskMenuShown, grid, [&menu](QMenu *shownMenu) { menu = shownMenu; });
        // The task column's position is not assumed. Cells of the first row that hold leading
        // column data are clicked from left to right, and the loop ends once a click has brought
        // the menu. visualRect() is in viewport coordinates, so the click goes to the viewport and
        // not to the grid.
        for (int column = 0; column < grid->model()->columnCount() && !menu; ++column) {
            const QModelIndex cell = grid->model()->index(0, column);
            if (cell.data(lists::RecordGridModel::LeadingColumnRole).isValid())
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        }
        // This covers a menu that is announced only after the click has returned. When it came
        // during the click, the condition holds at once.
        waitUntil([&] { return menu != nullptr; });
        QObject::disconnect(watching);
        if (!menu)
            return false;
        // The caption must match in full. Triggering the action runs its command without a click
        // on the menu; false means that the menu opened but has no such entry.
        for (QAction *action : menu->actions())
            if (action->text() == caption) {
                action->trigger();
                return true;
            }
        return false;
    }
};

// Goes from the task drawer to the request: open the form, type a value, tick and untick the
// impairment option to see that the typed value survives, then save and read what the server
// received.
TEST_F(ValuationEndToEnd, AJournalEntrySendsTheEditedValue)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openValuationAsset();
    ASSERT_TRUE(page) << topTexts().toStdString();
    QAbstractButton *task = nullptr;
    // The condition assigns `task` as it polls, so after it has passed the pointer is the button
    // found in the last poll, not one from an earlier state of the drawer.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"), 0);
        return drawer && (task = buttonWith(drawer, QStringLiteral("Journal Entry"))) != nullptr;
    })) << "the drawer offers Journal Entry";
    shell::Routes::clearTabGuard();
    click(task);
    QWidget *dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << topTexts().toStdString();
    QWidget *value = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (value = fieldEdit(dialog, "Value")) != nullptr; })) << topTexts().toStdString();
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Journal Entry")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Accumulated Capital Works")));
    EXPECT_GE(dialog->width(), root()->width() * 9 / 10) << "a dialog the size of the window";
    // Only the leading digits are compared, so the check holds for "125000" as well as for
    // "125,000.00".
    EXPECT_TRUE(textOf(value).startsWith(QStringLiteral("125"))) << "prefilled: " << textOf(value).toStdString();
    typeIntoEditor(value, QStringLiteral("130000"));
    screenshot(QStringLiteral("journal_entry_form"));

    // "Impairment Adjustment" makes "Value" and "Accumulated Capital Works" read-only at once;
    // unticked, they are editable again and keep what was typed.
    const auto impairmentBox = [&]() -> QCheckBox * {
        for (form::BooleanInput *input : dialog->findChildren<form::BooleanInput *>())
            if (input->isVisible() && input->checkBox())
                return input->checkBox();
        return nullptr;
    };
    QCheckBox *impairment = impairmentBox();
    ASSERT_TRUE(impairment);
    // The click lands near the left edge, on the indicator. A check box reacts only over its
    // indicator and label, so the centre of one stretched across a wide row may miss both.
    QTest::mouseClick(impairment, Qt::LeftButton, {}, QPoint(6, impairment->height() / 2));
    // The names are sorted before they are joined, so the result does not depend on the order in
    // which findChildren() meets the fields. The whole string is compared, which means a third
    // read-only field would fail the check just as a missing one would.
    const auto readOnlyFields = [&] {
        QStringList names;
        for (form::RecordField *field : dialog->findChildren<form::RecordField *>())
            if (field->isVisible() && field->fieldState().readOnly())
                names << QString::fromStdString(field->fieldState().field().name());
        names.sort();
        return names.join(QLatin1Char(' '));
    };
    EXPECT_TRUE(waitUntil([&] { return readOnlyFields() == QStringLiteral("AccumCapitalWorks Value"); }))
        << "read-only while ticked: " << readOnlyFields().toStdString();
    screenshot(QStringLiteral("journal_entry_impairment"));
    // A disabled box ignores clicks, and a box not yet ticked would be ticked by the next click
    // instead of unticked. Both states are awaited, and `impairment` is renewed in case the form
    // has replaced the widget.
    ASSERT_TRUE(waitUntil([&] { return (impairment = impairmentBox()) && impairment->isChecked() && impairment->isEnabled(); }));
    QTest::mouseClick(impairment, Qt::LeftButton, {}, QPoint(6, impairment->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return readOnlyFields().isEmpty(); }))
        << readOnlyFields().toStdString() << " ticked " << (impairmentBox() && impairmentBox()->isChecked());
    // The editor found before the tick may not have outlived the read-only state, so it is fetched
    // again before its text is read.
    ASSERT_TRUE(waitUntil([&] { return (value = fieldEdit(dialog, "Value")) != nullptr; })) << "editable again";
    // Grouping commas are removed and six characters kept: "130,000.00" becomes "130000.00" and
    // then "130000".
    EXPECT_EQ(textOf(value).remove(QLatin1Char(',')).left(6), QStringLiteral("130000"));

    // Emptied just before saving, so that the single entry expected below can only come from this
    // press of "Save".
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *save = buttonWith(dialog, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    click(save);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/JournalEntry")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray sent = server->journal(QStringLiteral("AssetService/JournalEntry"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject entry = sent[0].toObject()["request"].toObject();
    EXPECT_EQ(entry["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    const QJsonObject decimal = entry["Value"].toObject()["value"].toObject();
    const double sentValue = decimal["numerator"].toString().toDouble() / std::pow(10.0, decimal["signPow"].toInt() - 1);
    EXPECT_DOUBLE_EQ(sentValue, 130000) << QJsonDocument(entry).toJson().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the form closes";
}

// Follows one transaction, number 41, from its grid row through the dialog into the request, and
// then checks that the job monitor lists the job under the key of the command that started it.
TEST_F(ValuationEndToEnd, RollbackTransactionSendsTheTickedOptionAndFollowsTheJob)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openValuationAsset();
    ASSERT_TRUE(page) << topTexts().toStdString();
    lists::RecordGridView *grid = transactionsGrid(page);
    ASSERT_TRUE(grid) << "the two transactions of the asset" << topTexts().toStdString();
    screenshot(QStringLiteral("asset_transactions"));

    // The first row's task column opens its menu; "Rollback Transaction" runs the command.
    const auto *model = qobject_cast<const lists::RecordGridModel *>(grid->model());
    ASSERT_TRUE(model);
    const lists::CellValue *row = model->rowValue(0);
    // Both are checked before the next lines dereference them: rowValue() answers a pointer, and
    // the second key is optional.
    ASSERT_TRUE(row && row->objectKey2);
    EXPECT_EQ(row->objectKey.int32value(), 41);
    EXPECT_EQ(row->objectKey2->int32value(), 4) << "the asset";
    server->control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(runRowTask(grid, QStringLiteral("Rollback Transaction"))) << "the row's task menu";

    actions::RollbackValuationTransactionsView *dialog = nullptr;
    // findChild() also finds hidden widgets, so the dialog counts as open only once it is visible.
    ASSERT_TRUE(waitUntil([&] {
        dialog = root()->findChild<actions::RollbackValuationTransactionsView *>();
        return dialog && dialog->isVisible();
    })) << topTexts().toStdString();
    QCheckBox *function = dialog->option(QStringLiteral("Function"));
    ASSERT_TRUE(function);
    QTest::mouseClick(function, Qt::LeftButton, {}, QPoint(8, function->height() / 2));
    // A click that missed the indicator would send an empty option list, so the tick is confirmed
    // before the dialog is submitted.
    ASSERT_TRUE(function->isChecked());
    screenshot(QStringLiteral("rollback_transactions_dialog"));
    click(dialog->rollbackButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/RollbackTransactions")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonObject sent =
        server->journal(QStringLiteral("AssetService/RollbackTransactions"))[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["TransactionID"].toInt(), 41);
    EXPECT_EQ(sent["TransactionRollbackOptions"].toArray(), QJsonArray{QStringLiteral("Function")});
    // The monitor is asked by key, so each part has to equal what the client used when it handed
    // the job over: transaction 41, no value for the third argument, asset 4 as the second object,
    // and the command's name. A difference in one of them would leave the lookup empty until the
    // wait ends.
    const meta::RecordKey commandKey(meta::RecordType::Command,
                                     meta::objectKeyFor(miravolt_api::ObjectType_ValuationTransaction, {.id = 41}),
                                     std::nullopt, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4}),
                                     "rollback_transactions");
    EXPECT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().forObject(commandKey).empty(); }))
        << "the job is followed for the command's record key";
}

TEST_F(ValuationEndToEnd, AddCommentShowsTheCommentDialogAndSendsTheTrimmedComment)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openValuationAsset();
    ASSERT_TRUE(page) << topTexts().toStdString();
    lists::RecordGridView *grid = transactionsGrid(page);
    ASSERT_TRUE(grid) << "the two transactions of the asset";
    server->control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(runRowTask(grid, QStringLiteral("Add Comment")));
    actions::AssetTransactionCommentView *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = root()->findChild<actions::AssetTransactionCommentView *>();
        return dialog && dialog->isVisible();
    })) << topTexts().toStdString();
    EXPECT_EQ(dialog->comment()->toPlainText(), QStringLiteral("Revalued after the flood")) << "the row's comment";
    // The two spaces at each end are there to be trimmed. The request must hold "pump re-valued",
    // with the space between the words kept.
    dialog->comment()->setPlainText(QStringLiteral("  pump re-valued  "));
    screenshot(QStringLiteral("transaction_comment_dialog"));
    click(dialog->okButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/AddTransactionComment")).isEmpty(); }));
    const QJsonObject sent =
        server->journal(QStringLiteral("AssetService/AddTransactionComment"))[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["TransactionID"].toInt(), 41);
    EXPECT_EQ(sent["comment"].toString(), QStringLiteral("pump re-valued"));
}

} // namespace valuation_end_to_end
