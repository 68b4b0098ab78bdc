/*
 * Holds one process-wide set of callbacks through which the query code reaches the record stores.
 * Each set passes through the same filling step before it is stored, so callers can invoke any
 * member without testing it for emptiness. Installing replaces the stored set as a whole and does
 * not merge it with the earlier one.
 */
#include "query/query_dependencies.h"

#include "query/map_objects.h"

#include <utility>

namespace query {

namespace {

// Takes the set by value and fills just the empty members, so an installed callback is kept as
// given.
QueryDependencies withQueryDefaults(QueryDependencies d)
{
    if (!d.fetchViewFromLocalDB)
        d.fetchViewFromLocalDB = [](miravolt_api::FindQuery) -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
            co_return meta::Result<miravolt_api::FindResult>::empty();
        };
    if (!d.fetchMapObjectsFromLocalDB)
        d.fetchMapObjectsFromLocalDB =
            [](miravolt_api::FindQuery) -> QCoro::Task<meta::Result<miravolt_api::FindMapObjectsResult>> {
            co_return meta::Result<miravolt_api::FindMapObjectsResult>::empty();
        };
    if (!d.recordRows)
        d.recordRows = [](const miravolt_api::FindResult &result) -> std::shared_ptr<const RecordRowReader> {
            return std::make_shared<const RecordSetRowReader>(result.recordset());
        };
    if (!d.readObjectHeader)
        d.readObjectHeader = [](miravolt_api::ObjectType,
                                std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            co_return std::nullopt;
        };
    if (!d.stashedObjectHeader)
        d.stashedObjectHeader = [](miravolt_api::ObjectKey) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
            co_return std::nullopt;
        };
    if (!d.stashEntryParentKey)
        d.stashEntryParentKey = [](miravolt_api::ObjectKey) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
            co_return std::nullopt;
        };
    if (!d.hierarchyCached)
        d.hierarchyCached = [](const miravolt_api::ObjectKey &) { return false; };
    if (!d.clearHierarchy)
        d.clearHierarchy = [](const miravolt_api::ObjectKey &) {};
    if (!d.reloadHierarchyBranch)
        d.reloadHierarchyBranch = [](const miravolt_api::ObjectKey &) {};
    return d;
}

QueryDependencies &installedQueryDependencies()
{
    // Built on first use, so reading works before any install.
    static QueryDependencies dependencies = withQueryDefaults({});
    return dependencies;
}

} // namespace

const QueryDependencies &QueryDependencies::current()
{
    return installedQueryDependencies();
}

void QueryDependencies::install(QueryDependencies dependencies)
{
    // Assigns into the same static object: a reference obtained earlier from current() stays valid
    // and shows the new callbacks. A reference to a single callback would see it replaced as well.
    installedQueryDependencies() = withQueryDefaults(std::move(dependencies));
}

} // namespace query
