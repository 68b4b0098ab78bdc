/*
 * Builds an API client whose session callback keeps its own model object and hands it the last
 * failure.
 */
#include "query/session_api_client.h"

#include "api/session/session_model.h"
#include "api/signin/session_store.h"

#include <utility>

namespace query {

api::MiravoltApiClient sessionApiClient()
{
    return api::MiravoltApiClient([model = api::sessionStore().model()](meta::FailurePtr lastError) {
        return model.getApiSession(std::move(lastError));
    });
}

} // namespace query
