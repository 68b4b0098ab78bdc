#include "widgets_fixture.h"

#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/dialogs/max_limit_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/theme/theme_installer.h"

#include "meta/results/err.h"
#include "meta/runtime/provider.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

class DialogsGuiTest : public widgets_testing::WidgetsTest {
protected:
    DialogsGuiTest()
    {
        installTheme(getMiravoltThemData());
        page.resize(640, 480);
        navigator = new Navigator(&page);
        navigator->resize(640, 480);
        base = new QLabel("Page");
        navigator->push(base);
        page.show();
        processPendingEvents();
    }

    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    QWidget page;
    Navigator *navigator;
    QLabel *base;
};

TEST_F(DialogsGuiTest, ShowErrorShowsOneDialogPerTextAndNothingForCancelled)
{
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "Disk full");
    auto first = testing_support::startTask(showError(base, error));
    auto second = testing_support::startTask(showError(base, error));
    processPendingEvents();
    EXPECT_TRUE(second.isDone());
    EXPECT_EQ(navigator->routeCount(), 2);
    auto *view = navigator->topRoute()->findChild<DialogView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), "An error has occurred");
    EXPECT_EQ(view->body(), "Disk full");
    testing_support::saveScreenshot(&page, "error_dialog");
    QTest::mouseClick(button("Ok"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(first.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);

    auto again = testing_support::startTask(showError(base, error));
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 2);
    navigator->pop();
    processPendingEvents();
    EXPECT_TRUE(again.isDone());

    auto cancelled = testing_support::startTask(
        showError(base, std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "stop")));
    processPendingEvents();
    EXPECT_TRUE(cancelled.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
    EXPECT_EQ(commonDialogTitle("x", std::make_shared<meta::Err>(meta::ErrStatusCode::not_found, "m")), "Not found");
    EXPECT_EQ(commonDialogTitle("  ", error), "Something went wrong");
}

TEST_F(DialogsGuiTest, ConfirmationAndTheCloseBeforeTheCallback)
{
    auto yes = testing_support::startTask(confirmationDialog(base, "Delete **it**?"));
    processPendingEvents();
    testing_support::saveScreenshot(&page, "confirmation_dialog");
    QTest::mouseClick(button("Yes"), Qt::LeftButton);
    processPendingEvents();
    ASSERT_TRUE(yes.isDone());
    EXPECT_TRUE(yes.value());

    auto no = testing_support::startTask(confirmationDialog(base, "Delete?"));
    processPendingEvents();
    QTest::mouseClick(button("No"), Qt::LeftButton);
    processPendingEvents();
    ASSERT_TRUE(no.isDone());
    EXPECT_FALSE(no.value());

    std::vector<int> routesSeenByCallback;
    auto options = testing_support::startTask(displayOptions(
        base, "Message", {.actions = {{"Go", [&] { routesSeenByCallback.push_back(navigator->routeCount()); }}}}));
    processPendingEvents();
    QTest::mouseClick(button("Go"), Qt::LeftButton);
    EXPECT_EQ(routesSeenByCallback, std::vector<int>{1});
    processPendingEvents();
    EXPECT_TRUE(options.isDone());
}

class FakeTabs final : public PageNavigation {
public:
    int closed = 0;
    void closeCurrentTab() override { ++closed; }
    void clearAllTabs() override {}
};

TEST_F(DialogsGuiTest, CloseNavigationClosesTheTopDialogOrTheTab)
{
    FakeTabs tabs;
    meta::provide<PageNavigation>(&page, &tabs);
    workstationMode().set(true);
    auto *dialog = new QLabel("Dialog");
    navigator->push(dialog, {.dialog = true});
    handleCloseNavigation(dialog);
    EXPECT_EQ(navigator->routeCount(), 1);
    EXPECT_EQ(tabs.closed, 0);
    handleCloseNavigation(base);
    EXPECT_EQ(tabs.closed, 1);
    EXPECT_EQ(navigator->routeCount(), 1);

    workstationMode().set(false);
    auto *pushed = new QLabel("Pushed");
    navigator->push(pushed);
    handleCloseNavigation(pushed);
    EXPECT_EQ(navigator->routeCount(), 1);
    handleCloseNavigation(base);
    EXPECT_EQ(navigator->routeCount(), 1);
}

} // namespace

namespace {

TEST_F(DialogsGuiTest, RowLimitWarningOnlyInsideListPagesAndAboveTheLimit)
{
    using widgets::markQueryLimitScope;
    using widgets::markRecordInput;
    using widgets::maxLimitWarningNeeded;
    EXPECT_FALSE(maxLimitWarningNeeded(base, 501, 500)); // not inside a list page
    markQueryLimitScope(base);
    EXPECT_FALSE(maxLimitWarningNeeded(base, 500, 500));
    EXPECT_TRUE(maxLimitWarningNeeded(base, 501, 500));
    EXPECT_FALSE(maxLimitWarningNeeded(base, 501, 0));
    EXPECT_FALSE(maxLimitWarningNeeded(base, 501, std::nullopt));
    auto *input = new QLabel("input", base);
    markRecordInput(input);
    EXPECT_FALSE(maxLimitWarningNeeded(input, 501, 500));
    auto *dialog = new QLabel("dialog");
    markQueryLimitScope(dialog);
    navigator->push(dialog, {.dialog = true});
    EXPECT_FALSE(maxLimitWarningNeeded(dialog, 501, 500));
    EXPECT_EQ(widgets::maxLimitMessage(501), "This query will return 501 rows.\n\nDo you want to continue?");
}

} // namespace
