#pragma once

// A recently viewed, favourite or active item, and the actions of the pinned-items store that
// libraries below the object pages fire. A dispatch with no handler registered completes at
// once.

#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace meta {

struct PinnedItem {
    QString title;
    std::optional<QString> view;
    std::optional<QString> parameters;
    miravolt_api::ObjectKey objectKey;
    // When it was last used; none means now (the store stamps it).
    std::optional<QDateTime> lastUsed;
};

using PinnedItemPtr = std::shared_ptr<const PinnedItem>;

// Records the item as recently viewed.
extern const Action<PinnedItemPtr> pinAsRecentlyViewed;
// Makes the item the active one and stores it.
extern const Action<PinnedItemPtr> setItemAsActive;

} // namespace meta
