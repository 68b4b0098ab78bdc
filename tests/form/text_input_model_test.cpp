/*
 * Covers the path between an input's text and the field value behind it, in both directions. A
 * text change on the controller is converted and, if the value differs from the current one,
 * written through the field state, which shows up in feed.dispatched; a change made elsewhere
 * replaces the text. Neither direction may set off the other again, so several tests count the
 * dispatched writes. Where a record value is needed, it is set before the model is built, because
 * the model takes its starting text from the current value.
 */
#include "form/text_input_model.h"

#include "form_fixture.h"
#include "meta/records/change.h"
#include "meta/values/object_value.h"
#include "meta/values/value.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <gtest/gtest.h>

using namespace form;
using testing_support::AssetFieldOptions;

namespace {

class TextInputModelTest : public testing_support::FormFixture {
protected:
    // Types `text` one character at a time, as an editor does.
    static void type(TextEditingController &controller, const QString &text)
    {
        // Appends to the text already in the controller, so the model sees each intermediate text,
        // such as "1", "12" and "123", and not just the last.
        for (QChar c : text)
            controller.setValue(EditedText::caretAtEnd(controller.text() + c));
    }
};

} // namespace

TEST_F(TextInputModelTest, CurrencyWritesEveryChangingKeystrokeAndFormatsOnFocusLoss)
{
    const auto cost = fieldState("Cost");
    TextInputModel model(*cost);
    EXPECT_TRUE(model.isCurrencyField());
    EXPECT_EQ(model.configuration().prefixIcon, QStringLiteral("attach_money_sharp"));
    EXPECT_EQ(model.controller().text(), QString());

    // Six keystrokes give five writes: 1, 12, 123, 1234 and 1234.5.
    type(model.controller(), QStringLiteral("1234.5"));
    // "1234." equals 1234 and writes nothing.
    EXPECT_EQ(feed.dispatched.size(), 5u);
    const meta::ValuePtr value = cost->getCurrentValue();
    EXPECT_TRUE(value->equalsValue(1234.5)) << value->toString();

    model.focusLost();
    EXPECT_EQ(model.controller().text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(model.controller().caret(), 8);
    EXPECT_EQ(feed.dispatched.size(), 5u) << "formatting writes nothing";
}

TEST_F(TextInputModelTest, AnEqualValueRecordsNoChangeAndKeepsTheText)
{
    const auto rate = fieldState("RenewalRate");
    setRecord({{"RenewalRate", valueOf(*rate, 1.5)}});
    TextInputModel model(*rate);
    EXPECT_EQ(model.controller().text(), QString::fromStdString(rate->getCurrentValue()->formattedValue()));
    // The texts may differ, but 1.50 and 1.5 are the same number, so there is nothing to write and
    // the typed zero stays.
    model.controller().setText(QStringLiteral("1.50"));
    EXPECT_TRUE(feed.dispatched.empty());
    EXPECT_EQ(model.controller().text(), QStringLiteral("1.50"));
}

TEST_F(TextInputModelTest, TextThatDoesNotConvertWritesTheUnsetValueAndStaysAsTyped)
{
    const auto cost = fieldState("Cost");
    setRecord({{"Cost", valueOf(*cost, 12.0)}});
    TextInputModel model(*cost);
    // Replaces the text in one step, hence a single write. The old 12 must not survive behind a
    // text that no longer says 12.
    model.controller().setText(QStringLiteral("12x"));
    ASSERT_EQ(feed.dispatched.size(), 1u);
    EXPECT_TRUE(cost->getCurrentValue()->isUnset());
    model.focusLost();
    EXPECT_EQ(model.controller().text(), QStringLiteral("12x"));

    const auto count = fieldState("Dimension1");
    TextInputModel number(*count);
    // Setting the controller bypasses the editor's formatters, so letters can reach the model of a
    // number field.
    number.controller().setText(QStringLiteral("abc"));
    EXPECT_TRUE(count->getCurrentValue()->isUnset());
    EXPECT_EQ(number.controller().text(), QStringLiteral("abc"));
}

TEST_F(TextInputModelTest, EmptyingACurrencyFieldClearsTheTextAndWritesTheUnsetValue)
{
    const auto cost = fieldState("Cost");
    setRecord({{"Cost", valueOf(*cost, 99.0)}});
    TextInputModel model(*cost);
    EXPECT_EQ(model.controller().text(), QStringLiteral("99.00"));
    // Blanks count as empty, unlike "12x", so they do not survive the focus loss.
    model.controller().setText(QStringLiteral("   "));
    EXPECT_TRUE(cost->getCurrentValue()->isUnset());
    model.focusLost();
    EXPECT_EQ(model.controller().text(), QString());
}

TEST_F(TextInputModelTest, AHiddenFieldNeitherWritesNorFollows)
{
    const auto notes = fieldState("AssetNotes", AssetFieldOptions{.hidden = true});
    TextInputModel model(*notes);
    model.controller().setText(QStringLiteral("typed"));
    EXPECT_TRUE(feed.dispatched.empty());
    changeElsewhere("AssetNotes", valueOf(*notes, std::string("from a command")));
    EXPECT_EQ(model.controller().text(), QStringLiteral("typed"));
}

TEST_F(TextInputModelTest, AChangeFromElsewhereReplacesTheTextUnlessItEqualsWhatIsTyped)
{
    const auto notes = fieldState("AssetNotes");
    TextInputModel model(*notes);
    // Caret 2 is in the middle of the word, so a rewrite that puts the caret at the end would be
    // noticed even with the same text.
    model.controller().setValue(EditedText::withCaret(QStringLiteral("typed"), 2));
    EXPECT_EQ(model.controller().caret(), 2);

    // The user's own write comes back through the controller: text and caret stay.
    controller->notifySubscribers();
    EXPECT_EQ(model.controller().value(), EditedText::withCaret(QStringLiteral("typed"), 2));

    changeElsewhere("AssetNotes", valueOf(*notes, std::string("set by a command")));
    EXPECT_EQ(model.controller().value(), EditedText::caretAtEnd(QStringLiteral("set by a command")));

    // An undo brings the record's value back.
    const std::size_t writesBefore = feed.dispatched.size();
    // The record held no notes, so undo goes back to empty text, past both "typed" and the
    // command's value. The one extra dispatch is the undo itself.
    notes->undo();
    EXPECT_EQ(model.controller().text(), QString());
    EXPECT_EQ(feed.dispatched.size(), writesBefore + 1) << "following the undo writes nothing more";
}

TEST_F(TextInputModelTest, AMessageSetElsewhereIsNotWrittenOverByTheTextShowingIt)
{
    // Like a standard defect's severities, which have no input of their own on its form.
    const auto severities = fieldState(testing_support::formField(
        testing_support::customAssetAttribute({.path = "DefectSeverities", .caption = "Defect severities"})));
    // The model must exist before the message arrives: the test is whether it takes the text that
    // now shows the message for an edit and writes that back.
    TextInputModel model(*severities);
    auto list = std::make_shared<miravolt_api::DefectSeverityList>();
    list->add_items()->set_severityname("Critical");
    const std::size_t writesBefore = feed.dispatched.size();
    changeElsewhere("DefectSeverities", meta::ObjectValue::of<miravolt_api::DefectSeverityList>(list));
    EXPECT_EQ(feed.dispatched.size(), writesBefore) << "following the field writes nothing";
    // The payload is kept in a variable because get_if returns a pointer into it, which would
    // dangle on a temporary.
    const meta::LooseValue payload = severities->getCurrentValue()->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    ASSERT_TRUE(message && *message) << severities->getCurrentValue()->toString();
    EXPECT_EQ((*message)->ShortDebugString(), list->ShortDebugString());
}

TEST_F(TextInputModelTest, SelectionOnlyChangesWriteNothing)
{
    const auto notes = fieldState("AssetNotes");
    setRecord({{"AssetNotes", valueOf(*notes, std::string("pump"))}});
    TextInputModel model(*notes);
    model.controller().setValue(EditedText{QStringLiteral("pump"), 0, 4});
    // Selections and caret moves go through the same setValue as edits, but with unchanged text
    // they must not count as one.
    model.controller().setValue(EditedText::withCaret(QStringLiteral("pump"), 1));
    EXPECT_TRUE(feed.dispatched.empty());
}

TEST_F(TextInputModelTest, AChangeCallbackTakesTheEditsInsteadOfTheFieldState)
{
    const auto notes = fieldState("AssetNotes");
    std::vector<std::string> received;
    TextInputModel model(*notes, std::nullopt, [&](meta::ValuePtr value) { received.push_back(value->toString()); });
    // With a callback in place the owner receives the converted value, not the raw text, and the
    // field state is left alone.
    model.controller().setText(QStringLiteral("x"));
    EXPECT_EQ(received, std::vector<std::string>{"StringValue(x)"});
    EXPECT_TRUE(feed.dispatched.empty());
}

TEST_F(TextInputModelTest, ConfigurationOfTheEditor)
{
    const auto notes = fieldState("AssetNotes", AssetFieldOptions{.readOnly = true});
    // The configuration is copied out, as the model is a temporary that ends with this statement.
    const TextInputConfiguration readOnly = TextInputModel(*notes).configuration();
    EXPECT_EQ(readOnly.valueType, miravolt_api::ValueType_String);
    EXPECT_TRUE(readOnly.isReadOnly());
    EXPECT_EQ(readOnly.inputType, QStringLiteral("multiline"));
    EXPECT_EQ(readOnly.suffix, std::nullopt);
    EXPECT_EQ(readOnly.prefixIcon, std::nullopt);

    auto setField = std::make_shared<miravolt_api::AttributeSetField>();
    setField->mutable_dimensionvalue()->set_codedescription("mm");
    const auto dimension = fieldState("AssetNotes", AssetFieldOptions{.attributeSetField = setField});
    EXPECT_EQ(TextInputModel(*dimension).configuration().suffix, QStringLiteral("mm"));
    // A suffix given to the constructor wins over the unit of the attribute set.
    EXPECT_EQ(TextInputModel(*dimension, QStringLiteral("kg")).configuration().suffix, QStringLiteral("kg"));

    const auto serial = fieldState(testing_support::formField(
        testing_support::customAssetAttribute({.path = "SerialNumber", .dataType = "String", .length = 10})));
    EXPECT_EQ(TextInputModel(*serial).configuration().maxLength, 10);
}

TEST(CurrencyTextTest, FormatsAndComparesCurrencyTexts)
{
    EXPECT_EQ(TextInputModel::formatCurrency(1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(TextInputModel::formatCurrency(-1234.5), QStringLiteral("-1,234.50"));
    EXPECT_TRUE(TextInputModel::isFormattedValue(QStringLiteral("1,234.50")));
    EXPECT_TRUE(TextInputModel::isFormattedValue(QStringLiteral("1234.50")));
    // Formatted means exactly two decimals, with commas either absent or at the thousands.
    // "1234.5" is one decimal short and "12,34.50" has its comma in the wrong place.
    EXPECT_FALSE(TextInputModel::isFormattedValue(QStringLiteral("1234.5")));
    EXPECT_FALSE(TextInputModel::isFormattedValue(QStringLiteral("12,34.50")));
    // Numbers are compared here, so commas and trailing zeros do not matter; text that is not a
    // number does not match.
    EXPECT_TRUE(TextInputModel::areCurrencyValuesEqual(QStringLiteral("1,234.50"), QStringLiteral("1234.5")));
    EXPECT_FALSE(TextInputModel::areCurrencyValuesEqual(QStringLiteral("1,234.50"), QStringLiteral("x")));
}
