/*
 * Runs the requests that read, update and remove entries of the user's history in the profile
 * service. Each builds its message, takes the API client current at that moment and awaits the
 * call. They treat failure differently: reading hands the error to the caller, sending logs it and
 * returns false, and removing ignores it.
 */
#include "pages/pinned_item_calls.h"

#include "pages/pinned_item_forms.h"

#include "api/client/miravolt_api_client.h"
#include "api/profile_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "miravolt_software/api_v4/profile.pb.h"

#include <google/protobuf/empty.pb.h>

namespace pages {

QCoro::Task<meta::Result<std::vector<meta::PinnedItemPtr>>> loadRecentItems()
{
    using Items = meta::Result<std::vector<meta::PinnedItemPtr>>;
    miravolt_api::GetHistoryItemsQuery query;
    query.set_recentlyviewed(true);
    const api::MiravoltApiClient client = api::currentApiClient();
    // The lambda may hold the query by reference because the query stays in this coroutine's frame
    // until the call has finished.
    const meta::Result<miravolt_api::GetHistoryItemsResult> answer =
        co_await client.call([&query](const api::Api &api) { return api.profile().getHistoryItems(query); });
    if (answer.isFailure())
        co_return Items(answer.error());
    // A successful answer can still be without a value, which must be caught before it is
    // dereferenced below.
    if (!answer.value())
        co_return Items(meta::Err(meta::ErrStatusCode::not_found, "user history returned no results"));
    std::vector<meta::PinnedItemPtr> items;
    // An entry without a last use would count as used now in the sort and wrongly lead the list.
    for (const miravolt_api::UserHistoryItem &history : answer.value()->items())
        if (history.has_lastused() && history.link().has_objectkey())
            items.push_back(std::make_shared<const meta::PinnedItem>(pinnedItemFromHistory(history)));
    sortByLastUsed(items);
    co_return Items::success(std::move(items));
}

QCoro::Task<bool> submitRecentItems(std::vector<meta::PinnedItemPtr> items)
{
    miravolt_api::UpdateHistoryItemsCommand command;
    for (const meta::PinnedItemPtr &item : items)
        if (item && meta::isExistingItem(item->objectKey))
            *command.add_items() = historyItemOf(*item);
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<google::protobuf::Empty> sent =
        co_await client.call([&command](const api::Api &api) { return api.profile().updateHistoryItems(command); });
    // On false the pinned items service keeps the items and sends them with a later pin.
    if (sent.isFailure()) {
        meta::consolePrint("the recent items were not recorded: " + sent.error()->toString());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> removeFromHistory(miravolt_api::ObjectKey key)
{
    miravolt_api::RemoveHistoryItemsCommand command;
    *command.add_items()->mutable_objectkey() = key;
    const api::MiravoltApiClient client = api::currentApiClient();
    co_await client.call([&command](const api::Api &api) { return api.profile().removeHistoryItems(command); });
}

} // namespace pages
