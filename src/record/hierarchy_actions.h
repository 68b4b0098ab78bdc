#pragma once

// The hierarchy store's action that libraries below the store dispatch: drop the cached tree
// of a key (all trees of its type, or for code-list hierarchies only that hierarchy) and the
// list view kept beside it, so that the tree loads again. The store of every cached tree,
// with its other action api::clearHierarchies, lives in the explorers.

#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace record {

extern const meta::Action<miravolt_api::ObjectKey> clearHierarchy;

} // namespace record
