// The extension store: its load, its clearing and the seams it fills.
#include "explorers/extension_store.h"

#include "api/client/miravolt_api_client.h"
#include "api/extension_service_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_actions.h"
#include "record/extension_configurations.h"

namespace explorers {

// The action is defined once here and carries no payload, so a dispatch from any caller reaches
// the handler registered in the store's constructor.
const meta::Action<> clearExtensionConfiguration{"clearExtensionConfiguration"};

ExtensionStore::ExtensionStore() : m_loader(defaultLoader())
{
    setObjectName(QStringLiteral("extensionStore"));
    // An empty result goes in together with no owner, so a later selection cannot match a token
    // left over from the old session.
    on(clearExtensionConfiguration, [this] { set(Result(), std::nullopt); });
    // Leaving the session: its hooks must not reach the next one.
    on(api::signOut, [] { clearExtensionConfiguration.dispatch(); });
    on(api::switchEnvironment, [](const bool &) { clearExtensionConfiguration.dispatch(); });
    on(api::disconnectFromEnvironment, [] { clearExtensionConfiguration.dispatch(); });
    // Another organisation or database: only a load made for the selected session itself
    // (the authorization-code sign-in loads before the selection) survives.
    on(api::selectEnvironment, [this](const api::SelectedEnvironment &environment) {
        // A result loaded without an explicit session has no owner and is therefore dropped on
        // selection too. For example, owner "A" with selected token "A" survives, while "A" with
        // "B" is cleared.
        if (!m_owner || environment.apiSession.accessToken() != m_owner)
            clearExtensionConfiguration.dispatch();
    });
}

ExtensionStore::Loader ExtensionStore::defaultLoader()
{
    return [](const api::MiravoltApiSession *session) -> QCoro::Task<meta::Result<Result>> {
        const api::MiravoltApiClient client =
            session ? api::MiravoltApiClient::fixed(*session) : api::currentApiClient();
        // The request lives in the coroutine's frame, so the reference the lambda captures stays
        // valid while the call is awaited.
        const google::protobuf::Empty request;
        co_return co_await client.call(
            [&request](const api::Api &api) { return api.extensionService().getExtensionConfigurations(request); });
    };
}

QCoro::Task<void> ExtensionStore::loadGetExtensionConfigurations(const api::MiravoltApiSession *apiSession)
{
    std::optional<QString> owner;
    if (apiSession)
        owner = apiSession->accessToken();
    meta::Result<Result> answer = meta::Result<Result>::empty();
    try {
        // The local copy keeps the loader's callable alive across the suspension, even if
        // setLoader replaces the member meanwhile.
        const Loader loader = m_loader;
        answer = co_await loader(apiSession);
    } catch (...) {
        co_return;
    }
    // A success without a value is treated like a failure: the held result and its owner both stay
    // as they were.
    if (answer.isFailure() || !answer.value())
        co_return;
    set(*answer.value(), owner);
}

void ExtensionStore::set(Result result, std::optional<QString> owner)
{
    m_result = std::move(result);
    m_owner = std::move(owner);
    // Passes the member, because the parameter was moved from above.
    record::extensionConfigurations().setResult(m_result);
}

ExtensionStore &extensionStore()
{
    // Allocated once and never deleted, so its destructor does not run during static teardown.
    static ExtensionStore *store = new ExtensionStore;
    return *store;
}

void installExtensionStore()
{
    // Creates the store now, so its session handlers are registered before the first load asks for
    // it.
    extensionStore();
    // Starts from the installed set, so replacing one member keeps the others.
    api::SessionDependencies dependencies = api::SessionDependencies::current();
    dependencies.loadGetExtensionConfigurations = [](const api::MiravoltApiSession &session) -> QCoro::Task<void> {
        // The copy lives in this coroutine's frame and stays valid through the await, even if the
        // caller's reference does not.
        const api::MiravoltApiSession copy = session;
        co_await extensionStore().loadGetExtensionConfigurations(&copy);
    };
    api::SessionDependencies::install(std::move(dependencies));
    record::extensionConfigurations().setReload(
        []() -> QCoro::Task<void> { co_await extensionStore().loadGetExtensionConfigurations(); });
}

} // namespace explorers

#include "moc_extension_store.cpp"
