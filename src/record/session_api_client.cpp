#include "record/session_api_client.h"

#include "api/signin/session_store.h"

#include <utility>

namespace record {

api::MiravoltApiClient sessionApiClient()
{
    return api::MiravoltApiClient(
        [model = api::sessionStore().model()](meta::FailurePtr failure) { return model.getApiSession(std::move(failure)); });
}

} // namespace record
