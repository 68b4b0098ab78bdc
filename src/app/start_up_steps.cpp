#include "app/start_up_steps.h"

#include "api/helpers/offline_mode.h"
#include "documents/files/built_in_file_downloader.h"
#include "documents/files/built_in_file_uploader.h"
#include "documents/files/file_transfer_store.h"
#include "api/signin/session_store.h"
#include "map/search/location_search_provider.h"
#include "meta/log/console.h"
#include "platform/url_scheme.h"
#include "query/context_query_storage.h"
#include "record/current_object.h"
#include "store/sync_manager.h"

#include <QCoreApplication>

namespace app {

shell::StartUpSteps startUpSteps(LaterWork later)
{
    shell::StartUpSteps steps;
    // The file transfer store over the built-in downloader and uploader.
    steps.initFileTransfers = []() -> QCoro::Task<void> {
        documents::installFileDownloader(std::make_shared<documents::BuiltInFileDownloader>());
        documents::installFileUploader(std::make_shared<documents::BuiltInFileUploader>());
        co_await documents::fileTransfers().initialize();
    };
    // The hierarchy editors follow the object the pages make current.
    steps.initCurrentObjectTracking = &record::initCurrentObjectTracking;
    // The address-search providers the shell names, made in its order.
    steps.appendLocationSearchProviders = [append = shell::StartUpSteps().withDefaults().appendLocationSearchProviders] {
        append();
        std::vector<std::string> names;
        for (const QString &name : shell::locationSearchProviders())
            names.push_back(name.toStdString());
        map::locationSearchProviderList() = map::makeLocationSearchProviders(names);
    };
    // The stored query state of maps and filters lives under the application data folder.
    steps.initStoredContextQueries = &query::ContextQueryStorage::initData;
    steps.deleteStoredContextQueries = []() -> QCoro::Task<void> {
        query::ContextQueryStorage::deleteAllData();
        co_return;
    };
    // The root submits the stashed edits when the server can be reached again; a run goes on
    // by itself, one at a time.
    steps.offlineModeActive = [] { return api::offlineModeActive(); };
    steps.isOfflineFunctionalityAvailable = [] { return api::isOfflineFunctionalityAvailable(api::sessionStore().model()); };
    steps.autoSubmitStashItems = [](QObject *context) -> QCoro::Task<void> {
        store::SyncManager::autoSubmitStashItems(context);
        co_return;
    };
    // Links of the client's scheme open this executable; a failure leaves the client as it is.
    // The start-up goes on while the desktop takes the registration.
    steps.registerUrlScheme = [later]() -> QCoro::Task<void> {
        const auto registerScheme = [] {
            QCoro::Task<std::optional<QString>> registration =
                platform::registerUrlScheme(QCoreApplication::applicationFilePath(), platform::xdgDataHome());
            QCoro::connect(std::move(registration), QCoreApplication::instance(),
                           [](const std::optional<QString> &failure) {
                               if (failure)
                                   meta::consolePrint("Could not register the URL scheme: " + failure->toStdString());
                           });
        };
        if (later)
            later(registerScheme);
        else
            registerScheme();
        co_return;
    };
    return steps.withDefaults();
}

} // namespace app
