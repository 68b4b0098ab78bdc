/*
 * Drives the button widgets with synthetic clicks and events, then reads back their state,
 * geometry and painted pixels. Kinds, colours and angles set by the plain rule functions are
 * checked here as they arrive in real widgets. Layout width, brand, theme, clipboard and the error
 * presenter are shared outside the widgets, so the tests set them before the step that depends on
 * them. Where geometry matters, a widget is resized, shown and given its pending events before it
 * is measured.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/buttons/button_dialog_body.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/buttons/popup_menu_items.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/theme_installer.h"

#include "api/signin/session_store.h"

#include <QApplication>
#include <QImage>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace widgets;
using widgets_testing::setSetting;

class ButtonsGuiTest : public widgets_testing::WidgetsTest {};

TEST_F(ButtonsGuiTest, DisabledButtonsIgnorePressesAndEnabledOnesCallOnce)
{
    int presses = 0;
    // The button has no parent widget to delete it, so the test owns it.
    std::unique_ptr<TextButton> enabled(NewBuildButton("Apply", [&] { ++presses; }));
    // An empty callback is what disables this button; nothing else switches it off.
    std::unique_ptr<TextButton> disabled(NewBuildButton("Apply", {}, ButtonType::secondary));
    enabled->show();
    disabled->show();
    QTest::mouseClick(enabled.get(), Qt::LeftButton);
    QTest::mouseClick(disabled.get(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(disabled->isDisabled());
    EXPECT_EQ(disabled->look().background.rgba(), 0xFFE6E6E6u);
    EXPECT_EQ(disabled->look().border->rgba(), 0xFFE6E6E6u);
    EXPECT_GE(enabled->sizeHint().width(), 100 + 10);
    EXPECT_GE(enabled->sizeHint().height(), 38 + 20);
}

TEST_F(ButtonsGuiTest, BarKindsDisabledEntriesAndAlignment)
{
    installTheme(getMiravoltThemData());
    int pressed = 0;
    deviceWidth().set(DeviceWidth::Wide);
    // The kinds passed in are deliberately not the ones expected: the bar assigns tertiary,
    // secondary and primary from caption and position. The trailing false disables "Remove"
    // although it has a callback.
    std::unique_ptr<ButtonsBar> wide(BuildButtonsBar({{"Create", ButtonType::primary, [&] { ++pressed; }},
                                                      {"Remove", ButtonType::primary, [&] { ++pressed; }, false},
                                                      {"Edit Details", ButtonType::tertiary, [&] { ++pressed; }}}));
    ASSERT_EQ(wide->buttons().size(), 3u);
    EXPECT_EQ(wide->buttons()[0]->type(), ButtonType::tertiary);
    EXPECT_EQ(wide->buttons()[1]->type(), ButtonType::secondary);
    EXPECT_EQ(wide->buttons()[2]->type(), ButtonType::primary);
    EXPECT_TRUE(wide->buttons()[1]->isDisabled());
    EXPECT_TRUE(wide->endAligned());
    // The width leaves spare room beside the buttons, so that their alignment can show.
    wide->resize(600, wide->sizeHint().height());
    wide->show();
    // Lets the layout settle; until then the button positions read below would not be final.
    testing_support::processPendingEvents();
    QTest::mouseClick(wide->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    // A start-aligned row would begin near zero, so a large x shows that the buttons were pushed
    // to the end.
    EXPECT_GT(wide->buttons()[0]->x(), 100);
    testing_support::saveScreenshot(wide.get(), "buttons_bar_wide");

    deviceWidth().set(DeviceWidth::Narrow);
    std::unique_ptr<ButtonsBar> narrow(BuildButtonsBar({{"Cancel", ButtonType::primary, [] {}}, {"Apply", ButtonType::primary, [] {}}}));
    EXPECT_FALSE(narrow->endAligned());
    narrow->resize(600, narrow->sizeHint().height());
    narrow->show();
    testing_support::processPendingEvents();
    const int left = narrow->buttons()[0]->x();
    // QRect::right() is x + width - 1, so this gap comes out one too large: a button at 400 that
    // is 100 wide in a 600 bar gives 600 - 499 = 101. The tolerance below absorbs that.
    const int right = narrow->width() - narrow->buttons()[1]->geometry().right();
    EXPECT_GT(left, 50);
    EXPECT_NEAR(left, right, 4);
    testing_support::saveScreenshot(narrow.get(), "buttons_bar_narrow");
    // This point lies left of the first button, which starts beyond 50, so it samples the bar's
    // own background.
    EXPECT_EQ(narrow->grab().toImage().pixelColor(2, 2).rgba(), 0xFFFFFFFFu);
}

TEST_F(ButtonsGuiTest, OlderButtonsFollowTheDesktopLayoutAndBrand)
{
    std::unique_ptr<BuildButton> bare(new BuildButton("Add", [] {}));
    EXPECT_FALSE(bare->framed());
    setSetting(&meta::enableDesktopLayout, true);
    // With an empty callback the button counts as disabled, which is why its border below is the
    // translucent disabled colour and not 0xFF9E9E9E.
    std::unique_ptr<BuildButton> framed(new BuildButton("Add", {}));
    EXPECT_TRUE(framed->framed());
    EXPECT_EQ(framed->sizeHint().height(), 30 + 20);
    EXPECT_EQ(framed->border()->rgba(), 0x42000000u);
    // Switched off by its owner (a save of an unfinished form), a button with a callback reads
    // greyed too: frame and label.
    std::unique_ptr<BuildButton> save(new BuildButton("Save", [] {}));
    save->resize(save->sizeHint());
    // Renders the button and returns its lowest grey level, 0 being black. The enabled frame is
    // grey 158, so a lower result comes from the label.
    const auto darkestInk = [&] {
        const QImage image = save->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    // Measured while the button is still enabled, because each call renders the current state.
    // With a black label at 0, the switched-off label must come out above 60.
    const int enabledInk = darkestInk();
    EXPECT_EQ(save->border()->rgba(), 0xFF9E9E9Eu);
    save->setEnabled(false);
    EXPECT_EQ(save->border()->rgba(), 0x42000000u);
    EXPECT_GT(darkestInk(), enabledInk + 60) << "the label of a switched-off button reads greyed";

    std::unique_ptr<FilledButton> filled(primaryButton("Sign in", [] {}));
    EXPECT_EQ(filled->height(), 45);
    EXPECT_EQ(filled->background().rgba(), 0xFF215389u);
    // Switched off by its page (a connector asked for before a name is given), the filled
    // button shows none of its colour and a grey label.
    filled->resize(filled->sizeHint());
    // Counts pixels whose blue exceeds red by more than 40. The fill 0xFF215389 has 137 against
    // 33, a difference of 104, and counts; greys and white have equal channels and do not.
    const auto bluePixels = [&] {
        const QImage image = filled->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 40;
        return count;
    };
    // Asks for more than twenty full rows' worth of blue out of a height of 45, which leaves room
    // for the label and the edges.
    EXPECT_GT(bluePixels(), filled->width() * 20);
    filled->setEnabled(false);
    // Black at low alpha has no hue, so over a neutral background no pixel can pass the blue test.
    EXPECT_EQ(filled->background().rgba(), 0x1F000000u);
    EXPECT_EQ(bluePixels(), 0) << "a switched-off filled button reads greyed";
}

TEST_F(ButtonsGuiTest, CopyButtonCopiesDiagnosticsOrNothing)
{
    meta::InMemoryPreferenceStore secure;
    // Declared after the preference store it is given, and therefore destroyed before it.
    api::ScopedSessionStore sessions(secure);
    // A marker text: finding it again after the first copy proves that the clipboard was left
    // alone.
    QGuiApplication::clipboard()->setText("before");
    QString provided = "";
    // The string is captured by reference, so changing it later changes what the next copy
    // provides. It starts empty, which yields no diagnostics.
    std::unique_ptr<CopyButton> button(new CopyButton([&]() -> QCoro::Task<QString> { co_return QString(provided); }));
    testing_support::runTask(button->copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    provided = "stack";
    testing_support::runTask(button->copy());
    const QString copied = QGuiApplication::clipboard()->text();
    // Only the start and the end are compared, because the version and commit between them come
    // from the build.
    EXPECT_TRUE(copied.startsWith("Build ")) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(")\n\nnot connected\nstack")) << copied.toStdString();
}

TEST_F(ButtonsGuiTest, TickTurnsOnTheClockAndStopsOnAStatusChange)
{
    // Declared before the tick, so the fake time is in place when the tick starts turning and
    // outlives it.
    testing_support::FakeClock clock;
    MiravoltTick tick(MiravoltTickStatus::Busy, Qt::black, 20);
    EXPECT_TRUE(tick.rotating());
    clock.advance(meta::Duration(50));
    EXPECT_DOUBLE_EQ(tick.rotation(), 90);
    // The tick's angle has to reach the icon, which is what gets painted.
    EXPECT_DOUBLE_EQ(tick.icon()->rotation(), 90);
    tick.setStatus(MiravoltTickStatus::None);
    EXPECT_FALSE(tick.rotating());
    // A timer left behind would go on firing for a tick that no longer turns.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(tick.icon()->glyph(), materialIcon("check"));
    // The angle returns to zero, or the check mark would stay tilted by the 90 degrees reached
    // above.
    EXPECT_DOUBLE_EQ(tick.icon()->rotation(), 0);
    tick.setStatus(MiravoltTickStatus::Broken);
    EXPECT_EQ(tick.icon()->glyph(), tickGlyph(MiravoltTickStatus::Broken));
}

TEST_F(ButtonsGuiTest, TertiaryCommonButtonRoundHoverAndMutedPress)
{
    useBrand(true);
    installTheme(getMiravoltThemData());
    int presses = 0;
    TertiaryCommonButton plain({.toolTip = "Favourite", .icon = materialIcon("check"), .iconColor = Qt::black},
                               [&] { ++presses; });
    TertiaryCommonButton muted({.toolTip = "Favourite", .icon = materialIcon("check"), .iconColor = Qt::black, .muted = true},
                               [&] { ++presses; });
    plain.show();
    muted.show();
    // Enter events are sent by hand, so hovering does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&plain, &enter);
    QApplication::sendEvent(&muted, &enter);
    EXPECT_EQ(plain.look().fill.rgba(), 0xFFF2F2F2u);
    EXPECT_EQ(plain.look().shadow.rgba(), 0x40000000u);
    EXPECT_EQ(plain.look().icon.rgba(), 0xFF000066u);
    EXPECT_EQ(muted.look().fill.alpha(), 0);
    EXPECT_EQ(muted.cursor().shape(), Qt::ForbiddenCursor);
    // Muted changes the look and the cursor but does not block the press: the callback still runs,
    // and this is the only click in the test.
    QTest::mouseClick(&muted, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    testing_support::saveScreenshot(&plain, "tertiary_common_button_hovered");

    useBrand(false);
    // No leave event was sent, so the pointer still counts as inside; the fill disappears because
    // of the brand alone.
    EXPECT_EQ(plain.look().fill.alpha(), 0);
}

TEST_F(ButtonsGuiTest, SmallButtonsDialogRowsAndPopupRows)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    std::vector<meta::FailurePtr> presented;
    // Records failures in place of presenting them. The call returns the presenter it replaced,
    // which is kept so that it can be put back.
    ErrorPresenter previous = setErrorPresenter(
        [&](QWidget *, const meta::FailurePtr &e, const DialogActions &, bool) { presented.push_back(e); });
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "boom");
    IconButton *question = questionMarkButton(error, "What went wrong");
    IconButton *eye = obscureButton(true, [] {});
    // Adding a widget to the layout makes the page its parent, so these raw pointers are freed
    // with the page.
    column->addWidget(question);
    column->addWidget(eye);
    EXPECT_EQ(eye->glyph(), materialIcon("visibility_off"));
    EXPECT_EQ(question->iconColor().rgba(), 0xFFFF5252u);

    QString chosen;
    // The second row has no icon, and it is the one clicked below, so a null icon must still give
    // a working row.
    auto *body = new ButtonDialogBody({{new GlyphIcon(materialIcon("check"), 20), "Camera"}, {nullptr, "Files"}},
                                      [&](const QString &label) { chosen = label; });
    column->addWidget(body);
    page.resize(300, 300);
    page.show();
    testing_support::processPendingEvents();
    QTest::mouseClick(question, Qt::LeftButton);
    ASSERT_EQ(presented.size(), 1u);
    // Compares shared pointers, so the presenter must receive the very same failure object and not
    // an equal copy.
    EXPECT_EQ(presented[0], error);
    QTest::mouseClick(body->rows().at(1), Qt::LeftButton);
    EXPECT_EQ(chosen, "Files");
    testing_support::saveScreenshot(&page, "small_buttons_and_choice_rows");
    setErrorPresenter(previous);

    QMenu menu;
    QAction *plainRow = MyPopupMenuItem(&menu, "Plain", 1);
    QWidgetAction *checked = MyCheckedPopupMenuItem(&menu, 2, true, new QLabel("Checked"));
    EXPECT_EQ(plainRow->data(), 1);
    // The row is looked up below the action's default widget, since findChild searches descendants
    // and not the widget itself.
    auto *row = checked->defaultWidget()->findChild<CheckedPopupMenuItem *>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), 48);
    EXPECT_EQ(row->checkBox()->glyph(), materialIcon("check_box"));
    int triggered = 0;
    QObject::connect(checked, &QAction::triggered, [&] { ++triggered; });
    // Emits the row's signal directly, which tests the link from the row to its action without a
    // real click in an open menu.
    Q_EMIT row->chosen(2);
    EXPECT_EQ(triggered, 1);
}

} // namespace
