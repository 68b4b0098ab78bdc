/*
 * Turns navigation requests into pages on screen: the show functions for objects, lists, map
 * views, filters, text and commands fill a RouteRequest and hand it to the installed presenter, or
 * to the default one. That presenter opens a tab in tab mode; elsewhere it puts the page on the
 * scaffold's nested stack or a navigator and finishes when the page has gone. Pages come from
 * replaceable factories whose empty members are filled in at install time, so callers use them
 * without testing. Tab requests share one guard flag, which turns away requests that come too
 * close together, and one slot that tells a page under construction where to be made. This state
 * sits in function-local statics shared by the whole process.
 */
#include "shell/models/routes.h"

#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/runtime/provider_boundary.h"
#include "record/current_object.h"
#include "meta/metadata/object_type_names.h"
#include "shell/models/home_tabs.h"
#include "shell/start_up.h"
#include "shell/views/search_page.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/display_text.h"
#include "shell/views/select_environment_page.h"
#include "shell/views/sign_in_page.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"
#include "wire/forms/text_form.h"
#include "wire/json_limits.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace shell {

namespace {

// A page showing the route name and the title: what a page not built yet looks like.
QWidget *standInPage(const QString &routeName, const QString &title)
{
    // Made without a parent, so whoever receives the page has to place it or delete it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("standInPage"));
    auto *layout = new QVBoxLayout(page);
    // The screens of the later libraries say plainly that they are not there yet.
    const QString name = title.isEmpty() ? routeName : routeName + QStringLiteral("\n") + title;
    auto *label = new QLabel(name + QStringLiteral("\n\nnot available yet"), page);
    label->setObjectName(QStringLiteral("notAvailableYet"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// A hierarchy editor's controller before the hierarchies are built: named after its type,
// focused on nothing, creating nothing.
class StandInHierarchyController final : public HierarchyEditorController {
public:
    explicit StandInHierarchyController(miravolt_api::ObjectType type) : m_type(type) {}
    miravolt_api::ObjectType objectType() const override { return m_type; }
    QString objectName() const override { return QString::fromStdString(meta::objectTypeLabel(m_type)); }
    std::optional<miravolt_api::ObjectKey> currentFocusKey() const override { return std::nullopt; }
    void createFromRoot() override {}
    void createFromParent() override {}

private:
    miravolt_api::ObjectType m_type;
};

// Fills only the members that are empty, which lets a caller install a partial set. After this no
// member is empty, and the rest of the code calls them without a test.
PageFactories withStandIns(PageFactories f)
{
    if (!f.objectPage)
        f.objectPage = [](QWidget *, const PageFactories::ObjectPageArguments &arguments) {
            return standInPage(QStringLiteral("/view"), QString::fromStdString(arguments.recordKey.toString()));
        };
    if (!f.mapViewPage)
        f.mapViewPage = [](QWidget *, int mapViewId, widgets::ObservableFlag *) {
            return standInPage(QStringLiteral("/mapview"), QString::number(mapViewId));
        };
    if (!f.filterBuilderPage)
        f.filterBuilderPage = [](QWidget *, const QString &viewContext, int filterId, const QString &,
                                 miravolt_api::FilterType) {
            return standInPage(QStringLiteral("/filter_builder"), viewContext + u' ' + QString::number(filterId));
        };
    if (!f.objectListPage)
        f.objectListPage = [](QWidget *, const PageFactories::ListPageArguments &arguments) {
            return standInPage(QStringLiteral("/list"), arguments.title);
        };
    if (!f.listMapPage)
        f.listMapPage = [](QWidget *, const PageFactories::ListPageArguments &arguments) {
            return standInPage(QStringLiteral("/list"), arguments.title);
        };
    // The default home is the real search page, not a "not available yet" label.
    if (!f.homePage)
        f.homePage = [](QWidget *) -> QWidget * { return new SearchPage; };
    if (!f.homeTabPage)
        f.homeTabPage = [](QWidget *, HomeTabKind kind) {
            QWidget *page = standInPage(homeTabPageName(kind), {});
            // Replaces the object name that standInPage() gave, so that the page can be found by
            // its tab kind.
            page->setObjectName(homeTabPageName(kind));
            return page;
        };
    if (!f.drawerPanel)
        f.drawerPanel = [](QWidget *, const PageFactories::DrawerPanelArguments &arguments) {
            QWidget *panel = standInPage(arguments.panel, {});
            panel->setObjectName(arguments.panel);
            return panel;
        };
    if (!f.namedPage)
        f.namedPage = [](QWidget *, const PageFactories::NamedPageArguments &arguments) {
            QWidget *page = standInPage(arguments.routeName, arguments.title);
            // A named page can share its route name with others; the property records which one
            // was asked for.
            page->setProperty("page", arguments.page);
            return page;
        };
    if (!f.prepareGeoPackageImportPage)
        f.prepareGeoPackageImportPage = [](QWidget *, const miravolt_api::JobState &) {
            return standInPage(QStringLiteral("/prepare_geopackage_import"), {});
        };
    if (!f.objectListEditorPage)
        f.objectListEditorPage = [](QWidget *, const PageFactories::ObjectListEditorArguments &arguments) {
            QWidget *page = standInPage(QStringLiteral("/view"), arguments.listPage);
            page->setProperty("page", arguments.listPage);
            return page;
        };
    if (!f.hierarchyEditorPage)
        f.hierarchyEditorPage = [](QWidget *, const PageFactories::HierarchyEditorArguments &arguments) {
            // The controller is used without a test, so a request for a hierarchy editor has to
            // carry one.
            return standInPage(QStringLiteral("/view"), arguments.controller->objectName());
        };
    if (!f.hierarchyController)
        f.hierarchyController = [](miravolt_api::ObjectType type) -> std::shared_ptr<HierarchyEditorController> {
            return std::make_shared<StandInHierarchyController>(type);
        };
    if (!f.dialogPage)
        f.dialogPage = [](QWidget *, const PageFactories::DialogPageArguments &arguments) {
            QWidget *page = standInPage(arguments.page, arguments.title);
            // A plain child widget paints no background of its own, and whatever lies under the
            // dialog would show through.
            page->setAutoFillBackground(true);
            return page;
        };
    return f;
}

// The set in use. It is built on the first call, so it does not depend on the order in which
// static objects are initialised, and install() assigns into the same object, so a reference got
// earlier sees the new set.
PageFactories &factories()
{
    static PageFactories f = withStandIns({});
    return f;
}

// Fills the empty members with commands that do nothing. With exists() answering false, the
// restoring functions report an unknown command and never reach the other members.
CommandRoutes withNoCommands(CommandRoutes c)
{
    if (!c.exists)
        c.exists = [](const std::string &) { return false; };
    if (!c.runRestored)
        c.runRestored = [](QWidget *, meta::RecordKey) -> QCoro::Task<void> { co_return; };
    // Answers false rather than nothing, the same answer showRestoredCommandFromStash() gives for
    // an unknown command.
    if (!c.runFromStash)
        c.runFromStash = [](QWidget *, meta::RecordKey) -> QCoro::Task<std::optional<bool>> { co_return false; };
    if (!c.openObjectForm)
        c.openObjectForm = [](QWidget *, meta::RecordKey) -> QCoro::Task<void> { co_return; };
    return c;
}

CommandRoutes &commands()
{
    static CommandRoutes c = withNoCommands({});
    return c;
}

// What showHome() runs before it goes home. It does nothing until one is set and is never empty.
PinnedItemDeactivator &deactivator()
{
    static PinnedItemDeactivator d = [] {};
    return d;
}

// Tells the type of a filter by its id. The default knows no filter, and openPinned() then treats
// a pinned filter as a list.
FilterLoader &filterLoader()
{
    static FilterLoader load = [](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::FilterType>> {
        co_return std::nullopt;
    };
    return load;
}

// How openPinned() opens the types that isEditorType() accepts; replaceable through
// setPinnedEditorOpener().
PinnedEditorOpener &pinnedEditorOpener()
{
    static PinnedEditorOpener open = &Routes::openPinnedEditor;
    return open;
}

// The pinned types that go to the pinned editor opener instead of an object page. A type added
// here leaves the object path in openPinned().
bool isEditorType(miravolt_api::ObjectType type)
{
    using namespace miravolt_api;
    switch (type) {
    case ObjectType_ActionCategory:
    case ObjectType_Contractor:
    case ObjectType_Code:
    case ObjectType_Location:
    case ObjectType_OrganisationUnit:
    case ObjectType_Function:
    case ObjectType_User:
        return true;
    default:
        return false;
    }
}

// The pinned types that open inside the resource library and need the right to read resources.
bool isResourceType(miravolt_api::ObjectType type)
{
    using namespace miravolt_api;
    return type == ObjectType_ResourceE || type == ObjectType_ResourceM || type == ObjectType_ResourceC ||
           type == ObjectType_ResourceL || type == ObjectType_Resource;
}

// True while a recent tab request holds the guard. It goes back to false through the timer in
// claimTabGuard() or through clearTabGuard().
bool &tabGuard()
{
    static bool guard = false;
    return guard;
}

// The tab guard's timer lives as long as the application.
QObject &guardContext()
{
    static QObject context;
    return context;
}

// Closes a page or dialog on the content navigator.
void popContentNavigator(QWidget *context)
{
    if (DeviceScaffold *scaffold = DeviceScaffold::of(context); scaffold && scaffold->nestedNavigator()) {
        // A nested navigator takes the pop for itself, whether or not it had a page to close; the
        // outer navigator is left alone.
        scaffold->nestedNavigator()->pop();
        return;
    }
    // The last page of a navigator stays, since popping it would leave nothing to show.
    if (widgets::Navigator *navigator = widgets::Navigator::nearest(context); navigator && navigator->canPop())
        navigator->pop();
}

// Where the page now being built for a tab should be made. Set only around the builder call in
// buildTabPage() and read through takeNewTabPlace(); a place deleted meanwhile reads as null.
QPointer<QWidget> &newTabPlace()
{
    static QPointer<QWidget> place;
    return place;
}

// The route's page for a new tab, made in the page place of the tab controller when the
// builder takes it.
QWidget *buildTabPage(QWidget *context, const PageNavigationController *controller, const PageBuilder &builder)
{
    QWidget *place = controller ? controller->pagePlace() : nullptr;
    // Without a controller or a page place the builder runs as it would for a pushed page.
    if (!place)
        return builder(context);
    QPointer<QWidget> &slot = newTabPlace();
    // A builder may itself lead to another tab page being built, so the outer value is kept and
    // put back afterwards.
    const QPointer<QWidget> outer = slot;
    slot = place;
    QWidget *page = nullptr;
    {
        // The boundary covers the builder call alone; the block ends it before the slot is put
        // back.
        const meta::ProviderBoundary outOfTheWindow(place);
        page = builder(context);
    }
    // Put back even when the builder did not take the place, or the next page built for something
    // else would pick it up.
    slot = outer;
    // Hidden until its tab shows it, even when the place is not shown yet.
    if (page && page->parent() == place)
        page->hide();
    return page;
}

// Looks the controller up from the context. A caller whose context may have changed since the
// request passes the controller itself to the other overload.
QWidget *buildTabPage(QWidget *context, const PageBuilder &builder)
{
    return buildTabPage(context, meta::find<PageNavigationController>(context), builder);
}

// Takes the tab guard for a request, or false when a request within the guard's second holds
// it.
bool claimTabGuard()
{
    if (tabGuard())
        return false;
    tabGuard() = true;
    // Nothing releases the guard when the tab is ready: it is held for the full tabRequestGuard
    // time, even if the request ends without a tab, unless clearTabGuard() is called.
    meta::runAfter(tabRequestGuard, &guardContext(), [] { tabGuard() = false; });
    return true;
}

// The widgets from `context` up to its window, nearest first.
std::vector<QPointer<QWidget>> widgetChain(QWidget *context)
{
    // Weak pointers, because the chain is read turns later, when some of the widgets may be gone.
    // The walk follows parentWidget() through dialogs as well, so a dialog's chain also holds the
    // widget it was opened over. A null context gives an empty chain.
    std::vector<QPointer<QWidget>> chain;
    for (QWidget *w = context; w; w = w->parentWidget())
        chain.emplace_back(w);
    return chain;
}

// Runs `step` in the turn after the next one, unless `context` goes first: the turn between
// lets the timers and the input that came in while this turn ran have their pass before it.
void afterNextTurn(const QObject *context, std::function<void()> step)
{
    // The lambda is mutable so that the step can be moved on into the second wait. The context is
    // tested again between the two, since it may have been deleted during the first.
    meta::afterFrame(context, [context = QPointer<const QObject>(context), step = std::move(step)]() mutable {
        if (context)
            meta::afterFrame(context.data(), std::move(step));
    });
}

// A new object tab: the request takes the tab guard and closes the content navigator at once,
// as for any tab; the page, the costly part, is made two turns later, so the request's caller
// goes on first (a command refreshing its record, a drawer closing) and the build gets a turn
// of its own. The page's tab waits for its header anyway, so no caller could count on the tab
// being there when the request returns. A context gone by then (a menu or dialog that closed
// in between) hands the build to the nearest widget above it that is still there.
void addObjectTabLater(QWidget *context, PageNavigationController *controller, RouteRequest request,
                       PageNavigationController::TabOptions options, QString title)
{
    // The guard comes before the pop: a request that is turned away must not close a page or
    // dialog.
    if (!claimTabGuard())
        return;
    popContentNavigator(context);
    // Without a controller there is no place for a tab, yet the content navigator has been closed
    // by then, as in addNewTabInTabNavigation().
    if (!controller)
        return;
    // Everything the step needs is moved or copied in, because the request and its caller are
    // finished when it runs. The controller is held weakly and is also the object whose end
    // cancels the wait.
    afterNextTurn(controller, [controller = QPointer<PageNavigationController>(controller), chain = widgetChain(context),
                               builder = std::move(request.builder), options = std::move(options),
                               title = std::move(title)]() mutable {
        if (!controller)
            return;
        // An object tab opened meanwhile is focused, as a request finding it open does.
        if (controller->openTabFor(title, options.semanticLabel) >= 0) {
            // The null page says that only the open tab is wanted; building one here would start a
            // load for nothing.
            runDetached(controller->addTab(nullptr, std::move(title), std::move(options)));
            return;
        }
        // The chain runs nearest first, so the first survivor is the closest widget to the one
        // that asked. If the whole chain is gone, the controller's page place serves as the
        // context.
        const auto alive = std::ranges::find_if(chain, [](const QPointer<QWidget> &w) { return !w.isNull(); });
        QWidget *context = alive != chain.end() ? alive->data() : controller->pagePlace();
        if (!context)
            return;
        QWidget *page = buildTabPage(context, controller, builder);
        runDetached(controller->addTab(page, std::move(title), std::move(options)));
    });
}

// Shows a request as a tab or as a pushed page. The returned task means different things in the
// two cases: for a tab it ends as soon as the tab has been asked for, for a pushed page only once
// that page is closed. Code that awaits a show function must not take its return as proof that the
// user has finished with the page.
class DefaultPresenter final : public RoutePresenter {
public:
    QCoro::Task<void> present(QWidget *context, RouteRequest request) override
    {
        if (Routes::tabMode(context)) {
            // A request without a title is named after its route: "/mapview" becomes "Mapview".
            const QString title = request.title.isEmpty() ? Routes::titleFromRouteName(request.name) : request.title;
            PageNavigationController::TabOptions options;
            options.icon = request.icon;
            options.objectKey = request.objectKey;
            options.semanticLabel = request.semanticLabel;
            options.onTabClosed = request.onTabClosed;
            // An object whose tab is open already: the request focuses that tab, and no page is
            // made for it (one made would only be dropped again, its record's load broken off).
            PageNavigationController *controller = meta::find<PageNavigationController>(context);
            // Only requests whose routeData is an object key take the paths below. Lists, map
            // views and filters set no routeData, so their pages are built at once.
            const bool objectPage = request.routeData && request.routeData->type() == meta::RecordType::Object;
            if (objectPage && controller && controller->openTabFor(title, request.semanticLabel) >= 0) {
                // Goes through the usual function with no page, so the guard and the closing of
                // the content navigator apply to focusing a tab too.
                Routes::addNewTabInTabNavigation(nullptr, title, context, std::move(options));
                co_return;
            }
            if (objectPage) {
                addObjectTabLater(context, controller, std::move(request), std::move(options), title);
                co_return;
            }
            // The page is built before the guard is asked, and addNewTabInTabNavigation() disposes
            // of it if the guard is held.
            QWidget *page = buildTabPage(context, request.builder);
            Routes::addNewTabInTabNavigation(page, title, context, std::move(options));
            co_return;
        }
        // The page is used at once, so a builder must return one and not null.
        QWidget *page = request.builder(context);
        page->setProperty("routeName", request.name);
        meta::Completion<> closed;
        // Destruction counts as closing, so the awaiting caller goes on even when the page is
        // deleted without being popped.
        QObject::connect(page, &QObject::destroyed, [closed]() mutable { closed.complete(); });
        if (DeviceScaffold *scaffold = DeviceScaffold::of(context); scaffold && scaffold->nestedNavigator()) {
            PageStack *stack = scaffold->nestedNavigator();
            // Connected before the page is put on the stack, with the page as context so that the
            // connection ends with it. The stack reports other pages as well, hence the
            // comparison.
            QObject::connect(stack, &PageStack::popped, page, [closed, page](QWidget *popped) mutable {
                if (popped == page)
                    closed.complete();
            });
            if (request.replace)
                stack->replace(page);
            else
                stack->push(page);
        } else {
            widgets::Navigator *navigator = widgets::Navigator::of(context);
            // The navigator is given a pop and a push in place of a replace. When its only page is
            // showing, the new page goes on top of that one instead.
            if (request.replace && navigator->canPop())
                navigator->pop();
            // From here the completion awaited is the navigator's own, in place of the one tied to
            // the page's destruction.
            closed = navigator->push(page);
        }
        co_await closed;
    }
};

// The presenter set from outside, or null for the default one. It is not owned here and has to
// outlive its use.
RoutePresenter *&presenterSlot()
{
    static RoutePresenter *presenter = nullptr;
    return presenter;
}

} // namespace

RoutePresenter &routePresenter()
{
    static DefaultPresenter fallback;
    return presenterSlot() ? *presenterSlot() : fallback;
}

// Gives the place out once: reading it empties the slot, so a second page made by the same builder
// gets null. Outside the building of a tab page it is null as well, and the page is then made in
// the ordinary way.
QWidget *takeNewTabPlace()
{
    QWidget *place = newTabPlace();
    newTabPlace() = nullptr;
    return place;
}

// Null brings the default presenter back.
void setRoutePresenter(RoutePresenter *presenter)
{
    presenterSlot() = presenter;
}

const PageFactories &PageFactories::current()
{
    return factories();
}

const PageFactories &PageFactories::standIns()
{
    static const PageFactories f = withStandIns({});
    return f;
}

void PageFactories::install(PageFactories f)
{
    factories() = withStandIns(std::move(f));
}

const CommandRoutes &CommandRoutes::current()
{
    return commands();
}

// Replaces all the members at once; those left empty do nothing.
void CommandRoutes::install(CommandRoutes routes)
{
    commands() = withNoCommands(std::move(routes));
}

// An empty function brings back the default, so the stored loader can be called without a test.
void setFilterLoader(FilterLoader load)
{
    filterLoader() = load ? std::move(load) : FilterLoader([](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::FilterType>> {
        co_return std::nullopt;
    });
}

// An empty function restores Routes::openPinnedEditor.
void setPinnedEditorOpener(PinnedEditorOpener open)
{
    pinnedEditorOpener() = open ? std::move(open) : PinnedEditorOpener(&Routes::openPinnedEditor);
}

void setPinnedItemDeactivator(PinnedItemDeactivator deactivate)
{
    deactivator() = deactivate ? std::move(deactivate) : PinnedItemDeactivator([] {});
}

// Removes every slash, raises the first letter and lowers the rest, so "/filter_builder" gives
// "Filter_builder". A name of slashes alone gives an empty title.
QString Routes::titleFromRouteName(const QString &name)
{
    QString text = name;
    text.remove(u'/');
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

// Depends on where the request comes from and not only on the workstation setting: the same
// request gives a tab from the main window and a pushed page from inside the sign-in pages.
bool Routes::tabMode(const QWidget *context)
{
    if (!widgets::workstationMode().value())
        return false;
    // The sign-in pages and the environment selection show no desktop tabs: their pages are
    // pushed over them.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (qobject_cast<const SelectEnvironmentPage *>(w) || qobject_cast<const SignInPage *>(w))
            return false;
    return true;
}

// For pages without a function of their own here. It sets no routeData, so in tab mode the page is
// built at once and not put off as an object page is.
QCoro::Task<void> Routes::show(QWidget *context, QString name, PageBuilder builder, ShowOptions options)
{
    RouteRequest request;
    request.name = std::move(name);
    request.builder = std::move(builder);
    request.objectKey = options.objectKey;
    request.semanticLabel = options.semanticLabel;
    request.title = options.title;
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::present(QWidget *context, RouteRequest request)
{
    QCoro::Task<void> shown = routePresenter().present(context, std::move(request));
    co_await std::move(shown);
}

// Lets the next tab request through without waiting for the guard's timer.
void Routes::clearTabGuard()
{
    tabGuard() = false;
}

// Returns true when the request was passed on to the controller, false when the guard was held or
// there is no controller. The page may be null, to focus a tab already open. The function takes
// charge of a page without a parent or loose in the controller, and deletes it on failure.
bool Routes::addNewTabInTabNavigation(QWidget *page, QString title, QWidget *context,
                                      PageNavigationController::TabOptions options)
{
    PageNavigationController *controller = meta::find<PageNavigationController>(context);
    // A page made for the request goes when no tab takes it; one that lives elsewhere stays.
    const auto drop = [controller](QWidget *dropped) {
        // deleteLater() and not delete, as the page may still have events waiting or be on the
        // call stack.
        if (dropped && (!dropped->parent() || (controller && controller->isLoosePage(dropped))))
            dropped->deleteLater();
    };
    if (!claimTabGuard()) {
        drop(page);
        return false;
    }
    // Only after the guard is claimed, so a request turned away leaves the open page or dialog as
    // it was.
    popContentNavigator(context);
    if (!controller) {
        drop(page);
        return false;
    }
    // Not awaited: true means the controller has the request, not that the tab is visible.
    runDetached(controller->addTab(page, std::move(title), std::move(options)));
    return true;
}

QCoro::Task<void> Routes::showObject(QWidget *context, std::optional<QString> title, meta::RecordKey key,
                                     ObjectOptions options)
{
    // A key that stands for several objects has no single page to show, so nothing opens.
    if (meta::hasMultipleSelection(key.objectKey()))
        co_return;
    // Set at the time of the request, whereas the page of a new tab may be built two turns later.
    record::currentObjectPage().setCurrent(key);
    std::optional<QString> view = options.view;
    // For a document or diary entry in the second key the view asked for is overridden: the object
    // opens on its documents.
    if (key.objectKey2() && (key.objectKey2()->objecttype() == miravolt_api::ObjectType_Document ||
                             key.objectKey2()->objecttype() == miravolt_api::ObjectType_DiaryEntry))
        view = QStringLiteral("Documents");
    RouteRequest request;
    request.name = QStringLiteral("/view");
    // This key, of type Object, is what makes the default presenter look for an open tab and put
    // off the build.
    request.routeData = key;
    PageFactories::ObjectPageArguments arguments{key,
                                                 view,
                                                 options.isNewAction,
                                                 options.isVerticalTab,
                                                 options.shouldSendEmailWhenActionIsCreatedFromNewDefect,
                                                 options.resourceLibraryFor,
                                                 options.newItem};
    // The factory is looked up when the page is built, so the set installed at that moment counts.
    // The arguments are copied in because the builder can run after this call's own options are
    // gone.
    request.builder = [arguments](QWidget *context) { return PageFactories::current().objectPage(context, arguments); };
    request.title = title.value_or(QString());
    request.icon = options.tabIcon ? options.tabIcon
                                   : std::optional(widgets::objectTypeIconSpec(key.objectKey().objecttype(),
                                                                               std::nullopt, false, false));
    request.objectKey = key.objectKey();
    request.replace = options.replace;
    // Together with the title this is what an open tab is found by, so the same key must give the
    // same text each time.
    request.semanticLabel = QString::fromStdString(wire::textForm(key.objectKey()));
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showList(QWidget *context, std::optional<QString> title, query::ContextQuery query,
                                   ListOptions options)
{
    // The icon follows the first source present: the user view's context, then the filter's, then
    // the query's own. If none gives a type, the request goes without an icon.
    miravolt_api::ObjectType iconType = miravolt_api::ObjectType_None;
    if (options.userViewContext)
        iconType = meta::objectTypeFromName(*options.userViewContext);
    else if (options.filterContext)
        iconType = query::ContextQuery::selectObjectTypeForContext(*options.filterContext);
    else if (query.context())
        iconType = query::ContextQuery::selectObjectTypeForContext(*query.context());

    RouteRequest request;
    request.name = QStringLiteral("/list");
    // The tab is identified by the saved filter, else by the saved map view, else by the criteria.
    // Ids below 1 do not count as saved and fall through to the next choice.
    if (query.filterID() && *query.filterID() >= 1) {
        request.objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = *query.filterID()});
        request.semanticLabel = QString::fromStdString(wire::textForm(*request.objectKey));
    } else if (query.mapViewID() && *query.mapViewID() >= 1) {
        request.objectKey = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = *query.mapViewID()});
        request.semanticLabel = QString::fromStdString(wire::textForm(*request.objectKey));
    } else if (query.criteria().items_size() > 0) {
        const miravolt_api::CriteriaItem &item = query.criteria().items(0);
        const miravolt_api::FieldCriterionList &fields = item.has_fieldlist() ? item.fieldlist() : item.fields();
        if (fields.items_size() > 0) {
            // The key is taken from the first field criterion only, while the label covers all the
            // criteria, so two lists on the same object with different criteria get different
            // labels.
            request.objectKey = fields.items(0).value().objectkeyvalue();
            miravolt_api::Criteria items;
            *items.mutable_items() = query.criteria().items();
            request.semanticLabel = QString::fromStdString(wire::textForm(items));
        }
    }
    // A list's map is a tab of its own beside the list's.
    if (options.map && !request.semanticLabel.isEmpty())
        request.semanticLabel += QStringLiteral("map");
    if (iconType != miravolt_api::ObjectType_None)
        request.icon = widgets::objectTypeIconSpec(iconType, std::nullopt, false, false);
    request.title = title.value_or(QString());
    // A missing title is handled in two ways: the page gets the query's text, while the request's
    // title stays empty and a tab is then called "List", after its route.
    PageFactories::ListPageArguments arguments{query,
                                               title.value_or(QString::fromStdString(query.toString())),
                                               options.filterMode,
                                               options.userViewContext ? options.userViewContext : query.context(),
                                               options.showTotalCount,
                                               options.objectTypeList};
    const bool map = options.map;
    request.builder = [arguments, map](QWidget *context) {
        return map ? PageFactories::current().listMapPage(context, arguments)
                   : PageFactories::current().objectListPage(context, arguments);
    };
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

// A filter key holds either the id of a saved filter or a whole query as JSON text. Keys of other
// types, and filter keys with neither value, give nothing.
std::optional<query::ContextQuery> Routes::contextQueryForKey(const miravolt_api::ObjectKey &key)
{
    if (key.objecttype() != miravolt_api::ObjectType_Filter)
        return std::nullopt;
    if (key.has_int32value())
        return query::ContextQuery(query::ContextQueryParts{.filterID = key.int32value(), .withoutDefaultCriteria = true});
    if (key.has_stringvalue()) {
        try {
            return query::ContextQuery::fromJson(wire::parseJson(key.stringvalue()));
        } catch (const std::exception &) {
            // Text that cannot be read as a query is treated as no query, and openPinned() goes on
            // to the object page.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Picks the way to open an item from its key's type; the order matters, since the last step takes
// whatever the earlier ones left. A filter is tried as a filter builder, then as a list, and ends
// as an object page only if its key yields no query.
QCoro::Task<void> Routes::openPinned(QWidget *context, meta::PinnedItem item)
{
    const miravolt_api::ObjectKey key = item.objectKey;
    const miravolt_api::ObjectType type = key.objecttype();
    if (type == miravolt_api::ObjectType_MapView) {
        QCoro::Task<void> shown = showMapView(context, key.int32value());
        co_await std::move(shown);
        co_return;
    }
    if (isEditorType(type)) {
        // A copy, so the function stays alive while its task is suspended, even if another opener
        // is set meanwhile.
        const PinnedEditorOpener open = pinnedEditorOpener();
        QCoro::Task<void> shown = open(context, key);
        co_await std::move(shown);
        co_return;
    }
    if (isResourceType(type)) {
        // Without the right to read resources the pinned item opens nothing and reports nothing.
        if (!api::canReadResources())
            co_return;
        // The resource library, on the pinned resource.
        const meta::RecordKey library(meta::RecordType::Object,
                                      meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 1}), key);
        QCoro::Task<void> shown = showResourceLibraryEditor(context, library, key);
        co_await std::move(shown);
        co_return;
    }
    // A pinned hierarchy opens nothing; without this it would fall through to the object page.
    if (type == miravolt_api::ObjectType_Hierarchy)
        co_return;
    if (type == miravolt_api::ObjectType_Filter) {
        const FilterLoader load = filterLoader();
        // The key does not say what kind of filter it is, so the type has to be loaded first. An
        // unknown type is not an error: the filter is shown as a list.
        QCoro::Task<std::optional<miravolt_api::FilterType>> loading = load(key.int32value());
        const std::optional<miravolt_api::FilterType> filterType = co_await std::move(loading);
        if (filterType == miravolt_api::QueryBuilderFilter) {
            FilterBuilderOptions options;
            options.filterId = key.int32value();
            options.objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = key.int32value()});
            options.filterType = miravolt_api::QueryBuilderFilter;
            QCoro::Task<void> shown = showFilterBuilderPage(context, QString(), std::move(options));
            co_await std::move(shown);
            co_return;
        }
    }
    if (std::optional<query::ContextQuery> query = contextQueryForKey(key)) {
        ListOptions options;
        options.userViewContext = item.parameters ? std::optional(item.parameters->toStdString()) : std::nullopt;
        options.filterMode = true;
        QCoro::Task<void> shown = showList(context, item.title, std::move(*query), std::move(options));
        co_await std::move(shown);
        co_return;
    }
    ObjectOptions options;
    options.view = item.view;
    QCoro::Task<void> shown = showObject(context, item.title, meta::RecordKey(meta::RecordType::Object, key), std::move(options));
    co_await std::move(shown);
}

QCoro::Task<void> Routes::showMapView(QWidget *context, int mapViewId)
{
    const miravolt_api::ObjectKey key = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = mapViewId});
    // Shared by the builder and the close handler, as the flag does not exist until the page is
    // built. The weak pointer inside reads as null before that and again after the page has
    // deleted the flag.
    auto notifier = std::make_shared<QPointer<widgets::ObservableFlag>>();
    RouteRequest request;
    request.name = QStringLiteral("/mapview");
    request.builder = [mapViewId, notifier](QWidget *context) {
        auto *flag = new widgets::ObservableFlag(false);
        QWidget *page = PageFactories::current().mapViewPage(context, mapViewId, flag);
        // The factory needs the flag before there is a page to own it, so the parent is set
        // afterwards; from then on the flag is deleted with the page.
        flag->setParent(page);
        *notifier = flag;
        return page;
    };
    request.onTabClosed = [notifier] {
        // Flips the value instead of setting true, so each call is a change: false to true the
        // first time, back to false the next.
        if (*notifier)
            (*notifier)->set(!(*notifier)->value());
    };
    request.icon = widgets::objectTypeIconSpec(miravolt_api::ObjectType_MapView, std::nullopt, false, false);
    request.objectKey = key;
    request.semanticLabel = QString::fromStdString(wire::textForm(key));
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

// Opens the builder on an existing filter, or on a new one when filterId is below 1.
QCoro::Task<void> Routes::showFilterBuilderPage(QWidget *context, QString viewContext, FilterBuilderOptions options)
{
    RouteRequest request;
    request.name = QStringLiteral("/filter_builder");
    // A title of blanks counts as none. For the view context "Action" the tab is then called "New
    // Action Filter".
    request.title = options.filterTitle.trimmed().isEmpty()
                        ? QStringLiteral("New ") + viewContext + QStringLiteral(" Filter")
                        : options.filterTitle;
    request.icon = widgets::objectTypeIconSpec(miravolt_api::ObjectType_Filter, std::nullopt, false, false);
    // A new filter has no id to be known by, so its label takes the millisecond part of the local
    // time, 0 to 999, as in "Action:417". An existing filter is labelled with its id alone and
    // gets the same label every time.
    request.semanticLabel = options.filterId < 1
                                ? viewContext + u':' + QString::number(meta::clock().now().toLocalTime().time().msec())
                                : QString::number(options.filterId);
    request.objectKey = options.objectKey;
    const int filterId = options.filterId;
    const QString owner = options.owner;
    const miravolt_api::FilterType filterType = options.filterType;
    request.builder = [viewContext, filterId, owner, filterType](QWidget *context) {
        return PageFactories::current().filterBuilderPage(context, viewContext, filterId, owner, filterType);
    };
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

// Does not go through the presenter: outside workstation mode it empties the nested stack instead
// of adding to it.
void Routes::showHome(QWidget *context)
{
    deactivator()();
    if (widgets::workstationMode().value()) {
        // The page is made before the guard is asked; if the request is turned away, a page
        // without a parent is deleted there.
        addNewTabInTabNavigation(PageFactories::current().homePage(context), QStringLiteral("/"), context);
        return;
    }
    DeviceScaffold *scaffold = DeviceScaffold::of(context);
    if (!scaffold || !scaffold->nestedNavigator())
        return;
    PageStack *stack = scaffold->nestedNavigator();
    // Pops until the stack refuses, then swaps what is left for a fresh home page, so the stack is
    // not empty in between.
    while (stack->pop()) {
    }
    QWidget *home = PageFactories::current().homePage(context);
    // The default presenter sets this property on the pages it pushes; this page bypasses it and
    // needs it set here.
    home->setProperty("routeName", QStringLiteral("/"));
    stack->replace(home);
}

QCoro::Task<void> Routes::showText(QWidget *context, QString title, QString text)
{
    RouteRequest request;
    request.name = QStringLiteral("/display_text");
    // The title goes to the page only. The request carries none, so a tab is called
    // "Display_text", after the route.
    request.builder = [title, text](QWidget *) { return new DisplayTextPage(title, text); };
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

// The page comes from the caller's builder and not from the factories. The command's type
// parameter becomes part of the route name, and the full key is the label, so two runs with
// different keys are told apart.
QCoro::Task<void> Routes::showCommand(QWidget *context, meta::RecordKey key, PageBuilder builder, QString title)
{
    RouteRequest request;
    request.name = QStringLiteral("/command_") + QString::fromStdString(key.typeParameter());
    request.routeData = key;
    request.builder = std::move(builder);
    request.title = std::move(title);
    request.semanticLabel = QString::fromStdString(key.toString());
    QCoro::Task<void> shown = present(context, std::move(request));
    co_await std::move(shown);
}

namespace {

// Reports an unknown command to the user as an error, so that the callers can end normally without
// throwing.
void showCommandNotFound(QWidget *context, const std::string &message)
{
    widgets::presentError(context, std::make_shared<meta::Err>(meta::ErrStatusCode::unimplemented, message));
}

} // namespace

QCoro::Task<void> Routes::showRestoredCommand(QWidget *context, meta::RecordKey key)
{
    // A copy and not a reference: the functions in it stay alive while the command's task is
    // suspended, even if other routes are installed in the meantime.
    const CommandRoutes routes = CommandRoutes::current();
    if (!routes.exists(key.typeParameter())) {
        showCommandNotFound(context, "Could not find command matching id '" + key.typeParameter() + "'");
        co_return;
    }
    QCoro::Task<void> run = routes.runRestored(context, key);
    co_await std::move(run);
}

// Unlike showRestoredCommand() this passes on the command's own result, which may be empty. An
// unknown command is reported and answered with false, so the caller cannot tell it from a command
// that returned false.
QCoro::Task<std::optional<bool>> Routes::showRestoredCommandFromStash(QWidget *context, meta::RecordKey key)
{
    const CommandRoutes routes = CommandRoutes::current();
    if (!routes.exists(key.typeParameter())) {
        showCommandNotFound(context, "Could not find command matching id '" + key.typeParameter() + "'");
        co_return std::optional<bool>(false);
    }
    QCoro::Task<std::optional<bool>> run = routes.runFromStash(context, key);
    const std::optional<bool> result = co_await std::move(run);
    co_return result;
}

// Opens the object form that belongs to the command instead of running it, with the same check for
// an unknown command.
QCoro::Task<void> Routes::openCommandViewObjectForm(QWidget *context, meta::RecordKey key)
{
    const CommandRoutes routes = CommandRoutes::current();
    if (!routes.exists(key.typeParameter())) {
        showCommandNotFound(context, "could not find command matching id '" + key.typeParameter() + "'");
        co_return;
    }
    QCoro::Task<void> open = routes.openObjectForm(context, key);
    co_await std::move(open);
}

} // namespace shell
