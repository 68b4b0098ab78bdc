// The home page and the desktop tabs: which home tabs are offered, a change of availability
// while the page shows, the narrow layout with its bars and drawers, the barcode tab, the
// pending offline-jobs check, and the headers and body of the workstation tabs.
#include "shell/views/search_page.h"

#include "api/signin/session_store.h"
#include "meta/runtime/provider.h"
#include "meta/settings/session_access.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "shell/views/workstation_tabs.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/appbars/app_bar_for_tab_view.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/new_action_page.h"
#include "widgets/tabs/tab_controller.h"
#include "widgets/tabs/tab_view.h"
#include "run_task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

// Reduces the tabs to their kinds in order, so a comparison with an expected list checks both
// which tabs are offered and their sequence, while icons and the other fields stay out of it.
std::vector<HomeTabKind> kinds(const std::vector<HomeTab> &tabs)
{
    std::vector<HomeTabKind> result;
    for (const HomeTab &tab : tabs)
        result.push_back(tab.kind);
    return result;
}

// Availability the test switches.
struct Availability {
    bool offline = false;
    bool requestMode = false;
    std::unique_ptr<HomeTabsModel> model()
    {
        // The two functions read the flags through this, so flipping a flag later changes what the
        // model sees. The Availability object must therefore stay in place and outlive the model,
        // which is why the tests declare it before the page that takes the model.
        return std::make_unique<HomeTabsModel>(nullptr, [this] { return offline; }, [this] { return requestMode; });
    }
};

// A session that answers only the offline-functionality check.
struct OfflineCapableSession final : meta::SessionAccess {
    // Installs itself and keeps the access that was in force, so the destructor can put it back.
    // Nested instances must go in reverse order of creation, or a destroyed one would be installed
    // again.
    explicit OfflineCapableSession(bool capable) : capable(capable) { previous = meta::setSessionAccess(this); }
    ~OfflineCapableSession() override { meta::setSessionAccess(previous); }
    bool hasApiSession() const override { return true; }
    bool http2Enabled() const override { return false; }
    std::optional<miravolt_api::AvailableFeatures> availableFeatures() const override { return std::nullopt; }
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &) override {}
    std::optional<miravolt_api::SessionSummary> sessionSummary() const override { return std::nullopt; }
    std::optional<std::string> profileOrganisationName() const override { return std::nullopt; }
    bool isMiravoltStaff() const override { return false; }
    bool showFeaturesInDevelopment() const override { return false; }
    void enableHttp2(bool) override {}
    void enableFeaturesInDevelopment(bool) override {}
    bool equalOrNewerThanApiVersion(std::string_view) const override { return capable; }
    bool apiVersionCheckForOfflineFunctionality() const override { return capable; }
    bool capable;
    meta::SessionAccess *previous = nullptr;
};

// Home tab pages that name their tab.
struct NamedHomePages {
    NamedHomePages()
    {
        // The factories must be in place before a page under test asks for its tabs, so the tests
        // declare this object before the SearchPage. The destructor installs an empty set rather
        // than the earlier one, so these objects are not meant to be nested.
        PageFactories f;
        f.homeTabPage = [](QWidget *, HomeTabKind kind) {
            auto *page = new QLabel(homeTabPageName(kind));
            // The object name lets a test find a tab page with findChild, or tell which page is
            // current, without knowing its widget type.
            page->setObjectName(homeTabPageName(kind));
            page->setAlignment(Qt::AlignCenter);
            return page;
        };
        PageFactories::install(f);
    }
    ~NamedHomePages() { PageFactories::install({}); }
};

} // namespace

TEST(HomeTabsTest, TheTabsOfferedOnlineOfflineAndInRequestMode)
{
    using K = HomeTabKind;
    // Going offline takes away recent items, find and barcode (7 - 3 = 4 tabs); request mode takes
    // away the asset explorer and the map (7 - 2 = 5). With both flags on, both removals apply and
    // 7 - 5 = 2 tabs are left.
    struct Case {
        bool offline;
        bool requestMode;
        std::vector<HomeTabKind> tabs;
    };
    const Case cases[] = {
        {false, false, {K::Dashboard, K::Views, K::AssetExplorer, K::RecentItems, K::Find, K::Barcode, K::Map}},
        {true, false, {K::Dashboard, K::Views, K::AssetExplorer, K::Map}},
        {false, true, {K::Dashboard, K::Views, K::RecentItems, K::Find, K::Barcode}},
        {true, true, {K::Dashboard, K::Views}},
    };
    // The two flags are streamed so that a failure names its case: "10" is offline without request
    // mode.
    for (const Case &c : cases)
        EXPECT_EQ(kinds(availableHomeTabs(c.offline, c.requestMode)), c.tabs) << c.offline << c.requestMode;

    // The indexes below rely on the online order that the first case has just checked.
    const std::vector<HomeTab> all = availableHomeTabs(false, false);
    const auto fa = [](char32_t cp) { return widgets::fontAwesomeGlyph(cp); };
    EXPECT_EQ(all[0].icon.glyph, fa(0xF015));
    EXPECT_EQ(all[1].icon.glyph, widgets::materialIcon(QStringLiteral("visibility")));
    EXPECT_EQ(all[2].icon.glyph, fa(0xF0E8));
    EXPECT_EQ(all[3].icon.glyph, fa(0xF1DA));
    EXPECT_EQ(all[4].icon.glyph, widgets::materialIcon(QStringLiteral("search")));
    EXPECT_EQ(all[5].icon.glyph, fa(0xF02A));
    for (const HomeTab &tab : all)
        EXPECT_EQ(tab.shouldShowEndDrawer, tab.kind == K::Map) << "only the map tab has an end drawer";
}

TEST(HomeTabsTest, AChangeOfAvailabilityRemakesTheControllerKeepingTheCurrentTab)
{
    widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
    NamedHomePages pages;
    Availability a;
    // The page takes over the model, so the raw pointer fetched next is good for as long as the
    // page lives.
    SearchPage page(nullptr, a.model());
    HomeTabsModel *model = page.model();
    // The model's tabs, the controller, the stacked pages and the bottom bar hold their own
    // counts, and the stack its own index. This is run after each change that alters the tabs, to
    // catch one of them left on the old set.
    const auto consistent = [&] {
        const int n = int(model->tabs().size());
        EXPECT_EQ(model->controller()->length(), n);
        EXPECT_EQ(page.tabPages()->count(), n);
        EXPECT_EQ(page.bottomBar()->count(), n);
        EXPECT_EQ(page.tabPages()->currentIndex(), model->controller()->index());
    };
    consistent();
    model->controller()->setIndex(6);
    ASSERT_EQ(model->current()->kind, HomeTabKind::Map);

    // A QPointer turns null if the old controller is deleted while events are processed, so the
    // comparison below does not depend on a dangling address that a new controller might reuse.
    QPointer<widgets::TabController> first = model->controller();
    a.offline = true;
    model->refresh();
    processPendingEvents();
    EXPECT_NE(model->controller(), first.data()) << "a new controller";
    EXPECT_EQ(model->tabs().size(), 4u);
    // The current tab is kept by kind and not by index: the map moves from index 6 of seven tabs
    // to index 3 of four.
    EXPECT_EQ(model->current()->kind, HomeTabKind::Map) << "the map tab is still offered";
    consistent();

    // With both flags set just the dashboard and views remain, so the map's index 3 is out of
    // range and the selection falls back to 0.
    a.requestMode = true;
    model->refresh();
    EXPECT_EQ(model->tabs().size(), 2u);
    EXPECT_EQ(model->controller()->index(), 0) << "the map tab went: the first tab";
    consistent();

    // If this refresh replaced and deleted the controller, the QPointer would be null and the
    // comparison would fail, so equality shows that the same object was kept.
    QPointer<widgets::TabController> same = model->controller();
    model->refresh();
    EXPECT_EQ(model->controller(), same.data()) << "no change, no new controller";
}

TEST(SearchPageTest, TheNarrowLayoutBarsDrawersAndEndDrawerOfTheMapTab)
{
    widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
    NamedHomePages pages;
    Availability a;
    SearchPage page(nullptr, a.model());
    page.resize(800, 600);
    page.show();
    processPendingEvents();
    ASSERT_TRUE(page.narrowLayout());
    EXPECT_EQ(page.appBar()->height(), 56);
    BottomTabBar *bar = page.bottomBar();
    EXPECT_EQ(bar->count(), 7);
    int total = 0;
    for (int i = 0; i < 7; ++i) {
        total += bar->tabRect(i).width();
        // Whole pixels rarely divide by seven, so one pixel of difference is allowed. For a bar
        // 800 wide, 800 / 7 is 114 with 2 left over, so widths of 114 and 115 both pass. The sum
        // checked after the loop makes sure that the leftover pixels are given out.
        EXPECT_LE(std::abs(bar->tabRect(i).width() - bar->width() / 7), 1) << "the tabs share the width";
    }
    EXPECT_EQ(total, bar->width());
    EXPECT_EQ(bar->iconColor(0), primaryColour());
    EXPECT_NE(bar->iconColor(1), primaryColour());
    EXPECT_EQ(bar->indicatorRect().height(), 6);
    EXPECT_EQ(bar->indicatorRect().width(), bar->tabRect(0).width());
    EXPECT_EQ(page.tabPages()->currentWidget()->objectName(), QStringLiteral("Dashboard"));

    // A tap on a tab of the bar selects it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    processPendingEvents();
    EXPECT_EQ(page.tabPages()->currentWidget()->objectName(), QStringLiteral("ViewManager"));
    EXPECT_EQ(bar->iconColor(1), primaryColour());

    // The map page installs its end drawer; only the map tab shows it.
    auto *panel = new QLabel(QStringLiteral("Layers"));
    // Looked up from the map page's own widget, as a page inside the tabs would do it; it must
    // reach the controller that this SearchPage holds.
    DrawerControllerInherited *drawers = meta::find<DrawerControllerInherited>(page.tabPages()->widget(6));
    ASSERT_EQ(drawers, page.drawerController());
    // Set while the views tab is current, so the drawer has to be held back until the map tab is
    // selected.
    drawers->setDrawer(panel);
    EXPECT_EQ(page.endDrawer(), nullptr) << "not on the views tab";
    page.model()->controller()->setIndex(6);
    processPendingEvents();
    EXPECT_EQ(page.endDrawer(), panel);
    // Index 5 is the barcode tab, whose shouldShowEndDrawer is false.
    page.model()->controller()->setIndex(5);
    processPendingEvents();
    EXPECT_EQ(page.endDrawer(), nullptr) << "removed on any other tab";

    // The drawer button opens the app drawer in its modal form.
    auto *menu = page.findChild<widgets::IconButton *>(QStringLiteral("drawerButton"));
    ASSERT_TRUE(menu);
    // The drawer exists before the button is used and is merely hidden. A child widget reports
    // itself visible only when its ancestors are shown too, so the page had to be shown earlier.
    EXPECT_FALSE(page.appDrawer()->isVisible());
    menu->click();
    EXPECT_TRUE(page.appDrawer()->isVisible());
    EXPECT_TRUE(page.appDrawer()->findChild<QWidget *>(QStringLiteral("appDrawerPanel")));
    // Closed again, and the first tab selected, so that the screenshot shows the plain home page.
    page.appDrawer()->hide();

    page.model()->controller()->setIndex(0);
    processPendingEvents();
    testing_support::saveScreenshot(&page, QStringLiteral("home_narrow_800x600"));
}

TEST(SearchPageTest, ATapAnywhereOnTheBarcodeTabStartsTheScan)
{
    std::vector<std::pair<miravolt_api::ObjectType, QString>> scans;
    ShellHooks hooks;
    hooks.scanBarcode = [&](QWidget *, miravolt_api::ObjectType type, const QString &field) {
        scans.emplace_back(type, field);
    };
    ShellHooks::install(hooks);
    BarcodeFindPage page;
    page.resize(400, 600);
    auto *prompt = page.findChild<QLabel *>(QStringLiteral("scanPrompt"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), QStringLiteral("Tap to scan barcode"));
    EXPECT_EQ(prompt->font().pixelSize(), 18);
    EXPECT_TRUE(prompt->alignment() & Qt::AlignCenter);
    // The page is not shown in this test, so the scan on first showing does not add to the count.
    // The point lies near the bottom left corner of the 400 by 600 page, away from its middle, to
    // show that the tap need not hit the centre.
    QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(20, 580));
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].first, miravolt_api::ObjectType_Asset);
    EXPECT_EQ(scans[0].second, QStringLiteral("v_Assets.Barcode"));
    // Replaces the hook, whose lambda refers to the local vector, before that vector goes out of
    // scope.
    ShellHooks::install({});
}

TEST(SearchPageTest, TheBarcodeTabScansOnceWhenFirstShown)
{
    int scans = 0;
    ShellHooks hooks;
    hooks.scanBarcode = [&](QWidget *, miravolt_api::ObjectType, const QString &) { ++scans; };
    ShellHooks::install(hooks);
    {
        // The inner block destroys the page before the hooks are replaced.
        BarcodeFindPage page;
        page.resize(400, 600);
        page.show();
        testing_support::processPendingEvents();
        EXPECT_EQ(scans, 1);
        page.hide();
        page.show();
        testing_support::processPendingEvents();
        EXPECT_EQ(scans, 1) << "only the first showing scans";
        // A tap still scans after the automatic scan has been used up, which takes the count from
        // 1 to 2.
        QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(200, 300));
        EXPECT_EQ(scans, 2);
    }
    ShellHooks::install({});
}

TEST(SearchPageTest, PendingOfflineJobsAreCheckedOnce15SecondsLaterEvenAfterThePageWent)
{
    int checks = 0;
    ShellHooks hooks;
    // The co_return makes this lambda a coroutine, as the hook's task type requires. The count
    // goes up before it, so a check is counted when it begins.
    hooks.checkPendingOfflineJobs = [&]() -> QCoro::Task<bool> {
        ++checks;
        co_return true;
    };
    ShellHooks::install(hooks);
    NamedHomePages pages;
    // The session store installs its own session access on first use.
    api::sessionStore();
    for (bool capable : {true, false}) {
        // Created before the page, so that the page's delay runs on the fake clock, and afresh for
        // each pass, so that no timer carries over from the capable case.
        testing_support::FakeClock clock;
        OfflineCapableSession session(capable);
        checks = 0;
        Availability a;
        auto *page = new SearchPage(nullptr, a.model());
        // Confirms that the fake session is the one consulted; otherwise the counts below would
        // say nothing about the capability.
        EXPECT_EQ(meta::sessionAccess().apiVersionCheckForOfflineFunctionality(), capable);
        // A lower bound, because other timers may be pending as well. The incapable case asks for
        // nothing here and is decided by the counts below.
        EXPECT_GE(clock.pendingTimers(), capable ? 1u : 0u);
        clock.advance(std::chrono::seconds(14));
        EXPECT_EQ(checks, 0);
        // Deleted 14 seconds in, one second before the check is due. The check must still run at
        // 14 + 1 = 15 seconds, so its timer cannot be tied to the page's lifetime.
        delete page;
        clock.advance(std::chrono::seconds(1));
        processPendingEvents();
        EXPECT_EQ(checks, capable ? 1 : 0) << "capable " << capable;
        // Takes the total to 75 seconds, enough for a repeating 15-second timer to have fired
        // again.
        clock.advance(std::chrono::seconds(60));
        EXPECT_EQ(checks, capable ? 1 : 0) << "one-shot";
    }
    ShellHooks::install({});
}

TEST(SearchPageTest, TheWorkstationLayoutShowsTheDashboardCentred)
{
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    NamedHomePages pages;
    Availability a;
    SearchPage page(nullptr, a.model());
    EXPECT_FALSE(page.narrowLayout());
    EXPECT_FALSE(page.bottomBar());
    EXPECT_FALSE(page.appBar());
    QWidget *dashboard = page.findChild<QWidget *>(QStringLiteral("Dashboard"));
    ASSERT_TRUE(dashboard);
    // The other home tabs have no page in this layout, not even a hidden one, since findChild
    // would find that too.
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("ViewManager")));
}

namespace {

// An object page opened as a new action.
class NewActionTestPage final : public QWidget, public widgets::NewActionPage {
public:
    NewActionTestPage(miravolt_api::ObjectType type) : m_type(type) {}
    bool isNewAction() const override { return m_newAction; }
    miravolt_api::ObjectType newActionObjectType() const override { return m_type; }
    void clearNewAction() override { m_newAction = false; }

private:
    miravolt_api::ObjectType m_type;
    bool m_newAction = true;
};

// A controller with the home tab already open at index 0, so pages added by a test start at index
// 1. The member order matters: the layout is set before any widget exists, and root is built
// before the controller that refers to it and destroyed after it.
struct WorkstationTabs {
    WorkstationTabs() : layout(false, true, widgets::DeviceWidth::Wide), controller(&root)
    {
        meta::provide(&root, &controller);
        auto *home = new QLabel(QStringLiteral("Dashboard"));
        // Marks the page as the home page, separately from its "/" route.
        home->setProperty("homePage", true);
        home->setAlignment(Qt::AlignCenter);
        runTask(controller.addTab(home, QStringLiteral("/")));
    }
    // Returns the page it was given, or the label made for the title, so that a test can compare
    // it by address with what the tab body shows.
    QWidget *add(const QString &title, QWidget *page = nullptr)
    {
        if (!page)
            page = new QLabel(title);
        TabOptions options;
        runTask(controller.addTab(page, title, options));
        processPendingEvents();
        return page;
    }
    widgets::ScopedLayoutState layout;
    QWidget root;
    PageNavigationController controller;
};

} // namespace

TEST(WorkstationTabsTest, ANewTabClosesTheDialogsAndItsCloseButtonAsksTheController)
{
    WorkstationTabs t;
    widgets::Navigator navigator;
    navigator.resize(1000, 700);
    auto *first = new QWidget;
    navigator.push(first);
    auto *view = new WorkstationTabView(&t.controller, first);
    view->resize(1000, 600);
    processPendingEvents();
    navigator.push(new QWidget);
    navigator.push(new QWidget, {.dialog = true});
    // The first page, the pushed page and the dialog make three routes. The view sits in the first
    // one, so that route has to survive when the new tab clears those above it.
    ASSERT_EQ(navigator.routeCount(), 3);
    // Added through the controller and not through the view, so the view has to notice the change
    // by itself.
    t.add(QStringLiteral("Pumps"));
    processPendingEvents();
    EXPECT_EQ(navigator.routeCount(), 1) << "the pushed page and the dialog went";
    ASSERT_EQ(view->tabView()->tabs().size(), 2u);
    EXPECT_EQ(view->tabView()->tabs()[1].text, QStringLiteral("Pumps"));
    EXPECT_EQ(view->tabView()->currentIndex(), 1);
    EXPECT_EQ(view->tabView()->tabs()[0].closeIcon, widgets::materialIcon(QStringLiteral("home")))
        << "the home tab shows its home mark";
    EXPECT_EQ(view->tabView()->tabs()[1].closeIcon, widgets::materialIcon(QStringLiteral("close")));

    widgets::TabHeader *header = view->tabView()->header(1);
    ASSERT_TRUE(header);
    header->closeButton()->click();
    processPendingEvents();
    // Both sides are checked: the click on the header must remove the tab from the controller, and
    // the view must follow.
    EXPECT_EQ(t.controller.openTabs().size(), 1u);
    EXPECT_EQ(view->tabView()->tabs().size(), 1u);
}

TEST(WorkstationTabsTest, TheBodyKeepsEveryPageAndANewActionEndsAfterTheTabsChanged)
{
    WorkstationTabs t;
    // Held by pointer so that the test can destroy the view while the controller and its pages
    // live on.
    auto view = std::make_unique<WorkstationTabView>(&t.controller);
    view->resize(1280, 800);
    view->show();
    widgets::TabBody *body = view->tabView()->body();
    QWidget *a = t.add(QStringLiteral("Assets"));
    auto *edit = new QLineEdit;
    QWidget *b = t.add(QStringLiteral("Defects"), edit);
    // The home page counts as well: home, Assets and Defects.
    EXPECT_EQ(body->count(), 3);
    EXPECT_EQ(body->currentWidget(), b);
    t.controller.changeFocusToIndex(1);
    processPendingEvents();
    EXPECT_EQ(body->currentWidget(), a) << "the same page object, not a new one";
    EXPECT_FALSE(edit->isVisible()) << "hidden pages take no focus";

    auto *action = new NewActionTestPage(miravolt_api::ObjectType_Action);
    auto *defect = new NewActionTestPage(miravolt_api::ObjectType_Defect);
    t.add(QStringLiteral("New action"), action);
    t.add(QStringLiteral("New defect"), defect);
    // The order is now home, Assets, Defects, New action, New defect, so index 3 is the action.
    // Moving the focus by itself must leave its flag alone.
    t.controller.changeFocusToIndex(3);
    processPendingEvents();
    EXPECT_TRUE(action->isNewAction()) << "the tabs have not changed";
    // Closing Assets shifts the later tabs down by one: the action moves from 3 to 2 and the
    // defect from 4 to 3. This is the change of tabs after which the action stops being new.
    view->tabView()->close(1);
    processPendingEvents();
    t.controller.changeFocusToIndex(2);
    processPendingEvents();
    ASSERT_EQ(body->currentWidget(), action);
    EXPECT_FALSE(action->isNewAction());
    // The defect page goes through the same change of tabs and also gets the focus, so its object
    // type is what keeps its flag set.
    t.controller.changeFocusToIndex(3);
    processPendingEvents();
    EXPECT_TRUE(defect->isNewAction()) << "only actions";
    testing_support::saveScreenshot(view.get(), QStringLiteral("workstation_tabs"));

    // The pages go back to the controller with the view.
    QPointer<QWidget> home = t.controller.openTabs()[0].body.data();
    view.reset();
    EXPECT_TRUE(home);
    WorkstationTabView second(&t.controller);
    // A second view on the same controller picks up the four tabs still open: home, Defects, New
    // action and New defect.
    EXPECT_EQ(second.tabView()->body()->count(), 4);
}
