// The screens of valuation transactions on a navigator: the rollback dialog (its text, its
// ticks, what "Rollback", "Cancel", the close button and a tap outside leave in its state), the
// comment dialog (prefilled, "Ok" trimmed, "Cancel" and the back button handing nothing) and the
// postings list in each of its states.
#include "actions/valuation_transaction_views.h"
#include "navigator_dialogs.h"

#include "commands/command_dependencies.h"
#include "commands/financial_tools_views.h"
#include "widgets/navigation/navigator.h"

#include "lists/wait_until.h"
#include "meta/results/err.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeZone>

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace valuation_transaction_views_gui_test {

using lists_testing::waitUntil;

// Runs the dialogs through the installed command dependencies and views, as a command would, so
// the tests cover the installation as well as the widgets. Both registries are global, so the
// fixture saves what was there and puts it back at the end.
class ValuationTransactionViewsTest : public ::testing::Test {
protected:
    ValuationTransactionViewsTest()
        : m_previous(commands::CommandDependencies::current()), m_previousViews(commands::FinancialToolsViews::current())
    {
        // The previous registrations are copied in the initializer list, which runs before this
        // body. Saved any later, they would already be the ones installed here.
        actions::installValuationTransactionViews();
        // The width of 1000 is what makes the dialogs' expected width 300, so changing it changes
        // those checks too.
        navigator.resize(1000, 700);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        // The clicks and the visibility checks below need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~ValuationTransactionViewsTest() override
    {
        // Without this, tests that run later in the same process would keep the dialogs installed
        // here.
        commands::CommandDependencies::install(m_previous);
        commands::FinancialToolsViews::install(m_previousViews);
    }

    template <typename D>
    D *shownDialog()
    {
        // Null while no dialog of type D is shown, so the tests use it both to wait for the
        // opening and to wait for the closing.
        return actions_testing::shownDialog<D>(navigator);
    }
    static QWidget *barrier(QWidget *dialog) { return actions_testing::dialogBarrier(dialog); }

    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    commands::CommandDependencies m_previous;
    commands::FinancialToolsViews m_previousViews;
};

TEST_F(ValuationTransactionViewsTest, TheRollbackDialogAnswersTheTickedOptionsOnlyOnRollback)
{
    // The four passes tick the same boxes and differ just in how the dialog is closed, so a
    // different answer can come from nothing else.
    enum class Close { rollback, cancel, closeButton, outside };
    for (const Close close : {Close::rollback, Close::cancel, Close::closeButton, Close::outside}) {
        // A new state for each pass keeps the ticks of one pass out of the next. The test shares
        // it with the dialog and can read it after the dialog has gone.
        auto state = std::make_shared<commands::RollbackTransactionsDialogState>();
        // The task is started and not waited for, because it ends when the dialog is closed, and
        // the test itself has to do that.
        auto showing =
            testing_support::startTask(commands::CommandDependencies::current().rollbackTransactionsDialog(page, state));
        actions::RollbackValuationTransactionsView *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog<actions::RollbackValuationTransactionsView>()) != nullptr; }));
        EXPECT_EQ(dialog->title()->text(), QStringLiteral("Rollback"));
        EXPECT_EQ(dialog->text()->text(), QStringLiteral("This process may affect key valuation data.\nPlease select "
                                                         "which data to reverse. \n\n Rollback Options"));
        QCheckBox *expiry = dialog->option(QStringLiteral("Expiry"));
        QCheckBox *function = dialog->option(QStringLiteral("Function"));
        ASSERT_TRUE(expiry && function);
        EXPECT_EQ(expiry->text(), QStringLiteral("Reverse Expiry"));
        EXPECT_EQ(function->text(), QStringLiteral("Reverse Function"));
        EXPECT_LT(expiry->geometry().top(), function->geometry().top()) << "in enumeration order";
        EXPECT_FALSE(expiry->isChecked() || function->isChecked());
        EXPECT_EQ(dialog->width(), 300) << "30 % of the window";
        testing_support::saveScreenshot(&navigator, QStringLiteral("rollback_transactions_dialog_open"));
        // The click lands 8 pixels from the left edge, on the tick box. A check box reacts just
        // over its box and label, so the middle of a wide one could miss. "Function" is ticked
        // first on purpose, against the order on the screen.
        QTest::mouseClick(function, Qt::LeftButton, {}, QPoint(8, function->height() / 2));
        QTest::mouseClick(expiry, Qt::LeftButton, {}, QPoint(8, expiry->height() / 2));
        // The chosen names keep the order of the ticks, so "Function" comes before "Expiry"
        // although it stands lower. They are the option names, without the "Reverse" of the
        // labels.
        EXPECT_EQ(state->chosen(), (std::vector<std::string>{"Function", "Expiry"}));
        if (close == Close::rollback) {
            testing_support::saveScreenshot(&navigator, QStringLiteral("rollback_transactions_dialog"));
            QTest::mouseClick(dialog->rollbackButton(), Qt::LeftButton);
        } else if (close == Close::cancel) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        } else if (close == Close::closeButton) {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        } else {
            // The point 5,5 is near the barrier's corner, away from the dialog, so the click
            // counts as a tap outside.
            QWidget *outside = barrier(dialog);
            ASSERT_TRUE(outside);
            QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
        }
        // The task has to end for each way of closing, or the command waiting for it would hang.
        ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
        // The widget's removal is waited for separately. If the old dialog were still there, the
        // next pass would find it instead of its own.
        EXPECT_TRUE(waitUntil([&] { return !shownDialog<actions::RollbackValuationTransactionsView>(); }));
        // The ticks were the same in all passes, so this shows that ticking alone gives no answer.
        // None means the dialog was left, which differs from an empty list of options.
        if (close == Close::rollback)
            EXPECT_EQ(state->answer(), (std::vector<std::string>{"Function", "Expiry"}));
        else
            EXPECT_EQ(state->answer(), std::nullopt) << int(close);
    }
}

TEST_F(ValuationTransactionViewsTest, TheCommentDialogIsPrefilledAndHandsTheTrimmedTextOnOkOnly)
{
    enum class Close { ok, cancel, back };
    for (const Close close : {Close::ok, Close::cancel, Close::back}) {
        // The second argument is the comment the dialog starts with. The task's value is what the
        // dialog hands back when it closes.
        auto asking = testing_support::startTask(
            commands::FinancialToolsViews::current().commentDialog(page, "Revalued after the flood"));
        actions::AssetTransactionCommentView *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog<actions::AssetTransactionCommentView>()) != nullptr; }));
        EXPECT_EQ(dialog->title()->text(), QStringLiteral("Transaction Comment"));
        EXPECT_EQ(dialog->label()->text(), QStringLiteral("Comment"));
        EXPECT_EQ(dialog->comment()->toPlainText(), QStringLiteral("Revalued after the flood"));
        EXPECT_GE(dialog->comment()->height(), 150);
        EXPECT_EQ(dialog->width(), 300) << "30 % of the window";
        // The blanks at both ends show the trimming on "Ok". In the other two passes this typed
        // text has to be dropped.
        dialog->comment()->setPlainText(QStringLiteral("  pump re-valued  "));
        if (close == Close::ok) {
            testing_support::saveScreenshot(&navigator, QStringLiteral("transaction_comment_dialog"));
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        } else if (close == Close::cancel) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return asking.isDone(); }));
        EXPECT_TRUE(waitUntil([&] { return !shownDialog<actions::AssetTransactionCommentView>(); }));
        // Leaving the dialog gives none, neither the typed text nor the old comment, so the caller
        // can tell "unchanged" from a comment to be saved.
        EXPECT_EQ(asking.value(), close == Close::ok ? std::optional<std::string>("pump re-valued") : std::nullopt);
    }
}

// The time is nine in the morning in the local zone, so a reading in local time gives the same day
// on any machine. Nine o'clock UTC would fall on the day before in a zone ten hours west.
commands::PostingItem postingOf(std::int32_t id, QDate date, std::string description)
{
    return {.postId = id,
            .objectType = miravolt_api::ObjectType_PostTransactions,
            .date = QDateTime(date, QTime(9, 0), QTimeZone::systemTimeZone()),
            .description = std::move(description)};
}

TEST_F(ValuationTransactionViewsTest, ThePostingsListShowsEachStateAndUpdatesRowsOnATap)
{
    using Loaded = meta::Result<std::vector<commands::PostingItem>>;
    // The first and third postings share id 5 and the object type but differ in date and
    // description, so a tap on one has to highlight both.
    const std::vector<commands::PostingItem> three{postingOf(5, QDate(2024, 3, 5), "March posting"),
                                                   postingOf(6, QDate(2024, 4, 30), "April posting"),
                                                   postingOf(5, QDate(2024, 3, 6), "March posting, again")};
    struct Case {
        const char *name;
        Loaded loaded;
    };
    const Case cases[] = {
        {"failed", Loaded(std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "no postings here"))},
        {"empty", Loaded::success(std::vector<commands::PostingItem>{})},
        {"three", Loaded::success(three)},
    };
    for (const Case &c : cases) {
        // The loader waits for this object's name to change, which lets the test hold the list in
        // its pending state for as long as it needs. A new object in each pass starts with an
        // empty name, so setting it does send the signal.
        QObject trigger;
        std::vector<std::optional<commands::PostingItem>> handed;
        auto *list = new actions::PostingsList(
            [&]() -> QCoro::Task<Loaded> {
                co_await qCoro(&trigger, &QObject::objectNameChanged);
                co_return c.loaded;
            },
            [&handed](std::optional<commands::PostingItem> posting) { handed.push_back(std::move(posting)); }, page);
        list->resize(600, 400);
        list->show();
        EXPECT_TRUE(waitUntil([&] { return list->progress()->isVisible(); })) << c.name << ": pending";
        // Releases the loader, which then answers the result of this case.
        trigger.setObjectName(QStringLiteral("loaded"));
        // The name is a plain character pointer, so it is made a string to compare the text and
        // not the address.
        if (std::string(c.name) == "failed") {
            ASSERT_TRUE(waitUntil([&] { return list->message()->isVisible(); }));
            EXPECT_EQ(list->message()->text(), QStringLiteral("no postings here"));
            EXPECT_TRUE(list->message()->styleSheet().contains(QStringLiteral("red")));
            // A failed load must not call the selection callback, not even with none.
            EXPECT_TRUE(handed.empty());
        } else if (std::string(c.name) == "empty") {
            ASSERT_TRUE(waitUntil([&] { return list->message()->isVisible(); }));
            EXPECT_EQ(list->message()->text(), QStringLiteral("No postings found"));
            EXPECT_TRUE(list->message()->styleSheet().contains(QStringLiteral("grey")));
        } else {
            ASSERT_TRUE(waitUntil([&] { return list->view()->isVisible() && list->model()->rowCount() == 3; }));
            const QAbstractItemModel *model = list->model();
            EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("March posting"));
            // The date text is day, month, year without leading zeros, so 5 March gives 5/3 and
            // not 3/5.
            EXPECT_EQ(model->index(0, 0).data(actions::PostingsListModel::DateTextRole).toString(),
                      QStringLiteral("5/3/2024"));
            // The counters are connected after the load, so they count what the taps cause and not
            // the filling of the model.
            int resets = 0;
            int updates = 0;
            QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
            QObject::connect(model, &QAbstractItemModel::dataChanged, [&updates] { ++updates; });
            // An item view gets its mouse events on the viewport, and the rows are no widgets of
            // their own, so the tap goes to the middle of the row's rectangle there.
            const auto tap = [&](int row) {
                QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {},
                                  list->view()->visualRect(model->index(row, 0)).center());
            };
            // Joins the numbers of the selected rows, so "02" means rows 0 and 2, and an empty
            // text means no selection.
            const auto selectedRows = [&] {
                QString rows;
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->index(row, 0).data(actions::PostingsListModel::SelectedRole).toBool())
                        rows += QString::number(row);
                return rows;
            };
            tap(0);
            EXPECT_EQ(selectedRows(), QStringLiteral("02")) << "the same key highlights together";
            testing_support::saveScreenshot(list, QStringLiteral("postings_list_selected"));
            // Row 1 has another key, so it replaces the selection of rows 0 and 2 instead of
            // adding to it.
            tap(1);
            EXPECT_EQ(selectedRows(), QStringLiteral("1"));
            // A second tap on the selected row clears the selection, and the callback gets none
            // for it.
            tap(1);
            EXPECT_EQ(selectedRows(), QStringLiteral(""));
            ASSERT_EQ(handed.size(), 3u);
            EXPECT_EQ(handed[0]->postId, 5);
            EXPECT_EQ(handed[1]->postId, 6);
            EXPECT_EQ(handed[2], std::nullopt);
            EXPECT_EQ(resets, 0) << "a selection change never resets the model";
            // One signal comes for each row whose highlight changes: 2 for the first tap, 3 for
            // the second as two rows go off and one goes on, and 1 for the last.
            EXPECT_EQ(updates, 6) << "rows 0 and 2, then 0, 1 and 2, then 1";
        }
        // The list goes before the trigger and the vector that its callbacks hold by reference,
        // and before the next pass puts another list on the same page.
        delete list;
    }
}

} // namespace valuation_transaction_views_gui_test
