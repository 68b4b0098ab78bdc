// The route table: the fixed pages with their names, titles, labels and icons, the settings
// page chosen by the server's version, the configuration editors, the connection dialogs and
// the help site.
#include "shell/models/routes.h"

#include "recording_launcher.h"

#include "recording_presenter.h"

#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "platform/url_launcher.h"
#include "session_test_data.h"
#include "shell/start_up.h"
#include "support/fake_clock.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"
#include "run_task.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace shell;
using testing_support::processPendingEvents;
using testing_support::runTask;

namespace {

using shell_testing::RecordingPresenter;

// Records the pages the factories are asked for.
struct RecordingPages {
    // Starts from an empty set of factories, so the ones not assigned here stay unset. The lambdas
    // capture this, so the object must stay where it is while they are installed.
    RecordingPages()
    {
        PageFactories f;
        f.namedPage = [this](QWidget *, const PageFactories::NamedPageArguments &arguments) {
            pages << arguments.page;
            // The widget has no parent, so whoever calls the builder owns it; the tests delete it
            // straight away.
            return new QWidget;
        };
        f.objectListPage = [this](QWidget *, const PageFactories::ListPageArguments &arguments) {
            // The title is added because list pages share one factory: the fleet forecast is
            // recorded as "ObjectListPage Fleet Forecast".
            pages << QStringLiteral("ObjectListPage ") + arguments.title;
            return new QWidget;
        };
        f.objectListEditorPage = [this](QWidget *, const PageFactories::ObjectListEditorArguments &arguments) {
            pages << arguments.listPage;
            // Holds the captions of the latest editor only, so a build without actions leaves the
            // list empty instead of showing those of the build before.
            editorActions.clear();
            for (const auto &[caption, action] : arguments.actions)
                editorActions << caption;
            return new QWidget;
        };
        f.hierarchyEditorPage = [this](QWidget *, const PageFactories::HierarchyEditorArguments &arguments) {
            // Keeps the callbacks along with the captions, so a test can run an option without a
            // real menu.
            hierarchyOptions = arguments.options;
            return new QWidget;
        };
        f.dialogPage = [this](QWidget *, const PageFactories::DialogPageArguments &arguments) {
            // Unlike the hierarchy options, these accumulate, so tests look at the last entry.
            dialogs.push_back(arguments);
            return new QWidget;
        };
        PageFactories::install(f);
    }
    // Installs an empty set rather than restoring an earlier one. This also clears factories a
    // test installed later itself, whose lambdas refer to that test's locals.
    ~RecordingPages() { PageFactories::install({}); }
    QStringList pages;
    QStringList editorActions;
    std::vector<std::pair<QString, std::function<void()>>> hierarchyOptions;
    std::vector<PageFactories::DialogPageArguments> dialogs;
};

// The current API session for the version gates.
struct ScopedApiSession {
    // Saves the dependencies in force before replacing them, so scopes can follow one another or
    // nest as long as they end in reverse order.
    explicit ScopedApiSession(std::string version, std::string knowledge = "")
        : session(session_testing::apiSession(session_testing::info(),
                                              session_testing::summary(std::move(version), "", std::move(knowledge)))),
          previous(api::SessionDependencies::current())
    {
        // Works on a copy of the current dependencies, so everything but the session lookup keeps
        // its behaviour.
        api::SessionDependencies d = previous;
        // Hands out a pointer to the member, which is valid only during this object's life; the
        // destructor takes the lookup away again.
        d.currentApiSession = [this] { return &session; };
        api::SessionDependencies::install(d);
    }
    ~ScopedApiSession() { api::SessionDependencies::install(previous); }
    api::MiravoltApiSession session;
    api::SessionDependencies previous;
};

// Expected icons are compared whole, so the size matters too: a glyph without a size does not
// equal the same glyph with size 16.
widgets::IconSpec glyph(char32_t codePoint, std::optional<int> size = std::nullopt)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Glyph;
    spec.glyph = widgets::fontAwesomeGlyph(codePoint);
    spec.size = size;
    return spec;
}

// The counterpart for picture assets; the kind is set as well because the comparison covers it.
widgets::IconSpec image(const QString &asset, std::optional<int> size = std::nullopt)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Image;
    spec.asset = asset;
    spec.size = size;
    return spec;
}

// What a request shows as its tab: the title (derived from the name when none is given) and
// the label (the title when none is given).
QString shownTitle(const RouteRequest &r)
{
    // For example, an untitled "/prepare_geopackage_import" shows as "Prepare_geopackage_import":
    // the slash goes, the first letter is raised and the underscores stay.
    return r.title.isEmpty() ? Routes::titleFromRouteName(r.name) : r.title;
}

QString shownLabel(const RouteRequest &r)
{
    // Falls back through shownTitle, so a request with neither label nor title still ends up with
    // the text derived from its name.
    return r.semanticLabel.isEmpty() ? shownTitle(r) : r.semanticLabel;
}

} // namespace

// Opening a route only records a request, since the presenter shows nothing. The page is made in a
// second step, when the test calls the request's builder, and the factories then note which page
// was asked for.
TEST(RouteTableTest, EveryPageRouteHasItsNameTitleLabelIconAndPage)
{
    RecordingPresenter recorder;
    RecordingPages pages;
    QWidget context;
    using Open = std::function<QCoro::Task<void>(QWidget *)>;
    // An empty icon is an expectation of its own: the request must then carry no icon.
    struct Case {
        Open open;
        QString name;
        QString title;
        QString label;
        std::optional<widgets::IconSpec> icon;
        QString page;
    };
    const QString none;
    // The link templates and the user management share the name "/services_administration", so
    // their title, label and page are what tells them apart. The fleet forecast needs a lambda
    // because its function takes a query as well.
    const Case cases[] = {
        {&Routes::showLogFile, "/logfile", "Logfile", "Logfile", {}, "LogFilePage"},
        {&Routes::showLinkManagementPage, "/services_administration", "Link Templates", "Link Templates", {},
         "CustomHyperlinkTemplateManagementPage"},
        {&Routes::showServicesAdministrationPage, "/services_administration", "User Management", "User Management", {},
         "ServicesAdministrationPage"},
        {&Routes::showDeviceConnections, "/device_connections", "Device Connections", "Device Connections", {},
         "DeviceConnectionsPage"},
        {&Routes::showCreateToken, "/create_api_token", "Create token", "Create token", {}, "CreateTokenPage"},
        {&Routes::showContextTool, "/context_tool", "Context_tool", "Context_tool", {}, "ContextToolPage"},
        {&Routes::showZIREPlusConnectorPage, "/zire_plus_connector", "ZIRE+ Connector", "ZIRE+ Connector",
         image("images/icons/zire-logo.png", 18), "ZIREPlusConnectorConfigurationPage"},
        {&Routes::showStash, "/stash", "Stash", "Stash", image("images/icons/stash.svg"), "StashPage"},
        {[](QWidget *c) { return Routes::showFleetForecastPage(c, query::ContextQuery()); }, "/fleet-forecast",
         "Fleet Forecast", "Fleet Forecast", glyph(0xF0D1, 16), "ObjectListPage Fleet Forecast"},
        {&Routes::showImport, "/imports", "Imports", "Imports", {}, "ImportPage"},
        {&Routes::showDownloads, "/downloads", "Downloads", "Downloads", glyph(0xF019), "DownloadOfflineDataProgressPage"},
        {&Routes::showTroubleShooting, "/troubleshooting", "Troubleshooting", "Troubleshooting", {},
         "TroubleShootingPage"},
        {&Routes::showSettings, "/settings", "Settings", "Settings", glyph(0xF013), "SettingsPage"},
        {&Routes::showTeamSupport, "/support", "Support", "Support", {}, "TeamSupportPage"},
        {&Routes::showNewMiravoltAccountPage, "/new_miravolt_account", "New Miravolt Account", "New Miravolt Account",
         {}, "NewMiravoltAccountPage"},
        {&Routes::showGrantUserAccessToOrganisationPage, "/grant_user_access_to_organisation",
         "Grant a user access to your organisation", "Grant a user access to your organisation", {}, "UserGrantPage"},
        {&Routes::showLicenceManagementPage, "/licence_management", "Organisation Users", "Organisation Users", {},
         "LicenceManagementPage"},
        {&Routes::showUserSessionsPage, "/current-user-sessions", "Current User Sessions", "Current User Sessions", {},
         "CurrentUserSessionsPage"},
    };
    for (const Case &c : cases) {
        const std::size_t before = recorder.requests.size();
        runTask(c.open(&context));
        // One more than before proves that the call made exactly one request; it also guards the
        // back() that follows.
        ASSERT_EQ(recorder.requests.size(), before + 1) << c.name.toStdString();
        // Refers into the presenter's vector, so it must not be used after the next route is
        // opened, which may move the elements.
        const RouteRequest &r = recorder.requests.back();
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(shownTitle(r), c.title) << c.name.toStdString();
        EXPECT_EQ(shownLabel(r), c.label) << c.name.toStdString();
        EXPECT_EQ(r.icon, c.icon) << c.name.toStdString();
        // Building is what calls the factory. The returned widget has no owner, so it is deleted
        // at once.
        delete r.builder(&context);
        EXPECT_EQ(pages.pages.back(), c.page) << c.name.toStdString();
    }

    // The GeoPackage import's label is empty: its title identifies the tab.
    runTask(Routes::showPrepareGeoPackageImport(&context, miravolt_api::JobState()));
    EXPECT_EQ(recorder.requests.back().name, QStringLiteral("/prepare_geopackage_import"));
    EXPECT_EQ(shownTitle(recorder.requests.back()), QStringLiteral("Prepare_geopackage_import"));
    // Checks the raw label, because shownLabel would hide the difference by falling back to the
    // title.
    EXPECT_TRUE(recorder.requests.back().semanticLabel.isEmpty());
}

TEST(RouteTableTest, TheSettingsPageIsChosenByTheServerVersionWhenBuilt)
{
    RecordingPresenter recorder;
    RecordingPages pages;
    QWidget context;
    runTask(Routes::showSettings(&context));
    // Copied out of the request so that one and the same builder can run under two sessions.
    const PageBuilder build = recorder.requests.back().builder;
    {
        // The block ends this session before the next one is installed, so each restores the right
        // predecessor. 4.3.1 is the last version tested that still gets the old page.
        ScopedApiSession older("4.3.1");
        delete build(&context);
        EXPECT_EQ(pages.pages.back(), QStringLiteral("SettingsPage"));
    }
    {
        // From 4.3.2 the other page is built, although the route was opened only once: the version
        // is read at build time, not when the route is opened.
        ScopedApiSession newer("4.3.2");
        delete build(&context);
        EXPECT_EQ(pages.pages.back(), QStringLiteral("SystemOptionsSettingPage"));
    }
}

// Uses a real tab controller instead of the recording presenter, because the point is how two
// requests with the same route name are kept apart: a match by name alone would leave just one tab
// for both.
TEST(RouteTableTest, TheTwoAdministrationPagesOpenTwoTabs)
{
    testing_support::FakeClock clock;
    widgets::ScopedLayoutState layout(false, true, widgets::DeviceWidth::Wide);
    QWidget root;
    PageNavigationController tabs(&root);
    // The routes get only a widget, so the controller has to be provided on it before the first
    // one is opened.
    meta::provide(&root, &tabs);
    auto *home = new QWidget;
    home->setProperty("homePage", true);
    runTask(tabs.addTab(home, QStringLiteral("/")));
    // The guard is cleared ahead of each open, so that state left by an earlier open cannot affect
    // the next one.
    Routes::clearTabGuard();
    runTask(Routes::showLinkManagementPage(&root));
    processPendingEvents();
    Routes::clearTabGuard();
    runTask(Routes::showServicesAdministrationPage(&root));
    processPendingEvents();
    // The home tab plus the two pages; home sits at index 0, so the new tabs are at 1 and 2 in the
    // order they were opened.
    ASSERT_EQ(tabs.openTabs().size(), 3u);
    EXPECT_EQ(tabs.openTabs()[1].semanticLabel, QStringLiteral("Link Templates"));
    EXPECT_EQ(tabs.openTabs()[2].semanticLabel, QStringLiteral("User Management"));
    // Lets fake time pass while the controller and its tabs still exist, then clears the guard so
    // that its state does not carry over into the next test.
    clock.advance(std::chrono::seconds(2));
    Routes::clearTabGuard();
}

TEST(RouteTableTest, ListEditorsOpenOnTheirKeysWithTheirActions)
{
    RecordingPresenter recorder;
    RecordingPages pages;
    QWidget context;

    // A bracketed list in the string value stands for several selected objects, here 1 and 2, for
    // which there is no single object to open the editor on.
    const miravolt_api::ObjectKey selection =
        meta::objectKeyFor(miravolt_api::ObjectType_Contractor, {.stringValue = "[1, 2]"});
    runTask(Routes::showObjectListEditorView(&context, QStringLiteral("ContractorListPicker"),
                                             meta::RecordKey(meta::RecordType::Object, selection), "L", "T"));
    EXPECT_TRUE(recorder.requests.empty()) << "a multiple selection opens nothing";

    runTask(Routes::showUserAccountsEditor(&context));
    {
        const RouteRequest &r = recorder.requests.back();
        EXPECT_EQ(r.name, QStringLiteral("/view"));
        EXPECT_EQ(r.title, QStringLiteral("User Accounts"));
        EXPECT_EQ(r.semanticLabel, QStringLiteral("User Accounts"));
        ASSERT_TRUE(r.routeData);
        EXPECT_EQ(r.routeData->objectKey().objecttype(), miravolt_api::ObjectType_User);
        // The users' root is a string key, unlike the contractors and codes below, whose integer
        // value is 0.
        EXPECT_EQ(r.routeData->objectKey().stringvalue(), "/") << "the root key of the users";
        EXPECT_TRUE(r.routeData->typeParameter().empty());
        delete r.builder(&context);
        EXPECT_EQ(pages.pages.back(), QStringLiteral("AccountsExplorer"));
    }

    // The two rounds differ in the session's knowledge alone: "Edit" offers the action for a new
    // contractor and "ReadOnly" offers none.
    for (const auto &[knowledge, actions] : {std::pair{"Edit", QStringList{"New Contractor"}},
                                             std::pair{"ReadOnly", QStringList{}}}) {
        // Stays installed through both the open and the build, so the permission holds at
        // whichever of the two it is read.
        ScopedApiSession session("4.3.8", knowledge);
        runTask(Routes::showContractorEditor(&context));
        const RouteRequest &r = recorder.requests.back();
        EXPECT_EQ(r.title, QStringLiteral("Contractors"));
        EXPECT_EQ(r.routeData->objectKey().objecttype(), miravolt_api::ObjectType_Contractor);
        // The editor opens on the type and not on one contractor. A protobuf integer that was
        // never set also reads as 0.
        EXPECT_EQ(r.routeData->objectKey().int32value(), 0);
        delete r.builder(&context);
        EXPECT_EQ(pages.pages.back(), QStringLiteral("ContractorListPicker"));
        EXPECT_EQ(pages.editorActions, actions) << knowledge;
    }

    runTask(Routes::showCodeEditor(&context));
    {
        const RouteRequest &r = recorder.requests.back();
        EXPECT_EQ(r.title, QStringLiteral("Code Editor"));
        EXPECT_EQ(r.semanticLabel, QStringLiteral("Code Editor"));
        // The code editor's key is read from objectKey, whereas the two list editors above carry
        // theirs in routeData.
        EXPECT_EQ(r.objectKey->objecttype(), miravolt_api::ObjectType_Code);
        EXPECT_EQ(r.objectKey->int32value(), 0);
    }

    const meta::RecordKey library(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 1}));
    // Has a type and id of its own (5, against 1 for the library), so passing the wrong one of the
    // two keys on to the page would show in the last check.
    const miravolt_api::ObjectKey pinned = meta::objectKeyFor(miravolt_api::ObjectType_ResourceE, {.id = 5});
    std::optional<PageFactories::ObjectPageArguments> seen;
    // Starts empty, so from here on the recording factories are replaced and pages notes nothing
    // more; the object page is the one factory this part needs.
    PageFactories f;
    f.objectPage = [&](QWidget *, const PageFactories::ObjectPageArguments &arguments) {
        seen = arguments;
        return new QWidget;
    };
    PageFactories::install(f);
    runTask(Routes::showResourceLibraryEditor(&context, library, pinned));
    EXPECT_EQ(recorder.requests.back().name, QStringLiteral("/view"));
    EXPECT_EQ(recorder.requests.back().title, QStringLiteral("Resource Library"));
    delete recorder.requests.back().builder(&context);
    // Stops here if the builder never reached the object page, since the lines below read through
    // the optional.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isVerticalTab);
    ASSERT_TRUE(seen->resourceLibraryFor);
    // Compares the text forms of the keys. The page must receive the pinned key it was opened for,
    // not the library's.
    EXPECT_EQ(meta::objectKeyString(*seen->resourceLibraryFor), meta::objectKeyString(pinned));
}

namespace {

// Stands in for the controller behind a hierarchy editor: it notes which kind of creation an
// option triggers and creates nothing.
struct RecordingController final : HierarchyEditorController {
    explicit RecordingController(miravolt_api::ObjectType t) : type(t) {}
    miravolt_api::ObjectType objectType() const override { return type; }
    // The type's number is part of the name, so every type gives a different label and a label
    // taken from another controller would be noticed.
    QString objectName() const override { return QStringLiteral("Name of %1").arg(int(type)); }
    std::optional<miravolt_api::ObjectKey> currentFocusKey() const override { return focus; }
    void createFromRoot() override { calls << QStringLiteral("root"); }
    void createFromParent() override { calls << QStringLiteral("parent"); }
    miravolt_api::ObjectType type;
    std::optional<miravolt_api::ObjectKey> focus;
    QStringList calls;
};

} // namespace

// Runs every option's callback as well as comparing captions, because two options with swapped
// actions would still look right by caption alone.
TEST(RouteTableTest, HierarchyEditorsReplaceWithTheirOptionsInOrder)
{
    RecordingPresenter recorder;
    RecordingPages pages;
    std::shared_ptr<RecordingController> controller;
    std::optional<miravolt_api::ObjectKey> focus;
    // Starts from the factories already installed, so the recording hierarchy page stays in use
    // and just the controller factory is added.
    PageFactories f = PageFactories::current();
    // Called anew for each editor, so calls starts empty every time. The test keeps a share of the
    // controller to read it after the page is gone.
    f.hierarchyController = [&](miravolt_api::ObjectType type) {
        controller = std::make_shared<RecordingController>(type);
        // The focus is copied when the controller is created; changing the outer variable affects
        // only editors opened afterwards.
        controller->focus = focus;
        return controller;
    };
    PageFactories::install(f);
    QWidget context;
    using Open = std::function<QCoro::Task<void>(QWidget *)>;
    struct Case {
        Open open;
        miravolt_api::ObjectType type;
        QString title;
        std::optional<widgets::IconSpec> icon;
        QStringList options;
        // What each option runs, in order.
        QStringList calls;
    };
    // The order is not the same for all editors: functions and action categories put the top level
    // option first, the other three put it second. For locations, "New Location" must log "parent"
    // and "New Top Level Location" then "root".
    const Case cases[] = {
        {&Routes::functionsObjectHierarchyEditorView, miravolt_api::ObjectType_Function, "Function Editor",
         image("images/icons/function.png"), {"New Top Level Function", "New Function"}, {"root", "parent"}},
        {&Routes::organisationUnitsObjectHierarchyEditorView, miravolt_api::ObjectType_OrganisationUnit,
         "Organisation Editor", image("images/icons/organisation-unit-group.png"),
         {"New Organisation Unit", "New Top Level Organisation Unit"}, {"parent", "root"}},
        {&Routes::locationsObjectHierarchyEditorView, miravolt_api::ObjectType_Location, "Location Editor",
         image("images/icons/location.png"), {"New Location", "New Top Level Location"}, {"parent", "root"}},
        {&Routes::showActionCategoryEditor, miravolt_api::ObjectType_ActionCategory, "Action Category",
         image("images/icons/action_category.png"), {"Top Level Category", "Category"}, {"root", "parent"}},
        {&Routes::hierarchiesObjectHierarchyEditorView, miravolt_api::ObjectType_Hierarchy, "Hierarchies",
         glyph(0xF0E8), {"New Item", "New Hierarchy"}, {"parent", "root"}},
    };
    for (const Case &c : cases) {
        runTask(c.open(&context));
        const RouteRequest &r = recorder.requests.back();
        const std::string name = c.title.toStdString();
        EXPECT_EQ(r.name, QStringLiteral("/view")) << name;
        // These editors ask to replace, and they carry their key in objectKey with no routeData.
        EXPECT_TRUE(r.replace) << name;
        EXPECT_FALSE(r.routeData) << name;
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.icon, c.icon) << name;
        ASSERT_TRUE(r.objectKey);
        EXPECT_EQ(r.objectKey->objecttype(), c.type) << name;
        // The string "*" is the key used for a whole hierarchy, in place of an id.
        EXPECT_EQ(r.objectKey->stringvalue(), "*") << name;
        EXPECT_EQ(r.semanticLabel, controller->objectName()) << "the label is the controller's object name";
        // The page is deleted before the options run, so their callbacks must not depend on it.
        delete r.builder(&context);
        QStringList captions;
        for (const auto &[caption, run] : pages.hierarchyOptions) {
            captions << caption;
            // Runs in list order, so the controller's log can be compared directly with the
            // expected calls.
            run();
        }
        EXPECT_EQ(captions, c.options) << name;
        EXPECT_EQ(controller->calls, c.calls) << name;
    }

    // Set after the loop, so that the cases above ran without a focus. The next controller created
    // takes over this selection of 3 and 4.
    focus = meta::objectKeyFor(miravolt_api::ObjectType_Location, {.stringValue = "[3, 4]"});
    const std::size_t before = recorder.requests.size();
    runTask(Routes::locationsObjectHierarchyEditorView(&context));
    // The controller is asked for its focus before anything is presented, so the request count has
    // to stay the same.
    EXPECT_EQ(recorder.requests.size(), before) << "focused on a multiple selection: nothing opens";
}

// Checks that the type in a pinned item's key picks the editor. No controller factory is installed
// here, so the hierarchy editors must also present their request without one.
TEST(RouteTableTest, PinnedEditorItemsOpenTheirEditors)
{
    RecordingPresenter recorder;
    RecordingPages pages;
    QWidget context;
    struct Case {
        miravolt_api::ObjectType type;
        QString title;
    };
    const Case cases[] = {
        {miravolt_api::ObjectType_ActionCategory, "Action Category"},
        {miravolt_api::ObjectType_Contractor, "Contractors"},
        {miravolt_api::ObjectType_Code, "Code Editor"},
        {miravolt_api::ObjectType_Location, "Location Editor"},
        {miravolt_api::ObjectType_OrganisationUnit, "Organisation Editor"},
        {miravolt_api::ObjectType_Function, "Function Editor"},
        {miravolt_api::ObjectType_User, "User Accounts"},
    };
    for (const Case &c : cases) {
        // The id 3 is the same for every type, so nothing but the type can lead to the different
        // titles.
        const meta::PinnedItem item{QStringLiteral("Pinned"), {}, {}, meta::objectKeyFor(c.type, {.id = 3}), {}};
        runTask(Routes::openPinned(&context, item));
        ASSERT_FALSE(recorder.requests.empty());
        EXPECT_EQ(recorder.requests.back().title, c.title);
        // Emptied so that the check at the top of the next round proves a new request and cannot
        // pass on an old one.
        recorder.requests.clear();
    }
}

// No recording presenter here: the dialogs go onto real navigators, one nested in a page of the
// other, to show which of the two they choose.
TEST(RouteTableTest, ConnectionDialogsShowOnTheNearestNavigatorUntilClosed)
{
    RecordingPages pages;
    widgets::Navigator root;
    root.resize(1000, 700);
    auto *page = new QWidget;
    root.push(page);
    // Being a child of the root navigator's page makes this the nearer one for a widget inside it.
    auto *inner = new widgets::Navigator(page);
    inner->resize(900, 600);
    auto *innerPage = new QWidget;
    inner->push(innerPage);

    using Open = std::function<QCoro::Task<void>(QWidget *)>;
    struct Case {
        Open open;
        QString page;
        QString title;
        QString flowId;
        // Distance of the close button from the right, checked in the wide layout only: 16 for the
        // credentials page and 30 for the connection flows.
        int closeInset;
    };
    const Case cases[] = {
        {&Routes::showManageTRIMCredentialsPage, "ConfigureTrimCredentialsPage", "", "", 16},
        {&Routes::showConnectQuillanCivicaFlowDialog, "ConnectFlowPage", "Connect Quillan Civica Flow Integration",
         "6d6076e3-cdad-4ad1-afbd-c796c43bd590", 30},
        {&Routes::showConnectBrinemoorIntegrationTech1Dialog, "ConnectFlowPage", "Connect Brinemoor Tech 1 Integration",
         "8fa7d88e-d825-4114-b277-910874de1ced", 30},
        {&Routes::showConnectTarrowmereNSWIntegrationTech1Dialog, "ConnectFlowPage",
         "Connect Tarrowmere NSW Tech 1 Integration", "2cea584e-fd8e-4051-a305-eefdc4a04f82", 30},
        {&Routes::showConnectOckridgeIntegrationTech1Dialog, "ConnectFlowPage", "Connect Ockridge Tech 1 Integration",
         "18e30486-3a3c-493c-b364-9496333a7c59", 30},
        {&Routes::showConnectDunmarrowF1IntegrationDialog, "ConnectFlowPage", "Connect Dunmarrow F1 Integration",
         "17b1c86b-9d54-499a-9570-7ec26d58e27f", 30},
        {&Routes::showConnectCorrabinOracleFusionIntegrationDialog, "ConnectFlowPage",
         "Connect Corrabin Oracle Fusion Integration", "f46ca181-45fc-48d6-9494-acec7d44960d", 30},
        {&Routes::showConnectTindlevaleTech1IntegrationDialog, "ConnectFlowPage", "Connect Tindlevale Tech 1 Integration",
         "FD447473-EA60-47A7-92D7-D3A816719DCE", 30},
        {&Routes::showConnectCivicaFlowDialog, "ConnectFlowPage", "Connect Civica Flow Integration",
         "E49F8856-19DC-4617-BD56-5E881CDB4C4B", 30},
    };
    // Every dialog is shown twice, because the wide layout gives it a close button and the narrow
    // one does not.
    for (bool workstation : {true, false}) {
        widgets::ScopedLayoutState layout(false, workstation,
                                          workstation ? widgets::DeviceWidth::Wide : widgets::DeviceWidth::Narrow);
        for (const Case &c : cases) {
            const std::string name = c.title.isEmpty() ? c.page.toStdString() : c.title.toStdString();
            bool closed = false;
            // Detached rather than run to its end, since the task finishes only once the dialog is
            // closed. The lambda is a named local because the coroutine keeps using its captures
            // after the call has returned.
            const auto open = [&]() -> QCoro::Task<void> {
                QCoro::Task<void> shown = c.open(innerPage);
                co_await std::move(shown);
                closed = true;
            };
            runDetached(open());
            processPendingEvents();
            ASSERT_TRUE(inner->topIsDialog()) << name;
            // The root still holds just the page pushed at the start.
            EXPECT_EQ(root.routeCount(), 1) << "not on the root navigator: " << name;
            EXPECT_EQ(pages.dialogs.back().page, c.page);
            EXPECT_EQ(pages.dialogs.back().title, c.title);
            EXPECT_EQ(pages.dialogs.back().flowId, c.flowId);
            // Taken while the dialog is on top; the button is searched inside it, so one elsewhere
            // in the window cannot be found by mistake.
            QWidget *dialog = inner->topRoute();
            auto *close = dialog->findChild<QToolButton *>(QStringLiteral("dialogCloseButton"));
            if (workstation) {
                ASSERT_TRUE(close) << name;
                EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
                EXPECT_EQ(close->property("rightInset").toInt(), c.closeInset) << name;
                // Shows that the task is still waiting, so that the true value after the click can
                // only come from closing.
                EXPECT_FALSE(closed);
                close->click();
            } else {
                EXPECT_FALSE(close) << "no close button of its own in the narrow layout: " << name;
                // Without a button the dialog is taken off through the navigator, and this too
                // must complete the waiting task.
                inner->pop();
            }
            // The waiting coroutine resumes through the event loop, so closed is read after events
            // have been processed.
            processPendingEvents();
            EXPECT_TRUE(closed) << name;
            EXPECT_FALSE(inner->topIsDialog());
        }
    }
}

TEST(RouteTableTest, HelpOpensTheConfiguredSite)
{
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher scoped(launcher);
    // Kept to be installed again at the end, because the configuration is shared beyond this test.
    const api::DeploymentConfiguration previous = api::DeploymentConfiguration::current();
    api::DeploymentConfiguration configuration = previous;
    configuration.setHelpSiteAddress(std::nullopt);
    api::DeploymentConfiguration::install(configuration);
    runTask(Routes::launchHelp());
    // A missing address is a normal case: the call ends without launching and without an error.
    EXPECT_TRUE(launcher.launched.empty()) << "no address, nothing launched";
    configuration.setHelpSiteAddress(QStringLiteral("https://help.example.test/miravolt"));
    api::DeploymentConfiguration::install(configuration);
    runTask(Routes::launchHelp());
    // Comparing the whole list proves a single launch over both calls, with the address unchanged.
    EXPECT_EQ(launcher.launched, std::vector<QUrl>{QUrl(QStringLiteral("https://help.example.test/miravolt"))});
    api::DeploymentConfiguration::install(previous);
}
