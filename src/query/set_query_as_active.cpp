/*
 * Turns a query's saved view into one pinned item and dispatches it twice, sharing the same
 * immutable object between both actions.
 */
#include "query/set_query_as_active.h"

#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"

#include <memory>

namespace query {

void setQueryAsActive(const QString &title, const ContextQuery &query)
{
    std::optional<miravolt_api::ObjectKey> key;
    if (query.mapViewID())
        key = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = *query.mapViewID()});
    // Runs after the map view test so that a filter id overwrites the map view's key when both are
    // present.
    if (query.filterID())
        key = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = *query.filterID()});
    if (!key)
        return;
    const auto item = std::make_shared<const meta::PinnedItem>(meta::PinnedItem{.title = title, .objectKey = *key});
    meta::pinAsRecentlyViewed.dispatch(meta::PinnedItemPtr(item));
    meta::setItemAsActive.dispatch(meta::PinnedItemPtr(item));
}

} // namespace query
