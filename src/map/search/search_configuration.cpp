/*
 * Gives the search providers the current session's features and the service configurations that
 * belong to it. A provider first takes a SearchConfigurationSession, checks its feature there,
 * then passes it on to read the matching configuration. Both reads go through one template that
 * wraps the API call in a future value with a maximum age of 300 seconds.
 */
#include "map/search/search_configuration.h"

#include "api/client/miravolt_api_client.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/signin/current_api_client.h"
#include "api/system_service_client.h"
#include "meta/future/future_value.h"

#include <google/protobuf/empty.pb.h>

namespace map {

namespace {

template <typename T, typename Call>
QCoro::Task<std::optional<T>> read(std::string key, Call call)
{
    // The API client is looked up when the call runs, not when the value is made. The lambda
    // ignores the earlier value it is handed.
    const meta::FutureValue<T> value(
        std::move(key),
        [call](std::optional<T>) -> QCoro::Task<meta::Result<T>> { return api::currentApiClient().call(call); },
        kSearchConfigurationMaxAge);
    const meta::FutureValueStatePtr<T> state = co_await value.stateWithValue();
    co_return state->value();
}

} // namespace

std::optional<SearchConfigurationSession> searchConfigurationSession()
{
    const auto &current = api::SessionDependencies::current().currentApiSession;
    const api::MiravoltApiSession *session = current ? current() : nullptr;
    if (!session || !session->availableFeatures())
        return std::nullopt;
    // Text and features are copied, so the caller can keep them across a wait without holding the
    // session.
    return SearchConfigurationSession{session->sessionInfo().toString().toStdString(), *session->availableFeatures()};
}

std::string googlePlacesConfigurationKey(const std::string &sessionText)
{
    return "getGooglePlacesSearchConfiguration(" + sessionText + ")";
}

std::string azureSearchConfigurationKey(const std::string &sessionText)
{
    return "getAzureSearchForAddressApiEndPoint(" + sessionText + ")";
}

QCoro::Task<std::optional<miravolt_api::GooglePlacesSearchConfiguration>>
googlePlacesSearchConfiguration(const SearchConfigurationSession &session)
{
    // The key is built before the coroutine starts and the lambda captures nothing, so the session
    // reference need not outlive this call.
    return read<miravolt_api::GooglePlacesSearchConfiguration>(
        googlePlacesConfigurationKey(session.sessionText),
        [](const api::Api &api) { return api.system().getGooglePlacesSearchConfiguration(google::protobuf::Empty()); });
}

QCoro::Task<std::optional<miravolt_api::GetAzureSearchForAddressApiEndPointResult>>
azureSearchConfiguration(const SearchConfigurationSession &session)
{
    return read<miravolt_api::GetAzureSearchForAddressApiEndPointResult>(
        azureSearchConfigurationKey(session.sessionText),
        [](const api::Api &api) { return api.system().getAzureSearchForAddressApiEndPoint(google::protobuf::Empty()); });
}

} // namespace map
