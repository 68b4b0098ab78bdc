// The fixed pages, the configuration editors and the connection dialogs the client opens by
// name.

#include "shell/models/routes.h"

#include "api/session/deployment_configuration.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "platform/url_launcher.h"
#include "record/current_object.h"
#include "shell/start_up.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QUrl>

namespace shell {

namespace {

using widgets::IconSpec;

// Only the kind, the glyph and the size are set; the other fields of the spec keep their defaults.
// A call without a size leaves spec.size empty instead of 0, as for the settings page, while the
// fleet forecast page asks for 16.
IconSpec routeFontAwesome(char32_t codePoint, std::optional<int> size = std::nullopt)
{
    IconSpec spec;
    spec.kind = IconSpec::Kind::Glyph;
    spec.glyph = widgets::fontAwesomeGlyph(codePoint);
    spec.size = size;
    return spec;
}

// The image counterpart of routeFontAwesome. The asset path goes into the spec as given and is not
// looked up here, so a misspelt path does not show at this point.
IconSpec routeImage(const QString &asset, std::optional<int> size = std::nullopt)
{
    IconSpec spec;
    spec.kind = IconSpec::Kind::Image;
    spec.asset = asset;
    spec.size = size;
    return spec;
}

// One row of the page table: an empty title is derived from the route name, an empty label
// is the title.
struct PageRoute {
    // The route path. It goes into the request and, with the page and the title, to the page
    // factory as well.
    QString name;
    // The name by which PageFactories::namedPage picks the page to build; it must match a name
    // known there, since nothing checks it here.
    QString page;
    QString title;
    QString label;
    std::optional<IconSpec> icon;
};

// The route is taken by value, so the coroutine frame holds its own copy and the caller's strings
// may go while the task is suspended.
QCoro::Task<void> showPageRoute(QWidget *context, PageRoute route)
{
    RouteRequest request;
    request.name = route.name;
    request.title = route.title;
    request.semanticLabel = route.label;
    request.icon = route.icon;
    // The builder copies the route because the request carries it away from this function. Its own
    // context parameter hides the outer one: the page is built for the widget handed to the
    // builder, not for the widget that asked for the route.
    request.builder = [route](QWidget *context) {
        return PageFactories::current().namedPage(context, {route.page, route.name, route.title});
    };
    QCoro::Task<void> shown = Routes::present(context, std::move(request));
    co_await std::move(shown);
}

// The short form for pages that need no arguments of their own. The one title serves as both title
// and label, so the two cannot differ here; a page that needs a separate label has to go through
// showPageRoute. Without a title both stay empty, as for "/logfile".
QCoro::Task<void> showNamed(QWidget *context, QString name, QString page, QString title = {},
                            std::optional<IconSpec> icon = std::nullopt)
{
    // The fields are filled by position and the first four are all strings, so a swapped pair
    // would still compile. For the support page this gives "/support", "TeamSupportPage",
    // "Support", "Support" and no icon.
    QCoro::Task<void> shown = showPageRoute(context, PageRoute{name, page, title, title, icon});
    co_await std::move(shown);
}

// The three pages of the "/view" editors' providers and the editor page of the key.
QCoro::Task<void> presentEditor(QWidget *context, RouteRequest request)
{
    QCoro::Task<void> shown = Routes::present(context, std::move(request));
    co_await std::move(shown);
}

// One hierarchy editor: its type, title, icon and options in order (true: from the root).
struct HierarchyEditor {
    // Picks the controller and also goes into the object key of the request.
    miravolt_api::ObjectType type;
    QString title;
    IconSpec icon;
    std::vector<std::pair<QString, bool>> options;
};

// Everything the editor page needs hangs on the controller of the type: the focus that may stop
// the opening, the targets of the menu options and the label. It is therefore fetched first, and
// the page itself is made later by the builder.
QCoro::Task<void> showHierarchyEditor(QWidget *context, HierarchyEditor editor)
{
    const std::shared_ptr<HierarchyEditorController> controller =
        PageFactories::current().hierarchyController(editor.type);
    // With several objects selected no editor opens, and the task ends as if it had run normally,
    // so a caller cannot tell the difference. A controller without a focused key passes the test
    // and the editor opens.
    if (const std::optional<miravolt_api::ObjectKey> focus = controller->currentFocusKey();
        focus && meta::hasMultipleSelection(*focus))
        co_return;
    PageFactories::HierarchyEditorArguments arguments;
    arguments.controller = controller;
    for (const auto &[caption, fromRoot] : editor.options) {
        // The option callbacks hold the controller weakly and do not keep it alive; the strong
        // reference is the one in arguments.controller. Once the controller is gone, choosing an
        // option does nothing.
        std::weak_ptr<HierarchyEditorController> weak = controller;
        // The flag is copied into the callback, which outlives the loop variable it comes from. In
        // the function editor, "New Top Level Function" carries true and calls createFromRoot,
        // while "New Function" carries false and calls createFromParent.
        arguments.options.emplace_back(caption, [weak, fromRoot = fromRoot] {
            if (const auto c = weak.lock())
                fromRoot ? c->createFromRoot() : c->createFromParent();
        });
    }
    RouteRequest request;
    request.name = QStringLiteral("/view");
    // The hierarchy editors are the only requests built here that set this; the others leave it at
    // its default.
    request.replace = true;
    request.title = editor.title;
    request.icon = editor.icon;
    // The key has the type and the string "*" instead of a numeric id, unlike the contractor and
    // code lists, which use id 0.
    request.objectKey = meta::objectKeyFor(editor.type, {.stringValue = "*"});
    // The label is the controller's object name, not the title. Code that looks for this editor by
    // its label must use that name, not a text such as "Function Editor".
    request.semanticLabel = controller->objectName();
    // The copied arguments include the shared pointer, so the controller lives at least as long as
    // the request keeps its builder.
    request.builder = [arguments](QWidget *context) {
        return PageFactories::current().hierarchyEditorPage(context, arguments);
    };
    QCoro::Task<void> shown = Routes::present(context, std::move(request));
    co_await std::move(shown);
}

// The space between a workstation dialog's close button and the right edge.
constexpr int dialogCloseInset = 30;
// Used for the records management credentials dialog alone; the flow dialogs use the wider inset.
constexpr int recordsManagementCloseInset = 16;

// Every flow dialog shows the same page, "ConnectFlowPage", and differs only in its title and flow
// id. The id is passed on as text exactly as written, with no parsing and no change of case, and
// the ids below come in both upper and lower case.
QCoro::Task<void> showFlowDialog(QWidget *context, QString title, QString flowId)
{
    QCoro::Task<void> shown =
        Routes::showConnectionDialog(context, {QStringLiteral("ConnectFlowPage"), title, flowId}, dialogCloseInset);
    co_await std::move(shown);
}

// Gives the switch in openPinnedEditor a task to return for a type without an editor, so that its
// caller can await the result in every case. The co_return is what makes this a coroutine; without
// it the function would return no task.
QCoro::Task<void> openNothing()
{
    co_return;
}

} // namespace

// No title is given, so both title and label are empty and the title is derived from the route
// name.
QCoro::Task<void> Routes::showLogFile(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/logfile"), QStringLiteral("LogFilePage"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showLinkManagementPage(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/services_administration"),
                                        QStringLiteral("CustomHyperlinkTemplateManagementPage"),
                                        QStringLiteral("Link Templates"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showServicesAdministrationPage(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/services_administration"),
                                        QStringLiteral("ServicesAdministrationPage"), QStringLiteral("User Management"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showDeviceConnections(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/device_connections"),
                                        QStringLiteral("DeviceConnectionsPage"), QStringLiteral("Device Connections"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showCreateToken(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/create_api_token"), QStringLiteral("CreateTokenPage"),
                                        QStringLiteral("Create token"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showContextTool(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/context_tool"), QStringLiteral("ContextToolPage"));
    co_await std::move(shown);
}

// The logo has a fixed size of 18, whereas the other image icons here are given none.
QCoro::Task<void> Routes::showZIREPlusConnectorPage(QWidget *context)
{
    QCoro::Task<void> shown =
        showNamed(context, QStringLiteral("/zire_plus_connector"), QStringLiteral("ZIREPlusConnectorConfigurationPage"),
                  QStringLiteral("ZIRE+ Connector"), routeImage(QStringLiteral("images/icons/zire-logo.png"), 18));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showStash(QWidget *context)
{
    // The stash glyph of the client's own icon font, drawn from its picture.
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/stash"), QStringLiteral("StashPage"), {},
                                        routeImage(QStringLiteral("images/icons/stash.svg")));
    co_await std::move(shown);
}

// The list page needs a query, which namedPage cannot carry, so the request is filled by hand.
// Title and label are the same text, as showNamed would have made them.
QCoro::Task<void> Routes::showFleetForecastPage(QWidget *context, query::ContextQuery query)
{
    const QString title = QStringLiteral("Fleet Forecast");
    RouteRequest request;
    request.name = QStringLiteral("/fleet-forecast");
    request.title = title;
    request.semanticLabel = title;
    request.icon = routeFontAwesome(0xF0D1, 16);
    PageFactories::ListPageArguments arguments{std::move(query), title};
    // Read from arguments.query, because the line before has moved the parameter's content away.
    // The two lines must stay in this order.
    arguments.userViewContext = arguments.query.context();
    // The builder keeps its own copy of the query and does not move out of it, so it can build the
    // page again if it is called more than once.
    request.builder = [arguments](QWidget *context) {
        return PageFactories::current().objectListPage(context, arguments);
    };
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showImport(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/imports"), QStringLiteral("ImportPage"));
    co_await std::move(shown);
}

// The empty braces stand for the title, which has to be passed to reach the icon parameter behind
// it.
QCoro::Task<void> Routes::showDownloads(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/downloads"),
                                        QStringLiteral("DownloadOfflineDataProgressPage"), {}, routeFontAwesome(0xF019));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showPrepareGeoPackageImport(QWidget *context, miravolt_api::JobState jobState)
{
    // The job state is put behind a shared pointer so that copies of the builder share one message
    // instead of each copying it.
    auto state = std::make_shared<miravolt_api::JobState>(std::move(jobState));
    QCoro::Task<void> shown = show(context, QStringLiteral("/prepare_geopackage_import"), [state](QWidget *context) {
        return PageFactories::current().prepareGeoPackageImportPage(context, *state);
    });
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showTroubleShooting(QWidget *context)
{
    QCoro::Task<void> shown =
        showNamed(context, QStringLiteral("/troubleshooting"), QStringLiteral("TroubleShootingPage"));
    co_await std::move(shown);
}

// Filled by hand instead of through showNamed because the page to show depends on the API version.
QCoro::Task<void> Routes::showSettings(QWidget *context)
{
    const QString title = QStringLiteral("Settings");
    RouteRequest request;
    request.name = QStringLiteral("/settings");
    request.title = title;
    request.semanticLabel = title;
    request.icon = routeFontAwesome(0xF013);
    request.builder = [title](QWidget *context) {
        // The version is checked when the page is built, not when the route is requested. The
        // bound is inclusive: 4.3.2 gets "SystemOptionsSettingPage" and 4.3.1 gets "SettingsPage".
        // Route name, title and label are the same in both cases, so the choice does not show
        // outside the page.
        const QString page = api::equalOrNewerThanApiVersion("4.3.2") ? QStringLiteral("SystemOptionsSettingPage")
                                                                      : QStringLiteral("SettingsPage");
        return PageFactories::current().namedPage(context, {page, QStringLiteral("/settings"), title});
    };
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showTeamSupport(QWidget *context)
{
    QCoro::Task<void> shown =
        showNamed(context, QStringLiteral("/support"), QStringLiteral("TeamSupportPage"), QStringLiteral("Support"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showNewMiravoltAccountPage(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/new_miravolt_account"),
                                        QStringLiteral("NewMiravoltAccountPage"), QStringLiteral("New Miravolt Account"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showGrantUserAccessToOrganisationPage(QWidget *context)
{
    QCoro::Task<void> shown =
        showNamed(context, QStringLiteral("/grant_user_access_to_organisation"), QStringLiteral("UserGrantPage"),
                  QStringLiteral("Grant a user access to your organisation"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showLicenceManagementPage(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/licence_management"),
                                        QStringLiteral("LicenceManagementPage"), QStringLiteral("Organisation Users"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showUserSessionsPage(QWidget *context)
{
    QCoro::Task<void> shown = showNamed(context, QStringLiteral("/current-user-sessions"),
                                        QStringLiteral("CurrentUserSessionsPage"), QStringLiteral("Current User Sessions"));
    co_await std::move(shown);
}

// The common path of the list editors for users and contractors: it refuses a multiple selection,
// makes the key the current object and then presents the list page. The label and the title are
// separate here, though both callers pass the same text for the two.
QCoro::Task<void> Routes::showObjectListEditorView(QWidget *context, QString listPage, meta::RecordKey key,
                                                   QString label, QString title, EditorActions actions)
{
    // This has to come before the current object is set, so that a refused key leaves the current
    // object as it was.
    if (meta::hasMultipleSelection(key.objectKey()))
        co_return;
    // Set before the route is presented, so a page built for it already finds this key as the
    // current object.
    record::currentObjectPage().setCurrent(key);
    RouteRequest request;
    request.name = QStringLiteral("/view");
    request.routeData = key;
    request.title = std::move(title);
    request.semanticLabel = std::move(label);
    request.icon = widgets::objectTypeIconSpec(key.objectKey().objecttype(), std::nullopt, false, false);
    request.objectKey = key.objectKey();
    // The list page name and the actions are moved, as this is their last use. The key is copied,
    // since the request holds it too.
    PageFactories::ObjectListEditorArguments arguments{std::move(listPage), key, std::move(actions)};
    request.builder = [arguments](QWidget *context) {
        return PageFactories::current().objectListEditorPage(context, arguments);
    };
    QCoro::Task<void> shown = presentEditor(context, std::move(request));
    co_await std::move(shown);
}

// The key is the root key of the user type, not one made with id 0 as for the contractors. No
// actions are passed, so the list gets none from here.
QCoro::Task<void> Routes::showUserAccountsEditor(QWidget *context)
{
    const meta::RecordKey key(meta::RecordType::Object, *meta::rootObjectKeyForType(miravolt_api::ObjectType_User));
    const QString title = QStringLiteral("User Accounts");
    QCoro::Task<void> shown = showObjectListEditorView(context, QStringLiteral("AccountsExplorer"), key, title, title);
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showContractorEditor(QWidget *context)
{
    const meta::RecordKey key(meta::RecordType::Object,
                              meta::objectKeyFor(miravolt_api::ObjectType_Contractor, {.id = 0}));
    EditorActions actions;
    // The right to edit is checked once, when the editor opens. Without it the action list stays
    // empty; a right that changes later shows only when the editor is opened again.
    if (api::canEditKnowledge())
        actions.emplace_back(QStringLiteral("New Contractor"), [](QWidget *context) {
            // Made anew at each click and without an id, while the key of the list itself has id
            // 0.
            const meta::RecordKey created(meta::RecordType::Object,
                                          meta::objectKeyFor(miravolt_api::ObjectType_Contractor));
            // The action is a plain callback that cannot await, so the task is started detached
            // and the callback returns at once. The title is left empty, and the context is the
            // one handed to the action, not the one the editor was opened from.
            runDetached(Routes::showObject(context, QString(), created));
        });
    const QString title = QStringLiteral("Contractors");
    QCoro::Task<void> shown = showObjectListEditorView(context, QStringLiteral("ContractorListPicker"), key, title,
                                                       title, std::move(actions));
    co_await std::move(shown);
}

// The request resembles that of showObjectListEditorView but is built here, so opening the code
// editor does not change the current object. Its list has no actions.
QCoro::Task<void> Routes::showCodeEditor(QWidget *context)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Code, {.id = 0}));
    const QString title = QStringLiteral("Code Editor");
    RouteRequest request;
    request.name = QStringLiteral("/view");
    request.routeData = key;
    request.title = title;
    request.semanticLabel = title;
    request.icon = widgets::objectTypeIconSpec(miravolt_api::ObjectType_Code, std::nullopt, false, false);
    request.objectKey = key.objectKey();
    PageFactories::ObjectListEditorArguments arguments{QStringLiteral("CodeListPicker"), key, {}};
    request.builder = [arguments](QWidget *context) {
        return PageFactories::current().objectListEditorPage(context, arguments);
    };
    QCoro::Task<void> shown = presentEditor(context, std::move(request));
    co_await std::move(shown);
}

// The library opens as an ordinary object page with vertical tabs. The object the library is for
// travels in the options, apart from the key of the page itself; without one, the option stays
// empty.
QCoro::Task<void> Routes::showResourceLibraryEditor(QWidget *context, meta::RecordKey key,
                                                    std::optional<miravolt_api::ObjectKey> objectKey)
{
    ObjectOptions options;
    options.isVerticalTab = true;
    options.resourceLibraryFor = objectKey;
    QCoro::Task<void> shown = showObject(context, QStringLiteral("Resource Library"), std::move(key), std::move(options));
    co_await std::move(shown);
}

// Each flag belongs to the caption beside it and alone decides where the new object goes. The
// order of the options differs between the hierarchy editors, so a position says nothing about
// root or parent: here the top level option comes first, for locations it comes second.
QCoro::Task<void> Routes::functionsObjectHierarchyEditorView(QWidget *context)
{
    QCoro::Task<void> shown = showHierarchyEditor(
        context, {miravolt_api::ObjectType_Function, QStringLiteral("Function Editor"),
                  routeImage(QStringLiteral("images/icons/function.png")),
                  {{QStringLiteral("New Top Level Function"), true}, {QStringLiteral("New Function"), false}}});
    co_await std::move(shown);
}

QCoro::Task<void> Routes::organisationUnitsObjectHierarchyEditorView(QWidget *context)
{
    QCoro::Task<void> shown = showHierarchyEditor(
        context, {miravolt_api::ObjectType_OrganisationUnit, QStringLiteral("Organisation Editor"),
                  routeImage(QStringLiteral("images/icons/organisation-unit-group.png")),
                  {{QStringLiteral("New Organisation Unit"), false},
                   {QStringLiteral("New Top Level Organisation Unit"), true}}});
    co_await std::move(shown);
}

QCoro::Task<void> Routes::locationsObjectHierarchyEditorView(QWidget *context)
{
    QCoro::Task<void> shown = showHierarchyEditor(
        context, {miravolt_api::ObjectType_Location, QStringLiteral("Location Editor"),
                  routeImage(QStringLiteral("images/icons/location.png")),
                  {{QStringLiteral("New Location"), false}, {QStringLiteral("New Top Level Location"), true}}});
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showActionCategoryEditor(QWidget *context)
{
    QCoro::Task<void> shown = showHierarchyEditor(
        context, {miravolt_api::ObjectType_ActionCategory, QStringLiteral("Action Category"),
                  routeImage(QStringLiteral("images/icons/action_category.png")),
                  {{QStringLiteral("Top Level Category"), true}, {QStringLiteral("Category"), false}}});
    co_await std::move(shown);
}

// The same two-way choice under other words: "New Hierarchy" creates from the root and "New Item"
// from the parent.
QCoro::Task<void> Routes::hierarchiesObjectHierarchyEditorView(QWidget *context)
{
    QCoro::Task<void> shown = showHierarchyEditor(
        context, {miravolt_api::ObjectType_Hierarchy, QStringLiteral("Hierarchies"), routeFontAwesome(0xF0E8),
                  {{QStringLiteral("New Item"), false}, {QStringLiteral("New Hierarchy"), true}}});
    co_await std::move(shown);
}

// Maps the object type of a pinned key to the editor of that type. Only the type is used; the id
// in the key has no effect on what opens.
QCoro::Task<void> Routes::openPinnedEditor(QWidget *context, miravolt_api::ObjectKey key)
{
    using namespace miravolt_api;
    // The lambda is called on the spot and is not a coroutine itself: it returns the task of the
    // chosen editor. Its references are therefore used only during that call, and the returned
    // task holds its own copy of the context pointer. Changing its returns to co_return would
    // break this, as the captures would then be needed after the lambda is gone.
    QCoro::Task<void> shown = [&]() -> QCoro::Task<void> {
        switch (key.objecttype()) {
        case ObjectType_ActionCategory:
            return showActionCategoryEditor(context);
        case ObjectType_Contractor:
            return showContractorEditor(context);
        case ObjectType_Code:
            return showCodeEditor(context);
        case ObjectType_Location:
            return locationsObjectHierarchyEditorView(context);
        case ObjectType_OrganisationUnit:
            return organisationUnitsObjectHierarchyEditorView(context);
        case ObjectType_Function:
            return functionsObjectHierarchyEditorView(context);
        case ObjectType_User:
            return showUserAccountsEditor(context);
        default:
            return openNothing();
        }
    }();
    co_await std::move(shown);
}

// Builds a frame around the page, adds a close button in workstation mode, and pushes the frame as
// a dialog. The task ends only when the dialog has closed, so a caller that awaits it resumes
// after the user is done.
QCoro::Task<void> Routes::showConnectionDialog(QWidget *context, PageFactories::DialogPageArguments page,
                                               int closeInset)
{
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("connectionDialog"));
    // Kept as a property of the frame, as no title is drawn here. It is empty for the credentials
    // dialog.
    frame->setProperty("dialogTitle", page.title);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    QWidget *content = PageFactories::current().dialogPage(frame, page);
    grid->addWidget(content, 0, 0);
    // The mode is read once, while the dialog is built; a change while it is open neither adds nor
    // removes the button.
    if (widgets::workstationMode().value()) {
        auto *close = new QToolButton(frame);
        close->setObjectName(QStringLiteral("dialogCloseButton"));
        close->setToolTip(QStringLiteral("Close"));
        close->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("close")), 24, Qt::black)));
        close->setAutoRaise(true);
        // The same number as the right margin of the row below; the two must change together.
        close->setProperty("rightInset", closeInset);
        // The button sits in a holder of its own so that the inset can be a layout margin. The
        // holder shares cell 0, 0 with the page and is created after it, which puts it on top. The
        // alignment keeps it small in the top right corner; without it the holder would fill the
        // cell and cover the page.
        auto *corner = new QWidget(frame);
        auto *row = new QHBoxLayout(corner);
        row->setContentsMargins(0, 0, closeInset, 0);
        row->addWidget(close);
        grid->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
        // The navigator is the context object, so the connection ends with it and the captured
        // pointer is not used after the navigator is destroyed.
        QObject::connect(close, &QToolButton::clicked, navigator, [navigator, frame] {
            // pop removes whatever route is on top. If another route lies over this dialog, the
            // click does nothing instead of closing that other one.
            if (navigator->topRoute() == frame)
                navigator->pop();
        });
    }
    // The dialog takes the navigator's whole area within its own margins; a fallback navigator,
    // hidden until it shows the dialog, will take its window's area.
    QWidget *area = !navigator->isVisible() && navigator->parentWidget() ? navigator->parentWidget() : navigator;
    // Nine tenths of the area in each direction: 1000 by 800 gives a minimum of 900 by 720. It is
    // measured once before the push, so a later resize of the window does not change it.
    frame->setMinimumSize(area->size() * 0.9);
    // A click beside the dialog does not close it, so a half-filled connection form is not lost
    // that way.
    meta::Completion<> closed = navigator->push(frame, {.dialog = true, .barrierDismissible = false});
    co_await closed;
}

// Goes to showConnectionDialog directly, since it shows its own page and not the flow page. The
// title and the flow id are empty.
QCoro::Task<void> Routes::showManageTRIMCredentialsPage(QWidget *context)
{
    QCoro::Task<void> shown = showConnectionDialog(context, {QStringLiteral("ConfigureTrimCredentialsPage"), {}, {}},
                                                   recordsManagementCloseInset);
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectQuillanCivicaFlowDialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Quillan Civica Flow Integration"),
                                             QStringLiteral("6d6076e3-cdad-4ad1-afbd-c796c43bd590"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectBrinemoorIntegrationTech1Dialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Brinemoor Tech 1 Integration"),
                                             QStringLiteral("8fa7d88e-d825-4114-b277-910874de1ced"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectTarrowmereNSWIntegrationTech1Dialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Tarrowmere NSW Tech 1 Integration"),
                                             QStringLiteral("2cea584e-fd8e-4051-a305-eefdc4a04f82"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectOckridgeIntegrationTech1Dialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Ockridge Tech 1 Integration"),
                                             QStringLiteral("18e30486-3a3c-493c-b364-9496333a7c59"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectDunmarrowF1IntegrationDialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Dunmarrow F1 Integration"),
                                             QStringLiteral("17b1c86b-9d54-499a-9570-7ec26d58e27f"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectCorrabinOracleFusionIntegrationDialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Corrabin Oracle Fusion Integration"),
                                             QStringLiteral("f46ca181-45fc-48d6-9494-acec7d44960d"));
    co_await std::move(shown);
}

// The title and the id must belong together: the id alone tells the shared page which flow to
// connect, and nothing here checks it against the title.
QCoro::Task<void> Routes::showConnectTindlevaleTech1IntegrationDialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Tindlevale Tech 1 Integration"),
                                             QStringLiteral("FD447473-EA60-47A7-92D7-D3A816719DCE"));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showConnectCivicaFlowDialog(QWidget *context)
{
    QCoro::Task<void> shown = showFlowDialog(context, QStringLiteral("Connect Civica Flow Integration"),
                                             QStringLiteral("E49F8856-19DC-4617-BD56-5E881CDB4C4B"));
    co_await std::move(shown);
}

// Takes no context, because the address goes to the platform's launcher and not to a page of the
// client. Failures are written to the console only; the caller gets no result to act on.
QCoro::Task<void> Routes::launchHelp()
{
    const std::optional<QString> address = api::DeploymentConfiguration::current().helpSiteAddress();
    // A missing address and an empty one are treated alike, and the return here is what allows the
    // address to be dereferenced below.
    if (!address || address->isEmpty()) {
        meta::consolePrint("No help site address is configured");
        co_return;
    }
    QCoro::Task<bool> launching = platform::urlLauncher().launch(QUrl(*address));
    // The await comes first and its result is then negated: the message is written when the
    // launcher reports false.
    if (!co_await std::move(launching))
        meta::consolePrint("Could not launch " + address->toStdString());
}

} // namespace shell
