// The drawer frames: the width state and the desktop drawer's resizing, the rows of the
// navigation panel menu, the end drawer's headers, collapse control and hover opening, the
// drawer button and the expansion panel list.
#include "shell/views/drawers.h"
#include "form/task_drawer_model.h"

#include "shell/models/routes.h"
#include "recording_presenter.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;

namespace {

// Puts the shared widths back as every run starts.
struct FreshDrawerWidths {
    // The widths are shared by the whole process. Setting them on entry covers a test that ran
    // before without this helper; setting them again in the destructor covers a test that leaves
    // early at a failed assertion.
    FreshDrawerWidths()
    {
        // Restores the menu's width together with its collapsed flag. The task drawer keeps a
        // width of its own, which the next line sets.
        widgets::expandMenu();
        taskDrawerWidth().set(expandedTaskDrawerWidth);
    }
    ~FreshDrawerWidths()
    {
        widgets::expandMenu();
        taskDrawerWidth().set(expandedTaskDrawerWidth);
    }
};

using shell_testing::RecordingPresenter;

} // namespace

TEST(DrawerWidthTest, CollapsingExpandingAndResizing)
{
    FreshDrawerWidths fresh;
    EXPECT_EQ(widgets::menuListWidth().value(), 404.0);
    EXPECT_FALSE(widgets::isMenuCollapsed().value());
    // The spies are made after the widths were put back, so those changes are not counted.
    QSignalSpy widths(&widgets::menuListWidth(), &widgets::ObservableReal::changed);
    QSignalSpy collapsed(&widgets::isMenuCollapsed(), &widgets::ObservableFlag::changed);
    // The width goes from 404 to 504, then to 55 and back to 404, which makes the three changes
    // counted below. The flag changes twice, since dragging does not touch it.
    widgets::menuListWidth().set(widgets::resizedMenuWidth(404.0, 100));
    widgets::collapseMenu();
    EXPECT_EQ(widgets::menuListWidth().value(), 55.0);
    EXPECT_TRUE(widgets::isMenuCollapsed().value());
    widgets::expandMenu();
    EXPECT_EQ(widgets::menuListWidth().value(), 404.0) << "not the width dragged before";
    EXPECT_EQ(widths.count(), 3);
    EXPECT_EQ(collapsed.count(), 2);

    struct Case {
        double width;
        double delta;
        double result;
    };
    // Results are held between 230 and 700: 404 - 300 = 104 becomes 230, and 404 + 400 = 804
    // becomes 700. A width that is already below 230 is returned unchanged, so neither 200 nor the
    // collapsed 55 can be dragged wider.
    const Case cases[] = {{404, -300, 230}, {404, 400, 700}, {300, 10, 310}, {230, -1, 230}, {200, 50, 200}, {55, 300, 55}};
    for (const Case &c : cases)
        EXPECT_EQ(widgets::resizedMenuWidth(c.width, c.delta), c.result) << c.width << " " << c.delta;
}

// Dragging and collapsing both act on the shared menu width; the drawer follows that value.
TEST(DesktopDrawerTest, FollowsTheWidthAndResizesByItsStrip)
{
    FreshDrawerWidths fresh;
    auto *content = new QLabel(QStringLiteral("Drawer content"));
    content->setAlignment(Qt::AlignCenter);
    DesktopDrawer drawer(content);
    drawer.resize(404, 600);
    drawer.show();
    EXPECT_EQ(drawer.width(), 404);
    EXPECT_FALSE(drawer.accessibleName().isEmpty());
    EXPECT_TRUE(drawer.resizeStrip()->isVisible());
    EXPECT_EQ(drawer.resizeStrip()->width(), 10);
    EXPECT_EQ(drawer.resizeStrip()->cursor().shape(), Qt::SplitHCursor);
    testing_support::saveScreenshot(&drawer, QStringLiteral("desktop_drawer_404"));

    QTest::mousePress(drawer.resizeStrip(), Qt::LeftButton, {}, QPoint(5, 300));
    // The pointer ends at x = -95, outside the 10 pixel strip. The drag still counts, and its
    // distance of -100 turns 404 into 304.
    QTest::mouseMove(drawer.resizeStrip(), QPoint(5 - 100, 300));
    QTest::mouseRelease(drawer.resizeStrip(), Qt::LeftButton, {}, QPoint(5 - 100, 300));
    EXPECT_EQ(widgets::menuListWidth().value(), 304.0);
    // The shared width changes at once but the drawer moves there by an animation, which has to be
    // ended before its real width can be measured.
    drawer.finishAnimation();
    EXPECT_EQ(drawer.width(), 304);
    testing_support::saveScreenshot(&drawer, QStringLiteral("desktop_drawer_dragged"));

    widgets::collapseMenu();
    drawer.finishAnimation();
    EXPECT_EQ(drawer.width(), 55);
    EXPECT_FALSE(drawer.resizeStrip()->isVisible()) << "no resize strip while collapsed";
    testing_support::saveScreenshot(&drawer, QStringLiteral("desktop_drawer_55"));
}

TEST(NavigationPanelMenuTest, RowsByConnectionOfflineModeAndFeaturesInDevelopment)
{
    using I = NavigationMenuItem;
    struct Case {
        bool connected;
        bool offline;
        bool features;
        std::vector<I> items;
        bool signOutEnabled;
    };
    // Stash and its divider depend on the connection. Offline mode keeps the sign-out row but
    // disables it. Features in development add a divider and the context tool at the end.
    const Case cases[] = {
        {true, false, false, {I::Stash, I::Divider, I::Help, I::Logging, I::SignOut}, true},
        {false, false, false, {I::Help, I::Logging, I::SignOut}, true},
        {true, true, false, {I::Stash, I::Divider, I::Help, I::Logging, I::SignOut}, false},
        {false, false, true, {I::Help, I::Logging, I::SignOut, I::Divider, I::ContextTool}, true},
    };
    for (const Case &c : cases) {
        const std::vector<NavigationMenuRow> rows = navigationMenuRows(c.connected, c.offline, c.features);
        std::vector<I> items;
        for (const NavigationMenuRow &row : rows) {
            items.push_back(row.item);
            if (row.item == I::SignOut) {
                EXPECT_EQ(row.enabled, c.signOutEnabled);
            }
            // The flag is not checked for dividers, as they cannot be clicked. Of the other rows,
            // the context tool alone leaves the modal drawer open.
            if (row.item != I::Divider) {
                EXPECT_EQ(row.closesModalDrawer, row.item != I::ContextTool);
            }
        }
        EXPECT_EQ(items, c.items) << c.connected << c.offline << c.features;
    }
    // Connected and with features in development, the list has seven rows; indexes 1 and 5 are the
    // dividers and are passed over below.
    const std::vector<NavigationMenuRow> rows = navigationMenuRows(true, false, true);
    EXPECT_EQ(rows[0].title, QStringLiteral("Stash"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Help"));
    EXPECT_EQ(rows[3].title, QStringLiteral("Logging"));
    EXPECT_EQ(rows[4].title, QStringLiteral("Sign out"));
    EXPECT_EQ(rows[6].title, QStringLiteral("Context Tool"));
}

TEST(NavigationPanelMenuTest, ARowInAModalDrawerClosesItFirstAndSignOutFollowsOfflineMode)
{
    // Takes the place of the real presenter, so the click is recorded as a route name and no log
    // page is built.
    RecordingPresenter recorder;
    widgets::Navigator navigator;
    navigator.resize(800, 600);
    // A page below the dialog, so the navigator still has something to show once the drawer has
    // closed.
    navigator.push(new QWidget);
    auto *menu = new NavigationPanelMenu;
    menu->resize(300, 600);
    navigator.push(menu, {.dialog = true});
    ASSERT_TRUE(navigator.topIsDialog());
    auto *logging = qobject_cast<QPushButton *>(menu->rowWidget(NavigationMenuItem::Logging));
    ASSERT_TRUE(logging);
    EXPECT_FALSE(menu->rowWidget(NavigationMenuItem::Stash)) << "not connected: no stash";
    testing_support::saveScreenshot(menu, QStringLiteral("navigation_panel_menu_not_connected"));
    logging->click();
    // The route follows after the drawer has closed, so the events must run before the name is
    // read. The menu and its row are not used again from here on, since closing may have deleted
    // them.
    processPendingEvents();
    EXPECT_FALSE(navigator.topIsDialog()) << "the modal drawer closed";
    EXPECT_EQ(recorder.names(), QStringList{QStringLiteral("/logfile")});

    ShellHooks hooks;
    // Set before the menu is made, so that its rows are built for offline mode. The hooks are
    // shared, which is why they are emptied again at the end.
    hooks.offlineModeActive = [] { return true; };
    ShellHooks::install(hooks);
    NavigationPanelMenu offline;
    EXPECT_FALSE(offline.rowWidget(NavigationMenuItem::SignOut)->isEnabled());
    ShellHooks::install({});
}

TEST(EndDrawerTest, HeadersCollapseControlAndHomeButton)
{
    FreshDrawerWidths fresh;
    RecordingPresenter recorder;
    // Two task widgets share the first header and the sub group gets the second, hence two headers
    // for three widgets.
    EndDrawer drawer({new QLabel(QStringLiteral("Task one")), new QLabel(QStringLiteral("Task two"))},
                     {new QLabel(QStringLiteral("Sub group"))});
    drawer.resize(304, 500);
    drawer.show();
    EXPECT_EQ(drawer.width(), 304);
    EXPECT_FALSE(drawer.collapsed());
    ASSERT_EQ(drawer.sectionHeaders().size(), 2);
    EXPECT_EQ(drawer.sectionHeaders()[0]->property("title").toString(), QStringLiteral("Tasks"));
    EXPECT_EQ(drawer.sectionHeaders()[1]->property("title").toString(), QStringLiteral("Assets"));
    auto *home = drawer.findChild<widgets::IconButton *>(QStringLiteral("homeButton"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->toolTip(), QStringLiteral("Home"));
    EXPECT_EQ(drawer.findChildren<widgets::IconButton *>(QStringLiteral("homeButton")).size(), 1) << "not on the sub group";
    EXPECT_EQ(drawer.collapseControlKind(), CollapseControl::CollapseRow);
    EXPECT_EQ(qobject_cast<QPushButton *>(drawer.collapseControl())->text(), QStringLiteral("Collapse Menu"));
    testing_support::saveScreenshot(&drawer, QStringLiteral("end_drawer_expanded"));

    // Collapsing goes through the shared width, not through the drawer itself. The checks below
    // follow that value into the record forms, the drawer's own width and its control.
    qobject_cast<QPushButton *>(drawer.collapseControl())->click();
    EXPECT_EQ(taskDrawerWidth().value(), 55.0);
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0) << "the records' task drawers collapse with it";
    EXPECT_TRUE(drawer.collapsed());
    EXPECT_EQ(drawer.width(), 55);
    EXPECT_EQ(drawer.collapseControlKind(), CollapseControl::ExpandSquare);
    EXPECT_FALSE(drawer.findChild<widgets::IconButton *>(QStringLiteral("homeButton")));
    drawer.resize(55, 500);
    testing_support::saveScreenshot(&drawer, QStringLiteral("end_drawer_collapsed"));
    // Looked up after the collapse because the tappable area belongs to the collapsed header. The
    // second header is used, so expanding is not tied to the first one.
    auto *tap = drawer.sectionHeaders()[1]->findChild<QPushButton *>(QStringLiteral("sectionHeaderTap"));
    ASSERT_TRUE(tap);
    tap->click();
    EXPECT_EQ(taskDrawerWidth().value(), 304.0) << "a tap on a collapsed header expands";

    EndDrawer alone({new QLabel(QStringLiteral("Task"))});
    EXPECT_EQ(alone.sectionHeaders().size(), 1) << "no sub groups: no Assets header";
}

TEST(EndDrawerTest, OpensAfterTheResting1SecondAndClosesWhenThePointerLeaves)
{
    FreshDrawerWidths fresh;
    // Has to exist before the drawer, so that the hover delay runs on this clock and the test need
    // not wait.
    testing_support::FakeClock clock;
    taskDrawerWidth().set(collapsedTaskDrawerWidth);
    EndDrawer drawer({new QLabel(QStringLiteral("Task"))});
    EndDrawerHover *hover = drawer.hover();

    hover->enter();
    clock.advance(std::chrono::milliseconds(900));
    hover->exit();
    // 2.9 s have passed since the pointer came in, well over the delay, so the drawer staying
    // closed shows that leaving cancelled the timer.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(taskDrawerWidth().value(), 55.0) << "left before 1 s";

    hover->enter();
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(hover->openByHover());
    EXPECT_EQ(taskDrawerWidth().value(), 304.0);
    EXPECT_EQ(drawer.collapseControlKind(), CollapseControl::None) << "no collapse control while open by hover";
    // Leaving closes a drawer that was opened by hover at once, with no delay.
    hover->exit();
    EXPECT_EQ(taskDrawerWidth().value(), 55.0);

    taskDrawerWidth().set(expandedTaskDrawerWidth);
    hover->enter();
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(hover->openByHover()) << "expanded: entering does nothing";

    // The first drawer was entered while expanded, which started no timer. If the width changed
    // below, it could come from the second drawer alone.
    taskDrawerWidth().set(collapsedTaskDrawerWidth);
    {
        EndDrawer gone({new QLabel(QStringLiteral("Task"))});
        // Starts the 1 s timer and then lets the drawer be destroyed at the end of the block,
        // while the timer is still running.
        gone.hover()->enter();
    }
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(taskDrawerWidth().value(), 55.0) << "a drawer gone while the timer ran is not touched";
}

TEST(DrawerButtonTest, FollowsItsNotifierAndTogglesTheDrawer)
{
    // The button is given a pointer to this flag, so the flag has to be declared first and outlive
    // it.
    widgets::ObservableFlag open(false);
    int toggles = 0;
    DrawerButton button(&open, [&] { ++toggles; });
    EXPECT_EQ(button.button()->toolTip(), QStringLiteral("Menu"));
    EXPECT_FALSE(button.boxShown());
    open.set(true);
    EXPECT_TRUE(button.boxShown());
    button.button()->click();
    EXPECT_EQ(toggles, 1);
    // Without a notifier and without a callback the button can still be made and clicked; the
    // click just has no effect.
    DrawerButton alone(nullptr, {});
    alone.button()->click();
}

// The list keeps no open state. A click reports the opposite of what the owner passed in, and the
// owner is expected to build the list anew with the changed value.
TEST(ExpansionPanelListTest, HeadersReportTheNegationAndBodiesFollowTheOwner)
{
    std::vector<std::pair<int, bool>> reports;
    // Makes a fresh pair of panels per call, of which the first may be open. The builders copy i
    // because they can run after the loop has ended.
    const auto panels = [](bool firstOpen) {
        std::vector<CustomExpansionPanel> list;
        for (int i = 0; i < 2; ++i)
            list.push_back({[i](QWidget *parent, bool) { return new QLabel(QStringLiteral("Panel %1").arg(i), parent); },
                            [i](QWidget *parent) { return new QLabel(QStringLiteral("Body %1").arg(i), parent); },
                            i == 0 ? firstOpen : false});
        return list;
    };
    ExpansionPanelList closed(panels(false), [&](int index, bool open) { reports.emplace_back(index, open); });
    EXPECT_GE(closed.header(0)->minimumHeight(), 48);
    // A closed panel has no body widget at all, not a hidden one.
    EXPECT_FALSE(closed.body(0));
    qobject_cast<QPushButton *>(closed.header(0))->click();
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_FALSE(closed.body(0)) << "no state of its own: it waits for its owner";

    ExpansionPanelList opened(panels(true), [&](int index, bool open) { reports.emplace_back(index, open); });
    ASSERT_TRUE(opened.body(0));
    EXPECT_FALSE(opened.body(1));
    // The panel was passed in as open, so the report is false, and it is added behind the first
    // list's report.
    qobject_cast<QPushButton *>(opened.header(0))->click();
    EXPECT_EQ(reports.back(), std::make_pair(0, false));
}
