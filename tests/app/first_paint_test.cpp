/*
 * Checks that work handed to runAfterFirstPaint waits for its own window's first paint, is not set
 * off by another window's, and runs a single time even when that window is later repainted, hidden
 * and shown again.
 */
#include "app/first_paint.h"

#include "support/run_task.h"

#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

using testing_support::processPendingEvents;
using testing_support::waitFor;

TEST(FirstPaint, TheWorkRunsOnceAfterTheWindowFirstPaintsAndNotForOtherWindows)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("First screen")));
    int runs = 0;
    bool paintedFirst = false;
    app::runAfterFirstPaint(window, [&] {
        ++runs;
        paintedFirst = window.isVisible();
    });
    processPendingEvents();
    EXPECT_EQ(runs, 0) << "nothing painted yet";

    QMainWindow other;
    other.show();
    waitFor([&] { return other.isVisible(); });
    processPendingEvents();
    EXPECT_EQ(runs, 0) << "another window's paint";

    window.show();
    waitFor([&] { return runs > 0; });
    EXPECT_TRUE(paintedFirst);
    // These steps give the window fresh reasons to paint, so a count still at 1 shows the work is
    // not repeated.
    window.centralWidget()->update();
    window.hide();
    window.show();
    processPendingEvents();
    EXPECT_EQ(runs, 1);
}
