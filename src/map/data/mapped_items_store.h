#pragma once

// The cache of the map objects of one context query (a map view or a saved filter shown as a
// map): the items by key, in insertion order, beside an STR-tree over their envelopes, and
// its saved form, the query's "map_objects" file, so that the map shows its last known
// objects at once when the same query opens again.
//
// Items are keyed by object type and id, so an asset and a defect of the same id are two
// items. The tree is packed at its first query after a change; every addDataSet and
// clearArea rebuilds it in full. The store lives on the UI thread; its file is written and
// read on a worker thread (saveInBackground, loadInBackground), one file operation at a time;
// a large store frees its items on a thread of their own when it is let go or reset.

#include "map/geometry/mapped_item.h"
#include "query/context_query.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace miravolt_api {
class FindMapObjectsResult;
} // namespace miravolt_api

namespace map {

class MappedItemsStore {
public:
    explicit MappedItemsStore(query::ContextQuery contextQuery);
    ~MappedItemsStore();
    MappedItemsStore(MappedItemsStore &&) noexcept;
    MappedItemsStore &operator=(MappedItemsStore &&) noexcept;

    const query::ContextQuery &contextQuery() const { return m_contextQuery; }

    // "<object type number>:<id text>" (the id text of meta::objectKeyIdString).
    static std::string itemKey(const MappedItem &item);

    // The items in insertion order (a replaced item keeps its place).
    std::vector<MappedItemPtr> items() const;
    std::size_t size() const { return m_byKey.size(); }
    bool empty() const { return m_byKey.empty(); }

    // Re-indexes the items held, then adds the new ones in order: an item without an envelope
    // is not stored and removes an older item of its key; an item of a key already held
    // replaces it.
    void addDataSet(const std::vector<MappedItemPtr> &items);
    // addDataSet with the tree built on a worker thread: the items are stored at once, and
    // until the tree is there lookups scan the items' envelopes. The store must outlive the
    // task, or `alive` must turn false first (then nothing is touched after the build).
    static QCoro::Task<void> addDataSetInBackground(MappedItemsStore &store, std::vector<MappedItemPtr> items,
                                                    std::shared_ptr<const bool> alive);
    // The items whose envelope meets the bounds' envelope (boundary contact included), each once.
    std::vector<MappedItemPtr> lookup(const meta::LatLngBounds &bounds) const;
    // Removes the items found in the bounds, re-indexes the rest and deletes the saved file.
    void clearArea(const meta::LatLngBounds &bounds);
    // Empties the store and deletes the saved file.
    void reset();

    // Deletes the saved "map_objects" file of the query; a background save asked for before
    // writes nothing afterwards.
    static void clearMapObjects(const query::ContextQuery &query);
    // Writes the store's file; a store without items writes nothing (an earlier file stays).
    static void save(const MappedItemsStore &store);
    // The stored cache of the query; none without a file. A file that cannot be read, or whose
    // store comes out empty, is deleted.
    static std::optional<MappedItemsStore> load(const query::ContextQuery &query);

    // The same on the file worker: the items are written from a snapshot, so the store may
    // change meanwhile; saves follow one another in the order they were asked for.
    static QCoro::Task<void> saveInBackground(const MappedItemsStore &store);
    // Reads and decodes the file on the file worker (the items prepared there), then builds
    // the store on the calling thread.
    static QCoro::Task<std::optional<MappedItemsStore>> loadInBackground(query::ContextQuery query);
    // Waits until every file operation asked for so far has ended, and every store let go of
    // has freed its items (tests, shut-down).
    static void waitForFileWork();

    // {"contextQuery": the query's JSON, "mapObjectsRecordSet": numbered JSON of a
    // MapObjectsRecordSet whose Objects are the items' map objects in order}.
    nlohmann::ordered_json toJson() const;
    static nlohmann::ordered_json toJson(const query::ContextQuery &query, const std::vector<MappedItemPtr> &items);
    // Throws for a document that holds no valid query or record set.
    static MappedItemsStore fromJson(const nlohmann::ordered_json &json);

private:
    struct Entry {
        std::string key;
        MappedItemPtr item;
    };
    struct Index;

    // A store of a thousand entries or more hands its entries and tree to a thread of their
    // own to be freed (ten thousand items took a fifth of a save and load to free on the thread
    // that let the store go, the UI thread in the client); a smaller one keeps them. An item
    // still shared elsewhere lives on; the others are freed there, nothing else touching them.
    void releaseAside() noexcept;
    void addItem(const MappedItemPtr &item);
    // Stores the item without indexing it: its position in the entries; none when it has no
    // envelope (and is not stored).
    std::optional<std::size_t> storeItem(const MappedItemPtr &item);
    std::vector<std::size_t> scan(const Envelope &box) const;
    void removeKey(const std::string &key);
    void compact();
    void rebuildIndex();

    query::ContextQuery m_contextQuery;
    // Insertion order; removed entries have no item until compact().
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byKey;
    // Null while a tree is built on a worker thread.
    std::unique_ptr<Index> m_index;
    // Counts every change of the entries, so that a tree built for older entries is dropped.
    std::uint64_t m_revision = 0;
    // An item replaced another in place since the tree was built, so the tree may yield its
    // entry twice.
    bool m_replacedInPlace = false;
    // The size of the last answer, reserved for the next one (the map moves by small steps).
    mutable std::size_t m_lastLookupSize = 0;
};

// The decoded items of a saved store, each prepared (callable on any thread).
std::vector<MappedItemPtr> preparedItemsFromJson(const nlohmann::ordered_json &recordSet);
// The items of an answer's map objects, each converted and prepared, in the objects' order,
// and the bounds that show them all (MappedItem::calculateViewBounds); large answers are split
// over the worker threads.
struct PreparedMapObjects {
    std::vector<MappedItemPtr> items;
    std::optional<meta::LatLngBounds> viewBounds;
};
// Takes the objects of the answer's record set over on the worker threads, each object's group
// given as `groupOf` maps it (-1 for a group it does not hold), and frees the answer there: the
// calling thread neither copies nor frees the objects. The answer is not to be touched after.
QCoro::Task<PreparedMapObjects> prepareMapObjects(std::shared_ptr<miravolt_api::FindMapObjectsResult> answer,
                                                 std::map<std::int32_t, std::int32_t> groupOf);

} // namespace map
