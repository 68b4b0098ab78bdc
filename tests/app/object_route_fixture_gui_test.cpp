// The object pages in the client's route table: the object route builds the object page for a
// record key, the desktop tab's close button reaches the page's leave procedure, and the recent
// items home tab is the recent items list.
#include "admin/dashboard.h"
#include "form/record_tasks_for_multiple_selection.h"
#include "lists/multiple_selection_controller.h"
#include "form/formatted_text.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "form/save_record_button.h"
#include "widgets/notifications/notification_scope.h"
#include "pages/object_links.h"
#include "pages/object_titles.h"
#include "support/fake_record_controller.h"
#include "route_window.h"

#include "api/session/deployment_configuration.h"
#include "meta/future/future_value_store.h"
#include "meta/log/console.h"
#include "meta/keys/object_key.h"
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
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

TEST(ObjectRouteTest, ShowObjectOpensTheObjectPageInATabThatClosesThroughThePage)
{
    app_testing::WiredClient client;
    FixtureServer &server = client.server();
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
        // A narrow card's "copy link" copies the object's deep link.
        const miravolt_api::ObjectKey asset = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3});
        lists::ListDependencies::current().copyObjectLink(&host, asset);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pages::objectLinkText(asset));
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
    // The page shows the record in the record frame: its bar has the object's favourite star,
    // its link and the save-or-tasks choice, and the record's messages have their scope
    // around the tabs.
    ASSERT_TRUE(page->scaffold());
    QStringList actions;
    for (QWidget *action : page->scaffold()->actionWidgets())
        actions << action->metaObject()->className();
    QStringList expected{"pages::FavouriteItem", "pages::ObjectLinkActionBarButton", "form::SaveOrOpenDrawerButton"};
    if (page->scaffold()->rules().changeSubTabWithText)
        expected.prepend("pages::FormTitle");
    EXPECT_EQ(actions, expected);
    EXPECT_TRUE(qobject_cast<widgets::NotificationScope *>(page->scaffold()->body()));
    ASSERT_TRUE(page->tabController()) << "asset 3 has its tabs in the frame's tab view";
    EXPECT_TRUE(page->scaffold()->body()->isAncestorOf(page->tabContent(0)));
    testing_support::saveScreenshot(page.data(), QStringLiteral("object_route_asset3"));

    // Without edits the close button lets the page go through its record view's leave guard:
    // its tab closes.
    ASSERT_TRUE(form::RecordWillPop::guardOf(page.data())) << "the page's record view has a leave guard";
    tabs.handleCloseTab(tabs.openTabs()[1].key);
    EXPECT_TRUE(waitUntil([&] { return tabs.openTabs().size() == 1; }));
    // A closed tab's page goes a moment later.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); })) << "the closed tab's page goes";
}

// An object page whose record cannot be loaded says why where the record would show: an
// action gone from the server, and a saved filter named by a path the client cannot open.
void expectTheLoadFailureShown(const miravolt_api::ObjectKey &key, const std::string &shown)
{
    app_testing::WiredClient client;
    app_testing::RouteWindow window(QSize(1000, 600));
    QPointer<pages::ObjectPage> page = window.showObject(meta::RecordKey(meta::RecordType::Object, key));
    ASSERT_TRUE(page);
    QString text;
    EXPECT_TRUE(waitUntil([&] {
        if (!page)
            return false;
        const auto *failure = page->findChild<QLabel *>(QStringLiteral("recordLoadFailure"));
        text = failure && failure->isVisibleTo(page.data()) ? failure->text() : QString();
        return !text.isEmpty();
    })) << "the page waits on for good";
    EXPECT_TRUE(text.contains(QString::fromStdString(shown))) << text.toStdString();
    if (page)
        testing_support::saveScreenshot(page.data(), QStringLiteral("object_route_load_failed_") +
                                                         QString::fromStdString(shown).replace(' ', '_'));
}

TEST(ObjectRouteTest, AnObjectPageOfAnActionGoneFromTheServerShowsTheFailure)
{
    expectTheLoadFailureShown(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 9999}), "'9999' not found");
}

TEST(ObjectRouteTest, AnObjectPageOfAFilterNamedByAPathShowsTheFailure)
{
    miravolt_api::ObjectKey filter;
    filter.set_objecttype(miravolt_api::ObjectType_Filter);
    filter.set_stringvalue("/Filters/Open Requests");
    expectTheLoadFailureShown(filter, "not implemented");
}

// A deep link in a formatted text opens its object through the client's routes: the object
// page in a new tab.
TEST(DeepLinkRouteTest, ADeepLinkTappedInAFormattedTextOpensTheObjectPage)
{
    app_testing::WiredClient client;
    const api::DeploymentConfiguration previous = api::DeploymentConfiguration::current();
    api::DeploymentConfiguration::install(previous.withDeepLinkHost(QStringLiteral("harbourside.miravolt.test")));
    meta::ConsoleCapture console;

    app_testing::RouteWindow window(QSize(1000, 600));
    auto *text = new form::FormattedText(QStringLiteral("The pump is on Asset 3."), &window.root);
    text->setGeometry(0, 0, 600, 80);
    window.root.show();
    // The mention became a link; a click on it taps it.
    std::optional<QPoint> link;
    for (QTextBlock block = text->document()->begin(); block.isValid() && !link; block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                EXPECT_TRUE(fragment.fragment().charFormat().anchorHref().startsWith(
                    QStringLiteral("miravolt://harbourside.miravolt.test/")));
                QTextCursor cursor(text->document());
                cursor.setPosition(fragment.fragment().position() + 1);
                link = text->cursorRect(cursor).center();
                break;
            }
        }
    }
    ASSERT_TRUE(link) << "the object mention is a link";
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, *link);

    shell::PageNavigationController &tabs = window.tabs();
    ASSERT_TRUE(waitUntil([&] { return tabs.openTabs().size() == 2; })) << console.text();
    auto *page = qobject_cast<pages::ObjectPage *>(tabs.openTabs().back().body.data());
    ASSERT_TRUE(page) << "the object page of the route table";
    ASSERT_TRUE(waitUntil([&] {
        const meta::RecordStatePtr state = page->controller().currentState();
        return state && !state->op();
    }));
    EXPECT_EQ(meta::objectKeyString(page->controller().currentState()->recordKey().objectKey()), "Asset(3)");
    EXPECT_FALSE(console.contains("no route to open"));

    api::DeploymentConfiguration::install(previous);
}

} // namespace
