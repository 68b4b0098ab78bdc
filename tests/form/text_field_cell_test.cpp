/*
 * Runs the cell and number field widgets in a window with simulated keys and clicks. Key presses
 * go through the editor into the cell, which updates its counter and calls the owner; a cell
 * limited to one line swaps between its editor and a cut label as clicks and focus come and go.
 * That swap depends on width and focus, so the widgets are shown first and the focus is then moved
 * between the cell and another widget of the window. The number field is built around such a cell,
 * and its callbacks are recorded as strings.
 */
#include "form/growing_text_edit.h"
#include "form/number_input_field.h"
#include "form/text_field_cell.h"

#include "form_fixture.h"
#include "input_window.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace form;

namespace {

class TextFieldCellTest : public ::testing::Test, public testing_support::InputWindow {
protected:
    // Hides the inherited show to make 200 the default width. The qualified call is needed, as a
    // plain show would call itself without end.
    void show(QWidget *widget, int width = 200) { InputWindow::show(widget, width); }
};

} // namespace

TEST_F(TextFieldCellTest, TheCounterFollowsEveryKeystroke)
{
    std::vector<QString> reports;
    auto *cell = new BuildTextFieldCell(KeyboardType::Text, [&](const QString &text, const auto &) { reports.push_back(text); },
                                        [] {}, QString(), {.maxLength = 40});
    auto *plain = new BuildTextFieldCell(KeyboardType::Text, {}, [] {}, QString(), {});
    show(cell);
    show(plain);
    focus(cell->editor());
    QTest::keyClicks(cell->editor(), QStringLiteral("abc"));
    EXPECT_EQ(cell->counter()->text(), QStringLiteral("3/40"));
    EXPECT_TRUE(cell->counter()->isVisible());
    // Each report carries the whole text so far, not just the new character.
    EXPECT_EQ(reports, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
    EXPECT_FALSE(plain->counter()->isVisible());
    // No maxLines was given, so the cell has no cut label at all.
    EXPECT_EQ(cell->cutLabel(), nullptr);
    testing_support::saveScreenshot(&window, QStringLiteral("text_field_cell_counter"));
}

TEST_F(TextFieldCellTest, ATooLongTextShowsTheCutLabelUntilTapped)
{
    int focusLosses = 0;
    auto *cell = new BuildTextFieldCell(KeyboardType::Default, {}, [] {},
                                        QStringLiteral("Replace the pump seals of station four before winter"),
                                        {.maxLines = 1}, nullptr, [&] { ++focusLosses; });
    auto *readOnly = new BuildTextFieldCell(KeyboardType::Default, {}, [] {},
                                            QStringLiteral("Replace the pump seals of station four before winter"),
                                            {.isReadOnly = true, .maxLines = 1});
    // At a width of 180 the sentence does not fit on one line, which is the condition for the
    // label.
    show(cell, 180);
    show(readOnly, 180);
    ASSERT_TRUE(cell->showsCutLabel());
    testing_support::saveScreenshot(&window, QStringLiteral("text_field_cell_cut_label"));

    QTest::mouseClick(cell->cutLabel(), Qt::LeftButton);
    // Lets pending events run before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cell->showsCutLabel());
    EXPECT_TRUE(cell->editor()->hasFocus());
    EXPECT_EQ(focusLosses, 0);

    focus(elsewhere);
    EXPECT_EQ(focusLosses, 1);
    EXPECT_TRUE(cell->showsCutLabel());

    // A tap opens only an editable cell; here the label must stay.
    QTest::mouseClick(readOnly->cutLabel(), Qt::LeftButton);
    EXPECT_TRUE(readOnly->showsCutLabel());
}

TEST_F(TextFieldCellTest, ABorderedCellAlwaysShowsTheEditor)
{
    // Same text and width as in the test of the cut label, so the border alone makes the
    // difference.
    auto *cell = new BuildTextFieldCell(KeyboardType::Default, {}, [] {},
                                        QStringLiteral("Replace the pump seals of station four before winter"),
                                        {.maxLines = 1, .showBorder = true});
    show(cell, 180);
    EXPECT_FALSE(cell->showsCutLabel());
}

TEST(TextCellFontTest, TabularFiguresHaveDigitsOfEqualWidth)
{
    const QFontMetrics metrics(textCellFont(false, true));
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    // Comparing 1 to 9 with the width of 0 is enough to show all ten equal.
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
    EXPECT_EQ(textCellFont(true, false).pixelSize(), 14);
    EXPECT_EQ(textCellFont(true, false).weight(), QFont::DemiBold);
}

TEST_F(TextFieldCellTest, NumberInputFieldShowsTheNumberAndReportsStepsAndEdits)
{
    std::vector<std::string> calls;
    const NumberInputModel::Callbacks callbacks = testing_support::recordingNumberCallbacks(calls);
    auto *stepper = new NumberInputField(callbacks, 0, false);
    auto *empty = new NumberInputField(callbacks, -1, false);
    auto *readOnly = new NumberInputField(callbacks, 4, true);
    show(stepper);
    show(empty);
    show(readOnly);
    EXPECT_EQ(stepper->cell()->editor()->toPlainText(), QStringLiteral("1"));
    EXPECT_EQ(empty->cell()->editor()->toPlainText(), QString());
    testing_support::saveScreenshot(&window, QStringLiteral("number_input_field"));

    GrowingTextEdit *editor = stepper->cell()->editor();
    focus(editor);
    // Typing "1" over the selected "1" changes nothing and reports nothing.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12"));
    // The first Backspace turns "12" into "1" and reports changed(1). The second empties the text,
    // which is reported as decrement(true), unlike the down button's decrement(false).
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
    QTest::mouseClick(stepper->downButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"changed(12)", "changed(1)", "decrement(true)", "increment",
                                               "decrement(false)"}));

    calls.clear();
    EXPECT_FALSE(readOnly->upButton()->isEnabled());
    EXPECT_FALSE(readOnly->downButton()->isEnabled());
    // The key goes straight to the editor, yet the field still shows 4 + 1 = 5.
    focus(readOnly->cell()->editor());
    QTest::keyClicks(readOnly->cell()->editor(), QStringLiteral("7"));
    EXPECT_EQ(readOnly->cell()->editor()->toPlainText(), QStringLiteral("5"));
    EXPECT_TRUE(calls.empty());
}
