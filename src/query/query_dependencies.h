#pragma once

// What the query layer needs from the local record store and the record services, which
// sit beside it. The client installs the real ones at start-up; tests install fakes. Each
// has a neutral default.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace query {

class RecordRowReader;

struct QueryDependencies {
    // The offline store's answer to a find query: a success holding its result, or a
    // success without value when it has none (default: none).
    std::function<QCoro::Task<meta::Result<miravolt_api::FindResult>>(miravolt_api::FindQuery query)>
        fetchViewFromLocalDB;
    // The offline store's map objects of a find query naming a map view: a success holding
    // them, or a success without value when it has none (default: none).
    std::function<QCoro::Task<meta::Result<miravolt_api::FindMapObjectsResult>>(miravolt_api::FindQuery query)>
        fetchMapObjectsFromLocalDB;
    // The rows of an answer's record set as the list's record data source reads them; the
    // rows may refer to `result`, which outlives them (default: RecordSetRowReader over the
    // record set).
    std::function<std::shared_ptr<const RecordRowReader>(const miravolt_api::FindResult &result)> recordRows;
    // The header of a saved object of `type` with `id`, read from the server online and from
    // the offline copy offline (default: none).
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(miravolt_api::ObjectType type,
                                                                         std::int32_t id)>
        readObjectHeader;
    // The header kept with the stash entry of a new, unsaved object (default: none).
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(miravolt_api::ObjectKey key)>
        stashedObjectHeader;
    // The parent object key of the record key of the stash entry of `key` (default: none).
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(miravolt_api::ObjectKey key)>
        stashEntryParentKey;
    // Whether the hierarchy store holds a tree for `root` (default: no tree).
    std::function<bool(const miravolt_api::ObjectKey &root)> hierarchyCached;
    // Makes the hierarchy store drop its tree for `root`, so it loads again (default: nothing).
    std::function<void(const miravolt_api::ObjectKey &root)> clearHierarchy;

    // Reloads the hierarchy branch of `key` (existing entries purged, focus set to it once
    // loaded), not awaited. Default: nothing.
    std::function<void(const miravolt_api::ObjectKey &key)> reloadHierarchyBranch;

    static const QueryDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(QueryDependencies dependencies);
};

} // namespace query
