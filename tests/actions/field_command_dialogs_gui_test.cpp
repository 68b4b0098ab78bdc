// The dialogs of the field commands on a navigator, as the user sees them: the overwrite
// options of a standard action, the calculator and (in a zone east and one west of UTC) the
// transaction date dialog.
#include "actions/calculator_dialog.h"
#include "actions/calculator_engine.h"
#include "actions/field_command_dialogs.h"
#include "actions/overwrite_options_panel.h"
#include "actions/transaction_date_dialog.h"
#include "commands/field_command_dependencies.h"
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "meta/runtime/provider.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include "lists/wait_until.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTimeZone>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using miravolt_api::ApplyStandardActionCommand;

// Fixture for the command dialogs: a shown navigator with one page, the real dialogs installed in
// the process-wide dependencies, and workstation mode on. A test starts a dialog as a task, finds
// the visible widget with shown(), closes it and then reads the task's result.
class FieldCommandDialogsTest : public ::testing::Test {
protected:
    // Both globals are saved in the initialiser list, so the old values are read before the body
    // below replaces them.
    FieldCommandDialogsTest()
        : m_previous(commands::FieldCommandDependencies::current()), m_workstation(widgets::workstationMode().value())
    {
        actions::installFieldCommandDialogs();
        // With workstation mode on, the transaction date dialog opens as a boxed dialog over the
        // page. With it off, it becomes a page of its own, without the barrier that tapOutside()
        // needs.
        widgets::workstationMode().set(true);
        navigator.resize(1000, 760);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        // Clicks and geometry checks need a window that is really on screen. A constructor returns
        // no value, so a failure is recorded here without ending the test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    // The body runs before the members are destroyed, so the navigator still exists while the
    // globals are put back. The dependencies and the mode return to their saved values, while the
    // feature dialog factories are reset to an empty set.
    ~FieldCommandDialogsTest() override
    {
        commands::FieldCommandDependencies::install(m_previous);
        widgets::setFeatureDialogFactories({});
        widgets::workstationMode().set(m_workstation);
    }

    // Finds the first visible D below the navigator. Hidden ones are skipped, so a dialog left
    // over from an earlier pass of a loop is not taken for the new one. Null means none is shown
    // yet, which lets callers poll it through waitUntil.
    template <typename D>
    D *shown()
    {
        for (D *dialog : navigator.findChildren<D *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Closes a dialog as a user would by clicking beside it: climbs the parents to the widget
    // named dialogBarrier and clicks near its top left corner, a spot the dialog itself must not
    // cover.
    void tapOutside(QWidget *dialog)
    {
        QWidget *at = dialog;
        while (at && at->objectName() != QLatin1String("dialogBarrier"))
            at = at->parentWidget();
        // A failed ASSERT returns from this helper only. The calling test runs on and then fails
        // at its own wait for the task.
        ASSERT_TRUE(at);
        QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Matches the exact caption among visible buttons and returns null when there is none. Tests
    // that pass the result straight to mouseClick rely on the button being there.
    QAbstractButton *button(QWidget *in, const QString &caption)
    {
        for (auto *b : in->findChildren<QAbstractButton *>())
            if (b->text() == caption && b->isVisible())
                return b;
        return nullptr;
    }

    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    commands::FieldCommandDependencies m_previous;
    bool m_workstation;
};

// Runs the same request through three ways of closing. Continue must hand a new command carrying
// the ticked options, while Cancel and a click outside must both hand nothing.
TEST_F(FieldCommandDialogsTest, TheOverwriteOptionsShowTheWarningAndSixRowsAndContinueHandsTheChoice)
{
    ApplyStandardActionCommand command;
    command.set_actionid(4);
    command.set_stdactionid(21);
    // The dialog gets a shared, constant copy. The local command stays as the reference that the
    // copy is compared with after closing.
    const auto given = std::make_shared<const ApplyStandardActionCommand>(command);
    enum class Close { continued, cancelled, outside };
    for (const Close close : {Close::continued, Close::cancelled, Close::outside}) {
        // Starts the dialog without waiting for it, since the test has to click in it first. The
        // answer may be read only once isDone() holds.
        auto asking = testing_support::startTask(
            commands::FieldCommandDependencies::current().applyStandardActionDialog(page, given));
        actions::OverwriteOptionsPanel *panel = nullptr;
        // The condition also assigns the panel, so after a successful wait the pointer is set and
        // the lines below may use it.
        ASSERT_TRUE(waitUntil([&] { return (panel = shown<actions::OverwriteOptionsPanel>()) != nullptr; }));
        EXPECT_EQ(panel->warning()->text(),
                  "Applying a Standard Action will significantly impact the information held for this action!\n\n"
                  "Are you sure you want to continue?");
        EXPECT_TRUE(panel->warning()->font().bold());
        EXPECT_EQ(panel->explanation()->text(),
                  "The following is a list of the existing Action Fields with a value, which you can overwrite with "
                  "the corresponding Standard Action value, by ticking the checkbox.");
        EXPECT_FALSE(panel->explanation()->font().bold());
        // The order from top to bottom is warning, explanation, box. The next check compares the
        // explanation's lower edge with the box's upper edge, so the two may not overlap either.
        EXPECT_LT(panel->warning()->geometry().top(), panel->explanation()->geometry().top());
        EXPECT_LT(panel->explanation()->geometry().bottom(), panel->box()->geometry().top());
        EXPECT_TRUE(panel->box()->styleSheet().contains("border: 1px solid"));
        const QStringList labels{"Select All",        "Action Description", "Action Type",
                                 "Organisation Unit", "Action Urgency",     "Action Category"};
        ASSERT_EQ(panel->checkBoxes().size(), 6u);
        int lastTop = -1;
        // One index serves the labels, check boxes and tiles: 0 is "Select All", 2 is "Action
        // Type" and 4 is "Action Urgency". The clicks further down depend on this order.
        for (int i = 0; i < 6; ++i) {
            QCheckBox *check = panel->checkBoxes()[std::size_t(i)];
            EXPECT_EQ(check->text(), labels[i]);
            EXPECT_FALSE(check->isChecked());
            EXPECT_FALSE(panel->tileSelected(i));
            EXPECT_EQ(check->parentWidget(), panel->tiles()[std::size_t(i)]);
            // Each check box lies in its own tile, so its own y says nothing about the order of
            // the rows. Mapping it to the panel gives positions that can be compared, and starting
            // from -1 lets a first row at 0 pass.
            const int top = check->mapTo(panel, QPoint(0, 0)).y();
            EXPECT_GT(top, lastTop);
            lastTop = top;
        }
        if (close == Close::continued) {
            // "Action Type" and "Action Urgency" ticked: drawn as selected, written as options.
            QTest::mouseClick(panel->checkBoxes()[2], Qt::LeftButton);
            QTest::mouseClick(panel->checkBoxes()[4], Qt::LeftButton);
            EXPECT_TRUE(panel->checkBoxes()[2]->isChecked());
            // The tile has to follow its check box: rows 2 and 4 are drawn as selected, while row
            // 0 stays plain because not every row is ticked.
            EXPECT_TRUE(panel->tileSelected(2));
            EXPECT_TRUE(panel->tileSelected(4));
            EXPECT_FALSE(panel->tileSelected(0));
            testing_support::saveScreenshot(&navigator, QStringLiteral("apply_standard_action_overwrite_options"));
            // The button is searched in the whole top route, not only in the panel.
            QTest::mouseClick(button(navigator.topRoute(), "Continue"), Qt::LeftButton);
        } else if (close == Close::cancelled) {
            // Ticking everything before Cancel shows that ticks made in the panel do not leak into
            // the answer.
            QTest::mouseClick(panel->checkBoxes()[0], Qt::LeftButton);
            EXPECT_TRUE(panel->checkBoxes()[5]->isChecked()) << "Select All ticks every row";
            QTest::mouseClick(button(navigator.topRoute(), "Cancel"), Qt::LeftButton);
        } else {
            tapOutside(panel);
        }
        ASSERT_TRUE(waitUntil([&] { return asking.isDone(); }));
        const auto chosen = asking.value();
        // Comparing the serialized bytes covers every field that is set, so a single option
        // written into the caller's message would show up here.
        EXPECT_EQ(given->SerializeAsString(), command.SerializeAsString()) << "the caller's message is left";
        if (close != Close::continued) {
            EXPECT_FALSE(chosen);
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->actionid(), 4);
        EXPECT_EQ(chosen->stdactionid(), 21);
        ASSERT_TRUE(chosen->has_overwriteoptions());
        // Row 2 arrives as actiontype and row 4 as urgency. Two rows that were left alone must
        // read false.
        EXPECT_TRUE(chosen->overwriteoptions().actiontype());
        EXPECT_TRUE(chosen->overwriteoptions().urgency());
        EXPECT_FALSE(chosen->overwriteoptions().actiondescription());
        EXPECT_FALSE(chosen->overwriteoptions().assignto());
    }
}

// Enters 12 + 3 without an equals key and closes the dialog in three ways. Ok hands the running
// result 15, the other two hand no value.
TEST_F(FieldCommandDialogsTest, TheCalculatorHandsTheLastValueOnOkAndNothingOtherwise)
{
    enum class Close { ok, cancel, outside };
    for (const Close close : {Close::ok, Close::cancel, Close::outside}) {
        auto asking = testing_support::startTask(commands::FieldCommandDependencies::current().calculator(page));
        actions::CalculatorDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shown<actions::CalculatorDialog>()) != nullptr; }));
        EXPECT_EQ(dialog->width(), 350);
        EXPECT_EQ(dialog->calculator()->size(), QSize(350, 500));
        QAbstractButton *ok = button(dialog, "Ok");
        ASSERT_TRUE(ok);
        EXPECT_FALSE(ok->isEnabled()) << "Ok waits for a value";
        using Key = actions::CalculatorEngine::Key;
        // The sum is left open on purpose: the display shows only the second operand, 3, the line
        // above it shows "12 +", and the value is already 15.
        for (const Key key : {Key::digit1, Key::digit2, Key::add, Key::digit3})
            QTest::mouseClick(dialog->calculator()->key(int(key)), Qt::LeftButton);
        // A tap on the display changes nothing.
        QTest::mouseClick(dialog->calculator()->display(), Qt::LeftButton);
        // The button is looked up anew on each poll instead of through ok, because a new value
        // makes the dialog rebuild and an older pointer may no longer be the button on screen.
        ASSERT_TRUE(waitUntil([&] { return button(dialog, "Ok") && button(dialog, "Ok")->isEnabled(); }));
        EXPECT_EQ(dialog->calculator()->display()->text(), "3");
        EXPECT_EQ(dialog->calculator()->expression()->text(), "12 +");
        if (close == Close::ok) {
            testing_support::saveScreenshot(&navigator, QStringLiteral("calculator_dialog"));
            QTest::mouseClick(button(dialog, "Ok"), Qt::LeftButton);
        } else if (close == Close::cancel) {
            QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
        } else {
            tapOutside(dialog);
        }
        ASSERT_TRUE(waitUntil([&] { return asking.isDone(); }));
        if (close == Close::ok) {
            ASSERT_TRUE(asking.value().has_value());
            EXPECT_DOUBLE_EQ(*asking.value(), 15.0) << "the value, not the text of either line";
        } else {
            EXPECT_FALSE(asking.value().has_value());
        }
    }
}

// Uses a dialog of its own, outside the navigator, with callbacks that do nothing, so that only
// rebuilds and the state of Ok are observed.
TEST_F(FieldCommandDialogsTest, TheCalculatorRebuildsAfterTheFrameOnlyWhileShownAndADivisionByZeroDisablesOk)
{
    actions::CalculatorDialog dialog([](double) {}, [] {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.engine()->type("8");
    // Typing only schedules the rebuild. The count is still 0 straight after the key and reaches 1
    // once events have been processed.
    EXPECT_EQ(dialog.rebuilds(), 0) << "not before the current frame has ended";
    ASSERT_TRUE(waitUntil([&] { return dialog.rebuilds() == 1; }));
    EXPECT_TRUE(button(&dialog, "Ok")->isEnabled());
    dialog.engine()->type("/0");
    // The two keys add one rebuild each, 1 + 2 = 3, so changes made in the same turn are not
    // merged. The value is gone as soon as the 0 is typed, before any equals key.
    ASSERT_TRUE(waitUntil([&] { return dialog.rebuilds() == 3; }));
    EXPECT_FALSE(dialog.lastValue().has_value());
    EXPECT_FALSE(button(&dialog, "Ok")->isEnabled()) << "no infinity for the field";
    dialog.hide();
    dialog.engine()->type("=");
    // Gives a wrongly scheduled rebuild the chance to run. Without this, the count below would be
    // 3 whether or not hiding had stopped it.
    testing_support::processPendingEvents();
    EXPECT_EQ(dialog.rebuilds(), 3);
}

// The picker of the page: answers `day` and keeps the request.
class Picker final : public form::DateTimePickerService {
public:
    // Answers at once, without showing anything. An empty day hands no date.
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest request) override
    {
        asked = request;
        co_return day;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }
    std::optional<QDate> day;
    std::optional<DateRequest> asked;
};

// Adds to the navigator's fixture a picker that answers by itself and one set of dialog arguments
// that the tests share.
class TransactionDateDialogTest : public FieldCommandDialogsTest {
protected:
    // Provides the fake at the navigator, so that the date input in a dialog below it asks this
    // picker and no real calendar opens.
    TransactionDateDialogTest() { meta::provide<form::DateTimePickerService>(&navigator, &picker); }

    // Opens the dialog; `handed` gets each call of the callback.
    QCoro::Task<void> open(std::vector<QDateTime> *handed)
    {
        widgets::TransactionDateDialogArgs args;
        args.title = QStringLiteral("Miravolt 4");
        args.message = message;
        args.initialDate = offered;
        // The callback holds a pointer to the caller's vector, which therefore has to outlive the
        // dialog. Storing every call lets a test tell no call from a call with an invalid date.
        args.onDate = [handed](QDateTime date) { handed->push_back(date); };
        return widgets::showTransactionDateDialog(page, std::move(args));
    }

    Picker picker;
    // The carriage returns are there on purpose: the dialog must show the text with plain line
    // feeds.
    const QString message = QStringLiteral("Changing the Asset Type can have a significant effect.\r\nThis change "
                                           "cannot be reversed.\r\n\r\nEnter a transaction date for this change:");
    // The time 14:30 tells an untouched date, which keeps it, from a picked one, which arrives at
    // midnight.
    const QDateTime offered = QDateTime(QDate(2024, 3, 5), QTime(14, 30), QTimeZone::utc());
};

// Five ways of closing with three outcomes: Ok calls back with a valid date, Cancel calls back
// once with an invalid one, and the app bar's close button or a click outside does not call back
// at all.
TEST_F(TransactionDateDialogTest, OkHandsTheOfferedOrThePickedDayAndCancelHandsNone)
{
    enum class Close { okUntouched, okPicked, cancel, appBar, outside };
    for (const Close close : {Close::okUntouched, Close::okPicked, Close::cancel, Close::appBar, Close::outside}) {
        SCOPED_TRACE(int(close));
        std::vector<QDateTime> handed;
        auto showing = testing_support::startTask(open(&handed));
        actions::TransactionDateDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shown<actions::TransactionDateDialog>()) != nullptr; }));
        auto *view = qobject_cast<widgets::ResponsiveDialogView *>(navigator.topRoute());
        ASSERT_TRUE(view);
        EXPECT_TRUE(navigator.topIsDialog());
        EXPECT_EQ(view->appBar()->findChild<QLabel *>("title")->text(), "Miravolt 4");
        EXPECT_EQ(dialog->message()->text(), "Changing the Asset Type can have a significant effect.\nThis change "
                                             "cannot be reversed.\n\nEnter a transaction date for this change:");
        // The message has three line breaks and so at least four lines, one of them blank. A
        // height above three lines shows that the breaks are kept.
        EXPECT_GT(dialog->message()->sizeHint().height(), 3 * dialog->message()->fontMetrics().height());
        EXPECT_TRUE(view->buttonBar());
        if (close == Close::okPicked) {
            // The answer has to be set before the picker opens, because the fake hands it over
            // immediately.
            picker.day = QDate(2023, 11, 20);
            dialog->dateInput()->openPicker();
            ASSERT_TRUE(waitUntil([&] {
                return dialog->dateInput()->picker() && dialog->dateInput()->picker()->text() == "20/11/2023";
            }));
            ASSERT_TRUE(picker.asked);
            // The request the fake kept shows the range offered to the user, from 1 January 1500
            // to some day in 2500.
            EXPECT_EQ(picker.asked->minimum, QDate(1500, 1, 1));
            EXPECT_EQ(picker.asked->maximum.year(), 2500);
            testing_support::saveScreenshot(&navigator, QStringLiteral("transaction_date_dialog"));
        }
        if (close == Close::okUntouched || close == Close::okPicked)
            QTest::mouseClick(button(view, "Ok"), Qt::LeftButton);
        else if (close == Close::cancel)
            QTest::mouseClick(button(view, "Cancel"), Qt::LeftButton);
        else if (close == Close::appBar)
            QTest::mouseClick(view->appBar()->findChild<widgets::CloseButtonWidget *>(), Qt::LeftButton);
        else
            tapOutside(view);
        ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
        switch (close) {
        case Close::okUntouched:
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0], offered);
            break;
        case Close::okPicked:
            ASSERT_EQ(handed.size(), 1u);
            // A picked day replaces the time as well: it is midnight in UTC, not 14:30 and not
            // local midnight, so the day stays 20 November in zones on either side of UTC.
            EXPECT_EQ(handed[0], QDateTime(QDate(2023, 11, 20), QTime(0, 0), QTimeZone::utc()));
            EXPECT_EQ(handed[0].toUTC().time(), QTime(0, 0));
            break;
        case Close::cancel:
            ASSERT_EQ(handed.size(), 1u);
            // Cancel is reported, by an invalid date, so the caller can tell it from a dialog that
            // was merely dismissed.
            EXPECT_FALSE(handed[0].isValid());
            break;
        case Close::appBar:
        case Close::outside: EXPECT_TRUE(handed.empty()); break;
        }
    }
}

// Opens the same dialog twice, switching the mode in between, and closes it each time without Ok
// or Cancel.
TEST_F(TransactionDateDialogTest, InWorkstationModeADialogOfAThirdOfTheScreenElseAPageWithABackButton)
{
    widgets::workstationMode().set(true);
    std::vector<QDateTime> handed;
    auto boxed = testing_support::startTask(open(&handed));
    widgets::ResponsiveDialogView *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = shown<widgets::ResponsiveDialogView>()) != nullptr; }));
    const int screenWidth = QGuiApplication::primaryScreen()->size().width();
    // The width follows the primary screen, not the 1000 pixel navigator, and the fraction is cut
    // off: a screen 1920 wide gives 691.2 and so 691.
    EXPECT_EQ(view->width(), int(screenWidth * 0.36));
    EXPECT_TRUE(navigator.topIsDialog());
    EXPECT_FALSE(view->appBar()->findChild<QWidget *>("backButton"));
    // Popping the route directly must also end the waiting task, or the wait below would run out.
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return boxed.isDone(); }));

    widgets::workstationMode().set(false);
    auto paged = testing_support::startTask(open(&handed));
    ASSERT_TRUE(waitUntil([&] { return (view = shown<widgets::ResponsiveDialogView>()) != nullptr; }));
    EXPECT_FALSE(navigator.topIsDialog());
    QWidget *back = view->appBar()->findChild<QWidget *>("backButton");
    ASSERT_TRUE(back);
    EXPECT_TRUE(view->buttonBar());
    QTest::mouseClick(qobject_cast<QAbstractButton *>(back), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return paged.isDone(); }));
    // One vector served both openings, so this shows that neither the pop nor the back button
    // called back.
    EXPECT_TRUE(handed.empty());
}

} // namespace
