// The explorers in a test window against the fixture server's trees: two asset explorers
// (the home tab's and the drawer's) follow one focus and "New Asset" runs the registry's
// command for the focused parent; offline the bar keeps only "Open in new"; the resource
// library's tabs and their bars; a type explorer on an older server has no bar. Screenshots.
#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/explorers.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/new_explorer_action_bars.h"
#include "explorers/object_list_editor_view_provider.h"

#include "api/session/session_dependencies.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/enumeration_value.h"
#include "pages/object_page.h"
#include "record/current_object.h"
#include "shell/models/routes.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/icons/image_icon.h"

#include "hierarchy_browser_test_support.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace explorers_fixture_gui_tests {

using explorers::HierarchyExplorer;
using hierarchy_browser_testing::rowsText;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using testing_support::processPendingEvents;
using testing_support::waitFor;
using namespace miravolt_api;

// Writes down every route request instead of showing it, for its lifetime.
class RecordedRoutes final : public shell::RoutePresenter {
public:
    // The presenter is a global hook holding a plain pointer to this object, so the destructor
    // must clear it. It is set to null, not to an earlier presenter.
    RecordedRoutes() { shell::setRoutePresenter(this); }
    ~RecordedRoutes() override { shell::setRoutePresenter(nullptr); }
    QCoro::Task<void> present(QWidget *, shell::RouteRequest request) override
    {
        // The request is kept whole, including its builder, so a test can build the page itself
        // later.
        requests.push_back(std::move(request));
        co_return;
    }
    std::vector<shell::RouteRequest> requests;
};

// A registry command that records the callers it runs for.
class RecordingCommand final : public record::RecordCommandViewModel {
public:
    // Commands share one list through a shared pointer: run is const, and the registry provider
    // makes new command objects on each call, yet their runs must end up in one place.
    RecordingCommand(std::string caption, std::shared_ptr<std::vector<record::CallerParameters>> runs)
        : m_caption(std::move(caption)), m_runs(std::move(runs))
    {
    }
    std::string caption() const override { return m_caption; }
    QCoro::Task<void> run(QObject *, record::CallerParameters parameters, record::RecordController *) const override
    {
        m_runs->push_back(std::move(parameters));
        co_return;
    }

private:
    std::string m_caption;
    std::shared_ptr<std::vector<record::CallerParameters>> m_runs;
};

class ExplorersFixtureGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so whatever an earlier test left in it is reset
        // first.
        server.reset();
        // The organisation of the profile: its root rows are hidden and open by themselves.
        recorder.organisation = "Harbourside";
        // The current hierarchy focus outlives a test too. Without the blur, an explorer could
        // load a branch remembered by the previous test instead of the root.
        record::currentHierarchyFocus().blur();
        processPendingEvents();
        // The provider captures its own copy of the shared pointer, so the list it writes to stays
        // alive for as long as the provider does. The ids here are what ends up in a run's type
        // parameter, for example "new_asset".
        previousRegistry = record::setRecordCommandRegistryProvider([runs = runs] {
            auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
            for (const auto &[id, caption] : std::vector<std::pair<std::string, std::string>>{
                     {"new_asset", "New Asset"},
                     {"new_top_level_labour_command", "New Top Level Labour"},
                     {"new_labour_command", "New Labour"}})
                entries->push_back({id, {ObjectType_None}, std::make_shared<RecordingCommand>(caption, runs)});
            return record::RecordCommandRegistry(entries);
        });
        window.resize(760, 520);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the window and its explorers still
        // exist while the registry is restored and the focus blurred. The pending events are then
        // run while the stores are still there.
        record::setRecordCommandRegistryProvider(previousRegistry);
        api::SessionDependencies::install({});
        record::currentHierarchyFocus().blur();
        processPendingEvents();
    }
    template <typename Explorer, typename... Args>
    Explorer *add(Args &&...args)
    {
        // The window is appended as the last constructor argument and so becomes the parent and
        // owner; callers pass just the arguments before it.
        auto *explorer = new Explorer(std::forward<Args>(args)..., &window);
        window.layout()->addWidget(explorer);
        return explorer;
    }
    void show()
    {
        window.show();
        // Leaves this helper alone on failure; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        processPendingEvents();
    }
    // Until the explorer's rows hold `name`.
    static bool showsRow(const HierarchyExplorer &explorer, const std::string &name)
    {
        // waitFor throws when its time runs out. The exception becomes a test failure that prints
        // the rows actually present, and the false result lets the caller stop with its own
        // ASSERT.
        try {
            // The browser may not exist yet when the wait begins, so it is tested before its state
            // is read.
            waitFor([&] { return explorer.browser() && rowsText(*explorer.browser()->state()).find(name) != std::string::npos; });
        } catch (const std::exception &) {
            ADD_FAILURE() << "rows: " << (explorer.browser() ? rowsText(*explorer.browser()->state()) : std::string("no browser"));
            return false;
        }
        return rowsText(*explorer.browser()->state()).find(name) != std::string::npos;
    }
    static explorers::HierarchyListItemData item(const HierarchyExplorer &explorer, const std::string &name)
    {
        // Takes the first row whose header has exactly this name, skipping rows without a header.
        // If there is none, the failure is recorded and an empty item returned.
        for (const explorers::HierarchyBrowserRow &row : explorer.browser()->state()->rows())
            if (row.item.header && row.item.header->objectname() == name)
                return row.item;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    // The bar shown now (a bar built again goes later).
    static QWidget *shownBar(const HierarchyExplorer &explorer)
    {
        // The cast relies on each explorer action bar in these tests being a
        // FocusFollowingExplorerBar; a null bar stays null. The inner bar is replaced on a
        // rebuild, so fetch it again after events have run instead of keeping the pointer.
        auto *bar = static_cast<explorers::FocusFollowingExplorerBar *>(explorer.actionBar());
        return bar ? bar->bar() : nullptr;
    }
    static widgets::BuildButton *barButton(const HierarchyExplorer &explorer, const QString &label)
    {
        QWidget *bar = shownBar(explorer);
        // Buttons are found by object name, a fixed prefix plus the label, for example
        // "explorerBarButton_New Asset". A null result means the bar or the button is absent.
        return bar ? bar->findChild<widgets::BuildButton *>(QStringLiteral("explorerBarButton_") + label) : nullptr;
    }
    static const std::optional<ObjectHeader> &barFocus(const HierarchyExplorer &explorer)
    {
        return static_cast<explorers::FocusFollowingExplorerBar *>(explorer.actionBar())->focusedHeader();
    }

    meta::InMemoryPreferenceStore settingsPreferences;
    // Refers to settingsPreferences, so the order of these two members matters. The same holds for
    // the session built on server, the profiled session built on session, and the dependencies
    // built on recorder.
    meta::ScopedSettingsStore settings{settingsPreferences};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    // The root is captioned with the organisation's name, and its row hidden.
    testing_support::ScopedSession profiled{testing_support::withServicesProfile(
        session.store().model(), session.store().model().apiSession()->fields())};
    explorers::ScopedHierarchyStore hierarchies;
    hierarchy_browser_testing::BrowserRecorder recorder;
    explorers::ScopedHierarchyBrowserDependencies dependencies{recorder.dependencies()};
    std::shared_ptr<std::vector<record::CallerParameters>> runs = std::make_shared<std::vector<record::CallerParameters>>();
    record::RecordCommandRegistryProvider previousRegistry;
    // Declared last and so destroyed first: the explorers it owns go while the stores, session and
    // dependencies above still exist.
    QWidget window;
};

TEST_F(ExplorersFixtureGuiTest, TwoAssetExplorersFollowOneFocusAndNewAssetRunsForTheFocusedParent)
{
    auto *home = add<explorers::AssetExplorer>(false);
    auto *drawer = add<explorers::AssetExplorer>(false);
    show();
    // The asset tree starts on its root, closed; its arrow opens it.
    ASSERT_TRUE(showsRow(*home, "Harbourside*"));
    // The star waited for above is a mark added by rowsText and not part of the name, so the item
    // is looked up without it.
    home->browser()->state()->tapExpander(item(*home, "Harbourside"));
    ASSERT_TRUE(showsRow(*home, "Harbourside Water Treatment Plant"));
    // Only the home explorer's arrow was tapped, yet the drawer must show the plant as well.
    ASSERT_TRUE(showsRow(*drawer, "Harbourside Water Treatment Plant"));
    // The first load focused the root: "New Asset" is there for a top-level asset.
    waitFor([&] { return barFocus(*drawer).has_value(); });
    ASSERT_TRUE(barFocus(*drawer));
    EXPECT_TRUE(meta::isRootObjectKey(barFocus(*drawer)->objectkey()));
    widgets::BuildButton *create = barButton(*drawer, QStringLiteral("New Asset"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(shownBar(*drawer)->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new")));
    EXPECT_FALSE(shownBar(*drawer)->findChild<QMenu *>()) << "one menu entry is a plain button";

    // A focus in the home tab's explorer moves the drawer's along; its bar finds the node.
    home->browser()->state()->tapExpander(item(*home, "Harbourside Water Treatment Plant"));
    ASSERT_TRUE(showsRow(*home, "Pump Station North"));
    // The focus is moved in the home explorer alone. The drawer's bar and its marked row are then
    // checked separately, since each has to follow.
    home->browser()->state()->changeFocus(item(*home, "Pump Station North"));
    waitFor([&] { return barFocus(*drawer) && barFocus(*drawer)->objectname() == "Pump Station North"; });
    ASSERT_TRUE(barFocus(*drawer));
    EXPECT_EQ(barFocus(*drawer)->objectname(), "Pump Station North");
    EXPECT_NE(rowsText(*drawer->browser()->state()).find("Pump Station North*"), std::string::npos)
        << rowsText(*drawer->browser()->state());
    testing_support::saveScreenshot(&window, QStringLiteral("asset_explorers_following_one_focus"));

    // Every settings change builds the bars again, their enabled tests asked anew.
    auto *drawerBar = static_cast<explorers::FocusFollowingExplorerBar *>(drawer->actionBar());
    // A QPointer turns null when its object is deleted, which shows that the bar was replaced and
    // not merely updated.
    const QPointer<explorers::DynamicExplorerActionBar> before = drawerBar->bar();
    // The setting itself has nothing to do with the buttons checked here; it serves as an
    // arbitrary settings change.
    testing_support::runTask(
        meta::setSetting.dispatch(meta::ISettingPtr(meta::enableChildrenOfCompareOperator()->update(true))).wait());
    processPendingEvents();
    EXPECT_TRUE(before.isNull()) << "the bar was built again";
    EXPECT_EQ(barFocus(*drawer)->objectname(), "Pump Station North") << "and keeps its focus";

    // The button found earlier belonged to the deleted bar, so it has to be looked up again before
    // the click.
    create = barButton(*drawer, QStringLiteral("New Asset"));
    ASSERT_TRUE(create);
    QTest::mouseClick(create, Qt::LeftButton);
    processPendingEvents();
    ASSERT_EQ(runs->size(), 1u);
    const record::CallerParameters &run = runs->front();
    // The run names its parent and its command in one key: record type Command, the object key of
    // "Pump Station North" (asset 2), and the registry id as type parameter.
    EXPECT_EQ(run.recordKey.type(), meta::RecordType::Command);
    EXPECT_EQ(meta::objectKeyString(run.recordKey.objectKey()), meta::objectKeyString(meta::objectKeyFor(ObjectType_Asset, {.id = 2})));
    EXPECT_EQ(run.recordKey.typeParameter(), "new_asset");
    // The parent's Permission value travels with the run. It is asserted to be present before it
    // is dereferenced.
    ASSERT_TRUE(run.record.currentValue("Permission"));
    EXPECT_EQ(run.record.currentValue("Permission")->toString(), meta::EnumerationValue(11).toString());

    // A key whose node the cached tree does not hold gives the bar no focus: nothing to create.
    home->state()->makeCurrent(meta::objectKeyFor(ObjectType_Asset, {.id = 999}));
    waitFor([&] { return !barFocus(*drawer).has_value(); });
    // The button must still exist and be disabled; a missing focus does not remove it, unlike
    // going offline below.
    ASSERT_TRUE(barButton(*drawer, QStringLiteral("New Asset")));
    EXPECT_FALSE(barButton(*drawer, QStringLiteral("New Asset"))->isEnabled());

    // Offline only "Open in new" is left, and on the explorer's own page not even that.
    {
        // The environment applies to this block alone and ends with the scope.
        explorers::ScopedExplorerBarEnvironment offline({.offline = [] { return true; }});
        auto *bar = static_cast<explorers::FocusFollowingExplorerBar *>(drawer->actionBar());
        // Swapping the environment does not go through a settings or focus change, so the bar is
        // rebuilt by hand to ask it again.
        bar->rebuild();
        EXPECT_FALSE(barButton(*drawer, QStringLiteral("New Asset")));
        EXPECT_TRUE(bar->bar()->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new")));
        // Built while the offline environment is in force, so this explorer needs no rebuild. The
        // argument true makes it the explorer on its own page.
        auto *own = add<explorers::AssetExplorer>(true);
        processPendingEvents();
        EXPECT_FALSE(shownBar(*own)->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new")));
        EXPECT_FALSE(barButton(*own, QStringLiteral("New Asset")));
        testing_support::saveScreenshot(&window, QStringLiteral("asset_explorers_offline"));
    }
}

TEST_F(ExplorersFixtureGuiTest, TheResourceLibraryTabsShowTheGivenLabourResourceAndOfferTheirEntries)
{
    const ObjectKey electrician = meta::objectKeyFor(ObjectType_ResourceL, {.id = 3});
    // The same labour key goes to all four tabs, but only the labour tab has its type, so the
    // other explorers cannot use it.
    const std::vector<pages::ObjectTabBuilderData> tabs = explorers::ResourceLibraryTabList(electrician);
    ASSERT_EQ(tabs.size(), 4u);
    const std::vector<std::pair<std::string, QString>> expected = {
        {"Labour", QStringLiteral("images/icons/person_resource.png")},
        {"Equipment", QStringLiteral("images/icons/equipment_resource.png")},
        {"Materials", QStringLiteral("images/icons/material_resource.png")},
        {"Contractor", QStringLiteral("images/icons/contractor_resource.png")},
    };
    std::vector<QWidget *> contents;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabs[i].id, expected[i].first);
        EXPECT_EQ(tabs[i].title, expected[i].first);
        QWidget *icon = tabs[i].icon(&window);
        auto *image = qobject_cast<widgets::ImageIcon *>(icon);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->assetPath(), expected[i].second);
        EXPECT_EQ(image->toolTip(), QString::fromStdString(expected[i].first));
        // The icon was built with the window as its parent and is not in the layout; deleting it
        // keeps it from lying over the tab contents in the screenshots.
        delete icon;
        contents.push_back(tabs[i].content(&window));
        window.layout()->addWidget(contents.back());
    }
    show();
    // The provider is looked up from the explorer inside the tab's content, which reaches that
    // tab's own right pane. The labour and equipment tabs are expected to hold different keys at
    // the same time.
    const auto providerOf = [](QWidget *content) {
        return meta::find<explorers::ObjectListEditorViewProvider>(content->findChild<explorers::ResourceLibraryExplorer *>());
    };
    auto *labour = contents[0]->findChild<explorers::ResourceLibraryExplorer *>();
    ASSERT_TRUE(labour && showsRow(*labour, "Trades"));
    // The key arrives when the load completes, which may be after the rows are visible, hence the
    // separate wait.
    waitFor([&] { return providerOf(contents[0])->currentHierarchicalViewRecordKey().objectkey().int32value() == 3; });
    EXPECT_EQ(meta::objectKeyString(providerOf(contents[0])->currentHierarchicalViewRecordKey().objectkey()),
              meta::objectKeyString(electrician))
        << "the labour tab's right pane shows the given resource";
    auto *equipment = contents[1]->findChild<explorers::ResourceLibraryExplorer *>();
    ASSERT_TRUE(equipment && showsRow(*equipment, "Vehicles"));
    EXPECT_FALSE(providerOf(contents[1])->currentHierarchicalViewRecordKey().has_objectkey()) << "the others clear theirs";

    // Labour: both entries in the menu, 48 high; contractor rates: one plain button.
    QMenu *menu = shownBar(*labour)->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    std::vector<std::string> entries;
    for (QAction *action : menu->actions())
        entries.push_back(action->text().toStdString());
    // The menu entries drop the leading "New" of the registered captions: "New Labour" is listed
    // as "Labour". The order is that of the bar, top level first.
    EXPECT_EQ(entries, (std::vector<std::string>{"Top Level Labour", "Labour"}));
    for (QWidget *tile : menu->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^explorerBarMenuEntry_"))))
        EXPECT_EQ(tile->height(), 48);
    auto *contractor = contents[3]->findChild<explorers::ResourceLibraryExplorer *>();
    ASSERT_TRUE(contractor);
    EXPECT_FALSE(shownBar(*contractor)->findChild<QMenu *>());
    EXPECT_TRUE(barButton(*contractor, QStringLiteral("Contractor")));
    testing_support::saveScreenshot(&window, QStringLiteral("resource_library_tabs"));

    // A focus change while the menu is open leaves the menu alone; the bar follows once it closes.
    processPendingEvents();
    auto *bar = static_cast<explorers::FocusFollowingExplorerBar *>(labour->actionBar());
    // Held as a QPointer so the test can see whether the menu survives the focus change and,
    // later, whether another menu has taken its place.
    const QPointer<QMenu> open = bar->bar()->menu();
    // popup returns at once, whereas exec would block here until the menu closed.
    open->popup(labour->actionBar()->mapToGlobal(QPoint(0, 0)));
    processPendingEvents();
    testing_support::saveScreenshot(open, QStringLiteral("resource_library_labour_menu"));
    labour->state()->makeCurrent(meta::objectKeyFor(ObjectType_ResourceL, {.id = 2}));
    processPendingEvents();
    // Checked with ASSERT since the next lines dereference the pointer.
    ASSERT_TRUE(open) << "the open menu stays";
    EXPECT_TRUE(open->isVisible());
    open->close();
    // Waiting for the name alone would not be enough: the bar must also carry a different menu
    // from the one just closed, which shows that the postponed rebuild has taken place.
    waitFor([&] { return bar->focusedHeader() && bar->focusedHeader()->objectname() == "Fitter" && bar->bar() &&
                         bar->bar()->menu() != open.data(); });
    EXPECT_EQ(bar->focusedHeader()->objectname(), "Fitter");
}

TEST_F(ExplorersFixtureGuiTest, ATypeExplorerOnAnOlderServerHasNoBarAndAttributeSetsNeverHaveOne)
{
    // Answers false for every version asked about, so any feature tied to a minimum server version
    // is off. It must be in place before the explorers are built, because they decide then whether
    // to have a bar.
    explorers::ScopedExplorerBarEnvironment older({.apiAtLeast = [](std::string_view) { return false; }});
    auto *types = add<explorers::TypeExplorer>(false, true);
    auto *sets = add<explorers::AttributeSetHierarchy>();
    show();
    EXPECT_FALSE(types->actionBar());
    EXPECT_FALSE(sets->actionBar());
    EXPECT_TRUE(types->selector()->findChild<QWidget *>(QStringLiteral("selectorButtons")))
        << "the selector's own (empty) button row stays";
    // The row of buttons exists as a widget but holds no entries, so leaving out the bar does not
    // change the selector's own structure.
    EXPECT_TRUE(types->selector()->buttons().empty());
    // The attribute set tree still loads; the missing bar does not depend on its rows.
    ASSERT_TRUE(showsRow(*sets, "Asset Type Attribute Sets"));
    testing_support::saveScreenshot(&window, QStringLiteral("type_and_attribute_set_explorers"));
}

TEST_F(ExplorersFixtureGuiTest, OpenInNewOpensTheAssetTypeExplorerPageWithTheOrganisationRoot)
{
    // Installed before the click so that the request is captured. As a local it is removed at the
    // end of the test, before the fixture's window is destroyed.
    RecordedRoutes routes;
    auto *types = add<explorers::TypeExplorer>(false, false);
    show();
    ASSERT_TRUE(types->actionBar()) << "the fixture server is newer than 4.3.7";
    auto *open = shownBar(*types)->findChild<QAbstractButton *>(QStringLiteral("explorerBarIcon_Open in new"));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    processPendingEvents();
    // Checked with ASSERT because the lines below read the first request.
    ASSERT_EQ(routes.requests.size(), 1u);
    EXPECT_EQ(routes.requests[0].name, QStringLiteral("Asset Type Explorer"));
    EXPECT_EQ(routes.requests[0].title, QStringLiteral("Asset Type Explorer"));
    EXPECT_EQ(routes.requests[0].semanticLabel, QStringLiteral("Asset Type Explorer"));
    // The recorder shows no page, so the test builds it from the request. The window becomes its
    // parent, but deleting a child widget takes it out of its parent's list, so the unique_ptr and
    // the window do not both delete it.
    std::unique_ptr<QWidget> page(routes.requests[0].builder(&window));
    auto *own = qobject_cast<explorers::TypeExplorer *>(page.get());
    ASSERT_TRUE(own);
    // The explorer that was clicked was built with false for both arguments, while the opened page
    // has both options on. They are therefore set by the route's builder and not copied from the
    // source.
    EXPECT_TRUE(own->state()->options().openedInOwnTab);
    EXPECT_TRUE(own->state()->options().shouldShowOrganizationRoot);
    EXPECT_FALSE(shownBar(*own)->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new")));
}

} // namespace explorers_fixture_gui_tests
