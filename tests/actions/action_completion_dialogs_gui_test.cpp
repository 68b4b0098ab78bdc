// The dialogs of an action completion on a navigator: the master-action question with its two
// ticks (what "Yes", "No" and a tap outside leave in the command), and the form for several
// actions: the command page over the multi-completion model, which a tap outside does not close.
#include "actions/action_completion_dialogs.h"
#include "actions/master_action_data_table.h"
#include "navigator_dialogs.h"

#include "commands/command_for_record_model_page.h"
#include "commands/complete_action.h"
#include "commands/record_command_spec.h"
#include "widgets/navigation/navigator.h"

#include "lists/wait_until.h"
#include "meta/keys/object_key.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/action_completion.pb.h"

#include <QCheckBox>
#include <QLabel>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace action_completion_dialogs_gui_test {

using commands::FormState;
using lists_testing::waitUntil;
using miravolt_api::GetActionCompletionDetailsResponse;

// A completion of three actions: a master, a repeatable one and a plain one. This is the mix the
// question's text speaks of, a master action with repeatable sub-actions.
FormState masterForm()
{
    GetActionCompletionDetailsResponse details;
    details.add_details()->set_actiontype(miravolt_api::ActionType_Master);
    details.add_details()->set_isrepeatable(true);
    details.add_details();
    return FormState(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}),
                                     std::nullopt, std::nullopt, "complete_action"),
                     std::make_shared<const GetActionCompletionDetailsResponse>(std::move(details)));
}

// Shows a navigator with one page for the dialogs to open over. The command dependencies are
// global to the process, so they are saved in the initializer list, before the body installs the
// action dialogs over them, and put back in the destructor.
class ActionCompletionDialogsTest : public ::testing::Test {
protected:
    ActionCompletionDialogsTest() : m_previous(commands::CommandDependencies::current())
    {
        actions::installActionCompletionDialogs();
        navigator.resize(900, 700);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        // The tests send real mouse events and look for visible dialogs, so they must not start
        // before the window is on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~ActionCompletionDialogsTest() override { commands::CommandDependencies::install(m_previous); }

    template <typename D>
    D *shownDialog()
    {
        return actions_testing::shownDialog<D>(navigator);
    }
    static QWidget *barrier(QWidget *dialog) { return actions_testing::dialogBarrier(dialog); }

    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    commands::CommandDependencies m_previous;
};

// Runs the same question three times over one form, once for each way of leaving it.
TEST_F(ActionCompletionDialogsTest, TheMasterActionQuestionAnswersItsTicksOnYesAndNothingOtherwise)
{
    const FormState form = masterForm();
    // Taken once, before the first round. "Yes" goes first, so if it wrote its ticks into the
    // form's own command instead of a copy, the two rounds after it would no longer match these
    // bytes.
    const std::string before = form.command()->SerializeAsString();
    enum class Answer { yes, no, outside };
    for (const Answer answer : {Answer::yes, Answer::no, Answer::outside}) {
        // Only started, not awaited: the task cannot finish until the dialog has been answered
        // further down.
        auto asking = testing_support::startTask(commands::createMasterActionDialogBox(page, form));
        actions::MasterActionDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog<actions::MasterActionDialog>()) != nullptr; }));
        EXPECT_EQ(dialog->title()->text(), QStringLiteral("Create a new Master Action?"));
        EXPECT_EQ(dialog->text()->text(),
                  QStringLiteral("This Master Action has Sub-Action(s) that are repeatable.\n\nWould you like to create a new "
                                 "Master Action to be associated with the repeated Sub-Actions?"));
        EXPECT_EQ(dialog->copyUserFields()->text(), QStringLiteral("Copy User Fields to Succeeding Actions"));
        EXPECT_EQ(dialog->copyDocumentLinks()->text(), QStringLiteral("Copy Document Links to Succeeding Actions"));
        EXPECT_FALSE(dialog->copyUserFields()->isChecked());
        EXPECT_FALSE(dialog->copyDocumentLinks()->isChecked());
        EXPECT_LT(dialog->copyUserFields()->geometry().top(), dialog->copyDocumentLinks()->geometry().top());
        if (answer == Answer::yes) {
            testing_support::saveScreenshot(&navigator, QStringLiteral("master_action_question"));
            // Ticks one box and leaves the other, so that the checks below would notice if the two
            // were swapped or both followed the same box.
            dialog->copyDocumentLinks()->setChecked(true);
            QTest::mouseClick(dialog->yesButton(), Qt::LeftButton);
        } else if (answer == Answer::no) {
            QTest::mouseClick(dialog->noButton(), Qt::LeftButton);
        } else {
            QWidget *outside = barrier(dialog);
            ASSERT_TRUE(outside);
            // Without a position the click would go to the middle of the barrier; (5, 5) lies near
            // its top left corner.
            QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
        }
        ASSERT_TRUE(waitUntil([&] { return asking.isDone(); }));
        // Waited for apart from the answer, so that the next round cannot pick up this round's
        // dialog as its own.
        EXPECT_TRUE(waitUntil([&] { return !shownDialog<actions::MasterActionDialog>(); }));
        const auto &details = commands::commandOf<GetActionCompletionDetailsResponse>(asking.value());
        // "No" and a tap outside have to give back the command byte for byte as it went in.
        if (answer != Answer::yes) {
            EXPECT_EQ(details.SerializeAsString(), before);
            continue;
        }
        const miravolt_api::ActionCompletionOptions &options = details.command().completionoptions();
        // "Yes" itself turns on the new master action. The ticks are expected in two places, in
        // the master process options and in the general completion options, with the same values
        // in both.
        EXPECT_TRUE(options.masterprocess().createmasterforrepeatablesubactions().value());
        EXPECT_FALSE(options.masterprocess().copyuserfieldstosucceedingactions().value());
        EXPECT_TRUE(options.masterprocess().copydocumentstosucceedingactions().value());
        EXPECT_FALSE(options.copyuserfieldstosucceedingactions().value());
        EXPECT_TRUE(options.copydocumentstosucceedingactions().value());
    }
}

// Checks what would be shown without showing it: the function that opens the page is replaced by
// one that records its arguments.
TEST_F(ActionCompletionDialogsTest, TheFormForSeveralActionsIsTheCommandPageOverTheMultiCompletionModel)
{
    std::shared_ptr<const commands::CommandForRecordModelPage> shown;
    std::optional<commands::CommandPageDialog> dialog;
    // Starts from a copy of the current dependencies, so the ones the fixture has installed stay
    // in place and only the page's opening changes.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    // Returns at once, so that runTask below ends without a user. It refers to this test's local
    // variables, so it must not be called after the test body; the fixture's destructor takes it
    // out again.
    dependencies.showCommandPageInDialog = [&](QObject *, std::shared_ptr<const commands::CommandForRecordModelPage> page,
                                               commands::CommandPageDialog how) -> QCoro::Task<void> {
        shown = std::move(page);
        dialog = how;
        co_return;
    };
    commands::CommandDependencies::install(std::move(dependencies));
    testing_support::runTask(commands::buildBulkActionCompletionForm(page, masterForm(), {}));
    // Both are set only by the recorder, so this also proves that the form was opened through the
    // dependency.
    ASSERT_TRUE(shown);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->barrierDismissible) << "a tap outside does not close it";
    // The page does not expose its model's type, so the model is selected for the page's own
    // record key and identified by a cast. The cast and the comparison stay in one expression,
    // within the life of the pointer that selectModel returns.
    EXPECT_NE(dynamic_cast<actions::MultiCompleteActionRecordModel *>(shown->selectModel(shown->getRecordKey()).get()), nullptr);
}

} // namespace action_completion_dialogs_gui_test
