// The completion date and notes of a request or a defect: when the date is left out, what "Ok"
// hands back (the date untouched, the notes trimmed), the highlight of changed notes, and the
// ways of closing that never call back.
#include "actions/completion_date_notes_view.h"
#include "actions/field_command_dialogs.h"
#include "navigator_dialogs.h"

#include "form/date_inputs.h"
#include "lists/wait_until.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace completion_date_notes_gui_test {

using actions::CompletionDateNotesState;
using lists_testing::waitUntil;

// In UTC, and used as the fake clock's time, so the date a state fills in by itself can be
// compared exactly.
const QDateTime kNow(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);

// An empty date means the answer left it out, which is different from any date that was handed
// back.
struct Answer {
    std::optional<google::protobuf::Timestamp> date;
    QString notes;
};

// The callback keeps the raw pointer, so the vector must outlive the dialog or state built from
// these arguments. Each call appends, so an empty vector proves that nothing was handed back and a
// size of one rules out a second call.
widgets::CompletionDialogArgs argsFor(QString word, std::vector<Answer> *answers,
                                      std::optional<google::protobuf::Timestamp> date = std::nullopt)
{
    widgets::CompletionDialogArgs args;
    args.objectTypeWord = std::move(word);
    args.notes = QStringLiteral("Pump primed");
    args.completionDate = date;
    args.onComplete = [answers](std::optional<google::protobuf::Timestamp> at, QString notes) {
        answers->push_back({at, std::move(notes)});
    };
    return args;
}

TEST(CompletionDateNotesState, TheDateIsLeftOutOnlyForARequestWhileTheSettingIsOn)
{
    testing_support::FakeClock clock{kNow};
    struct Case {
        QString word;
        std::optional<bool> setting;
        bool hidden;
    };
    std::vector<Answer> answers;
    // The blanks around " Request " must not stop it from counting as a request. An unset setting
    // behaves like false, and a defect keeps its date even with the setting on.
    for (const Case &c : {Case{" Request ", true, true}, Case{"Request", false, false}, Case{"Request", std::nullopt, false},
                          Case{"Defect", true, false}}) {
        const CompletionDateNotesState state(argsFor(c.word, &answers), c.setting);
        EXPECT_EQ(!state.date().has_value(), c.hidden) << c.word.toStdString();
        // What is hidden from the user is also left out of the answer, so the two are checked
        // together.
        EXPECT_EQ(!state.answer().first.has_value(), c.hidden) << c.word.toStdString();
        if (!c.hidden) {
            ASSERT_TRUE(state.answer().first);
            EXPECT_EQ(meta::timestampToDateTime(*state.answer().first), kNow) << "no date given: now";
        }
    }
    CompletionDateNotesState state(argsFor("Defect", &answers), std::nullopt);
    EXPECT_EQ(state.title(), "Defect Completion");
    // The state holds the text as typed; only answer() strips the blanks and the line break at the
    // ends.
    state.setNotes("  Pump primed, seals replaced \n");
    EXPECT_TRUE(state.notesChanged());
    EXPECT_EQ(state.answer().second, "Pump primed, seals replaced");
    state.setNotes("Pump primed");
    EXPECT_FALSE(state.notesChanged()) << "the opening text again";
}

class CompletionDateNotesDialogTest : public ::testing::Test {
protected:
    // The workstation mode is global and the test changes it on each pass, so its value is taken
    // here and put back by the destructor.
    CompletionDateNotesDialogTest() : m_workstation(widgets::workstationMode().value())
    {
        actions::installFieldCommandDialogs();
        navigator.resize(1000, 760);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~CompletionDateNotesDialogTest() override
    {
        // The factories are replaced by an empty set, so a test that runs later has to install the
        // ones it needs.
        widgets::setFeatureDialogFactories({});
        widgets::workstationMode().set(m_workstation);
    }

    // The search is limited to the widget passed in, so a button of the same caption elsewhere in
    // the navigator is not picked. Returns null when no visible button matches.
    static QAbstractButton *button(QWidget *in, const QString &caption)
    {
        for (auto *b : in->findChildren<QAbstractButton *>())
            if (b->text() == caption && b->isVisible())
                return b;
        return nullptr;
    }
    widgets::ResponsiveDialogView *shownView()
    {
        return actions_testing::shownDialog<widgets::ResponsiveDialogView>(navigator);
    }

    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    bool m_workstation;
};

// Each pass opens a new dialog with its own answers and closes it in one of four ways. The checks
// come after the task is done, so a callback made while closing would still be noticed.
TEST_F(CompletionDateNotesDialogTest, OkHandsTheDateAndTrimmedNotesAndEveryOtherCloseHandsNothing)
{
    enum class Close { ok, cancel, closeButton, back };
    google::protobuf::Timestamp given = meta::dateTimeToTimestamp(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC));
    for (const Close close : {Close::ok, Close::cancel, Close::closeButton, Close::back}) {
        SCOPED_TRACE(int(close));
        // The back button belongs to the page form, so only that pass turns the workstation mode
        // off; the others get the box with its close button.
        widgets::workstationMode().set(close != Close::back);
        std::vector<Answer> answers;
        auto showing = testing_support::startTask(widgets::showCompletionDialog(page, argsFor("Defect", &answers, given)));
        ASSERT_TRUE(waitUntil([&] { return actions_testing::shownDialog<actions::CompletionDateNotesDialog>(navigator); }));
        ASSERT_TRUE(waitUntil([&] {
            widgets::ResponsiveDialogView *view = shownView();
            // The null check has to come first, since no view may be visible yet when the
            // condition is polled.
            return view && view->appBar()->findChild<QLabel *>("title")->text() == "Defect Completion";
        }));
        if (close == Close::ok) {
            auto *dialog = actions_testing::shownDialog<actions::CompletionDateNotesDialog>(navigator);
            ASSERT_TRUE(dialog->dateInput());
            EXPECT_GE(dialog->notesInput()->minimumHeight(), 150);
            // The highlight follows the comparison with the opening notes: off for "Pump primed"
            // as passed in, on once the text differs.
            EXPECT_FALSE(dialog->notesInput()->property("highlighted").toBool());
            dialog->notesInput()->setPlainText(QStringLiteral("  Pump primed, seals replaced  "));
            EXPECT_TRUE(dialog->notesInput()->property("highlighted").toBool());
            testing_support::saveScreenshot(&navigator, QStringLiteral("completion_date_notes_dialog"));
            QTest::mouseClick(button(shownView(), "Ok"), Qt::LeftButton);
        } else if (close == Close::cancel) {
            QTest::mouseClick(button(shownView(), "Cancel"), Qt::LeftButton);
        } else if (close == Close::closeButton) {
            QTest::mouseClick(shownView()->appBar()->findChild<widgets::CloseButtonWidget *>(), Qt::LeftButton);
        } else {
            auto *back = shownView()->appBar()->findChild<QAbstractButton *>("backButton");
            ASSERT_TRUE(back);
            QTest::mouseClick(back, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return showing.isDone(); }));
        if (close != Close::ok) {
            EXPECT_TRUE(answers.empty());
            continue;
        }
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].date);
        // The given date is well apart from the present, so a dialog that answered with the
        // current time would fail here.
        EXPECT_EQ(answers[0].date->seconds(), given.seconds()) << "the date as given, untouched";
        EXPECT_EQ(answers[0].notes, "Pump primed, seals replaced");
    }
}

} // namespace completion_date_notes_gui_test
