#pragma once

// What the view manager and the filter builder ask of the hierarchy store after a saved
// filter or query was created, copied, moved or deleted: reload the tree of views or queries,
// take a deleted filter out of the cached trees, drop the cached tree of users and groups.
// Each keeps the hierarchy focus (record::currentHierarchyFocus) on what it loaded. The tasks
// run to their end whether or not they are awaited.

#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

namespace explorers {

// The root of the tree of views (FilterType_UserView: ObjectType_Filter, id 0) or of queries
// (ObjectType_Query, id 0) is focused, its cached tree dropped and its branch loaded again,
// purging; the loaded key is focused once more when the load has ended.
QCoro::Task<void> reloadViewManagerHierarchy(miravolt_api::FilterType filterType);

// The first cached node, in the store's order, whose key names filter `filterId` (its last
// path part) goes with its descendants; its parent's branch is loaded again without purging
// and without files, and the parent is focused. Nothing when no node names it.
QCoro::Task<void> removeDeletedFilter(int filterId);

// Drops the cached tree of users and groups (ObjectType_User, id 0).
meta::Completion<> clearUserHierarchy();

// Loads the branch of `key` in its type's tree again, purging, and focuses it once loaded.
QCoro::Task<void> reloadHierarchyBranch(miravolt_api::ObjectKey key);

} // namespace explorers
