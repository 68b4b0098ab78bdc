// HeaderService::getHeader for keys present in a collection of 100,000 asset headers against
// the same look-ups in one of 100, with a hierarchy look-up installed that finds nothing.
// Titles and display fields look headers up on every build: the run fails when the large
// collection takes more than twice the small one.
#include "record/header_collection.h"
#include "record/header_service.h"
#include "record/hierarchy_node_lookup.h"

#include "meta/keys/object_key.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLookups = 1000;

void BM_GetHeader(benchmark::State &state)
{
    const int count = int(state.range(0));
    record::InMemoryHeaderCollection &collection = record::headerCollection();
    collection.clear();
    for (int id = 1; id <= count; ++id) {
        miravolt_api::ObjectHeader header;
        *header.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
        header.set_objectname("Asset " + std::to_string(id));
        collection.put(header);
    }
    // The same spread of present keys on both sides.
    std::vector<miravolt_api::ObjectKey> keys;
    for (int i = 0; i < kLookups; ++i)
        keys.push_back(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 1 + (i * 7919) % count}));
    for (auto _ : state) {
        for (const auto &key : keys) {
            const auto header = record::HeaderService::getHeader(key);
            if (!header)
                state.SkipWithError("a present key was not found");
            benchmark::DoNotOptimize(header);
        }
    }
    collection.clear();
}
BENCHMARK(BM_GetHeader)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    record::installHierarchyNodeLookup([](const miravolt_api::ObjectKey &) { return std::nullopt; });
    bench_support::TimesReporter reporter; // microseconds per 1,000 look-ups
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto small = reporter.cpuTime("BM_GetHeader/100/min_time:1.000");
    const auto large = reporter.cpuTime("BM_GetHeader/100000/min_time:1.000");
    if (!small || !large)
        return 0; // filtered run
    const double ratio = *large / *small;
    std::printf("getHeader, 100,000 headers / 100 headers: %.2f (limit 2)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
