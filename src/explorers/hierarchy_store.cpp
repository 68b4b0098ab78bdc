/*
 * Caches hierarchy trees by store key and fills them from the server or, in offline mode, from the
 * local record store. Loading, refreshing, moving and dropping all end in loadByKey, which marks
 * the tree as loading, fetches a branch and merges the answer into the cached tree. The running
 * loads are counted per key and carry a generation, so an answer that comes after its key was
 * cleared is not stored. Other work can run at each co_await, so cache entries and load records
 * must be looked up again afterwards. Changed trees are new values that take effect once they are
 * put back with updateHierarchyByKey.
 */
#include "explorers/hierarchy_store.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "meta/results/err.h"
#include "query/context_query.h"
#include "record/hierarchy_actions.h"
#include "record/offline_data.h"
#include "store/record_repository.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <algorithm>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using record::Hierarchy;
using record::HierarchyStoreKey;

namespace {

// The store that instance() hands out: made on first use, or put here for a while by
// ScopedHierarchyStore, which owns its own.
HierarchyStore *g_installed = nullptr;

ObjectKey keyOf(miravolt_api::ObjectType type, std::int32_t id)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// The context of a node of the saved-filter and saved-query trees: the second part of a path
// of at least four "/"-separated parts ("/Assets/Shared/12" gives "Assets"), else "".
std::string contextOfPath(const ObjectKey &node)
{
    // Fewer than three separators, as in "/Assets/12", name no context.
    const std::string &path = node.stringvalue();
    // Four parts are three separators.
    if (std::count(path.begin(), path.end(), '/') < 3)
        return {};
    // For "/Assets/Shared/12" the separators are at 0 and 7, so the six characters from 1 on give
    // "Assets". Without a leading slash, "A/B/C/D" gives its second part as well, "B".
    const std::size_t first = path.find('/');
    const std::size_t second = path.find('/', first + 1);
    const std::string context = path.substr(first + 1, second - first - 1);
    // One path name differs from the server context: "/Asset Types/Shared/12" is read in "Types".
    return context == "Asset Types" ? "Types" : context;
}

// The list context the server reads a node's branch in: the object type's list context, else
// the context named by the node's path.
std::string contextOfNode(const ObjectKey &node)
{
    // The object type wins; the path is looked at only for types that have no list context of
    // their own.
    if (const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(node.objecttype()))
        return *context;
    return contextOfPath(node);
}

// A header of the offline copy's asset type, mapped field by field.
ObjectHeader assetTypeHeader(const miravolt_api::AssetTypeEntity &type)
{
    // Node and parent both get AssetType keys, so a type's parent id matches the key of another
    // type in the list and the tree can link them.
    ObjectHeader header;
    *header.mutable_objectkey() = keyOf(miravolt_api::ObjectType_AssetType, type.typeid_());
    header.set_objectname(type.record().typedescription().value());
    *header.mutable_parentkey() = keyOf(miravolt_api::ObjectType_AssetType, type.parentid());
    *header.mutable_typekey() = keyOf(miravolt_api::ObjectType_None, 0);
    *header.mutable_attributesetkey() = keyOf(miravolt_api::ObjectType_AttributeSet, type.attributeid().value());
    header.set_depth(type.record().lvl().value());
    return header;
}

// The file nodes of a document tree, which a load without files removes first.
std::vector<ObjectHeader> fileNodesOf(const Hierarchy &tree)
{
    std::vector<ObjectHeader> files;
    for (const record::HierarchyEntries::Item *item : tree.entries().ordered()) {
        const ObjectHeader &header = *item->second->header;
        // Both tests are needed: containers that are no files have the same object type and must
        // stay in the tree.
        if (header.isfile() && header.objectkey().objecttype() == miravolt_api::ObjectType_DocumentContainer)
            files.push_back(header);
    }
    return files;
}

// True only for a document branch loaded without files. File nodes from an earlier load with files
// are then taken out before the merge.
bool wipesFiles(const ObjectKey &node, const LoadByKeyOptions &options)
{
    return node.objecttype() == miravolt_api::ObjectType_DocumentContainer && !options.includeFiles;
}

} // namespace

// What a load's answer brings: the headers and whether the server sent the whole tree, or the
// failure.
struct HierarchyStore::Arrival {
    // Empty after a failure, but also when the server found nothing, so the error has to be
    // checked first.
    std::vector<ObjectHeader> headers;
    bool complete = false;
    // Null unless the load failed.
    meta::FailurePtr error;
};

// A store hears only the actions dispatched after it was made. The first action empties the whole
// cache, the second drops one key's tree with its list view and running loads.
HierarchyStore::HierarchyStore()
{
    on(api::clearHierarchies, [this] { clearAll(); });
    on(record::clearHierarchy, [this](const ObjectKey &key) { remove(HierarchyStoreKey::fromObjectKey(key)); });
}

HierarchyStore::~HierarchyStore() = default;

HierarchyStore &HierarchyStore::instance()
{
    // Nothing here deletes the store made on this path, so references to it stay valid.
    if (!g_installed)
        g_installed = new HierarchyStore();
    return *g_installed;
}

CachedHierarchy *HierarchyStore::find(const HierarchyStoreKey &key)
{
    // A linear search by equality; callers get a pointer into the cache, which must not be kept
    // over a co_await or a removal.
    const auto found = std::find_if(m_trees.begin(), m_trees.end(), [&key](const auto &entry) { return entry.first == key; });
    return found == m_trees.end() ? nullptr : &found->second;
}

const CachedHierarchy *HierarchyStore::find(const HierarchyStoreKey &key) const
{
    // Casting const away changes nothing here, as the other overload only searches.
    return const_cast<HierarchyStore *>(this)->find(key);
}

// Replaces the entry whole, tree and error together, or appends a new one. No signal is emitted:
// whoever changes a tree outside a load calls trigger() when the views should hear of it.
const CachedHierarchy &HierarchyStore::updateHierarchyByKey(const HierarchyStoreKey &key, Hierarchy hierarchy,
                                                           meta::FailurePtr error)
{
    if (CachedHierarchy *cached = find(key)) {
        *cached = CachedHierarchy{std::move(hierarchy), std::move(error)};
        return *cached;
    }
    m_trees.emplace_back(key, CachedHierarchy{std::move(hierarchy), std::move(error)});
    return m_trees.back().second;
}

void HierarchyStore::updateHierarchy(miravolt_api::ObjectType type, Hierarchy hierarchy)
{
    updateHierarchyByKey(HierarchyStoreKey{type, std::nullopt}, std::move(hierarchy));
}

std::optional<CachedHierarchy> HierarchyStore::getHierarchyByKey(const HierarchyStoreKey &key) const
{
    const CachedHierarchy *cached = find(key);
    // A copy, so the caller's tree does not follow later updates.
    return cached ? std::optional<CachedHierarchy>(*cached) : std::nullopt;
}

std::optional<CachedHierarchy> HierarchyStore::getHierarchy(const ObjectKey &key) const
{
    return getHierarchyByKey(HierarchyStoreKey::fromObjectKey(key));
}

bool HierarchyStore::hasHierarchyByKey(const HierarchyStoreKey &key) const { return find(key) != nullptr; }

bool HierarchyStore::isLoadingHierarchyByKey(const HierarchyStoreKey &key) const
{
    const CachedHierarchy *cached = find(key);
    return cached && cached->hierarchy.loading();
}

bool HierarchyStore::hasLoadedHierarchyByKey(const HierarchyStoreKey &key) const
{
    // Means "cached and not loading": a tree whose last load failed still counts.
    return hasHierarchyByKey(key) && !isLoadingHierarchyByKey(key);
}

// Searches only trees of the key's object type, in the order they were cached, and gives the first
// match. Several trees can share a type, because the store key has a second part.
record::HeaderPtr HierarchyStore::getNodeByKey(const ObjectKey &key) const
{
    for (const auto &[storeKey, cached] : m_trees) {
        if (storeKey.objectType != key.objecttype())
            continue;
        if (record::HeaderPtr node = cached.hierarchy.get(key))
            return node;
    }
    return nullptr;
}

record::HeaderPtr HierarchyStore::getRootNodeFromKey(const ObjectKey &key) const
{
    for (const auto &[storeKey, cached] : m_trees) {
        if (storeKey.objectType == key.objecttype() && cached.hierarchy.get(key))
            return cached.hierarchy.rootPtr();
    }
    return nullptr;
}

// Finds the root a record belongs to. A negative id marks a root, which answers itself; for other
// records the parent is looked up, because a new record need not be in a tree yet. Keys without an
// integer id, and records whose parent is in no cached tree, give nullopt.
std::optional<ObjectKey> HierarchyStore::getRootKeyFromRecordKey(const meta::RecordKey &recordKey) const
{
    const ObjectKey &objectKey = recordKey.objectKey();
    if (!objectKey.has_int32value())
        return std::nullopt;
    if (objectKey.int32value() < 0)
        return objectKey;
    const std::optional<ObjectKey> &parent = recordKey.parentObjectKey();
    if (!parent || !parent->has_int32value())
        return std::nullopt;
    for (const auto &[storeKey, cached] : m_trees) {
        // The trees are not filtered by type here; the first one that holds the parent decides.
        if (cached.hierarchy.get(*parent))
            return cached.hierarchy.root().objectkey();
    }
    return std::nullopt;
}

std::optional<record::HierarchyListView> HierarchyStore::listView(const HierarchyStoreKey &key) const
{
    for (const auto &[viewKey, view] : m_listViews) {
        if (viewKey == key)
            return view;
    }
    return std::nullopt;
}

// Emits listViewChanged in both cases, even when the new view equals the kept one.
void HierarchyStore::setListView(const HierarchyStoreKey &key, record::HierarchyListView view)
{
    for (auto &[viewKey, kept] : m_listViews) {
        if (viewKey == key) {
            kept = std::move(view);
            Q_EMIT listViewChanged(key);
            return;
        }
    }
    m_listViews.emplace_back(key, std::move(view));
    Q_EMIT listViewChanged(key);
}

void HierarchyStore::trigger()
{
    Q_EMIT changed();
}

void HierarchyStore::remove(const HierarchyStoreKey &key)
{
    std::erase_if(m_trees, [&key](const auto &entry) { return entry.first == key; });
    std::erase_if(m_listViews, [&key](const auto &entry) { return entry.first == key; });
    // Makes the running loads of this key stale: when their answers come, loadByKey no longer
    // finds their generation and leaves the cache alone.
    std::erase_if(m_loads, [&key](const Loads &loads) { return loads.key == key; });
}

void HierarchyStore::clearAll()
{
    m_trees.clear();
    m_listViews.clear();
    // As in remove(), loads still running then end without storing their answer.
    m_loads.clear();
}

QCoro::Task<std::string> HierarchyStore::rootCaption(ObjectKey objectKey)
{
    std::string caption;
    // The caption of a code-list hierarchy is its list's description; offline the call could
    // only fail, so it is not made.
    if (objectKey.objecttype() == miravolt_api::ObjectType_Hierarchy && !record::offlineModeActive()) {
        miravolt_api::GetCodeListsQuery query;
        query.add_codelistname("Hierarchy");
        try {
            const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await api::currentApiClient().call(
                [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
            if (answer.isSuccess() && answer.value()) {
                for (const miravolt_api::CodeList &list : answer.value()->lists()) {
                    // The root's key holds the negated list id: the root -7 takes the description
                    // of list 7.
                    if (list.codelistid() == -objectKey.int32value()) {
                        caption = list.description();
                        break;
                    }
                }
            }
        } catch (const std::exception &e) {
            // A failed call only costs the caption. The load goes on with the organisation's name.
            meta::consolePrint(std::string("hierarchy caption: ") + e.what());
        }
    }
    // Reached for the other object types, offline, and when no list matched. Without a signed-in
    // profile the caption stays empty.
    if (caption.empty()) {
        const std::optional<api::MiravoltServicesSession> &services = api::sessionStore().model().servicesSession();
        if (services && services->profile())
            caption = services->profile()->organisationName;
    }
    co_return caption;
}

// Reads a branch from the local copy. Exceptions of the record store become a failed result, so
// callers handle local and server failures alike.
QCoro::Task<meta::Result<std::vector<ObjectHeader>>> HierarchyStore::readLocalHeaders(ObjectKey node)
{
    using Headers = std::vector<ObjectHeader>;
    try {
        Headers headers;
        if (node.objecttype() == miravolt_api::ObjectType_AssetType) {
            // Asset types are read as one whole list, whatever the node.
            const std::vector<miravolt_api::AssetTypeEntity> types = co_await store::recordStore().getAssetTypeListData();
            headers.reserve(types.size());
            for (const miravolt_api::AssetTypeEntity &type : types)
                headers.push_back(assetTypeHeader(type));
        } else {
            for (ObjectHeader &header : co_await store::recordStore().getHeaderListData(node)) {
                // Headers of other object types are skipped; they do not belong in this tree.
                if (header.objectkey().objecttype() == node.objecttype())
                    headers.push_back(std::move(header));
            }
        }
        co_return meta::Result<Headers>::success(std::move(headers));
    } catch (...) {
        co_return meta::Result<Headers>(store::failureOf(std::current_exception()));
    }
}

// Merges the local headers into the tree passed in, not into the cached one, and stores the
// outcome under the key. It takes no part in the load counting of loadByKey.
QCoro::Task<meta::Result<Hierarchy>> HierarchyStore::fetchListHierarchyNodesFromLocalDBByKey(HierarchyStoreKey key,
                                                                                            ObjectKey node,
                                                                                            Hierarchy hierarchy,
                                                                                            bool purgeExisting)
{
    const meta::Result<std::vector<ObjectHeader>> read = co_await readLocalHeaders(node);
    if (read.isFailure()) {
        // Keeps the tree as it was passed and records the error beside it.
        updateHierarchyByKey(key, hierarchy, read.error());
        co_return read.castError<Hierarchy>();
    }
    // The local copy counts as the complete tree, hence the `true`.
    const Hierarchy merged = hierarchy.updateAll(*read.value(), true, purgeExisting);
    updateHierarchyByKey(key, merged);
    co_return meta::Result<Hierarchy>::success(merged);
}

QCoro::Task<meta::Result<Hierarchy>> HierarchyStore::loadByKey(HierarchyStoreKey key, ObjectKey objectKey,
                                                              ObjectKey nodeKey, LoadByKeyOptions options)
{
    // An empty node key asks for the branch of the root itself.
    ObjectKey node = meta::isEmptyObjectKey(nodeKey) ? objectKey : nodeKey;
    // Awaited before the cache is read: from here to the counting of this load nothing suspends,
    // so the tree and its load record belong together.
    const std::string caption = co_await rootCaption(objectKey);

    // The tree this load starts from: the cached one, else the root alone.
    Hierarchy tree = [&] {
        if (const CachedHierarchy *cached = find(key))
            return cached->hierarchy;
        ObjectHeader root;
        *root.mutable_objectkey() = objectKey;
        root.set_objectname(caption);
        return Hierarchy::empty(root);
    }();
    tree.setLoading(true);
    // Stored before the fetch, so a first load already leaves a tree with only its root, marked as
    // loading.
    updateHierarchyByKey(key, tree);
    auto loads = std::find_if(m_loads.begin(), m_loads.end(), [&key](const Loads &l) { return l.key == key; });
    if (loads == m_loads.end()) {
        // The first load of a key opens a record with a new generation; loads that start while it
        // runs join the record and share that generation.
        m_loads.push_back(Loads{key, ++m_generation, 0});
        loads = std::prev(m_loads.end());
    }
    ++loads->running;
    // Copied, because the iterator may no longer be valid after the next co_await.
    const int generation = loads->generation;

    // A complete tree is always loaded again from its root.
    if (tree.complete())
        node = tree.root().objectkey();

    const bool offline = record::offlineModeActive();
    Arrival arrival;
    if (offline) {
        meta::Result<std::vector<ObjectHeader>> read = co_await readLocalHeaders(node);
        if (read.isFailure())
            arrival.error = read.error();
        else
            arrival = Arrival{std::move(*read.value()), true, {}};
    } else {
        miravolt_api::ListHierarchyNodesQuery query;
        *query.mutable_objectkey() = node;
        query.set_includechildren(true);
        query.set_includeancestors(true);
        query.set_includesiblings(options.loadOptions.includeSiblings);
        query.set_includefiles(options.includeFiles);
        // Worked out from the final node, which for a complete tree has just become the root.
        query.set_context(contextOfNode(node));
        query.set_includeinactiveitems(options.loadOptions.includeInactiveItems);
        // The lambda holds `query` by reference; it lives in the coroutine's frame and so outlasts
        // the awaited call.
        const meta::Result<miravolt_api::FindObjectHeadersResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.view().listHierarchyNodes(query); });
        if (answer.isFailure()) {
            arrival.error = answer.error();
        } else if (answer.value()) {
            const miravolt_api::FindObjectHeadersResult &result = *answer.value();
            arrival.headers.assign(result.headers().begin(), result.headers().end());
            arrival.complete = result.x_dataiscomplete();
            // An empty answer is an error only for a root. For another node it leaves the tree
            // without new headers.
            if (arrival.headers.empty() && meta::isRootObjectKey(node))
                arrival.error = std::make_shared<const meta::Err>(
                    meta::ErrStatusCode::not_found, "No " + meta::objectTypeName(node.objecttype()) + "s available");
        }
    }

    // The answer goes into the tree cached now (another load of the key may have changed it
    // meanwhile), or, when the key was cleared while this load ran, into the tree it started
    // from, which is then not stored.
    auto current = std::find_if(m_loads.begin(), m_loads.end(),
                                [&key, generation](const Loads &l) { return l.key == key && l.generation == generation; });
    // Say load A runs with generation 1, the key is cleared and load B starts with generation 2.
    // A's answer finds no record with generation 1 and is stale, although a tree is cached again.
    // The second test covers a key that has no tree at all.
    const bool stale = current == m_loads.end() || !find(key);
    Hierarchy merged = stale ? tree : find(key)->hierarchy;
    if (wipesFiles(node, options)) {
        const std::vector<ObjectHeader> files = fileNodesOf(merged);
        if (!files.empty())
            merged = merged.removeAll(files);
    }
    // Online, an empty answer leaves the tree untouched; offline it is still merged as a complete
    // one, because there the local copy is the whole truth.
    if (!arrival.error && !arrival.headers.empty())
        merged = merged.updateAll(arrival.headers, arrival.complete, options.purgeExisting);
    else if (!arrival.error && offline)
        merged = merged.updateAll(arrival.headers, true, options.purgeExisting);
    if (stale) {
        merged.setLoading(false);
    } else {
        // With two loads running, the first to end takes the count from 2 to 1 and the tree stays
        // marked as loading. The second takes it to 0, clears the mark, drops the record and emits
        // hierarchyLoaded.
        const bool othersRunning = --current->running > 0;
        merged.setLoading(othersRunning);
        if (!othersRunning)
            m_loads.erase(current);
        // A failed load keeps the tree in the cache with the error beside it; a successful one
        // stores a null error and so clears an earlier failure.
        updateHierarchyByKey(key, merged, arrival.error);
        if (!othersRunning)
            Q_EMIT hierarchyLoaded(key);
    }
    // A stale load reports its failure or its merged tree to its own caller all the same.
    if (arrival.error)
        co_return meta::Result<Hierarchy>(arrival.error->castError());
    co_return meta::Result<Hierarchy>::success(merged);
}

// Calls onLoaded with the node key it was given, also after a failed load; the failure is then
// found in the cache entry. refresh() differs here.
QCoro::Task<void> HierarchyStore::loadHierarchyNode(LoadHierarchyParameters parameters)
{
    QCoro::Task<meta::Result<Hierarchy>> loading =
        loadByKey(HierarchyStoreKey::fromObjectKey(parameters.objectKey), parameters.objectKey, parameters.nodeKey,
                  LoadByKeyOptions{.loadOptions = {.includeSiblings = parameters.includeSiblings,
                                                   .includeInactiveItems = parameters.includeInactiveItems},
                                   .purgeExisting = parameters.purgeExisting,
                                   .includeFiles = parameters.includeFiles});
    co_await std::move(loading);
    if (parameters.onLoaded)
        parameters.onLoaded(parameters.nodeKey);
}

QCoro::Task<meta::Result<Hierarchy>> HierarchyStore::load(ObjectKey objectKey, ObjectKey nodeKey)
{
    // Taken first, because objectKey is moved from in the next line.
    const HierarchyStoreKey key = HierarchyStoreKey::fromObjectKey(objectKey);
    return loadByKey(key, std::move(objectKey), std::move(nodeKey));
}

QCoro::Task<void> HierarchyStore::refresh(ObjectKey objectKey, ObjectKey nodeKey, RefreshOptions options)
{
    const HierarchyStoreKey key = HierarchyStoreKey::fromObjectKey(objectKey);
    // Drops the list view and the running loads too, so the load below starts from the root alone.
    if (options.clear)
        remove(key);
    QCoro::Task<meta::Result<Hierarchy>> loading = loadByKey(key, objectKey, nodeKey);
    // On failure neither the callback nor changed() follows.
    const meta::Result<Hierarchy> result = co_await std::move(loading);
    if (result.isFailure() || !result.value())
        co_return;
    if (options.onLoaded)
        options.onLoaded(nodeKey);
    trigger();
}

// Moves the node in the cached tree first, then loads its branch again to take over the server's
// state. No move request is sent from here. Without a cached tree it returns at once and onMoved
// is not called.
QCoro::Task<void> HierarchyStore::moveHierarchyNode(MoveHierarchyParameters parameters)
{
    const HierarchyStoreKey key = HierarchyStoreKey::fromObjectKey(parameters.objectKey);
    const CachedHierarchy *cached = find(key);
    if (!cached)
        co_return;
    // Replaces the entry that `cached` points to, so the pointer is not used after this.
    updateHierarchyByKey(key, cached->hierarchy.moveChild(parameters.objectKey, parameters.newParentKey));
    // A type without a fixed root key uses the node itself as the root.
    const ObjectKey root =
        meta::rootObjectKeyForType(parameters.objectKey.objecttype()).value_or(parameters.objectKey);
    QCoro::Task<meta::Result<Hierarchy>> loading = loadByKey(key, root, parameters.objectKey);
    co_await std::move(loading);
    if (parameters.onMoved)
        parameters.onMoved(parameters.objectKey);
}

// Takes the child out of the cached tree and loads the parent's branch again, since the child no
// longer leads there. Does nothing when no tree is cached for the child.
QCoro::Task<void> HierarchyStore::dropHierarchyNodeChild(ObjectKey childKey, ObjectKey parentKey)
{
    const CachedHierarchy *cached = find(HierarchyStoreKey::fromObjectKey(childKey));
    if (!cached)
        co_return;
    updateHierarchy(childKey.objecttype(), cached->hierarchy.dropChild(parentKey, childKey));
    const ObjectKey root = meta::rootObjectKeyForType(childKey.objecttype()).value_or(childKey);
    QCoro::Task<meta::Result<Hierarchy>> loading = load(root, parentKey);
    co_await std::move(loading);
}

// Puts a fresh, empty store in place of the current one for as long as this object lives. The
// earlier pointer may be null; instance() then makes a store later. Nested scopes must end in
// reverse order, or the wrong store is put back.
ScopedHierarchyStore::ScopedHierarchyStore() : m_store(std::make_unique<HierarchyStore>()), m_previous(g_installed)
{
    g_installed = m_store.get();
}

ScopedHierarchyStore::~ScopedHierarchyStore()
{
    // Runs before the members are destroyed, so g_installed does not point to the scoped store
    // while that goes away.
    g_installed = m_previous;
}

// Recognises the failure by the end of its message, since the start varies. The size test comes
// first because the unsigned subtraction would wrap for a message shorter than the suffix; a
// failure without a message gives false.
bool isErrDocumentLocationNotFound(const meta::Failure &failure)
{
    static const std::string suffix = "was not found or it's location has not been configured.";
    const std::optional<std::string> message = failure.message();
    return message && message->size() >= suffix.size() &&
           message->compare(message->size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace explorers

#include "moc_hierarchy_store.cpp"
