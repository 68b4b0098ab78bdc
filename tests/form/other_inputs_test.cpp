#include "form/boolean_inputs.h"
#include "form/style_input.h"
#include "form/style_picker.h"
#include "form/theme_stand_in.h"
#include "form/token_input.h"

#include "form_fixture.h"
#include "input_window.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/values/style_value.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/widget_hooks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace form;
using testing_support::AssetFieldOptions;

namespace {

// Joins the field states and the feed of one base with the window and show of the other.
class OtherInputsTest : public testing_support::FormFixture, public testing_support::InputWindow {
protected:
    // Lets a test pass the busy time of an input at once instead of waiting for it.
    testing_support::FakeClock clock;
};

// Notes each request and answers with whatever next holds. While next is empty the answer is that
// of a cancelled picker. The coroutine never suspends, so the click that opens the picker also
// finishes with it.
class ScriptedStylePicker final : public StylePicker {
public:
    std::optional<miravolt_api::Style> next;
    std::vector<StylePickerRequest> requests;
    QCoro::Task<std::optional<miravolt_api::Style>> layerPicker(QWidget *, StylePickerRequest request) override
    {
        requests.push_back(std::move(request));
        co_return next;
    }
};

// Records the snack bars shown while it lives, with the widget they were shown for.
class RecordingInputSnackBars {
public:
    // The presenter captures this, so the object must stay alive and in place while it is
    // installed. The list is declared before m_previous and therefore exists by the time the
    // presenter goes in.
    RecordingInputSnackBars()
        : m_previous(widgets::setSnackBarPresenter([this](QWidget *context, const QString &text) {
              shown.emplace_back(text, context);
          }))
    {
    }
    // Puts the earlier presenter back, also when a failed ASSERT leaves the test early.
    ~RecordingInputSnackBars() { widgets::setSnackBarPresenter(m_previous); }
    std::vector<std::pair<QString, QWidget *>> shown;

private:
    widgets::SnackBarPresenter m_previous;
};

// A style that differs only in its stroke width, so a change in the preview can come from nothing
// else.
miravolt_api::Style lineStyle(double width)
{
    miravolt_api::Style style;
    style.set_styletype("line_style");
    style.mutable_linestyle()->set_strokewidth(width);
    style.mutable_linestyle()->set_strokecolor("4278190335");
    style.mutable_linestyle()->set_strokeopacity(1);
    return style;
}

} // namespace

TEST_F(OtherInputsTest, BooleanInputTicksOnceThenRests)
{
    const auto check = fieldState("UserCheck1");
    const auto locked = fieldState("UserCheck2", AssetFieldOptions{.readOnly = true});
    const auto notes = fieldState("AssetNotes");
    auto *input = new BooleanInput(*check);
    auto *readOnly = new BooleanInput(*locked);
    // AssetNotes is not a boolean field, so this input makes no check box and shows a widget named
    // badInput instead.
    auto *wrong = new BooleanInput(*notes);
    show(input);
    show(readOnly);
    show(wrong);
    ASSERT_NE(input->checkBox(), nullptr);
    EXPECT_FALSE(input->checkBox()->isChecked());
    QTest::mouseClick(input->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(input->checkBox()->isChecked());
    EXPECT_FALSE(input->checkBox()->isEnabled());
    // The first click has disabled the box for its busy time, and Qt gives a disabled widget no
    // clicks, so the feed still holds one write.
    QTest::mouseClick(input->checkBox(), Qt::LeftButton);
    EXPECT_EQ(feed.dispatched.size(), 1u);
    // Once exactly the busy time has passed the box can be used again; the read-only one stays
    // disabled.
    clock.advance(BooleanInputModel::busyTime);
    EXPECT_TRUE(input->checkBox()->isEnabled());
    EXPECT_FALSE(readOnly->checkBox()->isEnabled());
    EXPECT_EQ(wrong->checkBox(), nullptr);
    EXPECT_NE(wrong->findChild<QWidget *>(QStringLiteral("badInput")), nullptr);

    std::vector<bool> reports;
    // The simple input has no resting time: two clicks in a row give two reports, true and then
    // false. A missing value starts out unticked.
    auto *simple = new SimpleBooleanInput(std::nullopt, [&](bool value) { reports.push_back(value); });
    show(simple);
    QTest::mouseClick(simple->checkBox(), Qt::LeftButton);
    QTest::mouseClick(simple->checkBox(), Qt::LeftButton);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    show(new CustomFormRadioButtonField({new QRadioButton(QStringLiteral("Administrator")),
                                         new QRadioButton(QStringLiteral("Member"))}));
    testing_support::saveScreenshot(&window, QStringLiteral("boolean_inputs"));
}

TEST_F(OtherInputsTest, StyleInputPreviewsAndWritesTheChosenStyle)
{
    auto picker = std::make_shared<ScriptedStylePicker>();
    const auto previous = setStylePicker(picker);
    const auto mapStyle = assetTypeFieldState("MapStyle");
    const auto icon = assetTypeFieldState("ProposedIconM4");
    auto *input = new StyleInput(*mapStyle);
    auto *iconInput = new StyleInput(*icon);
    show(input);
    show(iconInput);
    auto *button = qobject_cast<QPushButton *>(input->shown());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Tap to select a style"));
    EXPECT_EQ(qobject_cast<QPushButton *>(iconInput->shown())->text(), QStringLiteral("Tap to select an icon"));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(picker->requests.size(), 1u);
    EXPECT_EQ(picker->requests[0].objectType, miravolt_api::ObjectType_Asset);
    // The request carries the dialog choice the input itself reports, so the two cannot differ.
    EXPECT_EQ(picker->requests[0].selectorDialog, input->isSelectorDialog());
    EXPECT_TRUE(feed.dispatched.empty()) << "a cancelled picker writes nothing";

    picker->next = lineStyle(2);
    // The button is asked for again and not reused, because the input may show another widget by
    // now.
    QTest::mouseClick(qobject_cast<QPushButton *>(input->shown()), Qt::LeftButton);
    ASSERT_EQ(feed.dispatched.size(), 1u);
    EXPECT_EQ(std::string(mapStyle->getCurrentValue()->className()), "StyleValue");
    QCoreApplication::processEvents();
    EXPECT_EQ(input->preview().kind, StylePreview::Kind::Line);
    // The shown width is three quarters of the stroke width with one decimal: 2 gives 1.5, and the
    // 4 set below gives 3.0.
    EXPECT_EQ(input->preview().pointsText, QStringLiteral("1.5 pts"));

    // The change comes from outside the input, and the preview has to follow it without a click.
    changeElsewhere("MapStyle", std::make_shared<const meta::StyleValue>(
                                    std::make_shared<const miravolt_api::Style>(lineStyle(4))));
    EXPECT_EQ(input->preview().pointsText, QStringLiteral("3.0 pts"));
    EXPECT_EQ(iconInput->shown()->graphicsEffect(), nullptr) << "an unchanged preview is not faded in again";
    // Ends the fade at once, so the screenshot does not catch a half-transparent preview.
    input->finishFade();
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("style_input"));
    setStylePicker(previous);
}

TEST_F(OtherInputsTest, AReadOnlyStyleFieldDoesNotOpenThePicker)
{
    auto picker = std::make_shared<ScriptedStylePicker>();
    const auto previous = setStylePicker(picker);
    const auto mapStyle = assetTypeFieldState("MapStyle", AssetFieldOptions{.readOnly = true});
    auto *input = new StyleInput(*mapStyle);
    show(input);
    // Called directly and not through a click, so the test shows that openPicker itself respects
    // read-only, whatever state the button is in.
    input->openPicker();
    EXPECT_TRUE(picker->requests.empty());
    setStylePicker(previous);
}

// The dialog needs the desktop layout setting to be on and no drawer above the input. Each setting
// change takes effect only after the pending events have run.
TEST_F(OtherInputsTest, TheSelectorDialogOpensInTheWorkstationLayoutOutsideTheDrawer)
{
    const auto mapStyle = assetTypeFieldState("MapStyle");
    auto *input = new StyleInput(*mapStyle);
    show(input);
    meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(false)));
    testing_support::processPendingEvents();
    EXPECT_FALSE(input->isSelectorDialog());
    meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(true)));
    testing_support::processPendingEvents();
    EXPECT_TRUE(input->isSelectorDialog());
    AppDrawerMarker drawer;
    // The marker is provided on the window, above the input. No events run before the next check,
    // so the input looks for the drawer at the moment it is asked.
    meta::provide<AppDrawerMarker>(&window, &drawer);
    EXPECT_FALSE(input->isSelectorDialog());
}

TEST_F(OtherInputsTest, TokenInputTellsOnlyWhetherATokenIsSet)
{
    EXPECT_EQ(TokenInput::hintFor(std::nullopt), QStringLiteral("Token not set, tap to generate"));
    EXPECT_EQ(TokenInput::hintFor(QString()), QStringLiteral("Token not set, tap to generate"));
    auto *input = new TokenInput(QStringLiteral("s3cr3t"), {});
    show(input);
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Token set, tap to generate a new token"));
    // The token is told only through the placeholder; the field itself stays empty and disabled,
    // so the value cannot be read or copied from it.
    EXPECT_TRUE(input->field()->text().isEmpty());
    EXPECT_FALSE(input->field()->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("token_input"));
}

TEST_F(OtherInputsTest, TheTokenDialogShowsItsMessagesOnTheInputsPage)
{
    RecordingInputSnackBars snackBars;
    auto *input = new TokenInput(std::nullopt, {});
    show(input);
    GenerateTokenDialog *dialog = input->openDialog();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->width(), GenerateTokenDialog::widthFor(window.screen()->availableGeometry()));
    testing_support::saveScreenshot(dialog, QStringLiteral("generate_token_dialog"));
    // A QPointer turns null when its object is deleted, which lets the test tell a hidden dialog
    // from a deleted one.
    QPointer<GenerateTokenDialog> guard(dialog);
    // Three characters are one too few: the name must be longer than 3, so the shortest accepted
    // one has four.
    dialog->model().setApplicationName(QStringLiteral("abc"));
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    ASSERT_EQ(snackBars.shown.size(), 1u);
    EXPECT_EQ(snackBars.shown[0].first, QStringLiteral("Application name must be greater than 3 characters"));
    EXPECT_EQ(snackBars.shown[0].second, input) << "shown on the input's page, not the dialog";
    EXPECT_TRUE(guard && guard->isVisible()) << "the dialog stays open";
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // processEvents does not carry out deferred deletes when called outside a running event loop,
    // so they are sent explicitly; without this the dialog would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}
