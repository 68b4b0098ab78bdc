#include "explorers/view_manager_hierarchy.h"

#include "explorers/hierarchy_store.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/current_object.h"
#include "record/hierarchy_actions.h"

namespace explorers {

using miravolt_api::ObjectKey;

namespace {

void focusHierarchy(const ObjectKey &key)
{
    record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, key));
}

// Trees ask for the siblings of a node in the workstation layout.
bool workstationLayout()
{
    return meta::getSetting(&meta::enableDesktopLayout).value_or(false);
}

// Loads the branch of `node` in the tree of `tree` and focuses the loaded node.
QCoro::Task<void> loadAndFocus(ObjectKey tree, ObjectKey node, bool purgeExisting)
{
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    LoadHierarchyParameters parameters{
        .objectKey = std::move(tree),
        .nodeKey = std::move(node),
        .includeSiblings = workstationLayout(),
        .purgeExisting = purgeExisting,
        .onLoaded = [](const ObjectKey &loaded) { focusHierarchy(loaded); },
        .includeFiles = false,
    };
    co_await hierarchyStore().loadHierarchyNode(std::move(parameters));
}

} // namespace

QCoro::Task<void> reloadViewManagerHierarchy(miravolt_api::FilterType filterType)
{
    const ObjectKey root = meta::objectKeyFor(
        filterType == miravolt_api::FilterType_UserView ? miravolt_api::ObjectType_Filter : miravolt_api::ObjectType_Query,
        {.id = 0});
    focusHierarchy(root);
    // The tree is dropped before the reload starts, so the reload builds it anew.
    co_await record::clearHierarchy.dispatch(root).wait();
    co_await loadAndFocus(root, root, true);
}

QCoro::Task<void> removeDeletedFilter(int filterId)
{
    HierarchyStore &store = hierarchyStore();
    for (const auto &[key, cached] : store.hierarchies()) {
        for (const record::HierarchyEntries::Item *item : cached.hierarchy.entries().ordered()) {
            const miravolt_api::ObjectHeader &node = *item->second->header;
            if (meta::getValidFilterId(node.objectkey()) != filterId)
                continue;
            const record::HierarchyStoreKey storeKey = key;
            const ObjectKey treeKey = cached.hierarchy.root().objectkey();
            const ObjectKey parent = node.parentkey();
            store.updateHierarchyByKey(storeKey, cached.hierarchy.removeAll({node}));
            co_await loadAndFocus(treeKey, parent, false);
            co_return;
        }
    }
}

meta::Completion<> clearUserHierarchy()
{
    return record::clearHierarchy.dispatch(meta::objectKeyFor(miravolt_api::ObjectType_User, {.id = 0}));
}

QCoro::Task<void> reloadHierarchyBranch(ObjectKey key)
{
    co_await loadAndFocus(key, key, true);
}

} // namespace explorers
