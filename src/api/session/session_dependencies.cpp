#include "api/session/session_dependencies.h"

#include "api/session/session_model.h"

#include <utility>

namespace api {

namespace {

SessionDependencies withDefaults(SessionDependencies d)
{
    if (!d.offlineModeActive)
        d.offlineModeActive = [] { return false; };
    if (!d.checkNetworkForClient)
        d.checkNetworkForClient = []() -> QCoro::Task<void> { co_return; };
    if (!d.servicesSessionProvider)
        d.servicesSessionProvider = [](const SessionModel &model,
                                       meta::FailurePtr failure) -> QCoro::Task<meta::Result<MiravoltServicesSession>> {
            if (failure)
                co_return meta::Result<MiravoltServicesSession>(failure->castError());
            if (!model.servicesSession())
                co_return meta::Result<MiravoltServicesSession>::empty();
            co_return meta::Result<MiravoltServicesSession>::success(*model.servicesSession());
        };
    if (!d.currentApiSession)
        d.currentApiSession = []() -> const MiravoltApiSession * { return nullptr; };
    if (!d.getAvailableFeatures)
        d.getAvailableFeatures =
            [](const MiravoltApiSession &) -> QCoro::Task<meta::Result<miravolt_api::AvailableFeatures>> {
            co_return meta::Result<miravolt_api::AvailableFeatures>(
                meta::Err(meta::ErrStatusCode::unimplemented, "the API client is not available"));
        };
    if (!d.loadGetExtensionConfigurations)
        d.loadGetExtensionConfigurations = [](const MiravoltApiSession &) -> QCoro::Task<void> { co_return; };
    return d;
}

SessionDependencies &installed()
{
    static SessionDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const SessionDependencies &SessionDependencies::current()
{
    return installed();
}

void SessionDependencies::install(SessionDependencies dependencies)
{
    installed() = withDefaults(std::move(dependencies));
}

} // namespace api
