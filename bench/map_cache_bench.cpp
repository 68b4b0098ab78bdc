// The map's item cache with 10,000 objects (60 % points, 30 % polygons of 50 vertices, 10 %
// lines of 20 vertices):
// - converting, preparing and indexing them (MappedItem::fromMapObject, prepare, addDataSet)
//   against GEOS's bare read and validity test of the same texts;
// - 100 lookups of a screen-sized box (about 1 % of the objects) against a linear scan of every
//   item's envelope, as a store without its tree scans them (each item's own envelope); also
//   against a scan of the envelopes copied into one array beforehand, the fastest scan there
//   is, whose ratio is printed beside it;
// - save then load of the cache file against the numbered JSON of the same record set written
//   and read back.
#include "map/data/mapped_items_store.h"
#include "map/geometry/geos_context.h"
#include "platform/app_paths.h"
#include "query/context_query_storage.h"
#include "wire/forms/numbered_json.h"

#include "bench_support.h"
#include "map_grid_objects.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using map_bench::objects;

std::vector<map::MappedItemPtr> preparedItems()
{
    std::vector<map::MappedItemPtr> items;
    for (const miravolt_api::MapObject &object : objects()) {
        auto item = std::make_shared<map::MappedItem>(map::MappedItem::fromMapObject(object));
        item->prepare();
        items.push_back(std::move(item));
    }
    return items;
}

const query::ContextQuery &mapView()
{
    static const query::ContextQuery query({.mapViewID = 8});
    return query;
}

// A screen's bounds in the grid's middle: 10 × 10 places.
meta::LatLngBounds screen(int k)
{
    const double west = 174.72 + (k % 7) * 0.005;
    const double north = -36.82 - (k % 5) * 0.005;
    return meta::LatLngBounds({north - 0.0095, west}, {north, west + 0.0095});
}

void BM_BareGeosReadAndValidity(benchmark::State &state)
{
    GEOSContextHandle_t context = map::geos::context();
    GEOSWKTReader *reader = map::geos::wktReader();
    for (auto _ : state) {
        for (const miravolt_api::MapObject &object : objects()) {
            GEOSGeometry *geometry = GEOSWKTReader_read_r(context, reader, object.wkt().c_str());
            benchmark::DoNotOptimize(GEOSisValid_r(context, geometry));
            GEOSGeom_destroy_r(context, geometry);
        }
    }
}
BENCHMARK(BM_BareGeosReadAndValidity)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_ConvertPrepareAndIndex(benchmark::State &state)
{
    for (auto _ : state) {
        map::MappedItemsStore store(mapView());
        store.addDataSet(preparedItems());
        benchmark::DoNotOptimize(store.size());
    }
}
BENCHMARK(BM_ConvertPrepareAndIndex)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_LinearScanOfEnvelopes(benchmark::State &state)
{
    const std::vector<map::MappedItemPtr> items = preparedItems();
    std::vector<map::Envelope> envelopes;
    for (const map::MappedItemPtr &item : items)
        envelopes.push_back(*item->envelope());
    std::size_t found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            const map::Envelope box = map::envelope(screen(k));
            std::vector<map::MappedItemPtr> hits;
            for (std::size_t i = 0; i < envelopes.size(); ++i) {
                const map::Envelope &e = envelopes[i];
                if (e.maxX >= box.minX && e.minX <= box.maxX && e.maxY >= box.minY && e.minY <= box.maxY)
                    hits.push_back(items[i]);
            }
            found += hits.size();
        }
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LinearScanOfEnvelopes)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// The scan a store without its tree makes: every item's envelope read from the item.
void BM_LinearScanOfItems(benchmark::State &state)
{
    const std::vector<map::MappedItemPtr> items = preparedItems();
    std::size_t found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            const map::Envelope box = map::envelope(screen(k));
            std::vector<map::MappedItemPtr> hits;
            for (const map::MappedItemPtr &item : items) {
                const std::optional<map::Envelope> e = item->envelope();
                if (e && e->maxX >= box.minX && e->minX <= box.maxX && e->maxY >= box.minY && e->minY <= box.maxY)
                    hits.push_back(item);
            }
            found += hits.size();
        }
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LinearScanOfItems)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

void BM_StoreLookups(benchmark::State &state)
{
    map::MappedItemsStore store(mapView());
    store.addDataSet(preparedItems());
    benchmark::DoNotOptimize(store.lookup(screen(0)).size());
    std::size_t found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k)
            found += store.lookup(screen(k)).size();
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_StoreLookups)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

void BM_NumberedJsonWrittenAndRead(benchmark::State &state)
{
    miravolt_api::MapObjectsRecordSet recordSet;
    for (const miravolt_api::MapObject &object : objects())
        *recordSet.add_objects() = object;
    const QString path = platform::applicationDataFolder() + "/plain.json";
    for (auto _ : state) {
        const std::string text = wire::toNumberedJson(recordSet);
        {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(text.data(), qint64(text.size()));
        }
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(in.readAll().size());
    }
}
BENCHMARK(BM_NumberedJsonWrittenAndRead)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_SaveThenLoad(benchmark::State &state)
{
    map::MappedItemsStore store(mapView());
    store.addDataSet(preparedItems());
    for (auto _ : state) {
        map::MappedItemsStore::save(store);
        benchmark::DoNotOptimize(map::MappedItemsStore::load(mapView()));
    }
}
BENCHMARK(BM_SaveThenLoad)->MinTime(1.0)->Unit(benchmark::kMillisecond);



// The two halves of BM_SaveThenLoad, for the figures behind its ratio.
void BM_SaveAlone(benchmark::State &state)
{
    map::MappedItemsStore store(mapView());
    store.addDataSet(preparedItems());
    for (auto _ : state)
        map::MappedItemsStore::save(store);
}
BENCHMARK(BM_SaveAlone)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_LoadAlone(benchmark::State &state)
{
    {
        map::MappedItemsStore store(mapView());
        store.addDataSet(preparedItems());
        map::MappedItemsStore::save(store);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(map::MappedItemsStore::load(mapView()));
}
BENCHMARK(BM_LoadAlone)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void ratio(const bench_support::TimesReporter &reporter, const char *measured, const char *baseline, const char *goal)
{
    const auto m = reporter.realTime(measured);
    const auto b = reporter.realTime(baseline);
    if (m && b && *b > 0 && *m > 0)
        std::printf("%s / %s: %.2fx (goal: %s)\n", measured, baseline, *m / *b, goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    platform::setApplicationDataFolder(data.path());
    // Sets the folder at once: the task does not wait for anything.
    QCoro::Task<void> folder = query::ContextQueryStorage::initData();
    Q_UNUSED(folder);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    ratio(reporter, "BM_ConvertPrepareAndIndex/min_time:1.000", "BM_BareGeosReadAndValidity/min_time:1.000", "at most 1.50x");
    const auto scan = reporter.realTime("BM_LinearScanOfItems/min_time:1.000");
    const auto flat = reporter.realTime("BM_LinearScanOfEnvelopes/min_time:1.000");
    const auto tree = reporter.realTime("BM_StoreLookups/min_time:1.000");
    if (scan && tree && *tree > 0)
        std::printf("BM_LinearScanOfItems / BM_StoreLookups: %.2fx (goal: at least 20.00x)\n", *scan / *tree);
    if (flat && tree && *tree > 0)
        std::printf("BM_LinearScanOfEnvelopes / BM_StoreLookups: %.2fx (the envelopes in one array)\n", *flat / *tree);
    ratio(reporter, "BM_SaveThenLoad/min_time:1.000", "BM_NumberedJsonWrittenAndRead/min_time:1.000", "at most 1.20x");
    return 0;
}
