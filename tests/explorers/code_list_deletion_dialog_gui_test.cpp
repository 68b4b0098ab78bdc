// The code list deletion's consequences dialog in a test window: the texts of a condition list
// and of another kind, its width limit, "Ok" that closes it as cancelled until the option is
// ticked, then as confirmed; "Cancel". Screenshots of both kinds.
#include "explorers/code_list_deletion_dialog.h"

#include "commands/delete_code_list_command.h"

#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace code_list_deletion_dialog_gui_tests {

using commands::CodeListDeletionConfirmation;

// Lets the event loop run a few rounds so that a dialog just asked for can appear, then looks it
// up among the window's children. The result is null when there is none, so callers assert on it
// before use.
explorers::CodeListDeletionDialog *openDialog(QWidget &window)
{
    for (int i = 0; i < 3; ++i)
        testing_support::processPendingEvents();
    return window.findChild<explorers::CodeListDeletionDialog *>();
}

// ASSERT_NE leaves just this function, which must return void for that; the calling test goes on
// after a missing button.
void press(QWidget *dialog, const char *name)
{
    auto *button = dialog->findChild<widgets::TextButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

class CodeListDeletionDialogGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 600);
        window.show();
    }
    QWidget window;
};

TEST_F(CodeListDeletionDialogGuiTest, AConditionListNamesTheRecalculationAndOkCountsOnlyOnceTicked)
{
    auto confirmation = std::make_shared<CodeListDeletionConfirmation>(miravolt_api::CodeListType_Condition);
    // The task is kept and run to its result only after a button was pressed, because the test
    // itself has to close the dialog.
    auto asking = explorers::showCodeListDeletionDialog(&window, confirmation);
    explorers::CodeListDeletionDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // At most 40 percent of the screen's usable width, not of the window's; the extra pixel allows
    // for rounding. A usable width of 1920 pixels gives a limit of 769.
    EXPECT_LE(dialog->width(), int(window.screen()->availableGeometry().width() * 0.4) + 1);
    const auto *text = dialog->findChild<QLabel *>(QStringLiteral("consequence"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), "When a Condition Code List is deleted, Asset Conditions are recalculated and all references to "
                                          "the Code List are removed throughout the system.");
    auto *option = dialog->findChild<QRadioButton *>(QStringLiteral("continueAndRemoveReference"));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("optionTitle"))->text().toStdString(),
              "Delete the Code List and recalculate Asset Conditions");
    EXPECT_FALSE(option->isChecked());
    testing_support::saveScreenshot(dialog, "code_list_deletion_condition");

    // "Ok" before the option is ticked closes the dialog as cancelled.
    press(dialog, "Ok");
    EXPECT_FALSE(testing_support::runTask(std::move(asking)));

    // A new confirmation is stored in the variable while it is passed on, so the choice read
    // further down belongs to this second dialog.
    auto again = explorers::showCodeListDeletionDialog(&window, confirmation = std::make_shared<CodeListDeletionConfirmation>(
                                                                     miravolt_api::CodeListType_Condition));
    dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    // Looked up again, as the earlier pointer belongs to the dialog already closed.
    option = dialog->findChild<QRadioButton *>(QStringLiteral("continueAndRemoveReference"));
    // The click lands on the title label, not on the radio button, and must tick the option all
    // the same.
    QTest::mouseClick(dialog->findChild<QLabel *>(QStringLiteral("optionTitle")), Qt::LeftButton);
    EXPECT_TRUE(option->isChecked());
    // Ticking writes to the shared confirmation at once, before "Ok" is pressed.
    EXPECT_EQ(confirmation->choice(), commands::ConfirmationChoice::continueAndRemoveReference);
    testing_support::saveScreenshot(dialog, "code_list_deletion_ticked");
    press(dialog, "Ok");
    EXPECT_TRUE(testing_support::runTask(std::move(again)));
}

TEST_F(CodeListDeletionDialogGuiTest, AnotherKindShowsThePlainTextsAndCancelAnswersNo)
{
    auto confirmation = std::make_shared<CodeListDeletionConfirmation>(miravolt_api::CodeListType_Unknown);
    // Chosen before the dialog opens, so the option must start out ticked.
    confirmation->choose();
    auto asking = explorers::showCodeListDeletionDialog(&window, confirmation);
    explorers::CodeListDeletionDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("consequence"))->text().toStdString(),
              "When a Code List is deleted all references to the Code List are removed throughout the system.");
    auto *option = dialog->findChild<QRadioButton *>(QStringLiteral("continueAndRemoveReference"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("optionTitle"))->text().toStdString(),
              "Continue and remove references to the code");
    EXPECT_TRUE(option->isChecked());
    testing_support::saveScreenshot(dialog, "code_list_deletion_plain");
    // "Cancel" answers no even though the option is ticked; the choice alone confirms nothing.
    press(dialog, "Cancel");
    EXPECT_FALSE(testing_support::runTask(std::move(asking)));
}

} // namespace code_list_deletion_dialog_gui_tests
