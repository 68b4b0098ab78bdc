// The content view with actions: the button kinds, a disabled button without callback, the
// close before the callback, and the dialog and page layouts.
#include "pages/content_view.h"

#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

using testing_support::processPendingEvents;
using widgets::ButtonType;

TEST(ContentViewTest, ButtonKindsByLabelAndPosition)
{
    struct Case {
        std::vector<QString> labels;
        std::vector<ButtonType> kinds;
    };
    // "save" and "Ok" are primary even in first place, where "Clear" is secondary and "A" is
    // tertiary. The number of buttons matters as well as the index: "Cancel" at index 1 is primary
    // in a row of two and secondary in a row of three.
    const std::vector<Case> cases{
        {{"Clear", "Accept"}, {ButtonType::secondary, ButtonType::primary}},
        {{"Accept"}, {ButtonType::primary}},
        {{"save", "Cancel"}, {ButtonType::primary, ButtonType::primary}},
        {{"Ok", "Cancel", "Later"}, {ButtonType::primary, ButtonType::secondary, ButtonType::primary}},
        {{"A", "B", "C", "D"}, {ButtonType::tertiary, ButtonType::secondary, ButtonType::primary, ButtonType::primary}},
    };
    for (const Case &c : cases)
        for (int i = 0; i < int(c.labels.size()); ++i)
            EXPECT_EQ(pages::contentActionKind(c.labels[std::size_t(i)], i, int(c.labels.size())), c.kinds[std::size_t(i)])
                << c.labels[std::size_t(i)].toStdString() << " of " << c.labels.size();
}

class ContentViewGuiTest : public testing::Test {
protected:
    // One page is pushed before any test runs, so a route count of 1 later means that nothing is
    // open above it. The window owns the navigator as its parent.
    ContentViewGuiTest()
    {
        window.resize(800, 500);
        navigator = new widgets::Navigator(&window);
        navigator->resize(800, 500);
        navigator->push(new QLabel(QStringLiteral("Page")));
        window.show();
        processPendingEvents();
    }
    // The mode is shared beyond the fixture, so it is switched off again. Otherwise the dialog
    // test would leave the wide layout on for tests that run after it.
    ~ContentViewGuiTest() override { widgets::workstationMode().set(false); }

    QWidget window;
    widgets::Navigator *navigator;
};

TEST_F(ContentViewGuiTest, TheDialogClosesBeforeTheCallbackAndKeepsAnEmptyRow)
{
    // Has to be set before the view is built, because the mode decides between the wide dialog and
    // the page with a back button.
    widgets::workstationMode().set(true);
    // -1 cannot be a route count, so it shows whether the callback ran at all.
    int routesWhenAccepted = -1;
    // The task stays open while the dialog is shown, so it is started and not waited for. "Clear"
    // gets an empty callback, which is what disables its button.
    auto shown = testing_support::startTask(pages::showCommonContentViewWithActions(
        navigator->topRoute(), QStringLiteral("Postings"), new QLabel(QStringLiteral("Two postings")),
        {{QStringLiteral("Clear"), {}},
         {QStringLiteral("Accept"), [&] { routesWhenAccepted = navigator->routeCount(); }}}));
    processPendingEvents();
    auto *view = navigator->findChild<widgets::ResponsiveDialogView *>("commonContentViewWithActions");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->wideLayout());
    EXPECT_FALSE(view->findChild<QWidget *>("backButton"));
    EXPECT_TRUE(view->findChild<QWidget *>("closeButton"));
    EXPECT_TRUE(view->findChild<QScrollArea *>());
    auto *clear = view->findChild<widgets::TextButton *>("Clear");
    auto *accept = view->findChild<widgets::TextButton *>("Accept");
    ASSERT_TRUE(clear && accept);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(accept->isEnabled());
    testing_support::saveScreenshot(&window, QStringLiteral("content_view_dialog"));
    accept->click();
    processPendingEvents();
    // The callback counted one route, so the dialog had already been removed when it ran.
    EXPECT_EQ(routesWhenAccepted, 1);
    EXPECT_TRUE(shown.isDone());

    // In workstation mode the action row stays even with no actions. This view has no parent, so
    // the test deletes it itself.
    auto *empty = pages::commonContentViewWithActions(QStringLiteral("Nothing"), new QLabel, {});
    EXPECT_FALSE(empty->findChild<QWidget *>("contentActions")->isHidden());
    delete empty;
}

TEST_F(ContentViewGuiTest, ThePageHasABackButtonAndNoBarWithoutActions)
{
    auto *view = pages::commonContentViewWithActions(QStringLiteral("Postings"), new QLabel(QStringLiteral("Body")), {});
    EXPECT_FALSE(view->wideLayout());
    EXPECT_TRUE(view->findChild<QWidget *>("backButton"));
    // isHidden reads the bar's own state. isVisible would be false in either case, since this view
    // is never shown.
    EXPECT_TRUE(view->findChild<QWidget *>("contentActions")->isHidden());
    delete view;
    auto *withActions = pages::commonContentViewWithActions(QStringLiteral("Postings"), new QLabel(QStringLiteral("Body")),
                                                            {{QStringLiteral("OK"), [] {}}});
    EXPECT_FALSE(withActions->findChild<QWidget *>("contentActions")->isHidden());
    EXPECT_EQ(withActions->findChild<QWidget *>("contentActions")->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    delete withActions;
}

} // namespace
