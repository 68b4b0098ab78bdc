#include "api/signin/current_api_client.h"

#include "api/signin/session_store.h"

namespace api {

namespace {

// The model is copied into the coroutine's frame: the store may replace its own meanwhile.
QCoro::Task<meta::Result<MiravoltApiSession>> storeApiSession(meta::FailurePtr lastError)
{
    const SessionModel model = sessionStore().model();
    co_return co_await model.getApiSession(std::move(lastError));
}

} // namespace

MiravoltApiClient currentApiClient()
{
    return MiravoltApiClient(&storeApiSession);
}

} // namespace api
