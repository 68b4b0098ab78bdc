#include "map/data/mapped_items_store.h"
#include "map/data/map_objects_file.h"
#include "wire/json_text.h"

#include "map/geometry/geos_context.h"
#include "meta/keys/object_key.h"
#include "query/context_query_storage.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <geos_c.h>
#include <google/protobuf/arena.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <stdexcept>
#include <utility>

namespace map {

namespace {

using Field = query::ContextQueryStorage::Field;

// A pool of one thread that stays, kept until the process ends.
QThreadPool *newSingleThread()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    return pool;
}

// One thread for every cache file: saves and loads run one after another in the order asked.
QThreadPool &fileWorker()
{
    static QThreadPool *pool = newSingleThread();
    return *pool;
}

// The thread large stores give their items back on (see releaseAside).
QThreadPool &releaser()
{
    static QThreadPool *pool = newSingleThread();
    return *pool;
}

// Stores of fewer entries free theirs at once.
constexpr std::size_t releasedAsideFrom = 1000;

// A background save must not bring back a file deleted after it was asked for: every deletion
// counts up the query's generation, and a save writes only when the generation is still the
// one it was asked under. The lock spans the test and the write, and the count and the delete.
struct FileGenerations {
    std::mutex lock;
    std::unordered_map<std::string, std::uint64_t> byQuery;
};

FileGenerations &fileGenerations()
{
    static FileGenerations generations;
    return generations;
}

std::uint64_t generationOf(const query::ContextQuery &query)
{
    FileGenerations &generations = fileGenerations();
    const std::lock_guard<std::mutex> held(generations.lock);
    return generations.byQuery[query.key()];
}

// Items of the saved record set, prepared; a large set is split over the worker threads.
// The objects' texts are taken over.
std::vector<MappedItemPtr> itemsOf(miravolt_api::MapObjectsRecordSet &recordSet)
{
    constexpr int kBatch = 128;
    const int count = recordSet.objects_size();
    std::vector<MappedItemPtr> items(std::size_t(std::max(count, 0)));
    // Each batch takes objects of its own.
    const auto prepareBatch = [&recordSet, &items, count](int start) {
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            auto item = std::make_shared<MappedItem>(MappedItem::fromMapObject(std::move(*recordSet.mutable_objects(i))));
            item->prepare();
            items[std::size_t(i)] = std::move(item);
        }
    };
    if (count <= kBatch) {
        prepareBatch(0);
        return items;
    }
    std::vector<int> starts;
    for (int start = 0; start < count; start += kBatch)
        starts.push_back(start);
    QtConcurrent::blockingMap(starts, prepareBatch);
    return items;
}

miravolt_api::MapObjectsRecordSet recordSetOf(const nlohmann::ordered_json &json)
{
    miravolt_api::MapObjectsRecordSet recordSet;
    if (!json.is_object() || !wire::mergeFromNumberedJsonValue(json, recordSet))
        throw std::invalid_argument("invalid mapObjectsRecordSet");
    return recordSet;
}

bool holdsAnyItem(const std::vector<MappedItemPtr> &items)
{
    return std::any_of(items.begin(), items.end(), [](const MappedItemPtr &item) { return item->envelope().has_value(); });
}

// What a file holds, decoded: its query and its prepared items.
struct DecodedStore {
    query::ContextQuery query;
    std::vector<MappedItemPtr> items;
};

DecodedStore decodeStore(const nlohmann::ordered_json &json)
{
    if (!json.is_object() || !json.contains("contextQuery") || !json.contains("mapObjectsRecordSet"))
        throw std::invalid_argument("invalid map objects file");
    return {query::ContextQuery::fromJson(json.at("contextQuery")), preparedItemsFromJson(json.at("mapObjectsRecordSet"))};
}

std::optional<DecodedStore> loadDecoded(const query::ContextQuery &query)
{
    return query::ContextQueryStorage::loadText<DecodedStore>(
        query, Field::map_objects,
        [](std::string_view text) {
            // The objects only pass their texts on to the items: made on an arena, they are
            // freed at once rather than one string and message after another.
            google::protobuf::ArenaOptions options;
            options.start_block_size = 64 << 10;
            options.max_block_size = 1 << 20;
            google::protobuf::Arena arena(options);
            auto *recordSet = google::protobuf::Arena::CreateMessage<miravolt_api::MapObjectsRecordSet>(&arena);
            query::ContextQuery contextQuery = readMapObjectsFile(text, *recordSet);
            return DecodedStore{std::move(contextQuery), itemsOf(*recordSet)};
        },
        [](const DecodedStore &decoded) { return !holdsAnyItem(decoded.items); });
}

MappedItemsStore storeOf(DecodedStore decoded)
{
    MappedItemsStore store(std::move(decoded.query));
    store.addDataSet(decoded.items);
    return store;
}

} // namespace

// The STR-tree of the items' envelopes; each entry's value is its position in the entries.
struct MappedItemsStore::Index {
    GEOSSTRtree *tree = nullptr;
    std::size_t size = 0;

    Index() : tree(GEOSSTRtree_create_r(geos::context(), 10)) {}
    ~Index()
    {
        if (tree)
            GEOSSTRtree_destroy_r(geos::context(), tree);
    }
    Index(const Index &) = delete;
    Index &operator=(const Index &) = delete;
    Index(Index &&other) noexcept : tree(std::exchange(other.tree, nullptr)), size(other.size) {}

    // The tree keeps the envelope of the geometry it is given, not the geometry: an item whose
    // envelope is its geography's is entered by that geometry, with nothing made for it. A
    // point's or a convex polygon's geometry is made only when read, so those are entered by
    // their envelopes.
    void insert(const MappedItem &item, std::size_t position)
    {
        const GeographyPtr shape = item.geography();
        if (shape && !isBadGeography(shape) && shape->_holdsGeometry() && boundingBox(*shape) == *item.envelope()) {
            GEOSSTRtree_insert_r(geos::context(), tree, shape->geometry(), reinterpret_cast<void *>(position + 1));
            ++size;
        } else {
            insert(*item.envelope(), position);
        }
    }

    void insert(const Envelope &box, std::size_t position)
    {
        GEOSContextHandle_t context = geos::context();
        // The tree keeps the envelope, not the geometry.
        const geos::GeometryPtr shape =
            geos::own(GEOSGeom_createRectangle_r(context, box.minX, box.minY, box.maxX, box.maxY), "envelope");
        GEOSSTRtree_insert_r(context, tree, shape.get(), reinterpret_cast<void *>(position + 1));
        ++size;
    }

    // Calls visit(position) for every entry whose envelope meets the box, in the tree's order.
    template <typename Visit>
    void query(const Envelope &box, Visit &visit) const
    {
        if (size == 0)
            return;
        GEOSContextHandle_t context = geos::context();
        const geos::GeometryPtr shape =
            geos::own(GEOSGeom_createRectangle_r(context, box.minX, box.minY, box.maxX, box.maxY), "bounds");
        GEOSSTRtree_query_r(
            context, tree, shape.get(),
            [](void *item, void *userdata) { (*static_cast<Visit *>(userdata))(reinterpret_cast<std::size_t>(item) - 1); },
            &visit);
    }

    std::vector<std::size_t> query(const Envelope &box) const
    {
        std::vector<std::size_t> found;
        auto collect = [&found](std::size_t position) { found.push_back(position); };
        query(box, collect);
        return found;
    }
};

MappedItemsStore::MappedItemsStore(query::ContextQuery contextQuery)
    : m_contextQuery(std::move(contextQuery)), m_index(std::make_unique<Index>())
{
}

MappedItemsStore::~MappedItemsStore()
{
    releaseAside();
}

MappedItemsStore::MappedItemsStore(MappedItemsStore &&) noexcept = default;

MappedItemsStore &MappedItemsStore::operator=(MappedItemsStore &&other) noexcept
{
    if (this == &other)
        return *this;
    releaseAside();
    m_contextQuery = std::move(other.m_contextQuery);
    m_entries = std::move(other.m_entries);
    m_byKey = std::move(other.m_byKey);
    m_index = std::move(other.m_index);
    m_revision = other.m_revision;
    m_replacedInPlace = other.m_replacedInPlace;
    m_lastLookupSize = other.m_lastLookupSize;
    return *this;
}

void MappedItemsStore::releaseAside() noexcept
{
    if (m_entries.size() < releasedAsideFrom)
        return;
    // Declared so that the tree, which points at the items' geometries, goes first.
    struct Held {
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> byKey;
        std::unique_ptr<Index> index;
    };
    try {
        auto held = std::make_shared<Held>(Held{std::move(m_entries), std::move(m_byKey), std::move(m_index)});
        releaser().start([held = std::move(held)]() mutable { held.reset(); });
    } catch (...) {
        // Freed here, as a small store's are.
    }
    m_entries.clear();
    m_byKey.clear();
}

std::string MappedItemsStore::itemKey(const MappedItem &item)
{
    const miravolt_api::ObjectKey &key = item.objectKey();
    return std::to_string(int(key.objecttype())) + ":" + meta::objectKeyIdString(key).value_or("");
}

std::vector<MappedItemPtr> MappedItemsStore::items() const
{
    std::vector<MappedItemPtr> items;
    items.reserve(m_byKey.size());
    for (const Entry &entry : m_entries) {
        if (entry.item)
            items.push_back(entry.item);
    }
    return items;
}

void MappedItemsStore::removeKey(const std::string &key)
{
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
        return;
    m_entries[found->second].item.reset();
    m_byKey.erase(found);
}

std::optional<std::size_t> MappedItemsStore::storeItem(const MappedItemPtr &item)
{
    std::string key = itemKey(*item);
    if (!item->envelope()) {
        removeKey(key);
        return std::nullopt;
    }
    if (const auto found = m_byKey.find(key); found != m_byKey.end()) {
        // The older item's index entry now yields the newer item.
        m_entries[found->second].item = item;
        m_replacedInPlace = true;
        return found->second;
    }
    m_byKey.emplace(key, m_entries.size());
    m_entries.push_back({std::move(key), item});
    return m_entries.size() - 1;
}

void MappedItemsStore::addItem(const MappedItemPtr &item)
{
    if (const std::optional<std::size_t> position = storeItem(item))
        m_index->insert(*item, *position);
}

void MappedItemsStore::compact()
{
    if (m_entries.size() == m_byKey.size())
        return;
    std::vector<Entry> kept;
    kept.reserve(m_byKey.size());
    for (Entry &entry : m_entries) {
        if (entry.item)
            kept.push_back(std::move(entry));
    }
    m_entries = std::move(kept);
    m_byKey.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_byKey.emplace(m_entries[i].key, i);
}

void MappedItemsStore::rebuildIndex()
{
    ++m_revision;
    compact();
    m_index = std::make_unique<Index>();
    m_replacedInPlace = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_index->insert(*m_entries[i].item, i);
}

void MappedItemsStore::addDataSet(const std::vector<MappedItemPtr> &items)
{
    rebuildIndex();
    m_entries.reserve(m_entries.size() + items.size());
    m_byKey.reserve(m_byKey.size() + items.size());
    for (const MappedItemPtr &item : items) {
        if (item)
            addItem(item);
    }
}

std::vector<MappedItemPtr> MappedItemsStore::lookup(const meta::LatLngBounds &bounds) const
{
    const Envelope box = envelope(bounds);
    std::vector<MappedItemPtr> found;
    if (m_index && !m_replacedInPlace) {
        // One index entry per item: the items as the tree yields them.
        found.reserve(m_lastLookupSize);
        auto take = [this, &found](std::size_t position) {
            if (position < m_entries.size() && m_entries[position].item)
                found.push_back(m_entries[position].item);
        };
        m_index->query(box, take);
        m_lastLookupSize = found.size();
        return found;
    }
    std::vector<std::size_t> positions = m_index ? m_index->query(box) : scan(box);
    // An entry replaced in place has two index entries until the next rebuild: each item once.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    found.reserve(positions.size());
    for (const std::size_t position : positions) {
        if (position < m_entries.size() && m_entries[position].item)
            found.push_back(m_entries[position].item);
    }
    return found;
}

std::vector<std::size_t> MappedItemsStore::scan(const Envelope &box) const
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i].item)
            continue;
        const std::optional<Envelope> e = m_entries[i].item->envelope();
        if (e && e->maxX >= box.minX && e->minX <= box.maxX && e->maxY >= box.minY && e->minY <= box.maxY)
            found.push_back(i);
    }
    return found;
}

QCoro::Task<void> MappedItemsStore::addDataSetInBackground(MappedItemsStore &store, std::vector<MappedItemPtr> items,
                                                           std::shared_ptr<const bool> alive)
{
    store.compact();
    for (const MappedItemPtr &item : items) {
        if (item)
            store.storeItem(item);
    }
    const std::uint64_t revision = ++store.m_revision;
    store.m_index.reset();
    // The tree is built from the entries, one entry each.
    store.m_replacedInPlace = false;
    std::vector<std::pair<Envelope, std::size_t>> boxes;
    boxes.reserve(store.m_entries.size());
    for (std::size_t i = 0; i < store.m_entries.size(); ++i) {
        if (store.m_entries[i].item)
            boxes.emplace_back(*store.m_entries[i].item->envelope(), i);
    }
    QFuture<std::shared_ptr<Index>> built = QtConcurrent::run([boxes = std::move(boxes)] {
        auto index = std::make_shared<Index>();
        for (const auto &[box, position] : boxes)
            index->insert(box, position);
        // The first query packs the tree.
        index->query(Envelope{0, 0, 0, 0});
        return index;
    });
    std::shared_ptr<Index> index = co_await built;
    if (!alive || !*alive || store.m_revision != revision)
        co_return;
    // The tree moves to the calling thread; it is only read from now on.
    store.m_index.reset(new Index(std::move(*index)));
}

void MappedItemsStore::clearArea(const meta::LatLngBounds &bounds)
{
    for (const MappedItemPtr &item : lookup(bounds))
        removeKey(itemKey(*item));
    rebuildIndex();
    clearMapObjects(m_contextQuery);
}

void MappedItemsStore::reset()
{
    ++m_revision;
    m_replacedInPlace = false;
    releaseAside();
    m_entries.clear();
    m_byKey.clear();
    m_index = std::make_unique<Index>();
    clearMapObjects(m_contextQuery);
}

void MappedItemsStore::clearMapObjects(const query::ContextQuery &query)
{
    FileGenerations &generations = fileGenerations();
    const std::lock_guard<std::mutex> held(generations.lock);
    ++generations.byQuery[query.key()];
    query::ContextQueryStorage::clear(query, Field::map_objects);
}

void MappedItemsStore::save(const MappedItemsStore &store)
{
    if (store.empty())
        return;
    query::ContextQueryStorage::saveCacheText(store.m_contextQuery, mapObjectsFileText(store.m_contextQuery, store.items()),
                                         Field::map_objects);
}

std::optional<MappedItemsStore> MappedItemsStore::load(const query::ContextQuery &query)
{
    std::optional<DecodedStore> decoded = loadDecoded(query);
    if (!decoded)
        return std::nullopt;
    return storeOf(std::move(*decoded));
}

QCoro::Task<void> MappedItemsStore::saveInBackground(const MappedItemsStore &store)
{
    if (store.empty())
        co_return;
    const std::uint64_t generation = generationOf(store.m_contextQuery);
    QFuture<void> written = QtConcurrent::run(&fileWorker(), [query = store.m_contextQuery, items = store.items(), generation] {
        try {
            const std::string text = mapObjectsFileText(query, items);
            FileGenerations &generations = fileGenerations();
            const std::lock_guard<std::mutex> held(generations.lock);
            if (generations.byQuery[query.key()] == generation)
                query::ContextQueryStorage::saveCacheText(query, text, Field::map_objects);
        } catch (const std::exception &) {
            // A cache that cannot be written is only missed at the next opening.
        }
    });
    co_await written;
}

QCoro::Task<std::optional<MappedItemsStore>> MappedItemsStore::loadInBackground(query::ContextQuery query)
{
    QFuture<std::optional<DecodedStore>> read = QtConcurrent::run(&fileWorker(), [query] { return loadDecoded(query); });
    std::optional<DecodedStore> decoded = co_await read;
    if (!decoded)
        co_return std::nullopt;
    co_return storeOf(std::move(*decoded));
}

void MappedItemsStore::waitForFileWork()
{
    fileWorker().waitForDone();
    releaser().waitForDone();
}

nlohmann::ordered_json MappedItemsStore::toJson(const query::ContextQuery &query, const std::vector<MappedItemPtr> &items)
{
    return wire::parseJsonText(mapObjectsFileText(query, items));
}

nlohmann::ordered_json MappedItemsStore::toJson() const
{
    return toJson(m_contextQuery, items());
}

MappedItemsStore MappedItemsStore::fromJson(const nlohmann::ordered_json &json)
{
    return storeOf(decodeStore(json));
}

std::vector<MappedItemPtr> preparedItemsFromJson(const nlohmann::ordered_json &recordSet)
{
    miravolt_api::MapObjectsRecordSet objects = recordSetOf(recordSet);
    return itemsOf(objects);
}

namespace {

// The bounds spanning both; either may be none.
std::optional<meta::LatLngBounds> spanning(std::optional<meta::LatLngBounds> a, const std::optional<meta::LatLngBounds> &b)
{
    if (!a || !b)
        return a ? a : b;
    return meta::LatLngBounds(meta::LatLng{std::max(a->north(), b->north()), std::max(a->east(), b->east())},
                              meta::LatLng{std::min(a->south(), b->south()), std::min(a->west(), b->west())});
}

} // namespace

QCoro::Task<PreparedMapObjects> prepareMapObjects(std::shared_ptr<miravolt_api::FindMapObjectsResult> answer,
                                                 std::map<std::int32_t, std::int32_t> groupOf)
{
    constexpr int kBatch = 512;
    const auto groups = std::make_shared<const std::map<std::int32_t, std::int32_t>>(std::move(groupOf));
    const int count = answer->mapobjectsrecordset().objects_size();
    struct Batch {
        std::vector<MappedItemPtr> items;
        std::optional<meta::LatLngBounds> viewBounds;
    };
    std::vector<QFuture<Batch>> batches;
    for (int start = 0; start < count; start += kBatch) {
        const int end = std::min(count, start + kBatch);
        // Each batch takes over objects of its own; no two touch one object.
        batches.push_back(QtConcurrent::run([answer, groups, start, end] {
            miravolt_api::MapObjectsRecordSet &recordSet = *answer->mutable_mapobjectsrecordset();
            Batch batch;
            batch.items.reserve(std::size_t(end - start));
            for (int i = start; i < end; ++i) {
                miravolt_api::MapObject &object = *recordSet.mutable_objects(i);
                const auto found = groups->find(object.group());
                object.set_group(found == groups->end() ? -1 : found->second);
                auto item = std::make_shared<MappedItem>(MappedItem::fromMapObject(std::move(object)));
                item->prepare();
                batch.items.push_back(std::move(item));
            }
            batch.viewBounds = MappedItem::calculateViewBounds(batch.items);
            return batch;
        }));
    }
    PreparedMapObjects prepared;
    prepared.items.reserve(std::size_t(count));
    for (QFuture<Batch> &future : batches) {
        Batch part = co_await future;
        prepared.items.insert(prepared.items.end(), std::make_move_iterator(part.items.begin()),
                              std::make_move_iterator(part.items.end()));
        prepared.viewBounds = spanning(prepared.viewBounds, part.viewBounds);
    }
    // What is left of the answer (the objects' husks, tens of thousands) is freed on a thread of
    // its own, as a large store's items are.
    releaser().start([held = std::move(answer)]() mutable { held.reset(); });
    co_return prepared;
}

} // namespace map
