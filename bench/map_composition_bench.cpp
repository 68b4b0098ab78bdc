// One map's composition with 10,000 objects (60 % points, 30 % polygons of 50 vertices, 10 %
// lines of 20 vertices), each against its baseline in the same run:
// - buildGeometryLayers at zoom 15 (everything clustered) and at zoom 17 (full geometry)
//   against decoding and preparing the same items from their MapObjects (goal: at most 0.5×);
// - the items a tap at zoom 17 touches, where nothing is hit (itemsNearPoint, which
//   MapDataSource::selectItemsAtPoint runs), against a loop computing each item's centroid
//   distance to the tap (goal: at most 2×).
#include "map/layers/geometry_layers.h"

#include "bench_support.h"
#include "map_grid_objects.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using map_bench::objects;

std::vector<map::MappedItemPtr> preparedItems()
{
    std::vector<map::MappedItemPtr> items;
    items.reserve(objects().size());
    for (const miravolt_api::MapObject &object : objects()) {
        auto item = std::make_shared<map::MappedItem>(map::MappedItem::fromMapObject(object));
        item->prepare();
        items.push_back(std::move(item));
    }
    return items;
}

const std::vector<map::MappedItemPtr> &sharedItems()
{
    static const std::vector<map::MappedItemPtr> items = preparedItems();
    return items;
}

void BM_DecodeAndPrepare(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(preparedItems());
}
BENCHMARK(BM_DecodeAndPrepare)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_BuildGeometryLayers(benchmark::State &state)
{
    map::GeometryLayersInput input;
    input.clusteredMarkersZoomThreshold = 19;
    input.position = map::MapPosition { { -36.85, 174.75 }, std::nullopt, double(state.range(0)) };
    input.items = sharedItems();
    input.onSelect = [](const std::vector<map::MappedItemPtr> &) {};
    input.onPointTap = [](const meta::LatLng &) {};
    for (auto _ : state)
        benchmark::DoNotOptimize(map::buildGeometryLayersFlat(input));
}
BENCHMARK(BM_BuildGeometryLayers)->Arg(15)->Arg(17)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// A tap beside the grid: nothing is hit.
const meta::LatLng kMiss { -36.79, 174.75 };

void BM_CentroidDistanceLoop(benchmark::State &state)
{
    const auto &items = sharedItems();
    for (auto _ : state) {
        double nearest = 1e9;
        for (const auto &item : items) {
            const auto c = item->centroid();
            if (c)
                nearest = std::min(nearest, std::hypot(c->longitude - kMiss.longitude, c->latitude - kMiss.latitude));
        }
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_CentroidDistanceLoop)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

void BM_ItemsNearAMissedTap(benchmark::State &state)
{
    const auto &items = sharedItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(map::itemsNearPoint(items, 17, kMiss));
}
BENCHMARK(BM_ItemsNearAMissedTap)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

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
    // The faces read the theme's colour when they are made.
    QApplication app(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    ratio(reporter, "BM_BuildGeometryLayers/15/min_time:1.000", "BM_DecodeAndPrepare/min_time:1.000", "at most 0.50x");
    ratio(reporter, "BM_BuildGeometryLayers/17/min_time:1.000", "BM_DecodeAndPrepare/min_time:1.000", "at most 0.50x");
    ratio(reporter, "BM_ItemsNearAMissedTap/min_time:1.000", "BM_CentroidDistanceLoop/min_time:1.000", "at most 2.00x");
    return 0;
}
