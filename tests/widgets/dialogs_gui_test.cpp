/*
 * Exercises dialogs, close handling and the row limit warning through a real Navigator inside a
 * 640 by 480 page. Most tests start a dialog as a task, drain the event queue so that it appears,
 * press a button or pop the route, drain again, and then check that the task has ended. The number
 * of routes is the main evidence: 1 is the bare page, and a page or dialog on top adds one.
 * Because the work runs through pending events, a check made before processPendingEvents() sees
 * the earlier state, and a few tests rely on that.
 */
#include "widgets_fixture.h"

#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/dialogs/max_limit_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/theme/theme_installer.h"

#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/runtime/provider.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace widgets;
using testing_support::processPendingEvents;

// Gives the tests a shown page whose navigator already holds one route, base. A routeCount() of 1
// therefore means that whatever a test opened has closed again.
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

    // Searches by object name, not by the visible text, so it finds a button only if the dialog
    // names it after its caption. Hidden buttons are passed over, which matters while an earlier
    // dialog's button of the same name still exists. The result is null when none is visible, and
    // callers that hand it straight to mouseClick() count on the dialog being up.
    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    QWidget page;
    // Created with page as its parent, so it is not deleted here. The same goes for base once it
    // has been pushed.
    Navigator *navigator;
    QLabel *base;
};

// The same error shown twice gives one dialog: the second task ends at once while the first waits
// for its dialog to close. That holds only while the dialog is open, since the same text opens a
// dialog again later in the test.
TEST_F(DialogsGuiTest, ShowErrorShowsOneDialogPerTextAndNothingForCancelled)
{
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "Disk full");
    auto first = testing_support::startTask(showError(base, error));
    auto second = testing_support::startTask(showError(base, error));
    processPendingEvents();
    EXPECT_TRUE(second.isDone());
    // The base page plus one dialog; a second dialog for the same text would make this 3.
    EXPECT_EQ(navigator->routeCount(), 2);
    auto *view = navigator->topRoute()->findChild<DialogView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), "An error has occurred");
    EXPECT_EQ(view->body(), "Disk full");
    testing_support::saveScreenshot(&page, "error_dialog");
    // The message stands on its card, not on the dimmed page: the panel keeps its background
    // under the name the common dialog gives it.
    auto *panel = navigator->topRoute()->findChild<QWidget *>(QStringLiteral("commonDialog"));
    // findChild() looks at descendants and not at the object it is called on, so a route that is
    // itself the panel needs this second check.
    if (!panel && navigator->topRoute()->objectName() == QStringLiteral("commonDialog"))
        panel = navigator->topRoute();
    ASSERT_TRUE(panel);
    const QImage shown = page.grab().toImage();
    // A point 6 px inside the panel's left edge at half its height, in page coordinates. Moving 20
    // px left puts the second sample 14 px outside the panel, on the dimmed page, so equal colours
    // would mean that the panel paints no background.
    const QPoint inside = panel->mapTo(&page, QPoint(6, panel->height() / 2));
    EXPECT_NE(shown.pixelColor(inside), shown.pixelColor(inside - QPoint(20, 0)));
    QTest::mouseClick(button("Ok"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(first.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);

    auto again = testing_support::startTask(showError(base, error));
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 2);
    // Closes the dialog without pressing a button. The task must end this way too, or whoever
    // awaits showError() would hang.
    navigator->pop();
    processPendingEvents();
    EXPECT_TRUE(again.isDone());

    // A cancelled failure ends the task without opening a route, so the count stays at 1.
    auto cancelled = testing_support::startTask(
        showError(base, std::make_shared<meta::Err>(meta::ErrStatusCode::cancelled, "stop")));
    processPendingEvents();
    EXPECT_TRUE(cancelled.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
    // The not_found status decides the title even though "x" was passed in. In the next check a
    // title of spaces alone counts as missing, and the unhandled error gets the general wording.
    EXPECT_EQ(commonDialogTitle("x", std::make_shared<meta::Err>(meta::ErrStatusCode::not_found, "m")), "Not found");
    EXPECT_EQ(commonDialogTitle("  ", error), "Something went wrong");
}

// Pressing an offered action must do three things: run its callback once, close the dialog and end
// the task. "Close" is given an empty callback, so an action needs no code of its own to be
// offered.
TEST_F(DialogsGuiTest, ShowErrorWithActionsOffersThemAndRunsTheOnePressed)
{
    int retried = 0;
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "Upload refused");
    auto shown = testing_support::startTask(
        showError(base, error, {{QStringLiteral("Retry"), [&retried] { ++retried; }}, {QStringLiteral("Close"), {}}}));
    processPendingEvents();
    ASSERT_EQ(navigator->routeCount(), 2);
    // Checked first because button() may return null, and the click below needs a real widget.
    ASSERT_TRUE(button("Retry"));
    QTest::mouseClick(button("Retry"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(retried, 1);
    EXPECT_TRUE(shown.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
}

TEST(CommonDialogBody, ShowsTheFailuresTextAfterTheRewriteRules)
{
    const struct {
        meta::FailurePtr failure;
        QString body;
    } cases[] = {
        {std::make_shared<meta::GrpcServiceError>(14, std::string("SocketException: Connection refused, address = 127.0.0.1, port = 43961"),
                                                  "http://127.0.0.1:43961"),
         "Server is not available.\n\nConnection was refused when trying to contact \n'127.0.0.1'"},
        {std::make_shared<meta::GrpcServiceError>(9, std::string("Asset is locked by another user"), "http://127.0.0.1"),
         "Asset is locked by another user"},
        {std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "Disk full"), "Disk full"},
        {std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, ""), ""},
        {nullptr, ""},
    };
    // The null case is part of the table, so the text printed on a mismatch must test the pointer
    // before calling toString().
    for (const auto &c : cases)
        EXPECT_EQ(commonDialogBody(c.failure), c.body) << (c.failure ? c.failure->toString() : std::string("none"));
}

// The task's value carries the answer, true for "Yes" and false for "No". The last part fixes the
// order for custom actions: the dialog's route goes first, and the callback runs after it.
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

    // Holds the route count seen at each call, so comparing it with {1} proves two things at once:
    // the callback ran exactly once, and the dialog had already left the navigator by then.
    std::vector<int> routesSeenByCallback;
    auto options = testing_support::startTask(displayOptions(
        base, "Message", {.actions = {{"Go", [&] { routesSeenByCallback.push_back(navigator->routeCount()); }}}}));
    processPendingEvents();
    QTest::mouseClick(button("Go"), Qt::LeftButton);
    // Checked before the events are drained, so the callback has to run within the click itself.
    // Only the end of the task may wait for the event loop, as the check after the drain shows.
    EXPECT_EQ(routesSeenByCallback, std::vector<int>{1});
    processPendingEvents();
    EXPECT_TRUE(options.isDone());
}

// A message takes its natural width: a short sentence stays on one line, and a long one wraps
// at the dialog's widest and is shown whole.
TEST_F(DialogsGuiTest, AMessageTakesItsNaturalWidthAndWrapsOnlyWhenLong)
{
    const QString shortText = QStringLiteral("The copy operation completed successfully.");
    const QString longText = QStringLiteral("The asset could not be copied because one of its children is locked by another user, ") +
                             QStringLiteral("who has had it open since this morning; ask them to close it and try the copy again.");
    for (const QString &message : {shortText, longText}) {
        auto shown = testing_support::startTask(displayOptions(base, message, {}));
        processPendingEvents();
        auto *label = navigator->findChild<QLabel *>(QStringLiteral("message"));
        ASSERT_NE(label, nullptr);
        // The width the message would need on a single line. A short message must get at least
        // this much room; a long one must get less, which proves that it wrapped.
        const int unwrapped = label->fontMetrics().horizontalAdvance(message);
        if (message == shortText) {
            testing_support::saveScreenshot(&page, "message_dialog_short");
            EXPECT_GE(label->contentsRect().width(), unwrapped);
        } else {
            EXPECT_LE(label->width(), 560);
            EXPECT_LT(label->contentsRect().width(), unwrapped);
            // A height below what the wrapped text needs at this width would cut off its last
            // lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        // The dialog has to be gone before the next turn, because the lookup by the name "message"
        // could otherwise return the label of the earlier dialog.
        QTest::mouseClick(button("Ok"), Qt::LeftButton);
        processPendingEvents();
        EXPECT_TRUE(shown.isDone());
    }
}

// Takes the place of the real tabs and counts the close requests, so the test can tell a closed
// tab from a popped route.
class FakeTabs final : public PageNavigation {
public:
    int closed = 0;
    void closeCurrentTab() override { ++closed; }
    void clearAllTabs() override {}
};

// With workstation mode on, closing from a dialog pops the dialog and leaves the tabs alone, while
// closing from the base page closes a tab and keeps the route. With it off, a pushed page is
// popped and the last route stays.
TEST_F(DialogsGuiTest, CloseNavigationClosesTheTopDialogOrTheTab)
{
    FakeTabs tabs;
    // Provided on page, which lies above the navigator and its routes, so the close handler can
    // reach it from the widget it is given.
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
    // base is the last route left, so the count must stay at 1 and not fall to an empty navigator.
    handleCloseNavigation(base);
    EXPECT_EQ(navigator->routeCount(), 1);
}

// Closing a dialog that holds the focus hands it to no input of the page below, which could
// open its picker as it takes the focus.
TEST_F(DialogsGuiTest, ClosingADialogGivesTheFocusToNoInputBelow)
{
    auto *form = new QWidget;
    auto *input = new QLineEdit(form);
    navigator->push(form);
    processPendingEvents();
    // Qt gives keyboard focus only within the active window, so activation is asked for before the
    // dialog takes the focus.
    page.activateWindow();
    auto *dialog = new QLineEdit;
    navigator->push(dialog, {.dialog = true});
    processPendingEvents();
    dialog->setFocus();
    // A platform may refuse to activate the window, in which case no widget has the focus. That is
    // accepted; focus sitting on some other widget is not, as the test would then prove nothing.
    ASSERT_TRUE(dialog->hasFocus() || !QApplication::focusWidget());
    QStringList focused;
    // Connected just before the pop, so that it also catches an input that gains the focus briefly
    // and loses it again. The final hasFocus() check alone would miss that.
    const QMetaObject::Connection watching = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        // A null widget means that the focus went nowhere, which is the wanted outcome and is not
        // recorded.
        if (now)
            focused << QString::fromLatin1(now->metaObject()->className());
    });
    navigator->pop();
    processPendingEvents();
    // The lambda refers to the local list and the application object outlives this test, so the
    // connection must not be left behind.
    QObject::disconnect(watching);
    EXPECT_FALSE(input->hasFocus());
    EXPECT_TRUE(focused.isEmpty()) << focused.join(", ").toStdString();
}

} // namespace

namespace {

// A warning needs a row count above a positive limit and a widget in a marked list page. 500 rows
// against 500 pass quietly and 501 do not. A limit of 0 and an absent limit both mean no limit.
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
    // The label sits inside the marked page, yet its own mark as a record input exempts it from
    // the warning.
    markRecordInput(input);
    EXPECT_FALSE(maxLimitWarningNeeded(input, 501, 500));
    auto *dialog = new QLabel("dialog");
    markQueryLimitScope(dialog);
    // Being shown as a dialog outweighs the scope mark: the same 501 rows against 500 raise no
    // warning here.
    navigator->push(dialog, {.dialog = true});
    EXPECT_FALSE(maxLimitWarningNeeded(dialog, 501, 500));
    EXPECT_EQ(widgets::maxLimitMessage(501), "This query will return 501 rows.\n\nDo you want to continue?");
}

// Follows the warning through its outcomes. At the limit the task ends without asking; above it
// "No" removes both the warning and the list page and then reports the cancel, while "Yes" removes
// the warning alone.
TEST_F(DialogsGuiTest, RowLimitWarningAsksAndNoLeavesThePage)
{
    auto *list = new QLabel("List");
    markQueryLimitScope(list);
    navigator->push(list);
    processPendingEvents();

    auto quiet = testing_support::startTask(showMaxLimitDialog(list, 500, {}, 500));
    processPendingEvents();
    EXPECT_TRUE(quiet.isDone());
    EXPECT_EQ(navigator->routeCount(), 2);

    int cancelled = 0;
    auto asked = testing_support::startTask(showMaxLimitDialog(list, 501, [&] { ++cancelled; }, 500));
    processPendingEvents();
    // Base page, list and warning. After "No" the count drops from 3 to 1, since the list goes as
    // well.
    ASSERT_EQ(navigator->routeCount(), 3);
    auto *view = navigator->topRoute()->findChild<DialogView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), "Warning");
    EXPECT_EQ(view->body(), "This query will return 501 rows.\n\nDo you want to continue?");
    testing_support::saveScreenshot(&page, "row_limit_warning");
    // Not closed by a tap outside.
    QTest::mouseClick(navigator->topRoute()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 3);
    // "No": the dialog, then the list page close; then the cancel callback.
    QTest::mouseClick(button("No"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(asked.isDone());
    EXPECT_EQ(navigator->routeCount(), 1);
    EXPECT_EQ(cancelled, 1);

    // "Yes" only closes the warning.
    navigator->push(list = new QLabel("List again"));
    // The scope mark belongs to the widget, and "No" closed the earlier list, so the new one has
    // to be marked before it can raise a warning.
    markQueryLimitScope(list);
    auto accepted = testing_support::startTask(showMaxLimitDialog(list, 900, [&] { ++cancelled; }, 500));
    processPendingEvents();
    QTest::mouseClick(button("Yes"), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(accepted.isDone());
    EXPECT_EQ(navigator->routeCount(), 2);
    EXPECT_EQ(cancelled, 1);
}

// At most one common dialog is open at a time, even across navigators. Opening the second ends the
// first one's task and removes its route, but must not pop the page that the second is opened
// from.
TEST_F(DialogsGuiTest, ASecondCommonDialogReplacesTheFirstAndKeepsThePage)
{
    auto *form = new QLabel("Form with unsaved edits");
    navigator->push(form);
    // The first dialog sits on another navigator than the second one's context.
    QWidget other;
    other.resize(300, 200);
    auto *otherNavigator = new Navigator(&other);
    otherNavigator->resize(300, 200);
    auto *otherPage = new QLabel("Other");
    otherNavigator->push(otherPage);
    other.show();
    // Both dialogs carry this same failure. Unlike showError(), which drops a repeated text,
    // displayCommonDialog() still opens the second one.
    const meta::FailurePtr failure = std::make_shared<meta::Err>(meta::ErrStatusCode::unhandled, "first");
    auto first = testing_support::startTask(displayCommonDialog(otherPage, "First", failure, DialogType::info));
    processPendingEvents();
    ASSERT_EQ(otherNavigator->routeCount(), 2);
    auto second = testing_support::startTask(displayCommonDialog(form, "Second", failure, DialogType::warning));
    processPendingEvents();
    EXPECT_TRUE(first.isDone());
    EXPECT_EQ(otherNavigator->routeCount(), 1);
    EXPECT_EQ(navigator->routeCount(), 3);
    // The form must still be a route of its own. Had the replacement popped the top of this
    // navigator in place of the first dialog, the unsaved form would be lost.
    EXPECT_EQ(navigator->routeOf(form), form);
    EXPECT_TRUE(commonDialogOpen());
    navigator->pop();
    processPendingEvents();
    EXPECT_TRUE(second.isDone());
    EXPECT_FALSE(commonDialogOpen());
    EXPECT_EQ(navigator->routeCount(), 2);
}

// The same options give two shapes. In the desktop layout there is no back button, and a button
// bar appears only when buttonsInDialog asks for it; otherwise the view is a page with both.
TEST_F(DialogsGuiTest, ResponsiveDialogViewIsADialogOnTheDesktopAndAPageOtherwise)
{
    std::vector<std::optional<bool>> closes;
    const auto options = [&](bool buttonsInDialog) {
        return ResponsiveDialogOptions{.onClose = [&](std::optional<bool> v) { closes.push_back(v); },
                                       .title = "Replace Asset",
                                       .secondaryCaption = "Cancel",
                                       .primaryCaption = "Replace",
                                       .buttonsInDialog = buttonsInDialog};
    };
    {
        // Applies until the end of this block. The view made after it therefore sees the ordinary
        // layout again, without a call to reset it.
        ScopedLayoutState desktop(false, true, DeviceWidth::Wide);
        ResponsiveDialogView view(new QLabel("Body"), options(false));
        EXPECT_TRUE(view.wideLayout());
        EXPECT_FALSE(view.buttonBar());
        EXPECT_FALSE(view.findChild<QWidget *>("backButton"));
        // Half of the 640 px offered.
        EXPECT_EQ(view.dialogWidthIn(640), 320);
        ResponsiveDialogView withButtons(new QLabel("Body"), options(true));
        ASSERT_TRUE(withButtons.buttonBar());
    }
    // This local name hides the fixture's page, which is why the screenshot below goes through
    // this->page.
    auto *page = new ResponsiveDialogView(new QLabel("Body"), options(false));
    EXPECT_FALSE(page->wideLayout());
    ASSERT_TRUE(page->buttonBar());
    EXPECT_TRUE(page->findChild<QWidget *>("backButton"));
    navigator->push(page);
    processPendingEvents();
    testing_support::saveScreenshot(&this->page, "responsive_dialog_page");
    QTest::mouseClick(button("Cancel"), Qt::LeftButton);
    QTest::mouseClick(button("Replace"), Qt::LeftButton);
    // "Cancel" reports no value, which differs from reporting false; "Replace" reports true. Both
    // buttons can be pressed in turn because the onClose given here only records and leaves the
    // page open.
    EXPECT_EQ(closes, (std::vector<std::optional<bool>>{std::nullopt, true}));
}

// The viewer is opened from a page inside a nested navigator but must land on the outermost one,
// so that it covers the whole window and not just the inner area.
TEST_F(DialogsGuiTest, ReportViewerGoesOnTheRootNavigatorSizedToTheWindow)
{
    ScopedLayoutState desktop(false, true, DeviceWidth::Wide);
    // A nested navigator inside the root one.
    auto *inner = new Navigator;
    navigator->push(inner);
    auto *caller = new QLabel("Caller");
    inner->push(caller);
    processPendingEvents();
    miravolt_api::ReportDataResult result;
    result.set_reportname("Monthly costs");
    result.set_pbiembededurl("https://reports.test/embed");
    auto shown = testing_support::startTask(openReportViewerInDialog(caller, result));
    processPendingEvents();
    EXPECT_EQ(inner->routeCount(), 1);
    // Base page, nested navigator and viewer. The inner count staying at 1 shows that the viewer
    // did not open there.
    ASSERT_EQ(navigator->routeCount(), 3);
    EXPECT_TRUE(navigator->topIsDialog());
    QWidget *viewer = navigator->topRoute()->findChild<QWidget *>("reportViewer");
    ASSERT_TRUE(viewer);
    // These numbers go with the fixture's 640 by 480 page; a change to that size calls for new
    // ones here.
    EXPECT_EQ(viewer->size(), QSize(384, 417));
    EXPECT_EQ(navigator->topRoute()->findChild<QLabel *>("title")->text(), "Monthly costs");
    // Not closed by a tap outside.
    QTest::mouseClick(navigator->topRoute()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    processPendingEvents();
    EXPECT_EQ(navigator->routeCount(), 3);
    navigator->pop();
    processPendingEvents();
    EXPECT_TRUE(shown.isDone());
}

} // namespace
