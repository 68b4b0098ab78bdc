// The app drawer: its entries and their conditions, the context menu's selection, the section
// panels and the knowledge base, and the drawer content on a connected session; "Accounts and
// Permissions" opens the user accounts only once the cached user tree is gone.
#include "shell/views/app_drawer.h"

#include "api/session/version_compare.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/view_manager_dependencies.h"
#include "recording_presenter.h"
#include "shell/models/app_controller.h"
#include "shell/views/drawers.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/navigation/navigator.h"
#include "run_task.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace shell;
using testing_support::processPendingEvents;

namespace {

// Puts the shared widths back as every run starts.
struct FreshWidths {
    // The menu width and the collapsed flag are shared by the whole process. Resetting them at
    // both ends means that neither an earlier test's width nor this one's, even after a failed
    // ASSERT returns early, reaches the next test.
    FreshWidths() { widgets::expandMenu(); }
    ~FreshWidths() { widgets::expandMenu(); }
};

// The predicate holds its own copy of the version, so it may outlive the argument. The wanted
// version goes first in the comparison: with "4.4.1" held, asking for "4.4.2" gives false and
// asking for "4.3.7" gives true.
std::function<bool(std::string_view)> apiVersion(std::string version)
{
    return [version](std::string_view wanted) { return api::equalOrNewerThanExpectedVersion(wanted, version); };
}

// A connected administrator on a recent server, not offline, in workstation mode.
DrawerConditions administrator(std::string version = "4.4.3")
{
    // Fields not set here, such as requestMode, hideNewRequest, featuresInDevelopment and staff,
    // keep the defaults of the struct. Tests take this as the baseline and change a copy, so a
    // difference in the result comes from the field they changed.
    DrawerConditions c;
    c.connected = true;
    c.workstation = true;
    c.desktopLayout = true;
    c.mapViewPage = true;
    c.requestEditable = true;
    c.applicationAdmin = true;
    c.organisationAdmin = true;
    c.zirePlus = true;
    c.knowledgeBasePermitted = true;
    c.codeEditorPermitted = true;
    c.canReadResources = true;
    c.accountAndPermission = true;
    c.apiAtLeast = apiVersion(std::move(version));
    return c;
}

// The order of the tabs is kept, so comparing the result with a list checks the order of the
// entries as well as their presence.
std::vector<DrawerEntry> entries(const std::vector<DrawerTab> &tabs)
{
    std::vector<DrawerEntry> out;
    for (const DrawerTab &tab : tabs)
        out.push_back(tab.entry);
    return out;
}

// An entry counts as shown when it is both listed and available; one that is listed but
// unavailable gives the same false as one that is missing.
bool shown(const DrawerConditions &c, DrawerEntry entry)
{
    const std::vector<DrawerTab> tabs = drawerTabs(c);
    return std::any_of(tabs.begin(), tabs.end(), [entry](const DrawerTab &t) { return t.entry == entry && t.available; });
}

// An empty result means that the entry belongs to no submenu, but also that it is not listed at
// all. A test that reads it as "top level" has to know that the entry is there.
std::optional<SubMenuContext> levelOf(const DrawerConditions &c, DrawerEntry entry)
{
    for (const DrawerTab &tab : drawerTabs(c))
        if (tab.entry == entry)
            return tab.subMenuContext;
    return std::nullopt;
}

// A connected session with the given summary flags, as the session store holds it.
api::SessionModel sessionWith(const std::string &version, bool admin, const std::string &knowledge = "Edit",
                              const std::string &codes = "Edit", const std::string &resources = "Edit")
{
    testing_support::SessionOptions options;
    options.apiVersion = version;
    const api::SessionModel base = testing_support::connectedSessionModel(QUrl("http://127.0.0.1:9"), QStringLiteral("token"), options);
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    // The summary sits behind a shared pointer, so it is copied before the flags are written.
    // Writing through the old pointer would change the base model too.
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*apiFields.summary);
    summary->set_isadmin(admin);
    summary->set_requestpermission("Edit");
    summary->set_knowledgebasepermission(knowledge);
    summary->set_codespermission(codes);
    summary->set_resourcespermission(resources);
    apiFields.summary = std::move(summary);
    return testing_support::withServicesProfile(base, apiFields);
}

// Ends the width animation and the panels' fades, as they stand once they have run.
void settle(QWidget *drawer)
{
    // Pending events go first, since they may start the animations that are ended below. The
    // second round at the end lets the layout take up the final widths before anything is measured
    // or captured.
    processPendingEvents();
    for (DesktopDrawer *frame : drawer->findChildren<DesktopDrawer *>())
        frame->finishAnimation();
    for (QPropertyAnimation *fade : drawer->findChildren<QPropertyAnimation *>())
        fade->setCurrentTime(fade->totalDuration());
    processPendingEvents();
}

// A connected administrator's desktop drawer in workstation mode, shown 404 wide.
struct ShownDrawer {
    // The members are built before this body runs, so the widths are reset and the session is
    // connected by the time the drawer reads them. Workstation mode has to be on before the drawer
    // is made, because the Tools row depends on it.
    ShownDrawer()
    {
        widgets::workstationMode().set(true);
        drawer = std::make_unique<AppDrawer>(true);
        drawer->resize(404, 760);
        drawer->show();
        processPendingEvents();
    }
    ~ShownDrawer() { widgets::workstationMode().set(false); }
    DrawerContextMenu *menu() const { return drawer->findChild<CompleteAppDrawerContent *>()->contextMenu(); }

    // The order of these members matters: they are destroyed in reverse, so the drawer goes first,
    // while its session is still in place, and the widths are reset last.
    FreshWidths fresh;
    testing_support::ScopedSession session{sessionWith("4.4.3", true)};
    std::unique_ptr<AppDrawer> drawer;
};

// The titles come from the menu's tabs, not from its row widgets. In a collapsed menu they are
// empty strings, one for each row.
QStringList rowTitles(const DrawerContextMenu &menu)
{
    QStringList titles;
    for (const DrawerTab &tab : menu.rows())
        titles << tab.title;
    return titles;
}

} // namespace

TEST(AppDrawerEntriesTest, ViewEntriesFollowTheApiVersion)
{
    struct Case {
        std::string version;
        bool plain, tree, queries;
    };
    // The versions lie on both sides of two borders. Between 4.3.6 and 4.3.7 the plain view
    // manager gives way to the tree; between 4.4.1 and 4.4.2 the queries join the tree without
    // replacing it.
    const Case cases[] = {{"4.3.6", true, false, false},
                          {"4.3.7", false, true, false},
                          {"4.4.1", false, true, false},
                          {"4.4.2", false, true, true}};
    for (const Case &c : cases) {
        const DrawerConditions conditions = administrator(c.version);
        EXPECT_EQ(shown(conditions, DrawerEntry::ViewManager), c.plain) << c.version;
        EXPECT_EQ(shown(conditions, DrawerEntry::ViewManagerTree), c.tree) << c.version;
        EXPECT_EQ(shown(conditions, DrawerEntry::Queries), c.queries) << c.version;
    }
    EXPECT_EQ(toShortString(SubMenuContext::Tools), QStringLiteral("Tools"));
    EXPECT_EQ(toShortString(SubMenuContext::Administration), QStringLiteral("Administration"));
}

TEST(AppDrawerEntriesTest, OfflineAndWorkstationPlaceAndHideEntries)
{
    using E = DrawerEntry;
    DrawerConditions offline = administrator();
    offline.offline = true;
    // The context tool needs this flag, so it is switched on here: its absence from the offline
    // Tools section is then owed to something else.
    offline.featuresInDevelopment = true;
    EXPECT_EQ(entries(sectionTabs(drawerTabs(offline), SubMenuContext::Tools)),
              (std::vector<E>{E::FinancialUtilities, E::SystemTools, E::Stash}));
    EXPECT_FALSE(shown(offline, E::KnowledgeBase));
    EXPECT_FALSE(shown(offline, E::Administration));
    EXPECT_TRUE(shown(offline, E::Tools)) << "connected and workstation";

    struct Case {
        bool connected, workstation, desktopLayout;
        bool tools, stashOnTop;
    };
    // Tools needs a connection and workstation mode together. Stash and the Zire Plus connector
    // move to the top level in the second case alone: connected, desktop layout, no workstation
    // mode. Without the desktop layout, or without the connection, they stay in a submenu.
    const Case cases[] = {{true, true, true, true, false},
                          {true, false, true, false, true},
                          {true, false, false, false, false},
                          {false, true, true, false, false}};
    for (const Case &c : cases) {
        DrawerConditions conditions = administrator();
        conditions.connected = c.connected;
        conditions.workstation = c.workstation;
        conditions.desktopLayout = c.desktopLayout;
        EXPECT_EQ(shown(conditions, E::Tools), c.tools) << c.connected << c.workstation << c.desktopLayout;
        // An empty level is read as the top level, hence the negation. The full row list checked
        // below confirms that both entries really are listed there.
        EXPECT_EQ(!levelOf(conditions, E::Stash), c.stashOnTop) << c.connected << c.workstation << c.desktopLayout;
        EXPECT_EQ(!levelOf(conditions, E::ZirePlusConnector), c.stashOnTop);
    }
    DrawerConditions desktopOnly = administrator();
    desktopOnly.workstation = false;
    // With workstation mode off the Tools row is gone, and the two entries that moved up stand
    // between the knowledge base and Administration.
    EXPECT_EQ(entries(contextMenuRows(drawerTabs(desktopOnly))),
              (std::vector<E>{E::NewRequest, E::AssetExplorer, E::ViewManagerTree, E::Queries, E::KnowledgeBase,
                              E::Stash, E::ZirePlusConnector, E::Administration}));
}

TEST(AppDrawerEntriesTest, EachEntryShowsOnlyUnderItsConditions)
{
    using E = DrawerEntry;
    using Change = std::function<void(DrawerConditions &)>;
    // Each case names an entry and one change that has to hide it. The same entry may come several
    // times, once for each condition that can hide it by itself.
    struct Case {
        E entry;
        Change hides;
    };
    const Case cases[] = {
        {E::NewRequest, [](DrawerConditions &c) { c.hideNewRequest = true; }},
        {E::NewRequest, [](DrawerConditions &c) { c.requestEditable = false; }},
        {E::NewRequest, [](DrawerConditions &c) { c.connected = false; }},
        {E::MapViewManager, [](DrawerConditions &c) { c.apiAtLeast = apiVersion("4.1.8"); }},
        {E::MapViewManager, [](DrawerConditions &c) { c.desktopLayout = false; }},
        {E::MapViewManager, [](DrawerConditions &c) { c.mapViewPage = false; }},
        {E::MapViewManager, [](DrawerConditions &c) { c.requestMode = true; }},
        {E::MapViewManager, [](DrawerConditions &c) { c.offline = true; }},
        {E::FinancialUtilities, [](DrawerConditions &c) { c.apiAtLeast = apiVersion("4.4.1"); }},
        {E::FinancialUtilities, [](DrawerConditions &c) { c.applicationAdmin = false; }},
        {E::SystemTools, [](DrawerConditions &c) { c.applicationAdmin = false; }},
        {E::FleetForecast, [](DrawerConditions &c) { c.apiAtLeast = apiVersion("4.2.5"); }},
        {E::ContextTool, [](DrawerConditions &c) { c.featuresInDevelopment = false; }},
        {E::AccountsAndPermissions, [](DrawerConditions &c) { c.accountAndPermission = false; }},
        {E::DeviceConnections, [](DrawerConditions &c) { c.applicationAdmin = false; }},
        {E::UserManagement, [](DrawerConditions &c) { c.organisationAdmin = false; }},
        {E::LinkTemplates, [](DrawerConditions &c) { c.apiAtLeast = apiVersion("4.1.8"); }},
        {E::LinkTemplates, [](DrawerConditions &c) { c.applicationAdmin = false; }},
        {E::KnowledgeBase,
         [](DrawerConditions &c) { c.knowledgeBasePermitted = c.codeEditorPermitted = c.canReadResources = false; }},
    };
    // The development flag is added because the context tool would otherwise be hidden from the
    // start, and its case would prove nothing.
    DrawerConditions all = administrator();
    all.featuresInDevelopment = true;
    for (const Case &c : cases) {
        // The entry is checked as shown before the change is made, so that the later absence can
        // be put down to the change.
        EXPECT_TRUE(shown(all, c.entry)) << int(c.entry);
        // Each case works on a fresh copy; changes made to the shared conditions would pile up and
        // hide later entries for the wrong reason.
        DrawerConditions changed = all;
        c.hides(changed);
        EXPECT_FALSE(shown(changed, c.entry)) << int(c.entry);
    }
    // Maker staff stand in for the administrators of device connections and user management.
    DrawerConditions staff = administrator();
    staff.applicationAdmin = staff.organisationAdmin = false;
    staff.staff = true;
    EXPECT_TRUE(shown(staff, E::DeviceConnections));
    EXPECT_TRUE(shown(staff, E::UserManagement));
    // Being staff does not replace the administrator flag everywhere: link templates still need
    // applicationAdmin, which is off here.
    EXPECT_FALSE(shown(staff, E::LinkTemplates));

    // Only the fleet forecast and the context tool leave a modal drawer open; panels close nothing.
    for (const DrawerTab &tab : drawerTabs(all)) {
        const bool keepsOpen = tab.entry == E::FleetForecast || tab.entry == E::ContextTool ||
                               tab.kind != DrawerEntryKind::Page;
        EXPECT_EQ(tab.popIfModal, !keepsOpen) << tab.title.toStdString();
    }
    // A collapsed drawer lists icons only.
    all.menuCollapsed = true;
    for (const DrawerTab &tab : drawerTabs(all))
        EXPECT_TRUE(tab.title.isEmpty());
}

TEST(AppDrawerEntriesTest, NewRequestOpensANewRequestWithoutReplacing)
{
    // The recorder is not handed to the call that opens the entry, so it has to exist before that
    // call for the request to land in it.
    shell_testing::RecordingPresenter recorder;
    QWidget context;
    DrawerConditions c = administrator();
    const std::vector<DrawerTab> tabs = drawerTabs(c);
    // The test relies on New Request being the first tab; the title checked below would show it if
    // another entry took that place.
    testing_support::runTask(openDrawerEntry(&context, tabs.front()));
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].title, QStringLiteral("New Request"));
    ASSERT_TRUE(recorder.requests[0].routeData);
    const miravolt_api::ObjectKey key = recorder.requests[0].routeData->objectKey();
    EXPECT_EQ(key.objecttype(), miravolt_api::ObjectType_Request);
    EXPECT_TRUE(meta::objectKeyIdString(key)) << "stamped with the current time";
    EXPECT_FALSE(recorder.requests[0].replace);
}

TEST(AppDrawerEntriesTest, MarkedEntriesCloseTheModalDrawerFirst)
{
    shell_testing::RecordingPresenter recorder;
    const std::vector<DrawerTab> tabs = drawerTabs(administrator());
    // The lookup uses its result without a check, so the entry asked for must be listed by
    // drawerTabs, even if it is not available. It returns a copy of the tab.
    const auto tab = [&tabs](DrawerEntry entry) {
        return *std::find_if(tabs.begin(), tabs.end(), [entry](const DrawerTab &t) { return t.entry == entry; });
    };
    struct Case {
        DrawerEntry entry;
        bool closes;
    };
    for (const Case &c : {Case{DrawerEntry::Logging, true}, Case{DrawerEntry::FleetForecast, false},
                          Case{DrawerEntry::ContextTool, false}}) {
        widgets::Navigator navigator;
        navigator.resize(800, 600);
        // A plain page goes in under the drawer, so that closing the drawer leaves a page on top.
        // That is how topIsDialog can tell afterwards whether the drawer has gone.
        navigator.push(new QWidget);
        auto *drawer = new QWidget;
        navigator.push(drawer, {.dialog = true});
        ASSERT_TRUE(navigator.topIsDialog());
        testing_support::runTask(openDrawerEntry(drawer, tab(c.entry)));
        processPendingEvents();
        EXPECT_EQ(!navigator.topIsDialog(), c.closes) << int(c.entry);
    }
    // All three entries open their page, whether or not the drawer closed. The recorder is
    // declared outside the loop and so counts across the three navigators.
    EXPECT_EQ(recorder.requests.size(), 3u);
}

TEST(AppDrawerEntriesTest, AccountsAndPermissionsOpensTheUserAccountsOnceTheUserTreeIsDropped)
{
    // A clear landing after the explorer had begun loading would throw its answers away.
    shell_testing::RecordingPresenter recorder;
    const std::vector<DrawerTab> tabs = drawerTabs(administrator());
    const auto accounts = std::find_if(tabs.begin(), tabs.end(), [](const DrawerTab &t) {
        return t.entry == DrawerEntry::AccountsAndPermissions;
    });
    ASSERT_NE(accounts, tabs.end());
    meta::Completion<> cleared;
    // The dependencies are shared by the whole process, so the current set is kept for putting
    // back. The changed copy differs from it in the clearing step alone.
    const query::ViewManagerDependencies previous = query::ViewManagerDependencies::current();
    query::ViewManagerDependencies views = previous;
    // The hook hands out a copy of the completion, and completing the local one finishes what the
    // opening waits for. The local is captured by reference, so it must live until the opening has
    // ended.
    views.clearUserHierarchy = [&cleared] { return cleared; };
    query::ViewManagerDependencies::install(std::move(views));
    QWidget context;
    // A QCoro task starts running as soon as it is called, so the opening has already reached the
    // unfinished clear when this line returns. Holding the task keeps it for runTask to finish
    // further down.
    QCoro::Task<void> opening = openDrawerEntry(&context, *accounts);
    processPendingEvents();
    EXPECT_TRUE(recorder.requests.empty()) << "nothing opens while the tree is still cached";
    cleared.complete();
    testing_support::runTask(std::move(opening));
    // The former dependencies go back before the ASSERT below, which would leave the test early if
    // it failed.
    query::ViewManagerDependencies::install(previous);
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].title, QStringLiteral("User Accounts"));
}

TEST(AppDrawerEntriesTest, KnowledgeBaseItemsFollowVersionAndPermissions)
{
    using K = KnowledgeBaseEditor;
    const auto editors = [](const DrawerConditions &c) {
        std::vector<K> out;
        for (const KnowledgeBaseRow &row : knowledgeBaseEditors(c))
            out.push_back(row.editor);
        return out;
    };
    // Before 4.3.8 the knowledge-base and codes tests hold; resources need 4.3.10.
    DrawerConditions old = administrator("4.3.6");
    // This permission is switched off because the baseline grants it; the old version by itself is
    // meant to explain what is listed.
    old.canReadResources = false;
    EXPECT_EQ(knowledgeBasePanels(old), (std::vector<KnowledgeBasePanel>{KnowledgeBasePanel::AssetTypeExplorer,
                                                                         KnowledgeBasePanel::Editors}));
    EXPECT_TRUE(assetTypeExplorerOpensInNew(old));
    EXPECT_EQ(editors(old), (std::vector<K>{K::ActionCategory, K::Contractors, K::Codes, K::AttributeEditor}));

    DrawerConditions codesOnly = administrator("4.3.8");
    // At 4.3.8 the permission counts: without it the asset type explorer panel goes, and so do
    // Action Category and Contractors. The codes permission still brings Codes, and the Attribute
    // Editor comes along with it.
    codesOnly.knowledgeBasePermitted = false;
    codesOnly.canReadResources = false;
    EXPECT_EQ(knowledgeBasePanels(codesOnly), (std::vector<KnowledgeBasePanel>{KnowledgeBasePanel::Editors}));
    EXPECT_FALSE(assetTypeExplorerOpensInNew(codesOnly));
    EXPECT_EQ(editors(codesOnly), (std::vector<K>{K::Codes, K::AttributeEditor}));

    // The pair 4.3.9 and 4.3.10 also shows that version parts are compared as numbers: as plain
    // text "4.3.10" would sort before "4.3.9", and Hierarchies would be missing from the newer
    // server.
    const std::vector<K> before = editors(administrator("4.3.9"));
    EXPECT_EQ(std::count(before.begin(), before.end(), K::Hierarchies), 0);
    const std::vector<K> recent = editors(administrator("4.3.10"));
    EXPECT_EQ(recent, (std::vector<K>{K::ActionCategory, K::Contractors, K::Codes, K::Locations, K::Organisations,
                                      K::Functions, K::ResourceLibrary, K::Hierarchies, K::AttributeEditor}));
    DrawerConditions offline = administrator();
    offline.offline = true;
    EXPECT_EQ(knowledgeBasePanels(offline), (std::vector<KnowledgeBasePanel>{KnowledgeBasePanel::AssetTypeExplorer}));
}

TEST(AppDrawerEntriesTest, OneRowUnfoldsAndReopensAfterCollapsing)
{
    FreshWidths fresh;
    // The selection keeps two values: the row unfolded now and the row to unfold again. Collapsing
    // sets the first to -1 and leaves 4 in the second, which expanding brings back. Folding row 4
    // by hand clears both, so nothing would reopen later.
    ContextMenuSelection selection;
    selection.expansionChanged(2, true);
    EXPECT_EQ(selection.selected(), 2);
    selection.expansionChanged(4, true);
    EXPECT_EQ(selection.selected(), 4) << "one panel at a time";
    widgets::collapseMenu();
    // Collapsing changes only the shared width and flag. This selection stands alone, without a
    // menu to pass the news on, so the test has to tell it.
    selection.widthChanged();
    EXPECT_EQ(selection.selected(), -1);
    widgets::expandMenu();
    selection.widthChanged();
    EXPECT_EQ(selection.selected(), 4) << "the panel that was open";
    selection.expansionChanged(4, false);
    EXPECT_EQ(selection.selected(), -1);
    EXPECT_EQ(selection.remembered(), -1);

    // Unfolding while collapsed or at 200 pixels or less widens the drawer.
    for (double width : {55.0, 200.0}) {
        widgets::menuListWidth().set(width);
        // The flag is set for 55 and not for 200, so the second round shows that a narrow width is
        // enough by itself to widen the drawer to 404.
        widgets::isMenuCollapsed().set(width == 55.0);
        selection.expansionChanged(1, true);
        EXPECT_EQ(widgets::menuListWidth().value(), 404.0) << width;
        EXPECT_FALSE(widgets::isMenuCollapsed().value());
    }
    // One pixel above the limit the width stays as the user set it.
    widgets::menuListWidth().set(201.0);
    selection.expansionChanged(1, true);
    EXPECT_EQ(widgets::menuListWidth().value(), 201.0);
}

TEST(AppDrawerGuiTest, CompleteContentOnAConnectedAdministrator)
{
    FreshWidths fresh;
    // The widths and the session are declared before the drawer, so they are in place when it is
    // built and are still there when it is destroyed.
    testing_support::ScopedSession session(sessionWith("4.4.3", true));
    ASSERT_EQ(api::sessionStore().model().status(), api::SessionStatus::connected);
    widgets::workstationMode().set(true);

    AppDrawer drawer(true);
    drawer.resize(404, 760);
    drawer.show();
    processPendingEvents();
    auto *content = drawer.findChild<CompleteAppDrawerContent *>();
    ASSERT_TRUE(content);
    DrawerContextMenu *menu = content->contextMenu();
    const QStringList titles = rowTitles(*menu);
    EXPECT_TRUE(titles.contains("Queries")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Tools"));
    for (const char *absent : {"Help", "Sign out", "Recent Items"})
        EXPECT_FALSE(titles.contains(absent)) << absent;
    testing_support::saveScreenshot(&drawer, QStringLiteral("app_drawer_404"));

    // Unfolding a tree panel, then toggling the refresh flag, builds a new instance.
    menu->tap(DrawerEntry::ViewManagerTree);
    processPendingEvents();
    // A QPointer turns null when its widget is deleted, which is what lets the test see below that
    // the old tree has really gone.
    QPointer<QWidget> tree = menu->openPanel();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->objectName(), QStringLiteral("ViewManagerHierarchy"));
    // The panel takes 60 percent of the screen's height, not of the drawer's, with the fraction
    // cut off: a screen 768 high gives 460.8 and so 460.
    EXPECT_EQ(tree->height(), int(drawer.screen()->geometry().height() * 0.6));
    AppController::instance().toggleRefresh();
    processPendingEvents();
    // Widgets given up with deleteLater live on until their DeferredDelete events are delivered.
    // Sending those events here makes the deletion happen before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu->openPanel());
    EXPECT_NE(menu->openPanel(), tree.data());
    EXPECT_FALSE(tree) << "the old tree is gone";

    // The knowledge base replaces it: one panel open at a time.
    menu->tap(DrawerEntry::KnowledgeBase);
    processPendingEvents();
    auto *knowledge = menu->openPanel() ? menu->openPanel()->findChild<KnowledgeBaseSection *>() : nullptr;
    ASSERT_TRUE(knowledge);
    EXPECT_EQ(menu->findChildren<KnowledgeBaseSection *>().size(), 1);
    settle(&drawer);
    // Both its panels closed, their headers stay rows at the top, not spread over the drawer.
    for (int index : {0, 1}) {
        ASSERT_TRUE(knowledge->header(index));
        // Twice the minimum height leaves room for differences in style, yet still catches a
        // header stretched to share out the drawer's free space.
        EXPECT_LT(knowledge->header(index)->height(), 2 * knowledge->header(index)->minimumHeight()) << index;
    }
    EXPECT_LT(knowledge->header(1)->mapTo(knowledge, QPoint()).y(), 2 * knowledge->header(0)->minimumHeight());
    testing_support::saveScreenshot(&drawer, QStringLiteral("app_drawer_knowledge_base_closed"));
    // Header 1 is the editors' panel here, since the asset type explorer comes first for this
    // session.
    knowledge->tapHeader(1);
    processPendingEvents();
    EXPECT_EQ(knowledge->editorTitles(),
              (QStringList{"Action Category", "Contractors", "Codes", "Locations", "Organisations", "Functions",
                           "Resource Library", "Hierarchies", "Attribute Editor"}));
    knowledge->unfoldAttributeEditor();
    processPendingEvents();
    QWidget *box = knowledge->findChild<QWidget *>(QStringLiteral("attributeEditorBox"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height(), 500);
    QWidget *hierarchy = box->findChild<QWidget *>(QStringLiteral("AttributeSetHierarchy"));
    ASSERT_TRUE(hierarchy);
    EXPECT_EQ(hierarchy->height(), 450);
    knowledge->unfoldAttributeEditor();
    processPendingEvents();
    settle(&drawer);
    testing_support::saveScreenshot(&drawer, QStringLiteral("app_drawer_knowledge_base"));

    // Collapsing: icon rows, the expand square, every panel folded.
    CollapseExpandListTile *control = content->collapseControl();
    EXPECT_TRUE(control->collapseRow());
    // The tap collapses the drawer and folds the open panel, but the menu remembers which one it
    // was; the second tap further down relies on that to reopen the knowledge base.
    control->tap();
    processPendingEvents();
    EXPECT_EQ(widgets::menuListWidth().value(), 55.0);
    EXPECT_FALSE(control->collapseRow());
    EXPECT_FALSE(menu->openPanel());
    for (const DrawerTab &tab : menu->rows()) {
        EXPECT_TRUE(tab.title.isEmpty());
        if (ContextMenuRow *row = menu->row(tab.entry)) {
            EXPECT_FALSE(row->hasArrow()) << int(tab.entry);
        }
    }
    // The shared width is already 55 at this point, while the drawer frame gets there through an
    // animation. It has to be ended before the frame itself is measured.
    settle(&drawer);
    EXPECT_EQ(drawer.findChild<DesktopDrawer *>()->width(), 55);
    testing_support::saveScreenshot(drawer.findChild<DesktopDrawer *>(), QStringLiteral("app_drawer_collapsed"));
    control->tap();
    processPendingEvents();
    EXPECT_EQ(widgets::menuListWidth().value(), 404.0);
    ASSERT_TRUE(menu->openPanel()) << "the knowledge base reopens";
    EXPECT_TRUE(menu->openPanel()->findChild<KnowledgeBaseSection *>());
    widgets::workstationMode().set(false);
}

TEST(AppDrawerGuiTest, AChangeThatLeavesEveryRowAsItWasKeepsTheRowsAndOneThatChangesThemBuildsThemAnew)
{
    ShownDrawer shown;
    AppDrawer &drawer = *shown.drawer;
    DrawerContextMenu *menu = shown.menu();
    // Deferred deletions are delivered as well, so that a QPointer to a replaced row or panel is
    // null by the time it is checked.
    const auto settled = [] {
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const QStringList titles = rowTitles(*menu);
    // This pointer tells the two outcomes apart: the same address later means that the row was
    // kept, null means that the rows were built anew. Comparing titles could not show the
    // difference.
    QPointer<ContextMenuRow> queries = menu->row(DrawerEntry::Queries);
    ASSERT_TRUE(queries);

    // The refresh flag with no panel unfolded: every row stays as it was, built once.
    AppController::instance().toggleRefresh();
    menu->rebuild();
    settled();
    EXPECT_EQ(menu->row(DrawerEntry::Queries), queries.data()) << "the rows built stay";
    EXPECT_EQ(rowTitles(*menu), titles);

    // A session without the knowledge base: the rows are built for it.
    {
        // All three permissions are refused, as the knowledge base row stays away only without
        // them. When the block ends the administrator's session is back, and the rebuild after it
        // brings the row again.
        testing_support::ScopedSession user(sessionWith("4.4.3", true, "No Access", "No Access", "No Access"));
        menu->rebuild();
        settled();
        EXPECT_FALSE(queries) << "built anew";
        EXPECT_FALSE(rowTitles(*menu).contains(QStringLiteral("Knowledge Base")));
    }
    menu->rebuild();
    settled();
    EXPECT_EQ(rowTitles(*menu), titles) << "and again for the administrator";

    // Tools unfolded with its accordion open: a change that leaves the panel's rows as they were
    // keeps the panel as the user left it; one that changes them, the rows above staying, builds
    // it anew.
    menu->tap(DrawerEntry::Tools);
    settled();
    QPointer<SectionPanel> tools = qobject_cast<SectionPanel *>(menu->openPanel());
    ASSERT_TRUE(tools);
    ASSERT_TRUE(tools->accordion());
    // An open accordion is a state that a new panel does not have, as it starts with nothing open.
    // Finding index 0 still open after the refresh therefore proves that the panel was kept.
    tools->accordion()->tapHeader(0);
    const QStringList toolTitles = tools->pageRowTitles();
    AppController::instance().toggleRefresh();
    settled();
    EXPECT_EQ(menu->openPanel(), tools.data()) << "the panel stays";
    EXPECT_EQ(tools->accordion()->openIndex(), 0);
    {
        // Losing the administrator flag changes nothing in the top rows, so comparing those alone
        // would miss the change. Financial utilities and system tools sit in the accordion, which
        // is why it goes while the page rows keep their titles.
        testing_support::ScopedSession user(sessionWith("4.4.3", false));
        menu->rebuild();
        settled();
        EXPECT_EQ(rowTitles(*menu), titles);
        EXPECT_FALSE(tools) << "built anew";
        auto *now = qobject_cast<SectionPanel *>(menu->openPanel());
        ASSERT_TRUE(now);
        EXPECT_FALSE(now->accordion()) << "no financial utilities or system tools without the administrator";
        EXPECT_EQ(now->pageRowTitles(), toolTitles);
    }
    menu->rebuild();
    settled();
    ASSERT_TRUE(qobject_cast<SectionPanel *>(menu->openPanel()));
    EXPECT_TRUE(qobject_cast<SectionPanel *>(menu->openPanel())->accordion()) << "back for the administrator";
    // Tapping the unfolded row folds it, so the collapse below starts without an open panel.
    menu->tap(DrawerEntry::Tools);
    settled();
    EXPECT_FALSE(menu->openPanel());

    // Collapsed, each row is built again without its title.
    queries = menu->row(DrawerEntry::Queries);
    drawer.findChild<CompleteAppDrawerContent *>()->collapseControl()->tap();
    settled();
    EXPECT_FALSE(queries);
    ASSERT_TRUE(menu->row(DrawerEntry::Queries));
    EXPECT_TRUE(menu->row(DrawerEntry::Queries)->title().isEmpty());
    drawer.findChild<CompleteAppDrawerContent *>()->collapseControl()->tap();
    settled();
}

TEST(AppDrawerGuiTest, AnUnfoldedTreePanelOrKnowledgeBaseStaysUntilWhatItIsMadeFromChanges)
{
    // The settings are kept in a fake store for the length of the test. Both objects come before
    // the drawer, so it reads its settings from them and is gone before they are.
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    // Each change is followed through to the end, deletions included, so the caller can check
    // right away whether a panel survived it.
    const auto set = [](meta::ISettingPtr setting) {
        meta::setSetting.dispatch(std::move(setting));
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    set(meta::enableDesktopLayout()->update(true));
    ShownDrawer shown;
    DrawerContextMenu *menu = shown.menu();
    bool resizable = false;
    // The value is flipped on each call, so that every call is a real change of the setting and
    // not a repeat of the value already stored.
    const auto unrelated = [&] {
        resizable = !resizable;
        set(meta::showResizableColumnsDatatable()->update(resizable));
    };

    // A tree follows the settings it shows by itself; the layout it is made for builds it anew.
    for (const DrawerEntry entry : {DrawerEntry::AssetExplorer, DrawerEntry::ViewManagerTree, DrawerEntry::Queries}) {
        SCOPED_TRACE(int(entry));
        const QStringList titles = rowTitles(*menu);
        menu->tap(entry);
        processPendingEvents();
        QPointer<QWidget> tree = menu->openPanel();
        ASSERT_TRUE(tree);
        unrelated();
        // The session is sent again with the model it already has: the drawer gets a session event
        // although nothing in the session differs, and the tree has to survive that too.
        api::setSession.dispatch(api::sessionStore().model());
        processPendingEvents();
        EXPECT_EQ(menu->openPanel(), tree.data()) << "kept";
        set(meta::enableDesktopLayout()->update(false));
        EXPECT_EQ(rowTitles(*menu), titles) << "the rows stay";
        EXPECT_FALSE(tree) << "built anew for the layout";
        ASSERT_TRUE(menu->openPanel());
        // The pointer moves on to the tree made for the other layout, so that the switch back can
        // be seen to replace that one as well.
        tree = menu->openPanel();
        set(meta::enableDesktopLayout()->update(true));
        EXPECT_FALSE(tree);
        // Folding the row leaves the next round without an open panel; its tap then unfolds a new
        // one.
        menu->tap(entry);
        processPendingEvents();
        EXPECT_FALSE(menu->openPanel());
    }

    // The knowledge base keeps its open editors while they stay; a session that drops one of
    // them builds it anew.
    menu->tap(DrawerEntry::KnowledgeBase);
    processPendingEvents();
    QPointer<KnowledgeBaseSection> knowledge = menu->findChild<KnowledgeBaseSection *>();
    ASSERT_TRUE(knowledge);
    knowledge->tapHeader(1);
    processPendingEvents();
    const QStringList editors = knowledge->editorTitles();
    ASSERT_TRUE(editors.contains("Resource Library"));
    // The editors' panel was opened first so that there is something to lose: a knowledge base
    // built anew would come back with its panels closed.
    unrelated();
    ASSERT_TRUE(knowledge) << "kept";
    EXPECT_EQ(knowledge->openIndex(), 1);
    EXPECT_EQ(knowledge->editorTitles(), editors);
    {
        // Refusing the resources takes away the Resource Library but not the knowledge base row,
        // so the change lies inside the panel and not in the menu's rows.
        testing_support::ScopedSession user(sessionWith("4.4.3", true, "Edit", "Edit", "No Access"));
        menu->rebuild();
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(knowledge) << "built anew";
        auto *now = menu->findChild<KnowledgeBaseSection *>();
        ASSERT_TRUE(now);
        // The new section starts folded, so its editors' panel has to be opened before the titles
        // can be read.
        now->tapHeader(1);
        processPendingEvents();
        EXPECT_FALSE(now->editorTitles().contains("Resource Library"));
    }
}

TEST(AppDrawerGuiTest, SectionsAndTheCodesOnlyKnowledgeBase)
{
    FreshWidths fresh;
    // Read-only access to the codes is enough for the Codes editor to be offered, while the
    // refused knowledge base permission removes the asset type explorer.
    testing_support::ScopedSession session(sessionWith("4.3.8", true, "No Access", "Read Only", ""));
    widgets::workstationMode().set(true);
    {
        SectionPanel tools(SubMenuContext::Tools);
        EXPECT_FALSE(tools.accordion()) << "financial utilities and system tools need 4.4.2";
    }
    SectionPanel administration(SubMenuContext::Administration);
    EXPECT_FALSE(administration.accordion());
    const QStringList rows = administration.pageRowTitles();
    EXPECT_FALSE(rows.contains("Accounts and Permissions")) << "needs 4.4.2";
    for (const char *title : {"Device Connections", "Link Templates", "Logging"})
        EXPECT_TRUE(rows.contains(title)) << title;

    KnowledgeBaseSection knowledge;
    ASSERT_EQ(knowledge.panels(), (std::vector<KnowledgeBasePanel>{KnowledgeBasePanel::Editors}));
    // With the explorer absent, the editors' panel is at index 0 here rather than at 1 as for a
    // full administrator.
    knowledge.tapHeader(0);
    processPendingEvents();
    EXPECT_EQ(knowledge.editorTitles(), (QStringList{"Codes", "Attribute Editor"}));
    // The button belongs to the explorer's header, so without that panel there is none to find.
    EXPECT_FALSE(knowledge.openInNewButton());
    knowledge.tapHeader(0);
    EXPECT_FALSE(knowledge.openIndex());
    widgets::workstationMode().set(false);
}

TEST(AppDrawerGuiTest, UnfoldingSystemToolsKeepsTheRowsBelowInSight)
{
    FreshWidths fresh;
    testing_support::ScopedSession session(sessionWith("4.4.3", true));
    widgets::workstationMode().set(true);
    // As in the drawer: the section above a stretch, in a column taller than both.
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // Adding the section to the column makes the host its parent, and the host deletes it at the
    // end of the test.
    auto *tools = new SectionPanel(SubMenuContext::Tools);
    column->addWidget(tools);
    column->addStretch(1);
    host.setFixedSize(320, 900);
    host.show();
    processPendingEvents();
    ASSERT_TRUE(tools->accordion());
    // Without any rows the check further down would pass without having looked at anything.
    ASSERT_FALSE(tools->pageRows().empty());
    tools->accordion()->tapHeader(1);
    auto *area = tools->findChild<QScrollArea *>(QStringLiteral("sectionScroll"));
    ASSERT_TRUE(area);
    // Each row's bottom within the scroll view's sight.
    const auto rowsInSight = [&] {
        for (const ContextMenuRow *row : tools->pageRows())
            if (row->mapTo(area->viewport(), QPoint(0, row->height())).y() > area->viewport()->height())
                return false;
        return true;
    };
    // The unfolded panel changes the layout, so the positions are read only after the pending
    // events have run.
    processPendingEvents();
    EXPECT_TRUE(rowsInSight()) << "a row of " << tools->pageRowTitles().join(", ").toStdString()
                               << ", is cut off below the unfolded panel";
    widgets::workstationMode().set(false);
}

TEST(AppDrawerGuiTest, ToolsAccordionAndOldServerExplorer)
{
    FreshWidths fresh;
    testing_support::ScopedSession session(sessionWith("4.4.3", true));
    widgets::workstationMode().set(true);
    SectionPanel tools(SubMenuContext::Tools);
    SubmenuExpandedViews *accordion = tools.accordion();
    ASSERT_TRUE(accordion);
    EXPECT_FALSE(accordion->openIndex());
    accordion->tapHeader(1);
    EXPECT_EQ(accordion->openIndex(), std::optional<int>(1));
    // Opening header 0 closes header 1, as the index holds a single value. A second tap on the
    // open header, further down, empties it again.
    accordion->tapHeader(0);
    EXPECT_EQ(accordion->openIndex(), std::optional<int>(0)) << "one open at a time";
    processPendingEvents();
    ASSERT_TRUE(accordion->header(0));
    EXPECT_TRUE(accordion->header(0)->arrowUp());
    EXPECT_FALSE(accordion->header(1)->arrowUp());
    accordion->tapHeader(0);
    EXPECT_FALSE(accordion->openIndex());
    widgets::workstationMode().set(false);

    // Against 4.3.6 the explorer's header opens the explorer as a page, without a title.
    testing_support::ScopedSession older(sessionWith("4.3.6", false));
    shell_testing::RecordingPresenter recorder;
    KnowledgeBaseSection knowledge;
    ASSERT_EQ(knowledge.panels().size(), 2u);
    ASSERT_TRUE(knowledge.openInNewButton());
    // The click is called by name through Qt's meta-object system, so the test need not know the
    // button's class; a "click" that can be invoked is all it requires.
    QMetaObject::invokeMethod(knowledge.openInNewButton(), "click");
    processPendingEvents();
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].name, QStringLiteral("Asset Type Explorer"));
}
