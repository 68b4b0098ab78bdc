/*
 * Drives the models behind the text cell and the number field directly, with no widget on screen.
 * A cell's text enters through edit(), which applies the limit and hands the text to the owner's
 * callback; the owner may answer through the setter, and the result is read back from the
 * controller. Whether a label stands in for the editor depends on the options, on whether the text
 * fits, and on the order of taps and focus reports. The number model turns typed text and arrow
 * presses into callbacks, which are collected as strings and compared in order.
 */
#include "form/number_input_model.h"
#include "form/text_field_cell_model.h"

#include "form_fixture.h"

#include <gtest/gtest.h>

using namespace form;

TEST(TextFieldCellModelTest, CounterAndLimitFollowMaxLength)
{
    TextFieldCellModel unlimited(QString(), {});
    EXPECT_FALSE(unlimited.counterVisible());
    unlimited.edit(EditedText::caretAtEnd(QString(200, QLatin1Char('a'))));
    EXPECT_EQ(unlimited.controller().text().size(), 200);

    TextFieldCellModel limited(QString(), {.maxLength = 40});
    for (const char *text : {"a", "ab", "abc"})
        limited.edit(EditedText::caretAtEnd(QString::fromUtf8(text)));
    EXPECT_EQ(limited.counterText(), QStringLiteral("3/40"));
    // One character over the limit is cut off rather than the whole edit refused: 41 go in and 40
    // stay, not the earlier three.
    limited.edit(EditedText::caretAtEnd(QString(41, QLatin1Char('b'))));
    EXPECT_EQ(limited.controller().text().size(), 40);
    EXPECT_EQ(limited.counterText(), QStringLiteral("40/40"));
}

TEST(TextFieldCellModelTest, EditsReachTheOwnerWhoMayCorrectThemThroughTheSetter)
{
    std::vector<QString> reported;
    int controllerChanges = 0;
    TextFieldCellModel cell(QStringLiteral("ab"), {}, [&](const QString &text, const TextFieldCellModel::Setter &setValue) {
        reported.push_back(text);
        setValue(text.toUpper());
    });
    QObject::connect(&cell.controller(), &TextEditingController::changed, [&] { ++controllerChanges; });
    cell.edit(EditedText::caretAtEnd(QStringLiteral("abc")));
    // The setter call inside the callback does not report again. The upper-case text is therefore
    // missing here, and a correcting owner cannot loop with itself.
    EXPECT_EQ(reported, std::vector<QString>{QStringLiteral("abc")});
    EXPECT_EQ(cell.controller().text(), QStringLiteral("ABC"));
    // Forgets the changes made by the edit, so that only the call below counts.
    controllerChanges = 0;
    cell.setValue(QStringLiteral("ABC"));
    EXPECT_EQ(controllerChanges, 0) << "the setter does nothing for an equal text";
}

TEST(TextFieldCellModelTest, ARebuildKeepsTheCaretsDistanceFromTheEnd)
{
    TextFieldCellModel cell(QStringLiteral("abcdef"), {});
    // Caret 4 of 6 stands two before the end. Ten characters put it at 10 - 2 = 8; a single
    // character would give 1 - 2 = -1, hence the clamp to 0 below.
    cell.controller().setValue(EditedText::withCaret(cell.controller().text(), 4));
    cell.setInitialText(QStringLiteral("abcdefghij"));
    EXPECT_EQ(cell.controller().value(), EditedText::withCaret(QStringLiteral("abcdefghij"), 8));
    cell.setInitialText(QStringLiteral("a"));
    EXPECT_EQ(cell.controller().caret(), 0) << "clamped to the text";
}

TEST(TextFieldCellModelTest, AlignmentAndPadding)
{
    using A = TextFieldCellModel::Alignment;
    const TextCellIndentAndFontWeight plain{};
    // Only both flags together indent, and the indent then overrides right alignment. In the
    // table, right alignment without a textCellAndFontWeight stays Left, and centre wins when both
    // alignments are set.
    const TextCellIndentAndFontWeight nestedIndented{.indentFirstCellInNestedRow = true, .isInsideNestedRow = true};
    struct Case {
        TextFieldCellOptions options;
        A alignment;
        int padding;
    } cases[] = {
        {{.isRightAlign = true}, A::Left, 0},
        {{.isCenterAlign = true, .isRightAlign = true}, A::Center, 0},
        {{.isRightAlign = true, .textCellAndFontWeight = plain}, A::Right, 0},
        {{.isRightAlign = true, .textCellAndFontWeight = nestedIndented}, A::Left, 15},
        {{.textCellAndFontWeight = TextCellIndentAndFontWeight{.indentFirstCellInNestedRow = true}}, A::Left, 0},
        {{.textCellAndFontWeight = TextCellIndentAndFontWeight{.isInsideNestedRow = true}}, A::Left, 0},
    };
    for (const auto &c : cases) {
        TextFieldCellModel cell(QString(), c.options);
        EXPECT_EQ(cell.alignment(), c.alignment);
        EXPECT_EQ(cell.leftPadding(), c.padding);
    }
}

TEST(TextFieldCellModelTest, TheCutLabelStandsInUntilTappedAndReturnsAfterEditing)
{
    int focusReports = 0;
    TextFieldCellModel cell(QStringLiteral("a long text"), {.maxLines = 1}, {}, {}, nullptr, [&] { ++focusReports; });
    int focusRequests = 0;
    QObject::connect(&cell, &TextFieldCellModel::focusRequested, [&] { ++focusRequests; });
    // The argument tells the model whether the text fits; false means it would be cut.
    EXPECT_TRUE(cell.showsLabel(false));
    EXPECT_FALSE(cell.showsLabel(true)) << "a text that fits shows the editor";
    cell.tapLabel();
    EXPECT_FALSE(cell.showsLabel(false));
    EXPECT_EQ(focusRequests, 1);
    cell.focusChanged(true);
    EXPECT_EQ(focusReports, 0) << "only the focus going is reported";
    cell.focusChanged(false);
    EXPECT_EQ(focusReports, 1);
    EXPECT_TRUE(cell.showsLabel(false));

    // A border rules the label out, even after the focus loss that brings it back in the cell
    // above.
    TextFieldCellModel bordered(QStringLiteral("a long text"), {.maxLines = 1, .showBorder = true});
    EXPECT_FALSE(bordered.showsLabel(false));
    bordered.focusChanged(false);
    EXPECT_FALSE(bordered.showsLabel(false));

    TextFieldCellModel readOnly(QStringLiteral("a long text"), {.isReadOnly = true, .maxLines = 1});
    readOnly.tapLabel();
    EXPECT_TRUE(readOnly.showsLabel(false));
    // Read-only drops the edit itself, so the protection does not rest on the label covering the
    // editor.
    readOnly.edit(EditedText::caretAtEnd(QStringLiteral("changed")));
    EXPECT_EQ(readOnly.controller().text(), QStringLiteral("a long text"));

    TextFieldCellModel plainMode(QStringLiteral("a long text"), {});
    EXPECT_FALSE(plainMode.showsLabel(false));
}

TEST(NumberInputModelTest, ShowsTheNumberPlusOneAndReportsEdits)
{
    std::vector<std::string> calls;
    const NumberInputModel::Callbacks callbacks = testing_support::recordingNumberCallbacks(calls);
    EXPECT_EQ(NumberInputModel(0, false, callbacks).shownText(), QStringLiteral("1"));
    EXPECT_EQ(NumberInputModel(-1, false, callbacks).shownText(), QString());

    const NumberInputModel model(2, false, callbacks);
    // Empty text counts as a removal, decrement(true). Whole numbers are passed on as typed, with
    // blanks trimmed and without taking off the one that the shown text adds. "a" and "1.5" are
    // not whole numbers and call nothing.
    for (const char *text : {"", "12", " 7 ", "a", "-3", "1.5"})
        model.textChanged(QString::fromUtf8(text));
    model.up();
    model.down();
    EXPECT_EQ(calls, (std::vector<std::string>{"decrement(true)", "changed(12)", "changed(7)", "changed(-3)",
                                               "increment", "decrement(false)"}));

    calls.clear();
    const NumberInputModel readOnly(2, true, callbacks);
    EXPECT_FALSE(readOnly.arrowsEnabled());
    readOnly.up();
    readOnly.down();
    readOnly.textChanged(QStringLiteral("4"));
    EXPECT_TRUE(calls.empty());
}
