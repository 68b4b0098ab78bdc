/*
 * Puts the one hierarchy store behind the interfaces that the forms, the record services, the
 * query layer and the commands use. Small adapters translate between the store's types and those
 * of each caller, and hold no state of their own besides the tree snapshot a command works on. A
 * command reads a snapshot, derives a changed one from it and hands that back to be stored; loads
 * go the other way, as coroutines forwarded to the store. installHierarchyStoreSeams makes the
 * store and then hooks the adapters in.
 */
#include "explorers/hierarchy_seams.h"

#include "explorers/hierarchy_store.h"
#include "explorers/view_manager_hierarchy.h"
#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "meta/log/console.h"
#include "query/query_dependencies.h"
#include "query/view_manager_dependencies.h"
#include "record/hierarchy_actions.h"
#include "record/hierarchy_node_lookup.h"

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

// The look-up shared by the forms, the record services and the view manager. It copies the header
// out of the cached tree, so the answer stays valid when the tree is later replaced; a node in no
// cached tree gives nullopt.
std::optional<ObjectHeader> nodeOf(const ObjectKey &key)
{
    const record::HeaderPtr node = hierarchyStore().getNodeByKey(key);
    return node ? std::optional<ObjectHeader>(*node) : std::nullopt;
}

// A cached tree as the commands read and change it.
class CommandTree final : public commands::Hierarchy {
public:
    // Holds its own tree value, so what happens to the cache afterwards does not show in a
    // snapshot a command already has.
    explicit CommandTree(record::Hierarchy tree) : m_tree(std::move(tree)) {}

    // Lets updateHierarchyByKey take the record tree back out of the commands' interface type.
    const record::Hierarchy &tree() const { return m_tree; }

    std::optional<ObjectHeader> get(const ObjectKey &key) const override
    {
        const record::HeaderPtr header = m_tree.get(key);
        return header ? std::optional<ObjectHeader>(*header) : std::nullopt;
    }
    // Leaves this snapshot as it is and returns a new one without the link. The store learns of it
    // only when the result goes through updateHierarchyByKey.
    commands::HierarchyPtr dropChild(const ObjectKey &parent, const ObjectKey &child) const override
    {
        return std::make_shared<const CommandTree>(m_tree.dropChild(parent, child));
    }
    commands::HierarchyPtr removeAll(const std::vector<ObjectHeader> &nodes) const override
    {
        return std::make_shared<const CommandTree>(m_tree.removeAll(nodes));
    }

private:
    record::Hierarchy m_tree;
};

// Wraps one cache entry for the commands; a failure kept with the tree travels along, so a command
// can store the tree back with the same error.
commands::CachedHierarchy forCommands(const CachedHierarchy &cached)
{
    return commands::CachedHierarchy{std::make_shared<const CommandTree>(cached.hierarchy), cached.error};
}

std::optional<commands::CachedHierarchy> forCommands(const std::optional<CachedHierarchy> &cached)
{
    return cached ? std::optional<commands::CachedHierarchy>(forCommands(*cached)) : std::nullopt;
}

// The global store as the commands that change a hierarchy use it.
class CommandHierarchyStore final : public commands::CommandHierarchyStore {
public:
    // Builds a list of its own, so a caller can store or remove trees while it goes through the
    // result.
    std::vector<std::pair<record::HierarchyStoreKey, commands::CachedHierarchy>> hierarchies() const override
    {
        std::vector<std::pair<record::HierarchyStoreKey, commands::CachedHierarchy>> trees;
        for (const auto &[key, cached] : hierarchyStore().hierarchies())
            trees.emplace_back(key, forCommands(cached));
        return trees;
    }
    std::optional<commands::CachedHierarchy> getHierarchy(const ObjectKey &key) const override
    {
        return forCommands(hierarchyStore().getHierarchy(key));
    }
    std::optional<commands::CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &key) const override
    {
        return forCommands(hierarchyStore().getHierarchyByKey(key));
    }
    // Gives the root as a record key. A record with the id -3 is a root and comes back unchanged,
    // with its own record type; a record with the id 12 whose parent is in a cached tree gives
    // that tree's root as an Object record.
    std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &key) const override
    {
        const std::optional<ObjectKey> root = hierarchyStore().getRootKeyFromRecordKey(key);
        if (!root)
            return std::nullopt;
        // A root answers itself.
        if (key.objectKey().has_int32value() && key.objectKey().int32value() < 0)
            return key;
        return meta::RecordKey(meta::RecordType::Object, *root);
    }
    QCoro::Task<void> refresh(ObjectKey root, ObjectKey branch, bool clear,
                              std::function<void(const ObjectKey &)> onLoaded) override
    {
        // Named, not braced temporaries of the awaited call: GCC 12 destroys those twice.
        RefreshOptions options{.clear = clear, .onLoaded = std::move(onLoaded)};
        QCoro::Task<void> refreshing = hierarchyStore().refresh(std::move(root), std::move(branch), std::move(options));
        co_await std::move(refreshing);
    }
    QCoro::Task<void> loadHierarchyNode(commands::LoadHierarchyParameters parameters) override
    {
        // The workstation flag decides whether siblings are loaded; the other members pass through
        // under the store's names. The strings, keys and callback are moved, so `parameters` is
        // not read again after this.
        LoadHierarchyParameters loadParameters{
            .objectKey = std::move(parameters.objectKey),
            .nodeKey = std::move(parameters.nodeKey),
            .includeSiblings = parameters.workstation,
            .purgeExisting = parameters.purgeExisting,
            .onLoaded = std::move(parameters.onLoaded),
            .includeFiles = parameters.includeFiles,
            .includeInactiveItems = parameters.includeInactive,
        };
        QCoro::Task<void> loading = hierarchyStore().loadHierarchyNode(std::move(loadParameters));
        co_await std::move(loading);
    }
    QCoro::Task<void> moveHierarchyNode(commands::MoveHierarchyParameters parameters) override
    {
        MoveHierarchyParameters moveParameters{.objectKey = std::move(parameters.objectKey),
                                               .newParentKey = std::move(parameters.newParentKey),
                                               .onMoved = std::move(parameters.onMoved)};
        QCoro::Task<void> moving = hierarchyStore().moveHierarchyNode(std::move(moveParameters));
        co_await std::move(moving);
    }
    QCoro::Task<void> dropHierarchyNodeChild(ObjectKey child, ObjectKey parent) override
    {
        co_await hierarchyStore().dropHierarchyNodeChild(std::move(child), std::move(parent));
    }
    void updateHierarchyByKey(const record::HierarchyStoreKey &key, commands::HierarchyPtr hierarchy,
                              meta::FailurePtr error) override
    {
        // The cast gives null both for an empty pointer and for another implementation of
        // commands::Hierarchy. Neither holds a tree the store could keep, so the cache stays as it
        // was and only a console line tells of it.
        const auto *tree = dynamic_cast<const CommandTree *>(hierarchy.get());
        if (!tree) {
            meta::consolePrint("no cached tree to store under " + key.toString());
            return;
        }
        // Copied rather than moved, because the snapshot is const and shared with the command.
        hierarchyStore().updateHierarchyByKey(key, tree->tree(), std::move(error));
    }
    void trigger() override { hierarchyStore().trigger(); }
    // The explorers:: prefix is needed: inside the class the plain name finds this member, which
    // would call itself without end.
    QCoro::Task<void> removeDeletedFilter(int filterId) override { co_await explorers::removeDeletedFilter(filterId); }
};

} // namespace

// Loads through the store and reports only success or failure. The tree itself stays in the cache,
// where getNodeByKey and loadedHeaders read it.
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
    // A QCoro task starts at once and runs on when the returned object is dropped, so this returns
    // before the load has ended and its outcome is not seen here.
    hierarchyStore().refresh(root, branch);
}

std::vector<ObjectHeader> FormHierarchyStore::loadedHeaders(const ObjectKey &root) const
{
    // Stays empty when no tree is cached for the root.
    std::vector<ObjectHeader> headers;
    if (const std::optional<CachedHierarchy> cached = hierarchyStore().getHierarchy(root)) {
        // The root's own entry only lists its children: it is no loaded node.
        const std::optional<std::string> rootId = record::hierarchyIdOf(cached->hierarchy.root().objectkey());
        headers.reserve(cached->hierarchy.entries().size());
        // Items come in the order of the tree's entries. If the root has no id, the comparison
        // with the empty optional holds for each item and none is left out.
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

    // Starts from the set installed now and overwrites only the hierarchy members, so the rest of
    // the set has to be in place before this runs.
    query::QueryDependencies queries = query::QueryDependencies::current();
    // Asks only for a cache entry: a tree that is still loading or whose last load failed counts
    // as cached too.
    queries.hierarchyCached = [](const ObjectKey &root) { return hierarchyStore().getHierarchy(root).has_value(); };
    // Goes through the action instead of the store's own method; the store subscribed to it in its
    // constructor and removes the tree of that key.
    queries.clearHierarchy = [](const ObjectKey &root) { record::clearHierarchy.dispatch(root); };
    queries.reloadHierarchyBranch = [](const ObjectKey &key) { reloadHierarchyBranch(key); };
    query::QueryDependencies::install(std::move(queries));

    query::ViewManagerDependencies views = query::ViewManagerDependencies::current();
    views.hierarchyNode = &nodeOf;
    views.reloadViewManagerHierarchy = [](miravolt_api::FilterType filterType) { reloadViewManagerHierarchy(filterType); };
    // The task is dropped, so the caller does not wait; the commands' adapter above awaits the
    // same function.
    views.removeDeletedFilter = [](int filterId) { removeDeletedFilter(filterId); };
    views.clearUserHierarchy = [] { return clearUserHierarchy(); };
    query::ViewManagerDependencies::install(std::move(views));

    commands::CommandDependencies commandDependencies = commands::CommandDependencies::current();
    // The adapter keeps no reference to the store but asks hierarchyStore() in each call.
    commandDependencies.hierarchyStore = std::make_shared<CommandHierarchyStore>();
    commands::CommandDependencies::install(std::move(commandDependencies));
}

} // namespace explorers
