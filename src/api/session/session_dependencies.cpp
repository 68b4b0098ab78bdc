/*
 * Holds the one set of functions through which the session layer reaches the session store, the
 * network status and the API client, and completes a partly filled set with defaults. Readers get
 * that set by reference, and an install writes a new one into the same place.
 */
#include "api/session/session_dependencies.h"

#include "api/client/miravolt_api_client.h"
#include "api/network/network_status.h"
#include "api/session/session_model.h"
#include "api/signin/session_store.h"
#include "api/system_service_client.h"

#include <utility>

namespace api {

namespace {

// Fills empty members only, so a function the caller supplied is kept.
SessionDependencies withDefaults(SessionDependencies d)
{
    if (!d.offlineModeActive)
        d.offlineModeActive = [] { return false; };
    if (!d.checkNetworkForClient)
        d.checkNetworkForClient = []() -> QCoro::Task<void> { co_return; };
    if (!d.servicesSessionProvider)
        d.servicesSessionProvider = [](const SessionModel &model, meta::FailurePtr failure) {
            return model.getServicesSession(std::move(failure));
        };
    if (!d.currentApiSession)
        d.currentApiSession = []() -> const MiravoltApiSession * {
            const std::optional<MiravoltApiSession> &session = SessionStore::instance().model().apiSession();
            return session ? &*session : nullptr;
        };
    if (!d.isNetworkAvailable)
        d.isNetworkAvailable = [] { return networkStatus().isNetworkAvailable(); };
    if (!d.deleteStoredContextQueries)
        d.deleteStoredContextQueries = []() -> QCoro::Task<void> { co_return; };
    if (!d.getAvailableFeatures)
        d.getAvailableFeatures = [](const MiravoltApiSession &session) {
            // The session is still being built: a client fixed to it, which never retries.
            return MiravoltApiClient::fixed(session).call(
                [](const Api &api) { return api.system().getAvailableFeatures(google::protobuf::Empty()); });
        };
    if (!d.loadGetExtensionConfigurations)
        d.loadGetExtensionConfigurations = [](const MiravoltApiSession &) -> QCoro::Task<void> { co_return; };
    return d;
}

SessionDependencies &installedSessionDependencies()
{
    // Built on first use, so code that runs before an install finds the defaults.
    static SessionDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const SessionDependencies &SessionDependencies::current()
{
    return installedSessionDependencies();
}

void SessionDependencies::install(SessionDependencies dependencies)
{
    // Assigns in place: a reference obtained earlier from current() stays valid and sees the new
    // set. Nothing carries over from the set before, so a member left empty here does not keep its
    // previous function.
    installedSessionDependencies() = withDefaults(std::move(dependencies));
}

} // namespace api
