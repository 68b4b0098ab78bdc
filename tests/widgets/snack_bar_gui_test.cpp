// The snack bar hook and the client's snack bar: a presenter of text alone gets every
// message's text, and the presenter it displaced comes back whole; the bar lies along the
// bottom of the context's window in the message's colour (white unless named), a new message
// replaces the one shown, the bar follows the window's width and leaves after four seconds.
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/notifications/snack_bar.h"
#include "widgets/widget_hooks.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace snack_bar_gui_test {

using namespace std::chrono_literals;

TEST(SnackBarHook, ATextPresenterGetsTheTextAndTheDisplacedPresenterComesBackWhole)
{
    std::vector<std::optional<unsigned>> colours;
    QStringList texts;
    const widgets::StyledSnackBarPresenter original = widgets::setStyledSnackBarPresenter(
        [&colours](QWidget *, const widgets::SnackBarMessage &message) { colours.push_back(message.textColor); });

    const widgets::SnackBarPresenter displaced =
        widgets::setSnackBarPresenter([&texts](QWidget *, const QString &text) { texts << text; });
    widgets::showSnackBar(nullptr, widgets::SnackBarMessage{.text = "Select User", .textColor = 0xFFFFFFFFu});
    widgets::showSnackBar(nullptr, QStringLiteral("Saved"));
    EXPECT_EQ(texts, (QStringList{"Select User", "Saved"}));
    EXPECT_TRUE(colours.empty());

    widgets::setSnackBarPresenter(displaced);
    widgets::showSnackBar(nullptr, widgets::SnackBarMessage{.text = "Select User", .textColor = 0xFFFFFFFFu});
    widgets::showSnackBar(nullptr, QStringLiteral("Saved"));
    EXPECT_EQ(colours, (std::vector<std::optional<unsigned>>{0xFFFFFFFFu, std::nullopt})) << "the colour survives";
    widgets::setStyledSnackBarPresenter(original);
}

TEST(SnackBarGui, OneBarAlongTheBottomOfTheWindowThatFollowsItsWidthAndLeaves)
{
    testing_support::FakeClock clock;
    QWidget window;
    window.resize(480, 320);
    auto *column = new QVBoxLayout(&window);
    auto *inner = new QLabel(QStringLiteral("page"), &window);
    column->addWidget(inner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    widgets::presentSnackBar(inner, widgets::SnackBarMessage{.text = "First", .textColor = 0xFFFFEB3Bu});
    clock.advance(2s);
    widgets::presentSnackBar(inner, widgets::SnackBarMessage{.text = "Select User", .textColor = std::nullopt});
    QLabel *bar = widgets::shownSnackBar(&window);
    ASSERT_TRUE(bar);
    EXPECT_EQ(window.findChildren<QLabel *>(QStringLiteral("applicationSnackBar")).size(), 1) << "the second replaces the first";
    EXPECT_EQ(bar->text(), "Select User");
    bar->ensurePolished();
    EXPECT_EQ(bar->palette().color(bar->foregroundRole()), QColor(Qt::white)) << "white unless named";
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
    testing_support::saveScreenshot(&window, QStringLiteral("snack_bar"));

    window.resize(640, 360);
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 640);
    EXPECT_EQ(bar->geometry().bottom(), 359);

    clock.advance(3s);
    EXPECT_TRUE(widgets::shownSnackBar(&window)) << "the first message's time does not end the second";
    clock.advance(1100ms);
    EXPECT_FALSE(widgets::shownSnackBar(&window));
}

} // namespace snack_bar_gui_test
