#include "app/client_wiring.h"
#include "app/documents_folder_wiring.h"

#include "app/editor_wiring.h"
#include "app/security_wiring.h"
#include "app/import_wiring.h"
#include "app/explorer_wiring.h"
#include "app/favourites_wiring.h"
#include "app/profile_wiring.h"
#include "app/records_management_wiring.h"
#include "app/map_wiring.h"
#include "app/first_paint.h"
#include "app/icon_picker_wiring.h"
#include "app/downloads_wiring.h"
#include "app/job_wiring.h"
#include "app/main_window.h"
#include "app/page_wiring.h"
#include "app/start_up_steps.h"
#include "app/view_fields_dialog.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "api/signin/system_settings_client.h"
#include "actions/action_completion_dialogs.h"
#include "actions/asset_lifecycle_dialogs.h"
#include "actions/field_command_dialogs.h"
#include "actions/fleet_forecast_date_picker_view.h"
#include "actions/fleet_forecast_options_launcher.h"
#include "actions/standard_action_dropdown_for_logbook.h"
#include "actions/cyclic_action_dialogs.h"
#include "actions/estimates_and_costs_views.h"
#include "actions/manage_sub_action_dialog.h"
#include "actions/valuation_transaction_views.h"
#include "actions/new_asset_form.h"
#include "actions/action_tab_views.h"
#include "actions/workflow_command_dialogs.h"
#include "actions/email_command_service.h"
#include "commands/command_dependencies.h"
#include "commands/export_to_excel_command.h"
#include "commands/record_command.h"
#include "commands/record_command_registry.h"
#include "commands/reports_command.h"
#include "commands/reports_record_model.h"
#include "commands/run_query_command.h"
#include "commands/views/command_views.h"
#include "commands/views/field_command_seams.h"
#include "custom_fields/custom_field_hooks.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "documents/add_document_panel.h"
#include "documents/document_list.h"
#include "explorers/code_list_deletion_dialog.h"
#include "explorers/hierarchy_seams.h"
#include "explorers/response_time.h"
#include "explorers/extension_configuration_data_table.h"
#include "explorers/extension_store.h"
#include "explorers/build_user_field_form.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/show_hierarchy_browser.h"
#include "form/combo_display_text.h"
#include "lists/record_data_source.h"
#include "map/canvas/tiles/tile_loader.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/layer_editor/map_view_filter_views.h"
#include "map/style/layer_styler.h"
#include "form/formatted_text.h"
#include "form/preview_form_configuration_dialog.h"
#include "meta/log/console.h"
#include "meta/results/result_hooks.h"
#include "platform/connectivity_service.h"
#include "lists/list_dependencies.h"
#include "pages/pinned_items_service.h"
#include "pages/stash_rules.h"
#include "shell/views/observe_and_navigate_deeplinks.h"
#include "query/context_query.h"
#include "query/context_query_storage.h"
#include "query/pages/pages_dependencies.h"
#include "query/query_dependencies.h"
#include "record/header_service.h"
#include "query/view_fields.h"
#include "query/view_manager_dependencies.h"
#include "widgets/dialogs/max_limit_dialog.h"
#include "shell/models/app_controller.h"
#include "shell/models/notification_store.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/miravolt_app.h"
#include "record/current_object.h"
#include "record/field_services.h"
#include "record/state_readers.h"
#include "record/stash_sync.h"
#include "record/store_offline_data.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"
#include "store/offline_shared.h"
#include "store/sqlite_tile_store.h"
#include "store/preferences.h"
#include "store/record_store.h"
#include "platform/geolocation.h"
#include "wire/forms/numbered_json.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/notifications/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace app {

namespace {

// Where a route asked without a page of its own opens from: inside the signed-in shell, whose
// tabs and page stack the routes look for among a context's ancestors (the window is above
// them, so a page asked from it was dropped).
QWidget *routeContext(MainWindow &window)
{
    if (auto *scaffold = window.findChild<shell::DeviceScaffold *>(); scaffold && scaffold->nestedNavigator())
        return scaffold->nestedNavigator();
    if (auto *root = window.findChild<shell::MiravoltApp *>())
        return root;
    return &window;
}

} // namespace

void installClient(MainWindow &window)
{
    // The preference files replace the in-memory stores before the settings store and the
    // session store first read them; the secure one is encrypted under the deployment's key.
    store::installPreferenceStores(
        api::DeploymentConfiguration::current().securePreferencesKey().value_or(QString()).toUtf8());
    // The record store reads stashed states back through the record library's readers.
    record::installRecordStateReaders();
    // While offline, the record services read the offline copy of the record store's database,
    // and the queries the stash entries of objects created offline (none with the simple stash).
    record::installStoreOfflineData();
    // Field states read the asset valuation permission and the API version of the session.
    record::installFieldServices();
    // Object forms and record forms hide, rename and protect fields by the custom input registry.
    custom_fields::installRecordInputRegistry();
    // The map view form's "Filters" field is edited by the layer editors.
    custom_fields::setInputBuilder(&custom_fields::newMapViewFilterSelectorInput,
                                   map::mapViewFilterSelectorInputBuilder());
    // The completion form's next standard action of a logbook action is chosen from a drop-down.
    actions::installStandardActionDropdownForLogBook();
    // The pinned items answer their actions from the start and read the stored active item.
    pages::pinnedItemStore();
    // Deep links reopen the active item of the last run once the store has read it.
    shell::DeepLinkDependencies::install({.activeItem = []() -> QCoro::Task<meta::PinnedItemPtr> {
        meta::Completion<meta::PinnedItemPtr> loaded = pages::pinnedItemStore().activeItemLoaded();
        co_return co_await loaded;
    }});
    query::QueryDependencies::install({
        .fetchViewFromLocalDB = [](miravolt_api::FindQuery query) { return store::fetchViewFromLocalDB(query); },
        // A map view's stored objects, with what is stashed and not sent merged in.
        .fetchMapObjectsFromLocalDB =
            [](miravolt_api::FindQuery query) { return store::fetchMapObjectsFromLocalDB(query); },
        // Old map answers are read as the lists read their rows.
        .recordRows = [](const miravolt_api::FindResult &result) -> std::shared_ptr<const query::RecordRowReader> {
            return lists::RecordDataSource::create(result.recordset());
        },
        // The named queries read a saved object's header as every screen does: from the server
        // online, from the offline copy offline.
        .readObjectHeader = [](miravolt_api::ObjectType type, std::int32_t id) { return record::fetchHeader(type, id); },
        .stashedObjectHeader = [](miravolt_api::ObjectKey key) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            try {
                co_return co_await store::recordStore().getStashItemObjectHeaderData(key);
            } catch (const store::StoreError &) {
            }
            co_return std::nullopt;
        },
        .stashEntryParentKey = [](miravolt_api::ObjectKey key) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
            try {
                const auto entry = co_await store::recordStore().getStashItemByObjectKey(key);
                if (entry)
                    co_return entry->recordKey.parentObjectKey();
            } catch (const store::StoreError &) {
            }
            co_return std::nullopt;
        },
    });

    // The network status follows the operating system's reports from the start, and every
    // failed call asks it whether its server still counts as reachable.
    api::networkStatus();

    // The stored query state of maps and filters goes with the session cache; offline mode
    // follows the device setting, the network and the server's offline features.
    // Calls made in offline mode ask the connectivity service first.
    // The session restore's answer decides the first page (a connected session online goes to
    // the environment choice), so it loads the network information backend that the start-up
    // holds until the first paint (startClient).
    api::SessionDependencies::install({.offlineModeActive = [] { return api::offlineModeActive(); },
                                       .checkNetworkForClient = [] { return store::checkNetworkForClient(); },
                                       .isNetworkAvailable =
                                           [] {
                                               platform::ConnectivityService::loadSystemBackend();
                                               return api::networkStatus().isNetworkAvailable();
                                           },
                                       .deleteStoredContextQueries = []() -> QCoro::Task<void> {
                                           query::ContextQueryStorage::deleteAllData();
                                           co_return;
                                       }});
    // Records stashed offline keep the header the offline copy gives them; rows of offline
    // lists open their pages (or stashed command forms); offline download jobs find their
    // stash entries by the object type of their context; saved filters come from the copy.
    store::installStashHeaderName();
    // The sync runs send stashed records as their primary forms are saved, and stashed commands
    // through the command routes.
    record::installStashSyncTargets([](QObject *context, meta::RecordKey key) -> QCoro::Task<bool> {
        QCoro::Task<std::optional<bool>> running =
            shell::Routes::showRestoredCommandFromStash(qobject_cast<QWidget *>(context), key);
        const std::optional<bool> outcome = co_await std::move(running);
        co_return outcome.value_or(false);
    });
    // The screens ask the command registries for their commands at every refresh: the task
    // drawer, the selection's task panel and the object forms list the record commands of the
    // mode and the extensions in force; code without screens runs commands by id through them.
    commands::installRecordCommandRegistry();
    // The stash titles a command entry without a title by its command's caption.
    pages::setStashCommandCaptions(commands::commandCaption);
    // The routes of stored commands run the registry's first command of the record key's type
    // parameter.
    commands::installCommandRoutes();
    // Commands reach the dialogs and routes through their hooks, and the field commands sit
    // behind the field menus, the edit guard and the record controller's reactions.
    commands::installCommandViews();
    // The Manage Sub Actions dialog behind its command.
    actions::installManageSubActionDialog();
    actions::installAssetLifecycleDialogs();
    // The master-action question and the form for several actions of an action completion.
    actions::installActionCompletionDialogs();
    // The rollback and comment dialogs of valuation transactions and the postings list.
    actions::installValuationTransactionViews();
    // The new-asset form behind New Asset.
    actions::installNewAssetForm();
    // The workstation tasks grid and the narrow tasks table of the "Estimates and Costs" tab.
    actions::installEstimatesAndCostsViews();
    // The repeat schedules and diary notes of an action's page, and the form of New Diary.
    actions::installActionTabViews();
    // The issue dialog of a work order and the organisation assignment history; a report page's
    // form is the report record model.
    actions::installWorkflowCommandDialogs();
    // "Send Email" prepares its e-mail in the send-email dialog (or the mail program) and sends it.
    actions::installEmailCommandService();
    commands::setReportsRecordModelFactory(commands::ReportsRecordModel::make);
    // An object page's "Documents" tab shows the document list.
    documents::registerDocumentList();
    // New Document opens the add-document panel.
    documents::installAddDocumentPanel();
    commands::installFieldCommandSeams();
    // The overwrite options of a standard action, the calculator and the transaction date
    // dialog behind the field commands' hooks (over the field menu dialogs just installed).
    actions::installFieldCommandDialogs();
    // The forecast date above the fleet forecast list.
    actions::installFleetForecastDatePicker();
    // The fleet forecast's "Options".
    actions::installFleetForecastOptionsLauncher();
    // "View Documents Folder" of an asset's default document location.
    installDocumentsFolderScreens();
    // The favourites commands go through the profile service and the favourites model.
    installFavouritesAccess();
    // The header photo opens the profile menu.
    installProfileMenu();
    // The connected layout points the record store at the session's database each time it is
    // built; the header and root follow offline mode.
    {
        shell::ShellHooks hooks = shell::ShellHooks::current();
        hooks.refreshRecordStore = [] { store::recordStore().refresh(); };
        hooks.offlineModeActive = [] { return api::offlineModeActive(); };
        shell::ShellHooks::install(std::move(hooks));
    }
    store::setOfflineRoutes({
        .showObject = [](QObject *context, std::string title, meta::RecordKey key) -> QCoro::Task<void> {
            const QString shown = QString::fromStdString(title);
            co_await shell::Routes::showObject(qobject_cast<QWidget *>(context), shown, key);
        },
        .openCommandViewObjectForm = [](QObject *context, meta::RecordKey key) -> QCoro::Task<void> {
            co_await shell::Routes::openCommandViewObjectForm(qobject_cast<QWidget *>(context), key);
        },
    });
    // The map's offline base layer and its downloads read and write one SQLite file of tile
    // stores, opened at its first use.
    store::installTileCacheStores();
    // Every tile request carries the user agent the tile services expect, and the referer for
    // the one that asks for it; the base layers' list follows the session from its first use.
    map::setTileHeaderHook([](const store::MapTileLayer &layer) { return map::tileRequestHeaders(layer); });
    map::MapBaseLayerDataSource::instance();
    // The map's style picker and its previews of shape and complete styles in the style input.
    map::installStylePicker();
    // The device position comes from the system's position service; where there is none, from
    // the track the deployment (or the environment) names, replayed.
    {
        std::optional<QString> track = api::DeploymentConfiguration::current().positionTrackFile();
        if (!track)
            track = platform::positionTrackFromEnvironment();
        platform::installGeolocation(platform::makeSystemGeolocation(track));
    }
    store::setContextObjectType(
        [](const std::string &context) { return query::ContextQuery::selectObjectTypeForContext(context); });
    // Over what is installed already (the fleet forecast's date picker above).
    lists::ListDependencies listDependencies = lists::ListDependencies::current();
    listDependencies.openOfflineObject = [](QWidget *context, const miravolt_api::ObjectKey &key,
                                            const std::optional<miravolt_api::ObjectKey> &key2) {
        shell::runDetached(store::openOfflineObject(context, key, key2));
    };
    // The transaction grid's commands, by id and caption, on an empty caller record.
    listDependencies.runRecordCommand = [](QWidget *context, const std::string &id, const std::string &caption,
                                           const meta::RecordKey &caller) {
        return commands::runCommandById(
            context, id, caption, record::CallerParameters{.recordKey = caller, .record = meta::Record::empty(caller)});
    };
    lists::ListDependencies::install(std::move(listDependencies));
    query::ViewManagerDependencies::install(
        {.fetchViewFilterList = [](miravolt_api::ListFiltersQuery query) { return store::fetchViewFilterList(query); }});
    // The system settings are read from and written to the API server. The start-up installs
    // the build version the sign-in names in the device id of its code requests.
    api::SystemSettingsClient::install();
    // Logged results write their messages in the numbered JSON form, secrets masked.
    meta::setMessageJsonWriter(&wire::toNumberedJson);
    // Failures the shared widgets present open the error dialog.
    widgets::installErrorDialog();
    // Snack bars show along the bottom of the window they were asked for.
    widgets::installSnackBar();
    // The find tool's view-field drop-downs name each field's list context.
    form::setContextNameLookup([](const std::string &path) { return query::getContextName(path); });
    // Help texts of form labels open in the formatted text dialog.
    form::installFormattedTextDialog();
    app::installIconTypeSelector();
    // "Preview Form" of a standard object's form configuration opens the preview dialog.
    form::installPreviewFormConfigurationDialog();

    // The pages the routes open, and the routes the lists open pages through.
    app::installPages();
    // The cyclic actions dialog and its details dialog behind their commands and the lists'
    // cyclic action cells (after the pages, which install the lists' set).
    actions::installCyclicActionDialogs();
    // Saves, commands and downloads hand their server jobs to the job monitor; the lists and
    // the stash page show its jobs.
    app::installJobMonitor();
    // The Downloads page behind "/downloads" (the stash page's "Downloads", a job banner's "View").
    app::installDownloadsPage();
    // The explorers take the places of their stand-ins (home tab, drawer panels, the resource
    // library's tabs, the view manager's tree bars).
    app::installExplorers();
    // The two-pane editors (contractors, the hierarchy editors) and the contractor's views.
    app::installEditors();
    // The records-management pages and the barcode scan (after the pages, whose dialog page
    // they wrap).
    app::installRecordsManagement();
    app::installInteractiveMaps();
    app::installSecurityAndAccounts();
    // The Import page behind the drawer's "Import Manager".
    app::installImportPage();

    // The view manager's trees open the filter builder through the routes, close a deleted
    // filter's tabs and recreate the drawer's panels through the application controller.
    query::ViewManagerDependencies::install({
        .showFilterBuilderPage = [&window](const query::FilterBuilderRoute &route) {
            shell::runDetached(shell::Routes::showFilterBuilderPage(
                routeContext(window), QString::fromStdString(route.context),
                shell::Routes::FilterBuilderOptions{
                    .filterId = route.filterId.value_or(0),
                    .filterTitle = QString::fromStdString(route.title.value_or(std::string())),
                    .objectKey = route.objectKey,
                    .owner = QString::fromStdString(route.owner.value_or(std::string())),
                    .filterType = route.filterType.value_or(miravolt_api::FilterType_UserView),
                }));
        },
        .removeTabsByLabel = [&window](const QString &label) {
            if (auto *root = window.findChild<shell::MiravoltApp *>())
                root->pageNavigationController().removeByObjectKey(label);
        },
        .toggleRefresh = [] { shell::AppController::instance().toggleRefresh(); },
        // "New Map View" and the deletion of a map view, by id and caption.
        .runRecordCommand = commands::runViewManagerCommand,
        // Offline, the view list shows the views stored for the context.
        .fetchViewFilterList = [](miravolt_api::ListFiltersQuery query) { return store::fetchViewFilterList(query); },
    });
    // The hierarchy store loads the trees of the forms' hierarchy fields, finds the record
    // services' nodes and keeps the view manager's trees current; it answers the session
    // store's clearHierarchies and forgets its trees when the window closes.
    explorers::installHierarchyStoreSeams();
    // A record field's browse opens the hierarchy picker; the view manager's trees are
    // hierarchy browsers that follow the tree focus, and it picks destinations with the picker.
    explorers::installHierarchyBrowserSeams();
    // The deletion of a code list asks in its consequences dialog.
    explorers::installCodeListDeletionDialog();
    // The standard defect page's "Response Times" tab shows the response-time grid.
    explorers::installResponseTimeView();
    // The attribute-set field's sections show the user-field grid.
    {
        custom_fields::CustomFieldHooks hooks = custom_fields::customFieldHooks();
        hooks.userFieldGrid = [](const std::string &prefix, const std::string &title, const std::string &captionPrefix,
                                 meta::FieldState &state, QWidget *parent) -> QWidget * {
            return explorers::BuildUserFieldForm::forField({title, prefix, captionPrefix}, state, parent);
        };
        custom_fields::setCustomFieldHooks(std::move(hooks));
    }
    // The sign-in awaits the extension store's load and the record service reloads it after a
    // save; the extension configuration form's field shows the extension grids.
    explorers::installExtensionStore();
    {
        custom_fields::CustomFieldHooks hooks = custom_fields::customFieldHooks();
        hooks.extensionConfigurationGrid = [](meta::FieldState &state, QWidget *parent) -> QWidget * {
            return explorers::BuildExtensionConfigurationDataTable::forField(state, parent);
        };
        custom_fields::setCustomFieldHooks(std::move(hooks));
    }
    // The exports ask where to save their workbooks in the system's save dialog.
    commands::installSaveFileDialog([](QObject *context, commands::SaveFileRequest request)
                                        -> QCoro::Task<meta::Result<std::optional<QString>>> {
        QWidget *parent = commands::contextWidget(context);
        if (!parent)
            parent = QApplication::activeWindow();
        QStringList patterns;
        for (const std::string &extension : request.extensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        const QString path = QFileDialog::getSaveFileName(
            parent, QString::fromStdString(request.title),
            QDir(request.startFolder).filePath(QString::fromStdString(request.proposedName)),
            QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' '))));
        co_return meta::Result<std::optional<QString>>::success(path.isEmpty() ? std::nullopt : std::optional(path));
    });
    // "Run" clears the older unknown errors and asks before a query of many rows.
    commands::installRunQueryHooks({
        .clearUnknownErrorsBefore = &shell::clearUnknownNotificationsBefore,
        .confirmRowCount = [](QObject *context, int rowCount) -> QCoro::Task<bool> {
            QWidget *widget = commands::contextWidget(context);
            auto cancelled = std::make_shared<bool>(false);
            // Named: GCC 12 destroys a lambda temporary inside a co_await expression twice.
            std::function<void()> onCancel = [cancelled] { *cancelled = true; };
            QCoro::Task<void> asking =
                widgets::showMaxLimitDialog(widget ? widget : QApplication::activeWindow(), rowCount, std::move(onCancel));
            co_await std::move(asking);
            co_return !*cancelled;
        },
    });
    // The filter builder's list-field dialogs show the field chooser.
    installViewFieldsDialog();
    query::PagesDependencies pages = query::PagesDependencies::current();
    pages.hierarchyBrowser = [](const query::HierarchyBrowserArguments &arguments, QWidget *parent) -> QWidget * {
        return explorers::focusFollowingBrowser(arguments.root, arguments.selected, record::currentHierarchyFocus(),
                                                arguments.onFocus, parent);
    };
    pages.pickNode = &explorers::pickHierarchyNode;
    query::PagesDependencies::install(std::move(pages));
    // The commands that copy or move objects pick where they go in the hierarchy picker.
    commands::CommandDependencies commandDependencies = commands::CommandDependencies::current();
    commandDependencies.showHierarchyBrowser = [](QObject *context, commands::HierarchyBrowserRequest request)
        -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        QWidget *widget = commands::contextWidget(context);
        if (!widget)
            widget = QApplication::activeWindow();
        // Named, not braced temporaries of the awaited call: GCC 12 destroys those twice.
        explorers::ShowHierarchyBrowserOptions options{.readOnly = request.readOnly,
                                                       .shouldHideDeletedNode = request.shouldHideDeletedNode,
                                                       .shouldHideSelectedNode = request.shouldHideSelectedNode,
                                                       .shouldShowOrganizationRoot = request.shouldShowOrganizationRoot,
                                                       .showViewAction = request.showViewAction};
        QCoro::Task<lists::SelectionResult<miravolt_api::ObjectHeader>> picking = explorers::showHierarchyBrowser(
            widget, request.root, request.selected, QString::fromStdString(request.title), std::move(options));
        const lists::SelectionResult<miravolt_api::ObjectHeader> result = co_await std::move(picking);
        if (const auto *made = lists::selectionMade(result))
            co_return made->value;
        co_return std::nullopt;
    };
    commands::CommandDependencies::install(std::move(commandDependencies));
}

void startClient(MainWindow &window)
{
    platform::ConnectivityService::holdSystemBackend();
    installClient(window);
    const LaterWork afterFirstPaint = [&window](std::function<void()> work) { runAfterFirstPaint(window, std::move(work)); };
    afterFirstPaint([] { platform::ConnectivityService::loadSystemBackend(); });
    shell::runDetached(shell::Main(window, startUpSteps(afterFirstPaint)));
}

} // namespace app
