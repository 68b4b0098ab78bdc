/*
 * Runs the text inputs and their wrappers as widgets in a window, from key press to field value.
 * Keys go through the editor's formatters into a text controller, and from there to the field's
 * model or to a plain callback; focus changes switch the counter, the length limit and the
 * currency format. Tests with a field make its state first, then the input on top of it, and show
 * the widget before using it. Several inner parts are found by object name, so those names must
 * stay in step with the widgets.
 */
#include "form/bad_input.h"
#include "form/compact_form_field_item.h"
#include "form/custom_form_text_field.h"
#include "form/decorated_input_container.h"
#include "form/growing_text_edit.h"
#include "form/input_field_with_focus.h"
#include "form/simple_text_editing_input.h"
#include "form/simple_text_input.h"
#include "form/text_field_cell.h"
#include "form/text_input.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"

#include "form_fixture.h"
#include "input_window.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace form;
using testing_support::AssetFieldOptions;

namespace {

class TextInputsTest : public testing_support::FormFixture, public testing_support::InputWindow {};

QString plainText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(editor))
        return edit->toPlainText();
    // Only a QLabel may get this far, as the cast gives null for other widgets.
    return qobject_cast<QLabel *>(editor)->text();
}

} // namespace

TEST_F(TextInputsTest, TypingIntoACurrencyFieldWritesAtOnceAndFormatsOnFocusLoss)
{
    const auto cost = fieldState("Cost");
    auto *input = new TextInput(*cost);
    show(new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Cost")), input, {}, cost.get()));
    QWidget *editor = input->editor();
    focus(editor);
    QTest::keyClicks(editor, QStringLiteral("1234.5"));
    // Typing the dot does not change the number, so six keys give five writes.
    EXPECT_EQ(feed.dispatched.size(), 5u);
    EXPECT_TRUE(cost->getCurrentValue()->equalsValue(1234.5));
    EXPECT_EQ(plainText(editor), QStringLiteral("1234.5"));

    focus(elsewhere);
    EXPECT_EQ(plainText(editor), QStringLiteral("1,234.50"));
    // The reformatted text stands for the value already stored, so losing focus adds no write.
    EXPECT_EQ(feed.dispatched.size(), 5u);
    EXPECT_NE(input->findChild<QWidget *>(QStringLiteral("icon_attach_money_sharp")), nullptr);
    testing_support::saveScreenshot(&window, QStringLiteral("text_input_currency"));
}

TEST_F(TextInputsTest, TheFormatterDropsWhatANumberFieldCannotTake)
{
    const auto number = fieldState("Dimension1");
    auto *input = new TextInput(*number);
    show(input);
    QWidget *editor = input->editor();
    focus(editor);
    // The formatter runs on each key: minus and comma never stay, the first dot follows "12" and
    // is kept, the second is dropped, and the 4 then joins the decimals.
    QTest::keyClicks(editor, QStringLiteral("-1,2.3.4"));
    EXPECT_EQ(plainText(editor), QStringLiteral("12.34"));
    EXPECT_TRUE(number->getCurrentValue()->equalsValue(12.34));
}

TEST_F(TextInputsTest, TheLengthLimitAndCounterHoldOnlyWhileFocused)
{
    const auto serial = fieldState(testing_support::formField(
        testing_support::customAssetAttribute({.path = "SerialNumber", .dataType = "String", .length = 10})));
    auto *input = new TextInput(*serial);
    show(input);
    QWidget *editor = input->editor();
    QLabel *counter = input->counter();
    ASSERT_NE(counter, nullptr);
    // The counter exists from the start and is only hidden, so the same pointer serves through the
    // focus changes below.
    EXPECT_FALSE(counter->isVisible());
    focus(editor);
    EXPECT_TRUE(counter->isVisible());
    // Twelve keys against a limit of ten: K and L are dropped.
    QTest::keyClicks(editor, QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(plainText(editor), QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(counter->text(), QStringLiteral("10/10"));
    testing_support::saveScreenshot(&window, QStringLiteral("text_input_counter"));
    focus(elsewhere);
    EXPECT_FALSE(counter->isVisible());
    // Fourteen characters set through the controller stay whole; cutting them here would change a
    // value that nobody is editing.
    input->model().controller().setText(QStringLiteral("ABCDEFGHIJKLMN"));
    EXPECT_EQ(plainText(editor), QStringLiteral("ABCDEFGHIJKLMN")) << "an unfocused input does not limit";
}

TEST_F(TextInputsTest, ReadOnlyShowsSelectableTextWithItsUnit)
{
    auto setField = std::make_shared<miravolt_api::AttributeSetField>();
    setField->mutable_dimensionvalue()->set_codedescription("m²");
    const auto length = fieldState("Dimension1", AssetFieldOptions{.readOnly = true, .attributeSetField = setField});
    // The value is made from the field state, so the state has to exist before the record is
    // filled.
    setRecord({{"Dimension1", valueOf(*length, 12.5)}});
    auto *input = new TextInput(*length);
    show(new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Length")), input, {.readOnly = true},
                                  length.get()));
    auto *text = input->findChild<QLabel *>(QStringLiteral("readOnlyText"));
    auto *suffix = input->findChild<QLabel *>(QStringLiteral("suffix"));
    ASSERT_TRUE(text && suffix);
    EXPECT_EQ(text->text(), QStringLiteral("12.5"));
    EXPECT_EQ(suffix->text(), QStringLiteral("m²"));
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), widgets::MiravoltTheme::of(text).readOnlyFormFieldTextColor());
    EXPECT_EQ(text->parentWidget()->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    testing_support::saveScreenshot(&window, QStringLiteral("text_input_read_only"));
}

TEST_F(TextInputsTest, EditorLinesFollowObscureAndSingleLine)
{
    // Declared before the inputs that refer to it, so it is destroyed after them. They all share
    // its text.
    TextEditingController controller;
    SimpleTextEditingInput multi(controller, {.valueType = miravolt_api::ValueType_String});
    auto *grow = qobject_cast<GrowingTextEdit *>(multi.editor());
    ASSERT_NE(grow, nullptr);
    // Thirty line ends make 31 lines, the last one empty; the editor stops growing at 20.
    controller.setText(QString(QStringLiteral("line\n")).repeated(30));
    EXPECT_EQ(grow->shownLines(), 20);
    controller.setText(QString());
    EXPECT_EQ(grow->shownLines(), 1);

    // Obscuring changes the editor's class, not just its look: a QLineEdit takes the place of the
    // growing editor.
    SimpleTextEditingInput secret(controller, {}, {.obscure = true});
    auto *line = qobject_cast<QLineEdit *>(secret.editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    SimpleTextEditingInput single(controller, {}, {.singleLine = true});
    EXPECT_NE(qobject_cast<QLineEdit *>(single.editor()), nullptr);

    SimpleTextEditingInput unknown(controller, {.valueType = miravolt_api::ValueType_Unknown});
    // An unknown value type still gets an editor, which marks its text in the error colour.
    EXPECT_EQ(unknown.editor()->palette().color(QPalette::Text), QColor::fromRgba(theme::errorTextColor));
}

TEST_F(TextInputsTest, BadInputShowsRedBoldText)
{
    QWidget *bad = badInput(QStringLiteral("bug, failed to select input for field AssetNotes: boom"));
    show(bad);
    auto *label = qobject_cast<QLabel *>(bad);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor::fromRgba(theme::errorTextColor));
    EXPECT_EQ(label->font().weight(), QFont::Bold);
}

TEST_F(TextInputsTest, SimpleTextInputReportsEveryChangeAndReadsItsInitialTextOnce)
{
    std::vector<QString> reports;
    auto *input = new SimpleTextInput(QStringLiteral("ab"), [&](const QString &text) { reports.push_back(text); }, {});
    show(input);
    input->controller().setText(QStringLiteral("abc"));
    // Selecting changes no text but is reported all the same, so the callback sees "abc" twice and
    // an owner must cope with repeats.
    input->controller().setValue(EditedText{QStringLiteral("abc"), 0, 3});
    EXPECT_EQ(reports, (std::vector<QString>{QStringLiteral("abc"), QStringLiteral("abc")}));
}

TEST_F(TextInputsTest, CustomFormTextFieldWithTheEmailKeyboardKeepsAddressCharacters)
{
    std::vector<QString> reports;
    auto *field = new CustomFormTextField(QStringLiteral("E-mail"), QString(),
                                          [&](const QString &text) { reports.push_back(text); },
                                          KeyboardType::EmailAddress);
    show(field);
    GrowingTextEdit *editor = field->cell()->editor();
    focus(editor);
    QTest::keyClicks(editor, QStringLiteral("a b+c_d@x-y.com"));
    // The blank, the plus and the underscore are dropped; the hyphen, the dot and the at sign
    // stay.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcd@x-y.com"));
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), QStringLiteral("abcd@x-y.com"));
    EXPECT_EQ(field->cell()->objectName(), QStringLiteral("text_field_cell"));
    testing_support::saveScreenshot(&window, QStringLiteral("custom_form_text_field"));
}

TEST_F(TextInputsTest, ATapOnInputFieldWithFocusOutsideItsInputTakesTheFocus)
{
    auto *inner = new QLineEdit;
    auto *wrapper = new InputFieldWithFocus(theme::formFieldItemLabel(QStringLiteral("Wrapped")), inner, {});
    show(wrapper);
    focus(elsewhere);
    ASSERT_TRUE(elsewhere->hasFocus());
    // The point (2, 2) is near the wrapper's corner, outside the inner line edit, and the click is
    // sent to the wrapper itself.
    QTest::mouseClick(wrapper, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(elsewhere->hasFocus());
    EXPECT_TRUE(wrapper->hasFocus());
}

TEST_F(TextInputsTest, DecoratedInputContainerAndCard)
{
    int taps = 0;
    // The last argument asks for the arrow that is looked up below.
    auto *container = new DecoratedInputContainer(new QLabel(QStringLiteral("Pick one")), [&] { ++taps; }, true);
    show(container);
    show(new InputFieldCard(theme::formFieldItemLabel(QStringLiteral("Card")), new QLabel(QStringLiteral("value"))));
    EXPECT_GE(container->height(), 48);
    EXPECT_NE(container->findChild<QWidget *>(QStringLiteral("dropDownArrow")), nullptr);
    // Without a position the click lands in the middle of the container.
    QTest::mouseClick(container, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    testing_support::saveScreenshot(&window, QStringLiteral("decorated_input_container"));
}
