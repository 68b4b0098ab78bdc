/*
 * Drives the small listener and animation widgets through the events they react to and counts the
 * callbacks or rebuilds that follow. Time in the fade test comes from a fake clock, so its delays
 * are exact and nothing really waits. Hover and drag events are partly built by hand and sent
 * straight to the widget, which makes the tests independent of the real pointer.
 */
#include "widgets_fixture.h"

#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/display/listener_widgets.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

TEST(ListenerWidgets, MiddlewareRunsOnceAfterTheFirstFrame)
{
    QObject owner;
    OnWidgetBuiltMiddleware middleware;
    int runs = 0;
    middleware.call(&owner, [&] { ++runs; });
    middleware.call(&owner, [&] { ++runs; });
    // built() turns true with the call itself, before any callback has run. The callback waits for
    // the event loop, and the two calls together produce a single run.
    EXPECT_TRUE(middleware.built());
    EXPECT_EQ(runs, 0);
    processPendingEvents();
    EXPECT_EQ(runs, 1);
}

TEST(ListenerWidgets, FadeInWaitsItsDelayThenRisesOverItsDuration)
{
    testing_support::FakeClock clock;
    FadeInAnimation fade(new QLabel("Welcome"), 250ms, 500ms);
    fade.show();
    processPendingEvents();
    // Stopping at 249 ms and then adding 1 ms pins the delay to exactly 250 ms.
    clock.advance(249ms);
    EXPECT_FALSE(fade.visibleFlag());
    EXPECT_EQ(fade.opacity(), 0.0);
    clock.advance(1ms);
    EXPECT_TRUE(fade.visibleFlag());
    // 250 of the 500 ms is half the rise, hence about 0.5; the next 250 ms complete it, 750 ms
    // after the start.
    clock.advance(250ms);
    EXPECT_NEAR(fade.opacity(), 0.5, 0.05);
    clock.advance(250ms);
    EXPECT_EQ(fade.opacity(), 1.0);
    // A finished fade must leave no timer running.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ListenerWidgets, HoverableLinkAndDragHandle)
{
    int taps = 0;
    HoverableLink link([&] { ++taps; });
    link.show();
    EXPECT_EQ(link.text(), "Don't have your account details?");
    EXPECT_EQ(link.palette().color(QPalette::WindowText).rgba(), 0xFF3375CCu);
    EXPECT_EQ(link.font().weight(), QFont::DemiBold);
    EXPECT_FALSE(link.font().underline());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.font().underline());
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    std::vector<int> drags;
    DraggableResizeWidget handle([&](int dx) { drags.push_back(dx); });
    handle.resize(10, 200);
    handle.show();
    EXPECT_EQ(handle.width(), 10);
    EXPECT_EQ(handle.cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(5, 100));
    // A move has no button that caused it, so the button is NoButton while the set of held buttons
    // contains the left one, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 100), handle.mapToGlobal(QPointF(12, 100)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&handle, &move);
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(12, 100));
    // The callback gets the horizontal distance, 12 - 5 = 7. A single entry also shows that the
    // release at the same point reports no further drag.
    EXPECT_EQ(drags, std::vector<int>{7});
    testing_support::saveScreenshot(&handle, "draggable_resize_widget");
}

TEST(ListenerWidgets, ChangeNotifierBuilderFollowsItsCurrentNotifier)
{
    // Declared before the builder, so both notifiers outlive it.
    ChangeNotifier first, second;
    ChangeNotifierBuilder builder(&first, [](QWidget *parent, ChangeNotifier *) { return new QLabel("x", parent); });
    EXPECT_EQ(builder.builds(), 1);
    first.notifyListeners();
    EXPECT_EQ(builder.builds(), 2);
    // Changing the notifier rebuilds at once, from 2 to 3. After that the first notifier is no
    // longer heard, and only the second raises the count to 4.
    builder.setNotifier(&second);
    EXPECT_EQ(builder.builds(), 3);
    first.notifyListeners();
    EXPECT_EQ(builder.builds(), 3);
    second.notifyListeners();
    EXPECT_EQ(builder.builds(), 4);
}

} // namespace
