// The object pages in the client's route table: the object route builds the object page for a
// record key, the desktop tab's close button reaches the page's leave procedure, and the recent
// items home tab is the recent items list.
#include "app/page_wiring.h"
#include "admin/dashboard.h"
#include "form/record_tasks_for_multiple_selection.h"
#include "lists/list_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "pages/object_titles.h"
#include "support/fake_record_controller.h"
#include "route_window.h"

#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/runtime/provider.h"
#include "pages/favourite_item.h"
#include "pages/find_tool.h"
#include "pages/find_tool_header_view.h"
#include "pages/object_page.h"
#include "pages/recent_items.h"
#include "shell/models/home_tabs.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/views/shell_hooks.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

TEST(ObjectRouteTest, ShowObjectOpensTheObjectPageInATabThatClosesThroughThePage)
{
    static const std::shared_ptr<const meta::MetadataRegistry> registry =
        runTask(meta::MetadataRegistry::load());
    meta::MetadataRegistry::setApplication(registry);
    testing_support::TempAppData appData;
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    meta::ScopedFutureValueStore futures;
    testing_support::FixtureSession session(server);
    testing_support::FakeClock clock;
    shell::Routes::clearTabGuard();
    app::installPages();
    std::unique_ptr<QWidget> recent(shell::PageFactories::current().homeTabPage(nullptr, shell::HomeTabKind::RecentItems));
    EXPECT_TRUE(qobject_cast<pages::RecentItems *>(recent.get())) << "the recent items home tab";
    {
        // The find box, the find tab, the developer's and the stash pages, and the favourite star.
        std::unique_ptr<QWidget> find(shell::PageFactories::current().homeTabPage(nullptr, shell::HomeTabKind::Find));
        EXPECT_TRUE(qobject_cast<pages::FindTool *>(find.get()));
        std::unique_ptr<QWidget> box(shell::ShellHooks::current().findToolHeaderView(nullptr, nullptr));
        EXPECT_TRUE(qobject_cast<pages::FindToolHeaderView *>(box.get()));
        for (const char *name : {"ContextToolPage", "StashPage"}) {
            std::unique_ptr<QWidget> named(shell::PageFactories::current().namedPage(nullptr, {.page = name}));
            EXPECT_EQ(named->metaObject()->className(), "pages::" + std::string(name));
        }
        ASSERT_TRUE(form::recordScaffoldHooks().favouriteItem);
        std::unique_ptr<QWidget> star(form::recordScaffoldHooks().favouriteItem(
            meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), nullptr));
        EXPECT_TRUE(qobject_cast<pages::FavouriteItem *>(star.get()));
        // The dashboard home tab, a saved filter's star and the task panel of a page's selection.
        std::unique_ptr<QWidget> dashboard(shell::PageFactories::current().homeTabPage(nullptr, shell::HomeTabKind::Dashboard));
        EXPECT_TRUE(qobject_cast<admin::Dashboard *>(dashboard.get()));
        std::unique_ptr<QWidget> filterStar(lists::ListDependencies::current().favouriteButton(
            meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 7}), "Pumps"));
        EXPECT_TRUE(qobject_cast<pages::FavouriteItem *>(filterStar.get()));
        QWidget host;
        lists::MultipleSelectionController selection;
        meta::provide(&host, &selection);
        QWidget *tasks = lists::ListDependencies::current().taskPanel(&host, 7);
        ASSERT_TRUE(tasks);
        EXPECT_TRUE(tasks->findChild<form::RecordTasksForMultipleSelection *>());
    }
    // The record frame shows the object pages' title mark and link button.
    auto scaffoldController = std::make_shared<testing_support::FakeRecordController>();
    QWidget frame;
    std::unique_ptr<QWidget> mark(form::recordScaffoldHooks().formTitle(scaffoldController, &frame));
    EXPECT_TRUE(qobject_cast<pages::FormTitle *>(mark.get()));
    std::unique_ptr<QWidget> link(form::recordScaffoldHooks().objectLinkButton(scaffoldController, &frame));
    EXPECT_TRUE(qobject_cast<pages::ObjectLinkActionBarButton *>(link.get()));

    app_testing::RouteWindow window(QSize(1000, 600));
    shell::PageNavigationController &tabs = window.tabs();
    QWidget &root = window.root;
    ASSERT_TRUE(window.tabMode());

    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page) << "the route table builds the object page, not a stand-in";
    ASSERT_TRUE(waitUntil([&] {
        const meta::RecordStatePtr state = page->controller().currentState();
        return state && !state->op() && !state->objectRecord().fields().entries().empty();
    }));
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/GetAsset")).size(), 1);
    EXPECT_FALSE(page->hasUnsavedChanges());
    testing_support::saveScreenshot(page.data(), QStringLiteral("object_route_asset3"));

    // Without edits the close button lets the page go through its record view's leave guard:
    // its tab closes.
    ASSERT_TRUE(form::RecordWillPop::guardOf(page.data())) << "the page's record view has a leave guard";
    tabs.handleCloseTab(tabs.openTabs()[1].key);
    EXPECT_TRUE(waitUntil([&] { return tabs.openTabs().size() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull()) << "the closed tab's page goes";

    shell::PageFactories::install({});
    shell::ShellHooks::install({});
    form::setRecordScaffoldHooks({});
    lists::ListDependencies::install({});
    meta::MetadataRegistry::setApplication(nullptr);
}

} // namespace
