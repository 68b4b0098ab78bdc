/*
 * Fetches the user's views from the server by asking once per view context and joining the answers
 * into one list, wrapped in a keyed future value. The request function can be passed in; without
 * one, the live API client serves the requests.
 */
#include "map/layer_editor/user_views_loader.h"

#include "map/layer_editor/map_view_filter_rules.h"

#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

namespace map {

// True gives "ViewList(AllContexts, forMobile: true)", so the two variants never share a key.
std::string userViewsKey(bool forMobile)
{
    return std::string("ViewList(AllContexts, forMobile: ") + (forMobile ? "true" : "false") + ")";
}

// The setting is inverted: unset counts as false, which limits the list to mobile views.
bool userViewsForMobile()
{
    return !meta::getSetting(meta::showAllUserViews).value_or(false);
}

// The current client is looked up on every call, not when this function object is made.
ListFiltersCall liveListFilters()
{
    return [](miravolt_api::ListFiltersQuery query) -> QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> {
        const auto call = [query](const api::Api &api) { return api.view().listFilters(query); };
        co_return co_await api::currentApiClient().call(call);
    };
}

meta::FutureValue<std::vector<miravolt_api::Filter>> userViewsValue(bool forMobile, ListFiltersCall call)
{
    using Views = std::vector<miravolt_api::Filter>;
    if (!call)
        call = liveListFilters();
    const meta::FutureValueLoader<Views> loader = [forMobile, call](std::optional<Views>) -> QCoro::Task<meta::Result<Views>> {
        Views views;
        bool anySucceeded = false;
        meta::Result<miravolt_api::ListFiltersResult> last = meta::Result<miravolt_api::ListFiltersResult>::success({});
        for (const std::string &context : viewContexts()) {
            miravolt_api::ListFiltersQuery query;
            query.set_filtertype(miravolt_api::FilterType_UserView);
            query.set_context(context);
            query.set_formobile(forMobile);
            // Requests run one after another, so views keep the order of the contexts; a view
            // returned for two contexts appears twice.
            last = co_await call(query);
            if (last.isFailure())
                continue;
            anySucceeded = true;
            // A success without a value adds no views but still counts as an answer.
            const miravolt_api::ListFiltersResult result = last.value().value_or(miravolt_api::ListFiltersResult());
            views.insert(views.end(), result.filters().begin(), result.filters().end());
        }
        // One context may be refused; none answering is a failure, not an empty list.
        if (!anySucceeded)
            co_return meta::Result<Views>(last.error());
        co_return meta::Result<Views>::success(std::move(views));
    };
    return meta::FutureValue<Views>(userViewsKey(forMobile), loader).withMaxAge();
}

} // namespace map
