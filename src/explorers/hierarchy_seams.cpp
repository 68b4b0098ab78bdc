#include "explorers/hierarchy_seams.h"

#include "explorers/hierarchy_store.h"
#include "explorers/view_manager_hierarchy.h"
#include "query/query_dependencies.h"
#include "query/view_manager_dependencies.h"
#include "record/hierarchy_actions.h"
#include "record/hierarchy_node_lookup.h"

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

std::optional<ObjectHeader> nodeOf(const ObjectKey &key)
{
    const record::HeaderPtr node = hierarchyStore().getNodeByKey(key);
    return node ? std::optional<ObjectHeader>(*node) : std::nullopt;
}

} // namespace

QCoro::Task<meta::Result<bool>> FormHierarchyStore::load(ObjectKey root, ObjectKey node)
{
    const meta::Result<record::Hierarchy> loaded = co_await hierarchyStore().load(std::move(root), std::move(node));
    if (loaded.isFailure())
        co_return loaded.castError<bool>();
    co_return meta::Result<bool>::success(true);
}

std::optional<ObjectHeader> FormHierarchyStore::getNodeByKey(const ObjectKey &node) const
{
    return nodeOf(node);
}

void FormHierarchyStore::refresh(const ObjectKey &root, const ObjectKey &branch)
{
    hierarchyStore().refresh(root, branch);
}

std::vector<ObjectHeader> FormHierarchyStore::loadedHeaders(const ObjectKey &root) const
{
    std::vector<ObjectHeader> headers;
    if (const std::optional<CachedHierarchy> cached = hierarchyStore().getHierarchy(root)) {
        // The root's own entry only lists its children: it is no loaded node.
        const std::optional<std::string> rootId = record::hierarchyIdOf(cached->hierarchy.root().objectkey());
        headers.reserve(cached->hierarchy.entries().size());
        for (const record::HierarchyEntries::Item *item : cached->hierarchy.entries().ordered())
            if (item->first != rootId)
                headers.push_back(*item->second->header);
    }
    return headers;
}

void installHierarchyStoreSeams()
{
    // Made now, so that it hears the session store's first clearHierarchies.
    hierarchyStore();
    form::setHierarchyStore(std::make_shared<FormHierarchyStore>());
    record::installHierarchyNodeLookup(&nodeOf);

    query::QueryDependencies queries = query::QueryDependencies::current();
    queries.hierarchyCached = [](const ObjectKey &root) { return hierarchyStore().getHierarchy(root).has_value(); };
    queries.clearHierarchy = [](const ObjectKey &root) { record::clearHierarchy.dispatch(root); };
    queries.reloadHierarchyBranch = [](const ObjectKey &key) { reloadHierarchyBranch(key); };
    query::QueryDependencies::install(std::move(queries));

    query::ViewManagerDependencies views = query::ViewManagerDependencies::current();
    views.hierarchyNode = &nodeOf;
    views.reloadViewManagerHierarchy = [](miravolt_api::FilterType filterType) { reloadViewManagerHierarchy(filterType); };
    views.removeDeletedFilter = [](int filterId) { removeDeletedFilter(filterId); };
    views.clearUserHierarchy = [] { clearUserHierarchy(); };
    query::ViewManagerDependencies::install(std::move(views));
}

} // namespace explorers
