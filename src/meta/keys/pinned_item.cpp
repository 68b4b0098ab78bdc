/*
 * Defines the two actions that the header declares extern, so users share one object each.
 */
#include "meta/keys/pinned_item.h"

namespace meta {

const Action<PinnedItemPtr> pinAsRecentlyViewed("pinAsRecentlyViewed");
const Action<PinnedItemPtr> setItemAsActive("setItemAsActive");

} // namespace meta
