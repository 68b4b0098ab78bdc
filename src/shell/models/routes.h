#pragma once

// The one way the client opens a page. Every route first becomes a RouteRequest, which the
// presenter in force shows: in the workstation layout as a desktop tab, otherwise pushed on
// the nested navigator of the nearest device scaffold. Tests install a recording presenter.

#include "shell/models/page_navigation_controller.h"

#include "meta/keys/pinned_item.h"
#include "meta/keys/record_key.h"
#include "query/context_query.h"
#include "meta/runtime/clock.h"
#include "widgets/icons/icon_spec.h"
#include "widgets/observable_values.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace miravolt_api {
class JobState;
}

namespace shell {

enum class HomeTabKind;

using PageBuilder = std::function<QWidget *(QWidget *context)>;

struct RouteRequest {
    QString name;
    // A RecordKey for object and command pages, else none.
    std::optional<meta::RecordKey> routeData;
    PageBuilder builder;
    QString title;
    std::optional<widgets::IconSpec> icon;
    std::optional<miravolt_api::ObjectKey> objectKey;
    // Empty: none (the tab is identified by its title).
    QString semanticLabel;
    bool replace = false;
    // A map view's tab-closed notifier: inverted when its tab closes.
    std::function<void()> onTabClosed;
};

class RoutePresenter {
public:
    virtual ~RoutePresenter() = default;
    // Completes, in navigator mode, when the page has closed again; in tab mode once the tab
    // request is handed over.
    virtual QCoro::Task<void> present(QWidget *context, RouteRequest request) = 0;
};

// While the default presenter runs a route's builder for a new desktop tab: the place, hidden
// in the tab body, where the tab's page will show; null at any other time. A builder that makes
// its page there (taking the place, so that a page made inside it does not take it too) spares
// the page's move into the tab body, which styled the whole page again. What is made there
// finds what it would out of the window: the search for provided objects stops at the place
// while it is made, and at the page until its tab is added.
QWidget *takeNewTabPlace();

// The presenter in force (default: tabs or the navigator); null restores the default.
RoutePresenter &routePresenter();
void setRoutePresenter(RoutePresenter *presenter);

// The pages of libraries the shell may not use, one factory per kind; src/app fills them as
// the pages land. Until then each gives a page showing the route name and the title.
struct PageFactories {
    struct ObjectPageArguments {
        meta::RecordKey recordKey;
        std::optional<QString> view;
        bool isNewAction = false;
        bool isVerticalTab = false;
        bool shouldSendEmailWhenActionIsCreatedFromNewDefect = false;
        std::optional<miravolt_api::ObjectKey> resourceLibraryFor;
        // What a new, unsaved object starts from; null for a saved one.
        std::shared_ptr<const google::protobuf::Message> newItem;
    };
    std::function<QWidget *(QWidget *context, const ObjectPageArguments &arguments)> objectPage;
    // `notifyTabClosed` changes when the page's tab closes; the page owns it.
    std::function<QWidget *(QWidget *context, int mapViewId, widgets::ObservableFlag *notifyTabClosed)> mapViewPage;
    std::function<QWidget *(QWidget *context, const QString &viewContext, int filterId, const QString &owner,
                            miravolt_api::FilterType filterType)>
        filterBuilderPage;
    struct ListPageArguments {
        query::ContextQuery query;
        QString title;
        bool filterMode = false;
        std::optional<std::string> userViewContext;
        bool showTotalCount = true;
        std::vector<miravolt_api::ObjectType> objectTypeList;
    };
    std::function<QWidget *(QWidget *context, const ListPageArguments &arguments)> objectListPage;
    std::function<QWidget *(QWidget *context, const ListPageArguments &arguments)> listMapPage;
    // The home page (the search page); it carries the property "homePage" = true.
    std::function<QWidget *(QWidget *context)> homePage;
    // The page of one home tab (dashboard, view manager, explorer, recent items, find tool,
    // map); the barcode tab is the shell's own.
    std::function<QWidget *(QWidget *context, HomeTabKind kind)> homeTabPage;

    // A page of the route table created without arguments ("LogFilePage", "SettingsPage", …).
    struct NamedPageArguments {
        QString page;
        QString routeName;
        QString title;
    };
    std::function<QWidget *(QWidget *context, const NamedPageArguments &arguments)> namedPage;
    std::function<QWidget *(QWidget *context, const miravolt_api::JobState &jobState)> prepareGeoPackageImportPage;

    // An object list editor: the list page ("AccountsExplorer", "ContractorListPicker",
    // "CodeListPicker") over the editor view, with its buttons.
    struct ObjectListEditorArguments {
        QString listPage;
        meta::RecordKey recordKey;
        std::vector<std::pair<QString, std::function<void(QWidget *context)>>> actions;
    };
    std::function<QWidget *(QWidget *context, const ObjectListEditorArguments &arguments)> objectListEditorPage;

    // A hierarchy editor over its controller, with the options of its new-item button.
    struct HierarchyEditorArguments {
        std::shared_ptr<class HierarchyEditorController> controller;
        std::vector<std::pair<QString, std::function<void()>>> options;
    };
    std::function<QWidget *(QWidget *context, const HierarchyEditorArguments &arguments)> hierarchyEditorPage;
    // A new controller of the hierarchy of `type`.
    std::function<std::shared_ptr<HierarchyEditorController>(miravolt_api::ObjectType type)> hierarchyController;

    // The page of a connection dialog: "ConnectFlowPage" with its title and flow id, or
    // "ConfigureTrimCredentialsPage".
    struct DialogPageArguments {
        QString page;
        QString title;
        QString flowId;
    };
    std::function<QWidget *(QWidget *context, const DialogPageArguments &arguments)> dialogPage;

    // A panel of the app drawer, by the name of its view: "AssetExplorer" (both options off),
    // "ViewManager", "ViewManagerHierarchy" (views), "QueriesHierarchy", "TypeExplorer" (the
    // organisation root shown or hidden by `option`), "AttributeSetHierarchy".
    struct DrawerPanelArguments {
        QString panel;
        bool option = false;
    };
    std::function<QWidget *(QWidget *context, const DrawerPanelArguments &arguments)> drawerPanel;

    static const PageFactories &current();
    // The stand-ins every unset member takes.
    static const PageFactories &standIns();
    // Replaces the whole set; unset members take their stand-ins.
    static void install(PageFactories factories);
};

// The controller of a hierarchy editor as the routes see it: its object type and name, the
// key it is focused on, and the two ways of creating an item.
class HierarchyEditorController {
public:
    virtual ~HierarchyEditorController() = default;
    virtual miravolt_api::ObjectType objectType() const = 0;
    virtual QString objectName() const = 0;
    virtual std::optional<miravolt_api::ObjectKey> currentFocusKey() const = 0;
    virtual void createFromRoot() = 0;
    virtual void createFromParent() = 0;
};

// The record commands, reached through the command registry once it exists; until then no id
// is found.
struct CommandRoutes {
    std::function<bool(const std::string &id)> exists;
    std::function<QCoro::Task<void>(QWidget *context, meta::RecordKey key)> runRestored;
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, meta::RecordKey key)> runFromStash;
    std::function<QCoro::Task<void>(QWidget *context, meta::RecordKey key)> openObjectForm;

    static const CommandRoutes &current();
    static void install(CommandRoutes routes);
};

// A saved filter's type as the filter service gives it; none on any failure (the filter
// commands answer it once they land; until then none).
using FilterLoader = std::function<QCoro::Task<std::optional<miravolt_api::FilterType>>(std::int32_t id)>;
void setFilterLoader(FilterLoader load);

// The editors a pinned item of an editor type opens; default: the route table's editors
// (Routes::openPinnedEditor). `key` is the pinned key.
using PinnedEditorOpener = std::function<QCoro::Task<void>(QWidget *context, miravolt_api::ObjectKey key)>;
void setPinnedEditorOpener(PinnedEditorOpener open);

// The active pinned item is no longer active (the pinned-items store's; nothing until it lands).
using PinnedItemDeactivator = std::function<void()>;
void setPinnedItemDeactivator(PinnedItemDeactivator deactivate);

// The time after an accepted tab request during which further ones are dropped.
inline constexpr std::chrono::seconds tabRequestGuard{1};

struct RouteShowOptions {
    std::optional<miravolt_api::ObjectKey> objectKey;
    QString semanticLabel;
    QString title;
};
struct ObjectRouteOptions {
    bool isNewAction = false;
    // The resource library's tabs for this key.
    std::optional<miravolt_api::ObjectKey> resourceLibraryFor;
    bool isVerticalTab = false;
    bool replace = false;
    bool shouldSendEmailWhenActionIsCreatedFromNewDefect = false;
    std::optional<widgets::IconSpec> tabIcon;
    std::optional<QString> view;
    // The entity a new, unsaved object starts from (its page's initial source).
    std::shared_ptr<const google::protobuf::Message> newItem;
};
struct ListRouteOptions {
    std::optional<std::string> filterContext;
    bool filterMode = false;
    bool map = false;
    std::vector<miravolt_api::ObjectType> objectTypeList;
    bool showTotalCount = true;
    std::optional<std::string> userViewContext;
};
struct FilterBuilderRouteOptions {
    int filterId = 0;
    QString filterTitle;
    std::optional<miravolt_api::ObjectKey> objectKey;
    QString owner;
    miravolt_api::FilterType filterType = miravolt_api::FilterType_UserView;
};

class Routes {
public:
    using ShowOptions = RouteShowOptions;
    using ObjectOptions = ObjectRouteOptions;
    using FilterBuilderOptions = FilterBuilderRouteOptions;
    using ListOptions = ListRouteOptions;

    // Every "/" removed, the first character upper-cased and the others lower-cased.
    static QString titleFromRouteName(const QString &name);
    // The workstation layout, unless the context lies in the sign-in pages or the environment
    // selection.
    static bool tabMode(const QWidget *context);

    static QCoro::Task<void> show(QWidget *context, QString name, PageBuilder builder, ShowOptions options = {});
    static QCoro::Task<void> present(QWidget *context, RouteRequest request);
    // Hands a built page to the tab controller above the context; false when the tab guard
    // dropped it.
    static bool addNewTabInTabNavigation(QWidget *page, QString title, QWidget *context,
                                         PageNavigationController::TabOptions options = {});
    // Lets the next tab request through at once (a test starting on a fresh clock).
    static void clearTabGuard();

    // In tab mode it returns at once: an object whose tab is open is focused, a new one's page
    // is made two turns later (its tab waits for the header then).
    static QCoro::Task<void> showObject(QWidget *context, std::optional<QString> title, meta::RecordKey key,
                                        ObjectOptions options = {});
    static QCoro::Task<void> showList(QWidget *context, std::optional<QString> title, query::ContextQuery query,
                                      ListOptions options = {});
    // The query a pinned filter key stands for: a saved filter's (without default criteria)
    // for an integer, the JSON form for a string value; none for any other key.
    static std::optional<query::ContextQuery> contextQueryForKey(const miravolt_api::ObjectKey &key);
    // Opens what a pinned, recent or deep-linked item stands for.
    static QCoro::Task<void> openPinned(QWidget *context, meta::PinnedItem item);
    static QCoro::Task<void> showMapView(QWidget *context, int mapViewId = 0);
    static QCoro::Task<void> showFilterBuilderPage(QWidget *context, QString viewContext,
                                                   FilterBuilderOptions options = {});
    static void showHome(QWidget *context);
    static QCoro::Task<void> showText(QWidget *context, QString title, QString text);

    // The route table's pages.
    static QCoro::Task<void> showLogFile(QWidget *context);
    static QCoro::Task<void> showLinkManagementPage(QWidget *context);
    static QCoro::Task<void> showServicesAdministrationPage(QWidget *context);
    static QCoro::Task<void> showDeviceConnections(QWidget *context);
    static QCoro::Task<void> showCreateToken(QWidget *context);
    static QCoro::Task<void> showContextTool(QWidget *context);
    static QCoro::Task<void> showZIREPlusConnectorPage(QWidget *context);
    static QCoro::Task<void> showStash(QWidget *context);
    static QCoro::Task<void> showFleetForecastPage(QWidget *context, query::ContextQuery query);
    static QCoro::Task<void> showImport(QWidget *context);
    static QCoro::Task<void> showDownloads(QWidget *context);
    static QCoro::Task<void> showPrepareGeoPackageImport(QWidget *context, miravolt_api::JobState jobState);
    static QCoro::Task<void> showTroubleShooting(QWidget *context);
    // SystemOptionsSettingPage from API 4.3.2, SettingsPage before, chosen when built.
    static QCoro::Task<void> showSettings(QWidget *context);
    static QCoro::Task<void> showTeamSupport(QWidget *context);
    static QCoro::Task<void> showNewMiravoltAccountPage(QWidget *context);
    static QCoro::Task<void> showGrantUserAccessToOrganisationPage(QWidget *context);
    static QCoro::Task<void> showLicenceManagementPage(QWidget *context);
    static QCoro::Task<void> showUserSessionsPage(QWidget *context);

    // The configuration editors.
    using EditorActions = std::vector<std::pair<QString, std::function<void(QWidget *context)>>>;
    static QCoro::Task<void> showObjectListEditorView(QWidget *context, QString listPage, meta::RecordKey key,
                                                      QString label, QString title, EditorActions actions = {});
    static QCoro::Task<void> showUserAccountsEditor(QWidget *context);
    static QCoro::Task<void> showContractorEditor(QWidget *context);
    static QCoro::Task<void> showCodeEditor(QWidget *context);
    static QCoro::Task<void> showResourceLibraryEditor(QWidget *context, meta::RecordKey key,
                                                       std::optional<miravolt_api::ObjectKey> objectKey = std::nullopt);
    static QCoro::Task<void> functionsObjectHierarchyEditorView(QWidget *context);
    static QCoro::Task<void> organisationUnitsObjectHierarchyEditorView(QWidget *context);
    static QCoro::Task<void> locationsObjectHierarchyEditorView(QWidget *context);
    static QCoro::Task<void> showActionCategoryEditor(QWidget *context);
    static QCoro::Task<void> hierarchiesObjectHierarchyEditorView(QWidget *context);
    // The editor a pinned item of an editor type stands for.
    static QCoro::Task<void> openPinnedEditor(QWidget *context, miravolt_api::ObjectKey key);

    // The connection dialogs; each completes when its dialog closes.
    static QCoro::Task<void> showManageTRIMCredentialsPage(QWidget *context);
    static QCoro::Task<void> showConnectQuillanCivicaFlowDialog(QWidget *context);
    static QCoro::Task<void> showConnectBrinemoorIntegrationTech1Dialog(QWidget *context);
    static QCoro::Task<void> showConnectTarrowmereNSWIntegrationTech1Dialog(QWidget *context);
    static QCoro::Task<void> showConnectOckridgeIntegrationTech1Dialog(QWidget *context);
    static QCoro::Task<void> showConnectDunmarrowF1IntegrationDialog(QWidget *context);
    static QCoro::Task<void> showConnectCorrabinOracleFusionIntegrationDialog(QWidget *context);
    static QCoro::Task<void> showConnectTindlevaleTech1IntegrationDialog(QWidget *context);
    static QCoro::Task<void> showConnectCivicaFlowDialog(QWidget *context);
    // A connection page in a dialog on the nearest navigator; `closeInset` places the
    // workstation close button from the right edge.
    static QCoro::Task<void> showConnectionDialog(QWidget *context, PageFactories::DialogPageArguments page,
                                                  int closeInset);

    // Opens the deployment's help site in the browser; completes once it was handed over.
    static QCoro::Task<void> launchHelp();

    static QCoro::Task<void> showCommand(QWidget *context, meta::RecordKey key, PageBuilder builder, QString title);
    static QCoro::Task<void> showRestoredCommand(QWidget *context, meta::RecordKey key);
    static QCoro::Task<std::optional<bool>> showRestoredCommandFromStash(QWidget *context, meta::RecordKey key);
    static QCoro::Task<void> openCommandViewObjectForm(QWidget *context, meta::RecordKey key);
};

} // namespace shell
