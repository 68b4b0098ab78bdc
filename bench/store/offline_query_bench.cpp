// The offline answer to a map view query that selects the group of what changed offline:
// 10,000 stored map objects while 500 records are stashed (50 of them moved), against
// decoding the same stored map objects alone (the result row's text and each object's). The answer is read through the repository's
// worker thread, as the client reads it.
//
// The run fails when the answer takes more than twice the bare decoding.
#include "store/sql_database.h"
#include "store/sql_record_repository.h"

#include "wire/forms/numbered_json.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "bench_support.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Object ids run from 1 to kObjects, so every id that stashRow derives for a moved record or for a
// parent has to stay within 10,000 to name a stored object.
constexpr int kObjects = 10000;
constexpr int kStashed = 500;
constexpr int kMoved = 50;
constexpr int kMapView = 4;

// Members are built in this order, so appData is in place before the repository is constructed.
// The two text members hold what the decoding benchmark reads, copied out of the database once.
struct Fixture {
    testing_support::TempAppData appData;
    store::SqlRecordRepository repository{"offline_query_bench.db"};
    std::string storedText;
    // The stored objects, one text each (they are rows of their own).
    std::vector<std::string> objectTexts;
};

miravolt_api::ObjectKey assetKey(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

// A stash row of an asset record: moved ones carry new coordinates, the others hang under a
// stored asset.
std::vector<store::SqlValue> stashRow(int index)
{
    // The first 50 rows take ids of stored objects: index 0 gives 1, index 1 gives 8, index 49
    // gives 344. The others take 100050 to 100499, which no stored object has.
    const bool moved = index < kMoved;
    const int id = moved ? index * 7 + 1 : 100000 + index;
    nlohmann::ordered_json state;
    state["record"]["rawSource"] = wire::toNumberedJson(miravolt_api::AssetEntity());
    // nlohmann reads a list of pairs that each begin with a string as an object, so index 3 writes
    // {"1": 177.7, "2": -36.8}, keyed by number like the rest of the numbered JSON.
    if (moved)
        state["record"]["changes"]["LocationCoordinates"]["value"]["value"] = {{"1", 174.7 + index}, {"2", -36.8}};
    const store::SqlValue none;
    // The nine values follow the order of the placeholders in the stash_item insert of fixture();
    // a column moved there has to move here too. Parents stay among the stored ids: index 50 gives
    // 651 and index 499 gives 6488.
    return {std::int64_t(0),
            std::string(moved ? "" : "new_asset"),
            std::int64_t(moved ? 1 : 0),
            moved ? none : store::SqlValue(std::string("Asset")),
            moved ? none : store::SqlValue(std::to_string(index * 13 + 1)),
            std::string("Asset"),
            std::to_string(id),
            state.dump(),
            std::string("Asset ") + std::to_string(id)};
}

// Built on the first call and shared by both benchmarks, which call it before their timed loops.
// The object is never deleted, so no destructor of it runs at exit, when main's application is
// already gone.
Fixture &fixture()
{
    static Fixture *shared = [] {
        auto *f = new Fixture;
        testing_support::runTask(f->repository.init());
        miravolt_api::DownloadOfflineStreamDataResult chunk;
        chunk.mutable_mapobjectsresultdata()->set_filterormapviewid(kMapView);
        auto *set = chunk.mutable_mapobjectsresultdata()->mutable_mapobjectsdata()->mutable_mapobjectsrecordset();
        for (int id = 1; id <= kObjects; ++id) {
            auto *object = set->add_objects();
            *object->mutable_objectkey() = assetKey(id);
            object->set_objectname("Pump station " + std::to_string(id));
            // Id 123 gives "POINT (193 -53)". The pattern repeats after 100 ids, so 100 objects
            // share each position.
            object->set_wkt("POINT (" + std::to_string(170 + id % 100) + " -" + std::to_string(30 + id % 50) + ")");
            object->set_group(id % 5);
        }
        set->set_count(kObjects);
        testing_support::runTask(f->repository.checkInOfflineData(chunk));
        // The job hands its results back through shared pointers, since the lambda is not mutable
        // and a copy of it may be what runs. They are read only after runTask has returned.
        auto text = std::make_shared<std::string>();
        auto objectTexts = std::make_shared<std::vector<std::string>>();
        const store::SqliteWorker::Job job = [text, objectTexts](std::unique_ptr<store::SqliteConnection> &connection) {
            // One transaction for all 500 rows, so they are committed together and not one by one.
            connection->transaction([&] {
                for (int i = 0; i < kStashed; ++i)
                    connection->change("INSERT INTO stash_item (record_type, type_parameter, is_map_object_available, "
                                       "parent_object_type, parent_object_id, object_type, object_id, state, title, "
                                       "created_at, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 2)",
                                       stashRow(i));
            });
            // at(0) throws when the map view has no row, so the check-in above has to come first
            // and use the same kMapView.
            const auto rows = connection->query(
                "SELECT filter_find_list_result_data FROM find_result_list_data WHERE map_view_id = ?",
                std::vector<store::SqlValue>(1, std::int64_t(kMapView)));
            *text = store::sqlText(rows.at(0).at("filter_find_list_result_data")).value_or("");
            // A table name cannot be a bound parameter, so it is joined into the text; the map
            // view id is still bound.
            std::string objectsSql = "SELECT object_state FROM ";
            objectsSql += store::kMapObjectTable;
            objectsSql += " WHERE map_view_id = ? ORDER BY id";
            for (const store::SqlRow &row :
                 connection->query(objectsSql, std::vector<store::SqlValue>(1, std::int64_t(kMapView))))
                objectTexts->push_back(store::sqlText(row.at("object_state")).value_or(""));
        };
        testing_support::runTask(f->repository.database().run(job));
        f->storedText = *text;
        f->objectTexts = *objectTexts;
        return f;
    }();
    return *shared;
}

void BM_OfflineMapQuery(benchmark::State &state)
{
    Fixture &f = fixture();
    miravolt_api::FindQuery query;
    query.set_mapviewid(kMapView);
    query.add_selectedfilterids(0);
    for (auto _ : state) {
        const auto answer = testing_support::runTask(f.repository.getViewFindResultData(query));
        const auto *objects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(answer.get());
        // The moved records come on top of all stored objects, 10,000 + 50 = 10,050, and the 450
        // others add none. The cast gives null for another kind of result, which is reported the
        // same way.
        if (!objects || objects->mapobjectsrecordset().objects_size() != kObjects + kMoved)
            state.SkipWithError("unexpected answer");
        benchmark::DoNotOptimize(answer);
    }
}

void BM_DecodeMapResult(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        miravolt_api::FindMapObjectsResult result;
        if (!wire::mergeFromNumberedJson(f.storedText, result))
            state.SkipWithError("stored text does not read");
        // The objects a thousand at a time, as the objects of one record set (as the reader does).
        auto *set = result.mutable_mapobjectsrecordset();
        set->mutable_objects()->Reserve(int(f.objectTexts.size()));
        // Numbered JSON names a field by its number, so the head opens the objects field of a
        // record set and "]}" below closes it.
        const std::string head =
            "{\"" + std::to_string(miravolt_api::MapObjectsRecordSet::kObjectsFieldNumber) + "\":[";
        // 10,000 texts make ten batches. Each merge has to add to the objects already in the set,
        // and std::min ends the last batch early when the number is no multiple of 1,000.
        for (std::size_t from = 0; from < f.objectTexts.size(); from += 1000) {
            std::string text = head;
            for (std::size_t i = from; i < std::min(f.objectTexts.size(), from + 1000); ++i)
                (text += i > from ? "," : "") += f.objectTexts[i];
            text += "]}";
            if (!wire::mergeFromNumberedJson(text, *set))
                state.SkipWithError("stored objects do not read");
        }
        benchmark::DoNotOptimize(result);
    }
}

// MinTime(1.0) becomes part of the reported name as "/min_time:1.000", which main looks up; change
// both together.
BENCHMARK(BM_OfflineMapQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeMapResult)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto query = reporter.realTime("BM_OfflineMapQuery/min_time:1.000");
    const auto decode = reporter.realTime("BM_DecodeMapResult/min_time:1.000");
    // Without both times, as when a filter leaves one benchmark out, there is no ratio to judge
    // and the run passes.
    if (!query || !decode)
        return 0;
    // 30 ms against 20 ms gives 1.50 and passes; 45 ms gives 2.25 and makes the exit code 1.
    const double ratio = *query / *decode;
    std::printf("offline map query %.2f ms, decoding alone %.2f ms, ratio %.2f (limit 2.0)\n", *query, *decode, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
