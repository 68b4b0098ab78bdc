#include "app/main_window.h"
#include "app/start_up_steps.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/session/deployment_configuration.h"
#include "api/session/session_dependencies.h"
#include "api/signin/system_settings_client.h"
#include "form/combo_display_text.h"
#include "meta/log/console.h"
#include "meta/results/result_hooks.h"
#include "pages/pinned_items_service.h"
#include "query/context_query_storage.h"
#include "query/query_dependencies.h"
#include "query/view_fields.h"
#include "record/field_services.h"
#include "record/state_readers.h"
#include "record/store_offline_data.h"
#include "shell/start_up.h"
#include "store/preferences.h"
#include "store/record_store.h"
#include "wire/forms/numbered_json.h"
#include "widgets/dialogs/common_dialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    shell::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("miravolt"));
    QApplication::setOrganizationName(QStringLiteral("miravolt"));
    shell::programArgs() = QCoreApplication::arguments();

    // The deployment's environments and servers come from its configuration file; there is
    // no built-in fallback.
    const QString configPath = api::DeploymentConfiguration::locate(QCoreApplication::arguments(),
                                                                     QCoreApplication::applicationDirPath());
    auto configuration = api::DeploymentConfiguration::readFile(configPath);
    if (configuration.isFailure()) {
        meta::consolePrint("miravolt: cannot start: " + configuration.error()->toString());
        return 1;
    }
    api::DeploymentConfiguration::install(*configuration.value());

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
    // The pinned items answer their actions from the start and read the stored active item.
    pages::pinnedItemStore();
    query::QueryDependencies::install({
        .fetchViewFromLocalDB = [](miravolt_api::FindQuery query) -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
            const auto answer = co_await record::offlineData().getViewFindResultData(query);
            const auto *list = dynamic_cast<const miravolt_api::FindResult *>(answer.get());
            if (!list)
                co_return meta::Result<miravolt_api::FindResult>::empty();
            co_return meta::Result<miravolt_api::FindResult>::success(*list);
        },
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
    api::SessionDependencies::install({.offlineModeActive = [] { return api::offlineModeActive(); },
                                       .deleteStoredContextQueries = []() -> QCoro::Task<void> {
                                           query::ContextQueryStorage::deleteAllData();
                                           co_return;
                                       }});
    // The system settings are read from and written to the API server. The start-up installs
    // the build version the sign-in names in the device id of its code requests.
    api::SystemSettingsClient::install();
    // Logged results write their messages in the numbered JSON form, secrets masked.
    meta::setMessageJsonWriter(&wire::toNumberedJson);
    // Failures the shared widgets present open the error dialog.
    widgets::installErrorDialog();
    // The find tool's view-field drop-downs name each field's list context.
    form::setContextNameLookup([](const std::string &path) { return query::getContextName(path); });

    app::MainWindow window;
    shell::runDetached(shell::Main(window, app::startUpSteps()));
    return application.exec();
}
