/*
 * Fetches one saved filter by asking the view service for a single id; a failed call and a reply
 * without that id both give none.
 */
#include "lists/load_filter.h"

#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"

namespace lists {

QCoro::Task<std::optional<miravolt_api::Filter>> loadFilter(std::int32_t filterId)
{
    miravolt_api::ListFiltersQuery request;
    request.add_filterids(filterId);
    const api::MiravoltApiClient client = api::currentApiClient();
    // The lambda can hold the request by reference because it lives in this coroutine's frame
    // across the await.
    const meta::Result<miravolt_api::ListFiltersResult> result =
        co_await client.call([&request](const api::Api &api) { return api.view().listFilters(request); });
    if (!result.isSuccess() || !result.value())
        co_return std::nullopt;
    for (const miravolt_api::Filter &filter : result.value()->filters())
        if (filter.filterid() == filterId)
            co_return filter;
    co_return std::nullopt;
}

} // namespace lists
