// The row-count question of object list and filter builder pages.
#include "lists/row_count_warning.h"

#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/max_limit_dialog.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::processPendingEvents;

// Starts each test with two routes, Home below and the Assets page on top, so that the route count
// shows whether the page was closed.
class RowCountWarningTest : public testing::Test {
protected:
    RowCountWarningTest()
    {
        window.resize(480, 360);
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        navigator->push(new QLabel("Home"));
        page = new QLabel("Assets");
        navigator->push(page);
        window.show();
        processPendingEvents();
    }

    // findChildren matches object names, so a button is found only if its object name equals the
    // caption. Hidden matches are skipped.
    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    QWidget window;
    widgets::Navigator *navigator;
    QLabel *page;
};

TEST_F(RowCountWarningTest, AsksOnlyInsideAListPageAboveTheLimitAndNoClosesThePage)
{
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(page, 501, 500))) << "outside a list page";
    // The same 501 rows against 500 passed unasked above; only this mark makes the later call ask.
    widgets::markQueryLimitScope(page);
    // A limit of 0 asks nothing, however many rows there are, and a count equal to the limit still
    // passes.
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(page, 501, 0)));
    EXPECT_TRUE(testing_support::runTask(lists::askRowCountWarning(page, 500, 500)));

    // Started rather than run to its end, because the answer depends on a click made further down
    // in this function.
    auto yes = testing_support::startTask(lists::askRowCountWarning(page, 501, 500));
    processPendingEvents();
    auto *dialog = navigator->topRoute()->findChild<widgets::DialogView *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "Warning");
    EXPECT_EQ(dialog->body(), "This query will return 501 rows.\n\nDo you want to continue?");
    testing_support::saveScreenshot(&window, QStringLiteral("row_count_warning"));
    QTest::mouseClick(button("Yes"), Qt::LeftButton);
    processPendingEvents();
    ASSERT_TRUE(yes.isDone());
    EXPECT_TRUE(yes.value());
    // Yes removes just the dialog: Home and Assets remain.
    EXPECT_EQ(navigator->routeCount(), 2);

    // The page is still marked, so it asks again.
    auto no = testing_support::startTask(lists::askRowCountWarning(page, 501, 500));
    processPendingEvents();
    ASSERT_TRUE(button("No"));
    QTest::mouseClick(button("No"), Qt::LeftButton);
    processPendingEvents();
    ASSERT_TRUE(no.isDone());
    EXPECT_FALSE(no.value());
    // No removes the dialog and the page under it, leaving Home.
    EXPECT_EQ(navigator->routeCount(), 1) << "the list page closed";
}

} // namespace
