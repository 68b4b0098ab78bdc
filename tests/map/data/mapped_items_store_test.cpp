// The item cache of one query: keys by object type and id, lookups that give each item once,
// clearing an area, and the saved "map_objects" file with its numbered JSON form.
#include "map/data/mapped_items_store.h"

#include "meta/keys/object_key.h"
#include "query/context_query_storage.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using map::MappedItem;
using map::MappedItemPtr;
using map::MappedItemsStore;
using query::ContextQuery;
using query::ContextQueryStorage;

MappedItemPtr item(miravolt_api::ObjectType type, int id, const std::string &wkt, const std::string &title = "t",
                   int group = 1)
{
    miravolt_api::MapObject object;
    *object.mutable_objectkey() = meta::objectKeyFor(type, {.id = id});
    object.set_objectname(title);
    object.set_wkt(wkt);
    object.set_group(group);
    auto made = std::make_shared<MappedItem>(MappedItem::fromMapObject(object));
    made->prepare();
    return made;
}

MappedItemPtr asset(int id, double longitude, double latitude)
{
    return item(miravolt_api::ObjectType_Asset, id,
                "POINT (" + std::to_string(longitude) + " " + std::to_string(latitude) + ")");
}

std::vector<std::string> titles(const std::vector<MappedItemPtr> &items)
{
    std::vector<std::string> out;
    for (const MappedItemPtr &i : items)
        out.push_back(i->title());
    return out;
}

const meta::LatLngBounds around{{-36.85, 174.76}, {-36.84, 174.77}};
const meta::LatLngBounds beside{{-36.85, 174.78}, {-36.84, 174.79}};

class MappedItemsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::runTask(ContextQueryStorage::initData()); }
    void TearDown() override
    {
        MappedItemsStore::waitForFileWork();
        ContextQueryStorage::forgetFolder();
    }

    bool fileExists() const
    {
        const auto path = ContextQueryStorage::toStoreFileName(mapView, ContextQueryStorage::Field::map_objects);
        return path && QFile::exists(*path);
    }

    testing_support::TempAppData appData;
    const ContextQuery mapView{{.mapViewID = 7}};
};

TEST_F(MappedItemsStoreTest, LookupGivesEachItemOnceAndKeepsObjectTypesApart)
{
    MappedItemsStore store(mapView);
    EXPECT_TRUE(store.lookup(around).empty());

    // An asset 12 and a defect 12 are two objects; a second asset 12 replaces the first, whose
    // old index entry stays until the next rebuild but yields the newer item only once.
    store.addDataSet({item(miravolt_api::ObjectType_Asset, 12, "POINT (174.765 -36.845)", "asset"),
                      item(miravolt_api::ObjectType_Defect, 12, "POINT (174.766 -36.845)", "defect")});
    store.addDataSet({item(miravolt_api::ObjectType_Asset, 12, "POINT (174.767 -36.846)", "asset again")});
    EXPECT_EQ(store.size(), 2u);
    std::vector<std::string> found = titles(store.lookup(around));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"asset again", "defect"}));
    EXPECT_EQ(titles(store.items()), (std::vector<std::string>{"asset again", "defect"}));
}

TEST_F(MappedItemsStoreTest, ItemsWithoutAnEnvelopeAreNotStoredAndRemoveTheirKey)
{
    MappedItemsStore store(mapView);
    store.addDataSet({asset(3, 174.765, -36.845)});
    // A text with a zero coordinate decodes to a BadGeography, and the location holds no
    // latitude and longitude either.
    store.addDataSet({item(miravolt_api::ObjectType_Asset, 3, "POINT (0 -36.845)"),
                      item(miravolt_api::ObjectType_Asset, 4, "POINT (0 -36.845)")});
    EXPECT_TRUE(store.empty());
    EXPECT_TRUE(store.lookup(around).empty());
}

TEST_F(MappedItemsStoreTest, ClearAreaKeepsTheNeighbourhoodAndDeletesTheFile)
{
    MappedItemsStore store(mapView);
    store.addDataSet({asset(1, 174.765, -36.845), asset(2, 174.785, -36.845)});
    MappedItemsStore::save(store);
    ASSERT_TRUE(fileExists());

    store.clearArea(around);
    EXPECT_TRUE(store.lookup(around).empty());
    ASSERT_EQ(store.lookup(beside).size(), 1u);
    EXPECT_EQ(meta::objectKeyIdString(store.lookup(beside).front()->objectKey()), "2");
    EXPECT_FALSE(fileExists());

    store.reset();
    EXPECT_TRUE(store.empty());
}

TEST_F(MappedItemsStoreTest, SavingNothingKeepsAnEarlierFileAndAnEmptyFileIsDeleted)
{
    MappedItemsStore store(mapView);
    store.addDataSet({asset(1, 174.765, -36.845)});
    MappedItemsStore::save(store);
    MappedItemsStore::save(MappedItemsStore(mapView));
    ASSERT_TRUE(fileExists());
    EXPECT_TRUE(MappedItemsStore::load(mapView).has_value());

    ContextQueryStorage::save(mapView, MappedItemsStore(mapView).toJson(), ContextQueryStorage::Field::map_objects);
    ASSERT_TRUE(fileExists());
    EXPECT_FALSE(MappedItemsStore::load(mapView).has_value());
    EXPECT_FALSE(fileExists());
}

TEST_F(MappedItemsStoreTest, TheSavedFormHoldsNumberedMapObjects)
{
    miravolt_api::Style style;
    style.set_styletype("shape_style");
    style.mutable_shapestyle()->set_fillcolor("4294901760");
    style.mutable_shapestyle()->set_fillopacity(0.5);
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value("POINT (174.765 -36.845)");
    const auto styled = std::make_shared<MappedItem>(location, 40,
                                                     meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = 9}),
                                                     std::vector<std::string>{"sub"}, "Leak",
                                                     MappedItem::Options{.style = style, .isParentAssetData = true,
                                                                         .isEstimateLocation = true});
    MappedItemsStore store(mapView);
    store.addDataSet({styled, asset(3, 174.766, -36.846)});

    const nlohmann::ordered_json json = store.toJson();
    EXPECT_EQ(json.at("contextQuery"), mapView.toJson());
    const nlohmann::ordered_json &first = json.at("mapObjectsRecordSet").at("1").at(0);
    EXPECT_EQ(first.at("1").at("1"), int(miravolt_api::ObjectType_Defect));
    EXPECT_EQ(first.at("1").at("2"), 9);
    EXPECT_EQ(first.at("2"), "Leak");
    EXPECT_EQ(first.at("3"), "POINT (174.765 -36.845)");
    EXPECT_EQ(first.at("4"), 40);
    EXPECT_EQ(first.at("5").at("4"), "shape_style");
    EXPECT_FALSE(json.at("mapObjectsRecordSet").at("1").at(1).contains("5"));

    // Through the file on the worker thread and back.
    testing_support::runTask(MappedItemsStore::saveInBackground(store));
    const std::optional<MappedItemsStore> loaded = testing_support::runTask(MappedItemsStore::loadInBackground(mapView));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->contextQuery().key(), mapView.key());
    const std::vector<MappedItemPtr> back = loaded->items();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(MappedItemsStore::itemKey(*back[0]), MappedItemsStore::itemKey(*styled));
    EXPECT_EQ(back[0]->title(), "Leak");
    EXPECT_EQ(back[0]->group(), 40);
    ASSERT_TRUE(back[0]->style().has_value());
    EXPECT_EQ(back[0]->style()->SerializeAsString(), style.SerializeAsString());
    EXPECT_EQ(back[0]->geography()->wkt(), "POINT (174.765 -36.845)");
    EXPECT_TRUE(back[0]->subtitles().empty());
    EXPECT_FALSE(back[0]->isParentAssetData());
    EXPECT_FALSE(back[0]->isEstimateLocation());
}

} // namespace

namespace {

TEST_F(MappedItemsStoreTest, ASaveAskedForBeforeAClearDoesNotBringTheFileBack)
{
    MappedItemsStore store(mapView);
    store.addDataSet({asset(1, 174.765, -36.845)});
    for (int i = 0; i < 20; ++i) {
        QCoro::Task<void> queued = MappedItemsStore::saveInBackground(store);
        Q_UNUSED(queued);
    }
    MappedItemsStore::clearMapObjects(mapView);
    MappedItemsStore::waitForFileWork();
    EXPECT_FALSE(fileExists());

    // A save asked for afterwards writes again.
    testing_support::runTask(MappedItemsStore::saveInBackground(store));
    EXPECT_TRUE(fileExists());
}

} // namespace

namespace {

TEST_F(MappedItemsStoreTest, ATreeBuiltInTheBackgroundAnswersAsTheStoreDid)
{
    MappedItemsStore store(mapView);
    store.addDataSet({asset(1, 174.765, -36.845)});
    const auto alive = std::make_shared<bool>(true);
    QCoro::Task<void> indexing =
        MappedItemsStore::addDataSetInBackground(store, {asset(2, 174.785, -36.845), asset(1, 174.766, -36.846)}, alive);
    // Before the tree is there the items are found by a scan.
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.lookup(around).size(), 1u);
    testing_support::runTask(std::move(indexing));
    EXPECT_EQ(store.lookup(around).size(), 1u);
    EXPECT_EQ(store.lookup(beside).size(), 1u);

    // A change while the tree is built makes the store drop the older tree.
    QCoro::Task<void> outdated = MappedItemsStore::addDataSetInBackground(store, {asset(3, 174.767, -36.847)}, alive);
    store.clearArea(around);
    testing_support::runTask(std::move(outdated));
    EXPECT_TRUE(store.lookup(around).empty());
    EXPECT_EQ(store.lookup(beside).size(), 1u);
}

} // namespace

namespace {

// A store of a thousand items or more frees them on a thread of its own when it is let go:
// the items no one else holds are freed by the time the file work is waited for, one still
// shared lives on, and a store reset or assigned to goes on working.
TEST_F(MappedItemsStoreTest, ALargeStoreLetGoFreesItsItemsAndKeepsSharedOnes)
{
    enum class LetGo { destroyed, reset, assignedTo };
    for (const LetGo way : {LetGo::destroyed, LetGo::reset, LetGo::assignedTo}) {
        SCOPED_TRACE(int(way));
        std::vector<MappedItemPtr> items;
        for (int id = 1; id <= 1000; ++id)
            items.push_back(asset(id, 174.7 + id * 1e-5, -36.8));
        std::vector<std::weak_ptr<const MappedItem>> watched(items.begin(), items.end());
        const MappedItemPtr shared = items.front();
        auto store = std::make_unique<MappedItemsStore>(mapView);
        store->addDataSet(items);
        items.clear();
        if (way == LetGo::destroyed)
            store.reset();
        else if (way == LetGo::reset)
            store->reset();
        else
            *store = MappedItemsStore(mapView);
        MappedItemsStore::waitForFileWork();
        EXPECT_EQ(std::count_if(watched.begin(), watched.end(), [](const auto &w) { return !w.expired(); }), 1);
        EXPECT_EQ(shared->title(), "t");
        if (store) {
            EXPECT_TRUE(store->empty());
            EXPECT_TRUE(store->lookup(around).empty());
            store->addDataSet({asset(1, 174.765, -36.845)});
            EXPECT_EQ(store->lookup(around).size(), 1u);
        }
    }
}

} // namespace

namespace {

// An answer's objects over several worker batches: the items keep the objects' order and
// take their group as mapped (-1 for an unmapped one), the view bounds are those of all the
// items (a query's item left out), and the answer is freed away from the caller once done.
TEST_F(MappedItemsStoreTest, AnAnswersObjectsArePreparedInOrderWithTheirGroupsAndViewBounds)
{
    auto answer = std::make_shared<miravolt_api::FindMapObjectsResult>();
    auto &objects = *answer->mutable_mapobjectsrecordset()->mutable_objects();
    constexpr int kCount = 1300;
    for (int id = 1; id <= kCount; ++id) {
        miravolt_api::MapObject &object = *objects.Add();
        *object.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
        object.set_objectname("asset " + std::to_string(id));
        object.set_wkt("POINT (" + std::to_string(174.0 + id * 1e-3) + " " + std::to_string(-36.0 - id * 1e-3) + ")");
        object.set_group(id % 3);
    }
    // A query's item far off does not widen the bounds.
    miravolt_api::MapObject &query = *objects.Add();
    *query.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Query, {.id = 1});
    query.set_wkt("POINT (10 10)");
    const std::weak_ptr<miravolt_api::FindMapObjectsResult> watched = answer;

    const map::PreparedMapObjects prepared
        = testing_support::runTask(map::prepareMapObjects(std::move(answer), {{0, 40}, {1, 41}}));
    ASSERT_EQ(prepared.items.size(), std::size_t(kCount + 1));
    for (int id = 1; id <= kCount; ++id) {
        const MappedItem &item = *prepared.items[std::size_t(id - 1)];
        ASSERT_EQ(item.title(), "asset " + std::to_string(id));
        EXPECT_EQ(item.group(), id % 3 == 2 ? -1 : 40 + id % 3) << id;
    }
    std::vector<MappedItemPtr> assets(prepared.items.begin(), prepared.items.end() - 1);
    EXPECT_EQ(prepared.viewBounds, MappedItem::calculateViewBounds(prepared.items));
    EXPECT_EQ(prepared.viewBounds, MappedItem::calculateViewBounds(assets));
    ASSERT_TRUE(prepared.viewBounds);
    EXPECT_NEAR(prepared.viewBounds->west(), 174.001, 1e-9);
    EXPECT_NEAR(prepared.viewBounds->east(), 174.0 + kCount * 1e-3, 1e-9);
    // The batches' workers let their share go as they end.
    QThreadPool::globalInstance()->waitForDone();
    MappedItemsStore::waitForFileWork();
    EXPECT_TRUE(watched.expired());
}

} // namespace
