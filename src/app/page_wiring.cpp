#include "app/page_wiring.h"

#include "app/record_saving.h"

#include "admin/certificate_dialog.h"
#include "admin/dashboard.h"
#include "admin/api_token_getter.h"
#include "admin/asset_planning_connector_page.h"
#include "admin/connect_flow_page.h"
#include "admin/create_token_page.h"
#include "admin/current_user_sessions_page.h"
#include "admin/device_connections_page.h"
#include "admin/flows_page.h"
#include "admin/link_template_management_page.h"
#include "admin/log_file_page.h"
#include "admin/organisation/licence_management_page.h"
#include "admin/organisation/new_miravolt_account_page.h"
#include "admin/organisation/services_administration_page.h"
#include "admin/organisation/user_grant_page.h"
#include "admin/team_support_page.h"
#include "admin/troubleshooting_page.h"
#include "app/share_service.h"
#include "admin/settings_page.h"
#include "admin/system_options_setting_page.h"

#include "custom_fields/custom_field_hooks.h"
#include "form/formatted_text.h"
#include "form/generate_token_model.h"
#include "form/object_inputs.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "meta/log/console.h"
#include "meta/records/record_controller.h"
#include "form/save_record_button.h"
#include "lists/list_dependencies.h"
#include "lists/list_item_tile.h"
#include "lists/list_page_selection.h"
#include "lists/object_list_selector.h"
#include "lists/object_view_list_with_search.h"
#include "lists/object_list_page.h"
#include "lists/selection_task_panel.h"
#include "pages/context_tool_page.h"
#include "pages/favourite_item.h"
#include "pages/find_tool.h"
#include "pages/find_tool_header_view.h"
#include "pages/object_page_dependencies.h"
#include "pages/object_links.h"
#include "pages/object_page_route.h"
#include "pages/page_record_controller.h"
#include "pages/object_titles.h"
#include "pages/recent_items.h"
#include "pages/stash_view.h"
#include "widgets/notifications/notification_scope.h"
#include "query/pages/view_list.h"
#include "query/pages/filter_builder_page.h"
#include "query/pages/view_hierarchy_panel.h"
#include "query/pages/view_manager.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/observe_and_navigate_deeplinks.h"
#include "shell/views/shell_hooks.h"
#include "widgets/navigation/end_drawer_host.h"

#include <QApplication>

namespace app {

namespace {

QCoro::Task<std::optional<miravolt_api::ObjectKey>> selectObjectFromList(form::ObjectSelectorRequest request)
{
    lists::ObjectListSelectorOptions options;
    options.readOnly = request.readOnly;
    options.title = request.title;
    if (request.adhocTile) {
        options.adhocTileBuilder = [tile = *request.adhocTile](lists::SelectionController<miravolt_api::ObjectKey> *controller,
                                                               QWidget *parent) -> QWidget * {
            return new lists::AdhocTile(tile.title, tile.key, controller, tile.initiallySelected, parent);
        };
    }
    QCoro::Task<lists::SelectionResult<miravolt_api::ObjectKey>> selecting =
        lists::showObjectListSelector(request.context, request.query, std::move(options));
    const lists::SelectionResult<miravolt_api::ObjectKey> result = co_await std::move(selecting);
    if (const auto *made = lists::selectionMade(result))
        co_return std::optional<miravolt_api::ObjectKey>(made->value);
    co_return std::nullopt;
}
// Keeps a record controller alive for as long as the widget it is a child of.
class ControllerKeeper final : public QObject {
public:
    ControllerKeeper(std::shared_ptr<meta::RecordController> controller, QObject *parent)
        : QObject(parent), m_controller(std::move(controller))
    {
    }

private:
    std::shared_ptr<meta::RecordController> m_controller;
};

QCoro::Task<pages::SaveOutcome> saveObjectPage(QWidget *, pages::PageRecordController &controller,
                                               std::optional<bool> reopen)
{
    pages::SaveOutcome outcome;
    const auto *adapter = dynamic_cast<pages::RecordControllerAdapter *>(&controller);
    if (!adapter)
        co_return outcome;
    QCoro::Task<SaveEnd> saving = saveRecord(adapter->recordController(), {}, reopen);
    const SaveEnd end = co_await std::move(saving);
    outcome.saved = end.saved;
    outcome.reopened = end.reopened;
    co_return outcome;
}

// The leave guard's save. A save that reopened the object under its new key has closed the
// record's tab already, so the guard has nothing left to close.
QCoro::Task<bool> saveGuardedRecord(QWidget *, std::shared_ptr<meta::RecordController> controller)
{
    const auto full = std::dynamic_pointer_cast<record::RecordController>(controller);
    if (!full)
        co_return false;
    QCoro::Task<SaveEnd> saving = saveRecord(full);
    const SaveEnd end = co_await std::move(saving);
    co_return end.saved && !end.reopened;
}

} // namespace

void installPages()
{
    // Records are saved through the save path, and the pages that close after a save wait
    // for it to end.
    pages::ObjectPageDependencies objectPages = pages::ObjectPageDependencies::current();
    objectPages.submit = saveObjectPage;
    pages::ObjectPageDependencies::install(std::move(objectPages));
    form::setRecordSubmitter(saveGuardedRecord);

    shell::PageFactories pages;
    pages.objectPage = pages::buildObjectPage;
    pages.objectListPage = [](QWidget *, const shell::PageFactories::ListPageArguments &arguments) -> QWidget * {
        return lists::buildObjectListPage(arguments.query, arguments.title.toStdString(), arguments.filterMode,
                                          arguments.userViewContext, arguments.showTotalCount);
    };
    pages.filterBuilderPage = [](QWidget *, const QString &viewContext, int filterId, const QString &owner,
                                 miravolt_api::FilterType filterType) -> QWidget * {
        return new query::FilterBuilderPage(viewContext.toStdString(), filterId, owner.toStdString(), filterType);
    };
    pages.homeTabPage = [](QWidget *context, shell::HomeTabKind kind) -> QWidget * {
        if (kind == shell::HomeTabKind::Dashboard)
            return new admin::Dashboard;
        if (kind == shell::HomeTabKind::Views)
            return new query::ViewManager;
        if (kind == shell::HomeTabKind::RecentItems)
            return new pages::RecentItems;
        if (kind == shell::HomeTabKind::Find)
            return new pages::FindTool;
        return shell::PageFactories::standIns().homeTabPage(context, kind);
    };
    pages.namedPage = [](QWidget *context, const shell::PageFactories::NamedPageArguments &arguments) -> QWidget * {
        if (arguments.page == QStringLiteral("ContextToolPage"))
            return new pages::ContextToolPage;
        if (arguments.page == QStringLiteral("StashPage"))
            return new pages::StashPage;
        if (arguments.page == QStringLiteral("CustomHyperlinkTemplateManagementPage"))
            return new admin::CustomHyperlinkTemplateManagementPage;
        if (arguments.page == QStringLiteral("ZIREPlusConnectorConfigurationPage"))
            return new admin::asset_planning::AssetPlanningConnectorPage;
        if (arguments.page == QStringLiteral("DeviceConnectionsPage"))
            return new admin::DeviceConnectionsPage;
        if (arguments.page == QStringLiteral("CreateTokenPage"))
            return new admin::CreateTokenPage;
        if (arguments.page == QStringLiteral("CurrentUserSessionsPage"))
            return new admin::CurrentUserSessionsPage;
        if (arguments.page == QStringLiteral("ServicesAdministrationPage"))
            return new admin::ServicesAdministrationPage;
        if (arguments.page == QStringLiteral("LicenceManagementPage"))
            return new admin::LicenceManagementPage;
        if (arguments.page == QStringLiteral("NewMiravoltAccountPage"))
            return new admin::NewMiravoltAccountPage;
        if (arguments.page == QStringLiteral("UserGrantPage"))
            return new admin::UserGrantPage;
        if (arguments.page == QStringLiteral("SettingsPage")) {
            auto *page = new admin::SettingsPage;
            // Over the sign-in pages the page is pushed, not a desktop tab: it closes itself.
            if (!shell::Routes::tabMode(context))
                page->showBackButton();
            return page;
        }
        if (arguments.page == QStringLiteral("SystemOptionsSettingPage"))
            return new admin::SystemOptionsSettingPage;
        if (arguments.page == QStringLiteral("LogFilePage"))
            return new admin::LogFilePage;
        if (arguments.page == QStringLiteral("TroubleShootingPage"))
            return new admin::TroubleShootingPage;
        if (arguments.page == QStringLiteral("TeamSupportPage"))
            return new admin::TeamSupportPage;
        return shell::PageFactories::standIns().namedPage(context, arguments);
    };
    // The drawer's view manager and the views and queries trees; the other panels keep their
    // stand-ins until their screens land.
    pages.drawerPanel = [](QWidget *context, const shell::PageFactories::DrawerPanelArguments &arguments) -> QWidget * {
        if (arguments.panel == QLatin1String("ViewManager"))
            return new query::ViewManager;
        if (arguments.panel == QLatin1String("ViewManagerHierarchy"))
            return query::viewManagerHierarchy();
        if (arguments.panel == QLatin1String("QueriesHierarchy"))
            return query::queriesHierarchy();
        return shell::PageFactories::standIns().drawerPanel(context, arguments);
    };
    // The integration flows' dialogs show the flow configuration form; the records-management
    // credentials page keeps its stand-in.
    pages.dialogPage = [](QWidget *context, const shell::PageFactories::DialogPageArguments &arguments) -> QWidget * {
        if (arguments.page == QStringLiteral("ConnectFlowPage"))
            return new admin::ConnectFlowPage(arguments.title, arguments.flowId);
        return shell::PageFactories::standIns().dialogPage(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));
    // The extension configuration form's "ConnectionFlows" field lists the integration flows.
    {
        custom_fields::CustomFieldHooks hooks = custom_fields::customFieldHooks();
        hooks.flowsPage = [](QWidget *parent) -> QWidget * { return new admin::FlowsPage(parent); };
        custom_fields::setCustomFieldHooks(std::move(hooks));
    }
    // The forms' token inputs get their tokens from a second sign-in as the application's
    // device, as the token page makes them.
    form::setApiTokenIssuer(admin::makeApiTokenIssuer());

    // The record frame's title mark and object link are the object pages' own.
    form::RecordScaffoldHooks scaffold = form::recordScaffoldHooks();
    scaffold.formTitle = [](std::shared_ptr<meta::RecordController> controller, QWidget *parent) -> QWidget * {
        auto *title = new pages::FormTitle(QString(), *controller, parent);
        new ControllerKeeper(std::move(controller), title);
        return title;
    };
    scaffold.objectLinkButton = [](std::shared_ptr<meta::RecordController> controller, QWidget *parent) -> QWidget * {
        const meta::RecordStatePtr state = controller->currentState();
        return new pages::ObjectLinkActionBarButton(state ? state->recordKey().objectKey() : miravolt_api::ObjectKey(),
                                                    parent);
    };
    scaffold.showObject = [](QWidget *context, const meta::RecordKey &key) {
        shell::Routes::ObjectOptions options;
        options.replace = true;
        shell::runDetached(shell::Routes::showObject(context, std::nullopt, key, std::move(options)));
    };
    // An object's record frame shows its favourite star (objects are stored without a
    // description).
    scaffold.favouriteItem = [](const miravolt_api::ObjectKey &key, QWidget *parent) -> QWidget * {
        return new pages::FavouriteItem(key, std::string(), parent);
    };
    form::setRecordScaffoldHooks(std::move(scaffold));
    // A record view's "Tasks" button opens the end drawer of the page around it, and a record
    // page gives the views below it a list selection of its own.
    form::setEndDrawerAccess({
        .hasEndDrawer = [](const QWidget *context) {
            const widgets::EndDrawerHost *host = widgets::nearestEndDrawerHost(context);
            return host && host->hasEndDrawer();
        },
        .openEndDrawer = [](QWidget *context) {
            if (widgets::EndDrawerHost *host = widgets::nearestEndDrawerHost(context))
                host->openEndDrawer();
        },
    });
    lists::installListPageSelection();

    // The header's find box opens its lists from the home view while that is shown.
    shell::ShellHooks hooks = shell::ShellHooks::current();
    hooks.findToolHeaderView = [](QWidget *parent, QWidget *homeContext) -> QWidget * {
        return new pages::FindToolHeaderView(homeContext, parent);
    };
    // The sign-in page's settings button and the version label's long press open the settings
    // route; the certificate errors of the sign-in pages offer the certificate chain dialog.
    hooks.showSettings = [](QWidget *context) { shell::runDetached(shell::Routes::showSettings(context)); };
    hooks.addCertificate = [](QWidget *context, const QUrl &address) {
        shell::runDetached(admin::addCertificate(context, address));
    };
    // A tap on the version label and a long press on an information snack bar open the log.
    hooks.showLogFile = [] { shell::runDetached(shell::Routes::showLogFile(QApplication::activeWindow())); };
    widgets::setLogFileOpener([](QWidget *context) { shell::runDetached(shell::Routes::showLogFile(context)); });
    app::installShareService();
    shell::ShellHooks::install(std::move(hooks));

    // Added to what the client wiring installed before (the offline opening of an object).
    lists::ListDependencies lists = lists::ListDependencies::current();
    lists.showObject = [](QWidget *context, const std::string &title, const meta::RecordKey &key) {
        std::optional<QString> shownTitle;
        if (!title.empty())
            shownTitle = QString::fromStdString(title);
        shell::runDetached(shell::Routes::showObject(context, shownTitle, key));
    };
    lists.showList = [](QWidget *context, const lists::ShowListRequest &request) {
        shell::Routes::ListOptions options;
        options.map = request.map;
        options.objectTypeList = request.objectTypes;
        options.userViewContext = request.viewContext;
        std::optional<QString> title;
        if (!request.title.empty())
            title = QString::fromStdString(request.title);
        shell::runDetached(shell::Routes::showList(context, title, request.query, std::move(options)));
    };
    // The task panel of a list page's (and the filter builder's) multiple selection, and the
    // favourite star of a saved filter's list, stored with the list's title.
    lists.taskPanel = lists::selectionTaskPanel;
    lists.favouriteButton = [](const miravolt_api::ObjectKey &key, const std::string &description) -> QWidget * {
        return new pages::FavouriteItem(key, description);
    };
    // The narrow cards' "copy link" puts the object's deep link on the clipboard.
    lists.copyObjectLink = pages::copyObjectLink;
    // The object page a list shows inside a dialog (a condition history's "Inspection History").
    lists.objectPage = [](QWidget *parent, const meta::RecordKey &key) -> QWidget * {
        QWidget *page = pages::buildObjectPage(parent, shell::PageFactories::ObjectPageArguments{.recordKey = key});
        page->setParent(parent);
        return page;
    };
    lists::ListDependencies::install(std::move(lists));

    // Deep links tapped in formatted texts and hyperlink rows open their object's page as
    // pinned items do.
    form::setDeepLinkOpener([](QWidget *context, const QString &link) {
        const std::optional<meta::PinnedItem> item =
            shell::pinnedItemForLink(link, shell::DeepLinkDependencies::current().linkHost());
        if (!item) {
            meta::consolePrint("no object in link " + shell::shownLink(link).toStdString());
            return;
        }
        shell::runDetached(shell::DeepLinkDependencies::current().openPinned(context, *item));
    });

    // The object fields of forms pick their objects from the list selector.
    form::setObjectSelector(selectObjectFromList);

    // The tabs of the selector with search that the view manager and the object pages build.
    lists::SelectorTabFactories tabs;
    tabs.viewList = [](const query::ContextQuery &query, lists::RelateAction onSelected, QWidget *parent) -> QWidget * {
        miravolt_api::ListFiltersQuery views;
        views.set_context(query.context().value_or(std::string()));
        return new query::ViewList(
            views, [onSelected](const miravolt_api::ObjectKey &key, const QString &text) { onSelected(key, text.toStdString()); },
            parent);
    };
    tabs.recentItems = [](miravolt_api::ObjectType type, lists::RelateAction onSelected, QWidget *parent) -> QWidget * {
        pages::RecentItemsOptions options;
        options.objectType = type;
        options.multiSelect = true;
        options.showTitle = false;
        options.onSelected = [onSelected](const miravolt_api::ObjectKey &key, const QString &text) {
            onSelected(key, text.toStdString());
        };
        return new pages::RecentItems(options, parent);
    };
    lists::installSelectorTabFactories(std::move(tabs));
}

} // namespace app
