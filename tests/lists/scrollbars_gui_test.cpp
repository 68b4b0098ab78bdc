// The thumb of wide tables and the two scrolling frames: the thumb's rules on their own, then
// the widgets with wheel-like scrolling, dragging, vertical scrolling and the bar's owner.
#include "lists/constrained_vertical_horizontal_scrollbars.h"
#include "lists/horizontal_scrollbar.h"
#include "lists/horizontal_thumb.h"
#include "lists/with_scrollbar.h"

#include "support/run_task.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists::HorizontalThumb;

// Checks the arithmetic without widgets. The thumb is 60 wide, so it travels over the bar width
// minus 60, and its offset is the view offset scaled by that travel over the scroll range.
TEST(HorizontalThumbTest, FollowsScrollingAndDraggingWithinItsBar)
{
    HorizontalThumb thumb;
    thumb.setMetrics(0, 400);
    EXPECT_FALSE(thumb.visible(0)) << "content no wider than the view";

    thumb.setMetrics(600, 400); // 600 of scrolling, 340 of bar
    EXPECT_TRUE(thumb.visible(0));
    // Half of the 600 range gives half of the 340 travel, 170.
    thumb.scrolledBy(300);
    EXPECT_DOUBLE_EQ(thumb.thumbOffset(), 170);
    // 300 + 1000 is held at 600, which puts the thumb at 340; the step of -2000 below is held at 0
    // in the same way.
    thumb.scrolledBy(1000);
    EXPECT_DOUBLE_EQ(thumb.thumbOffset(), 340) << "width - 60 at the right end";
    EXPECT_DOUBLE_EQ(thumb.viewOffset(), 600);
    thumb.scrolledBy(-2000);
    EXPECT_DOUBLE_EQ(thumb.thumbOffset(), 0);

    thumb.startDrag();
    thumb.scrolledBy(100);
    EXPECT_DOUBLE_EQ(thumb.thumbOffset(), 0) << "scrolling is ignored while dragging";
    // The second argument is the current view offset and the result the new one: 340 * 600 / 340 =
    // 600. Another 100 from there would add about 176, but the result stays at 600.
    EXPECT_DOUBLE_EQ(thumb.dragBy(340, 0), 600) << "the whole bar scrolls to the end";
    EXPECT_DOUBLE_EQ(thumb.dragBy(100, 600), 600) << "and no further";
    thumb.endDrag();

    thumb.setMetrics(600, 40); // a bar narrower than the thumb
    // 40 - 60 would be negative, so the travel is held at 0 and a drag returns the view offset it
    // was given, 200.
    EXPECT_DOUBLE_EQ(thumb.barExtent(), 0);
    EXPECT_DOUBLE_EQ(thumb.dragBy(10, 200), 200);
    thumb.scrolledBy(10);
    thumb.setMetrics(0, 400);
    thumb.scrolledBy(10); // no extent: nothing to divide by
    EXPECT_DOUBLE_EQ(thumb.thumbOffset(), 0);
}

// Larger than the 400 by 300 view in both directions, so both scroll bars get a range.
QWidget *wideTable()
{
    auto *table = new QLabel(QStringLiteral("A wide table"));
    table->setMinimumSize(1000, 900);
    table->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #E5F3FF, stop:1 #215389);"));
    return table;
}

TEST(ScrollbarsTest, TheThumbFollowsHorizontalScrollingOnlyAndDragsToTheEnd)
{
    lists::ConstrainedVerticalHorizontalScrollbars view(wideTable());
    view.resize(400, 300);
    view.show();
    // The bars get their ranges from the layout, so the window must be exposed and pending events
    // handled before anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    testing_support::processPendingEvents();

    QScrollBar *horizontal = view.scrollArea()->horizontalScrollBar();
    QScrollBar *vertical = view.scrollArea()->verticalScrollBar();
    QWidget *thumb = view.horizontalScrollbar()->thumbWidget();
    // With a maximum of 0 the moves below would change nothing and prove nothing, so the test
    // stops here.
    ASSERT_GT(horizontal->maximum(), 0);
    EXPECT_TRUE(thumb->isVisible());
    EXPECT_EQ(thumb->size(), QSize(60, 9));
    EXPECT_EQ(thumb->x(), 0);

    vertical->setValue(vertical->maximum());
    EXPECT_EQ(thumb->x(), 0) << "vertical scrolling never moves it";
    horizontal->setValue(horizontal->maximum());
    EXPECT_EQ(thumb->x(), view.horizontalScrollbar()->width() - 60);
    testing_support::saveScreenshot(&view, QStringLiteral("constrained_scrollbars"));

    horizontal->setValue(0);
    EXPECT_EQ(thumb->x(), 0);
    const int extent = view.horizontalScrollbar()->width() - 60;
    // Grabs the thumb 5 pixels from its left edge; the move below ends at 5 + extent + 50, a
    // travel 50 pixels past the end, which must be held at extent.
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(5, 4));
    // Built by hand to state that no button caused the move while the left one is held, as in a
    // real drag. The local position is relative to the thumb.
    QMouseEvent move(QEvent::MouseMove, QPointF(5 + extent + 50, 4), thumb->mapToGlobal(QPointF(5 + extent + 50, 4)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(thumb, &move);
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(5 + extent + 50, 4));
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    EXPECT_EQ(thumb->x(), extent);
}

TEST(ScrollbarsTest, NoThumbForANarrowTable)
{
    auto *narrow = new QLabel(QStringLiteral("narrow"));
    // 100 pixels fit into the 400 wide view, so there is nothing to scroll sideways.
    narrow->setFixedSize(100, 50);
    lists::ConstrainedVerticalHorizontalScrollbars view(narrow);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    testing_support::processPendingEvents();
    EXPECT_FALSE(view.horizontalScrollbar()->thumbWidget()->isVisible());
}

TEST(ScrollbarsTest, WithScrollbarReleasesOnlyABarItMade)
{
    // Ties a list to the bar it is handed: the range goes from the list's own bar to the outer
    // one, and the value comes back from the outer one.
    auto contentFor = [](QScrollBar *bar) {
        auto *list = new QListWidget;
        for (int i = 0; i < 100; ++i)
            list->addItem(QStringLiteral("Row %1").arg(i));
        // Hides the list's own bar, which still keeps its range and value, so the connections
        // below work.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QObject::connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, bar, &QScrollBar::setRange);
        QObject::connect(bar, &QScrollBar::valueChanged, list->verticalScrollBar(), &QScrollBar::setValue);
        return list;
    };
    // A QPointer turns null when its object is destroyed, so it can be checked after the frame is
    // gone, where a raw pointer would dangle.
    QPointer<QScrollBar> made;
    {
        lists::WithScrollbar own(contentFor);
        made = own.controller();
        EXPECT_TRUE(own.ownsController());
        own.resize(200, 300);
        own.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
        testing_support::processPendingEvents();
        EXPECT_TRUE(made->isVisible());
        EXPECT_EQ(made->width(), 12);
        testing_support::saveScreenshot(&own, QStringLiteral("with_scrollbar"));
    }
    EXPECT_TRUE(made.isNull());

    // Lives on the stack and outlasts the frame. If it were still the frame's child when the frame
    // is destroyed, Qt would delete it there.
    QScrollBar callers(Qt::Vertical);
    {
        lists::WithScrollbar given(contentFor, &callers, false);
        EXPECT_FALSE(given.ownsController());
        EXPECT_EQ(given.controller(), &callers);
    }
    EXPECT_EQ(callers.parent(), nullptr) << "the caller's bar lives on";
}

} // namespace
