/*
 * Checks the rules that turn a typed edit into an accepted one, with plain values and no widgets.
 * A formatter takes the old and the new text with their selections and returns what the editor
 * should hold: the allow lists drop single characters, while the decimal formatter either takes
 * the edit or falls back to the old value. The configuration picks formatters by value type, and
 * the editor rules add the line count, the counter and the length limit, depending on focus and on
 * read-only or obscured display.
 */
#include "form/text_formatters.h"
#include "form/text_input_configuration.h"

#include <gtest/gtest.h>

using namespace form;

namespace {

EditedText typed(const QString &text) { return EditedText::caretAtEnd(text); }

struct FilterCase {
    const char *input;
    const char *kept;
};

} // namespace

TEST(TextFormattersTest, DigitsAndDotOnlyKeepsUnsignedDecimals)
{
    // A dot is kept once and only after a digit: "1.2.3" loses its second dot and ".5" its leading
    // one. "12." keeps its trailing dot, without which a decimal could not be typed key by key.
    const FilterCase cases[] = {
        {"-5", "5"}, {"1.2.3", "1.23"}, {"1,234", "1234"}, {".5", "5"}, {"12.", "12."}, {"a1b2", "12"}, {"", ""},
    };
    for (const auto &c : cases) {
        const EditedText kept = digitsAndDotOnly()(EditedText{}, typed(QString::fromUtf8(c.input)));
        EXPECT_EQ(kept.text, QString::fromUtf8(c.kept)) << c.input;
        EXPECT_EQ(kept.extent, kept.text.size()) << c.input;
    }
}

TEST(TextFormattersTest, AllowListMovesTheCaretPastDroppedCharactersOnly)
{
    // "1,2|34": the caret after the "2" stays after the "2" once the comma is gone.
    const EditedText kept = digitsAndDotOnly()(EditedText{}, EditedText::withCaret(QStringLiteral("1,234"), 3));
    EXPECT_EQ(kept, EditedText::withCaret(QStringLiteral("1234"), 2));
    // The selection's start at 1 lies before the dropped underscore and stays; its end at 5 lies
    // after it and moves to 4.
    const EditedText selection = commaAndDashOnly()(EditedText{}, EditedText{QStringLiteral("a_b c"), 1, 5});
    EXPECT_EQ(selection, (EditedText{QStringLiteral("ab c"), 1, 4}));
}

TEST(TextFormattersTest, CommaAndDashOnlyKeepsLettersDigitsDashLineFeedCommaAndBlank)
{
    // Underscore, semicolon, full stop and the accented letter go, so a letter here means an
    // unaccented one.
    const EditedText kept = commaAndDashOnly()(EditedText{}, typed(QStringLiteral("Ab-1,\n x_y;z.é")));
    EXPECT_EQ(kept.text, QStringLiteral("Ab-1,\n xyz"));
}

TEST(TextFormattersTest, EmailAddressOnlyDropsBlanksPlusAndUnderscore)
{
    const EditedText kept = emailAddressOnly()(EditedText{}, typed(QStringLiteral("first_last+tag @mail-box.com")));
    EXPECT_EQ(kept.text, QStringLiteral("firstlasttag@mail-box.com"));
}

TEST(TextFormattersTest, FormattersFollowTheValueType)
{
    using miravolt_api::ValueType;
    for (ValueType type : {miravolt_api::ValueType_Number, miravolt_api::ValueType_Decimal, miravolt_api::ValueType_Int32,
                           miravolt_api::ValueType_Int64, miravolt_api::ValueType_Code, miravolt_api::ValueType_Duration}) {
        const TextFormatters formatters = TextInputConfiguration{.valueType = type}.inputFormatters();
        ASSERT_EQ(formatters.size(), 1u) << type;
        // Minus and comma are dropped one by one, which turns "-1,5" into "15" instead of refusing
        // it.
        EXPECT_EQ(applyFormatters(formatters, {}, typed(QStringLiteral("-1,5"))).text, QStringLiteral("15")) << type;
    }
    const TextFormatters enumeration = TextInputConfiguration{.valueType = miravolt_api::ValueType_Enumeration}.inputFormatters();
    EXPECT_EQ(applyFormatters(enumeration, {}, typed(QStringLiteral("a;b"))).text, QStringLiteral("ab"));
    for (ValueType type : {miravolt_api::ValueType_String, miravolt_api::ValueType_Unknown, miravolt_api::ValueType_Date})
        EXPECT_TRUE(TextInputConfiguration{.valueType = type}.inputFormatters().empty()) << type;
}

TEST(TextFormattersTest, DecimalFormatterAcceptsOnlyDecimalsWithinItsPlaces)
{
    const DecimalTextInputFormatter twoPlaces(2);
    const EditedText old = typed(QStringLiteral("12.34"));
    // A third decimal place or a letter refuses the whole edit, so text and caret return to the
    // old value.
    EXPECT_EQ(twoPlaces.formatEditUpdate(old, typed(QStringLiteral("12.345"))), old);
    EXPECT_EQ(twoPlaces.formatEditUpdate(old, typed(QStringLiteral("12a"))), old);
    // Grouping commas are removed instead of refused, and the caret moves back by the one comma
    // before it: 7 becomes 6.
    EXPECT_EQ(twoPlaces.formatEditUpdate(old, EditedText::withCaret(QStringLiteral("1,234.5"), 7)),
              EditedText::withCaret(QStringLiteral("1234.5"), 6));
    // Unfinished numbers must pass, or the keystrokes that lead to a full decimal would be
    // refused.
    for (const char *accepted : {"", ".", "12.", "0.25"}) {
        const EditedText text = typed(QString::fromUtf8(accepted));
        EXPECT_EQ(twoPlaces.formatEditUpdate(old, text), text) << accepted;
    }
    EXPECT_EQ(DecimalTextInputFormatter(10).formatEditUpdate(old, typed(QStringLiteral("1.0123456789"))).text,
              QStringLiteral("1.0123456789"));
}

TEST(TextEditorRulesTest, LinesModeAndCounter)
{
    const TextInputConfiguration editable{.valueType = miravolt_api::ValueType_String, .maxLength = 10};
    EXPECT_EQ(TextEditorRules(editable).mode(), TextEditorRules::Mode::MultiLine);
    EXPECT_EQ(TextEditorRules(editable).maximumLines(), 20);
    // Either obscured text or the single-line flag brings the 20 lines down to one.
    EXPECT_EQ(TextEditorRules(editable, true).maximumLines(), 1);
    EXPECT_EQ(TextEditorRules(editable, false, true).maximumLines(), 1);

    const TextEditorRules rules(editable);
    EXPECT_TRUE(rules.lengthVisible(true));
    EXPECT_FALSE(rules.lengthVisible(false));
    EXPECT_TRUE(rules.lengthVisible(false, false)) << "without a focus of its own the counter shows";
    EXPECT_EQ(rules.counterText(QStringLiteral("abc"), true), QStringLiteral("3/10"));
    const EditedText eleven = typed(QStringLiteral("abcdefghijk"));
    // The limit belongs to the focused state: eleven characters are cut to ten with focus and stay
    // whole without it.
    EXPECT_EQ(applyFormatters(rules.formatters(true), {}, eleven).text, QStringLiteral("abcdefghij"));
    EXPECT_EQ(applyFormatters(rules.formatters(false), {}, eleven).text, eleven.text);

    TextInputConfiguration readOnly = editable;
    readOnly.attributes = meta::ValueAttributes{.readOnly = true};
    EXPECT_EQ(TextEditorRules(readOnly).mode(), TextEditorRules::Mode::ReadOnly);
    EXPECT_FALSE(TextEditorRules(readOnly).lengthVisible(true));
    TextInputConfiguration noLength = editable;
    // Zero means no limit, not a limit of no characters, so no counter appears even with focus.
    noLength.maxLength = 0;
    EXPECT_FALSE(TextEditorRules(noLength).lengthVisible(true));

    EXPECT_TRUE(TextEditorRules(TextInputConfiguration{.valueType = miravolt_api::ValueType_Unknown}).unknownType());
}

TEST(TextEditorRulesTest, ObscuredTextStaysMaskedWhenShownReadOnly)
{
    TextInputConfiguration readOnly;
    readOnly.attributes = meta::ValueAttributes{.readOnly = true};
    // One bullet stands for each character, six for "secret".
    EXPECT_EQ(TextEditorRules(readOnly, true).readOnlyText(QStringLiteral("secret")), QString(6, QChar(0x2022)));
    EXPECT_EQ(TextEditorRules(readOnly).readOnlyText(QStringLiteral("plain")), QStringLiteral("plain"));
}
