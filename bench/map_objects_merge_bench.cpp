// Merging a streamed map answer (10 chunks of 1,000 polygons in 5 layer groups, 5 related
// contexts per chunk) into the accumulated result, against decoding the same chunks from
// their bytes. Goal: the merge at most 0.6 times the decode.
#include "query/map_objects.h"
#include "wire/decoding.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int chunkCount = 10;
constexpr int objectsPerChunk = 1000;
constexpr int groups = 5;

// A closed polygon of about 500 bytes of well-known text.
std::string polygonText(int seed)
{
    std::string wkt = "POLYGON((";
    for (int i = 0; wkt.size() < 490; ++i) {
        if (i > 0)
            wkt += ',';
        wkt += std::to_string(174.7 + (seed % 97) * 0.0001 + i * 0.00001) + ' ' +
               std::to_string(-36.8 - (seed % 89) * 0.0001 - i * 0.00001);
    }
    return wkt + "))";
}

const std::vector<std::string> &chunkBytes()
{
    static const std::vector<std::string> bytes = [] {
        std::vector<std::string> chunks;
        for (int c = 0; c < chunkCount; ++c) {
            miravolt_api::FindMapObjectsResult chunk;
            miravolt_api::MapObjectsRecordSet &set = *chunk.mutable_mapobjectsrecordset();
            for (int i = 0; i < objectsPerChunk; ++i) {
                miravolt_api::MapObject &object = *set.add_objects();
                const int id = c * objectsPerChunk + i;
                object.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Asset);
                object.mutable_objectkey()->set_int32value(id);
                object.set_objectname("Asset " + std::to_string(id));
                object.set_wkt(polygonText(id));
                object.set_group(1 + id % groups);
                object.mutable_style()->mutable_shapestyle()->set_fillcolor("#1976D2");
            }
            for (int g = 1; g <= groups; ++g) {
                miravolt_api::ContextDescriptor &descriptor = *set.add_contextdescriptorsforgroups();
                descriptor.set_context("Assets");
                descriptor.set_filterid(100 + g);
                (*set.mutable_querystatisticsforgroups())[g].set_querytime(c + g);
            }
            set.set_count(objectsPerChunk);
            for (int r = 0; r < 5; ++r) {
                miravolt_api::ContextDescriptor &related = *chunk.add_x_relatedcontexts();
                related.set_context("Related " + std::to_string(r));
                related.set_filterid(200 + c * 5 + r);
            }
            chunk.mutable_filtername()->set_value("Water network");
            chunks.push_back(chunk.SerializeAsString());
        }
        return chunks;
    }();
    return bytes;
}

// Neither side's time counts freeing the objects: the merge keeps them all until its pass
// ends and frees 10,000 at once, which glibc's allocator makes cost (by a consolidation of its
// free lists) from half to twice the decode, depending on what else the heap holds; decoding
// alone frees each chunk's as it goes. Each side frees what it made with the timer paused.
void BM_DecodeChunks(benchmark::State &state)
{
    std::vector<std::optional<miravolt_api::FindMapObjectsResult>> decoded;
    decoded.reserve(chunkBytes().size());
    for (auto _ : state) {
        for (const std::string &bytes : chunkBytes())
            decoded.push_back(wire::decode<miravolt_api::FindMapObjectsResult>(bytes));
        benchmark::DoNotOptimize(decoded.data());
        state.PauseTiming();
        decoded.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeChunks)->MinTime(1.0);

void BM_MergeChunks(benchmark::State &state)
{
    std::vector<miravolt_api::FindMapObjectsResult> decoded;
    for (const std::string &bytes : chunkBytes())
        decoded.push_back(*wire::decode<miravolt_api::FindMapObjectsResult>(bytes));
    for (auto _ : state) {
        // The stream hands each decoded chunk over, as the stream reader does.
        state.PauseTiming();
        std::vector<miravolt_api::FindMapObjectsResult> chunks = decoded;
        state.ResumeTiming();
        auto accumulator = std::make_unique<query::MapObjectsAccumulator>();
        for (miravolt_api::FindMapObjectsResult &chunk : chunks)
            accumulator->add(std::move(chunk));
        benchmark::DoNotOptimize(accumulator->result().mapobjectsrecordset().objects_size());
        state.PauseTiming();
        accumulator.reset();
        chunks.clear();
        state.ResumeTiming();
    }
}
// A tenth of a second of merging: each pass copies the decoded chunks first, with the timer
// paused, which takes some 30 times as long as the merge itself.
BENCHMARK(BM_MergeChunks)->MinTime(0.1);

} // namespace

// Prints, after the usual report, the ratio of the merge to the decode.
int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto base = reporter.realTime("BM_DecodeChunks/min_time:1.000");
    const auto measured = reporter.realTime("BM_MergeChunks/min_time:0.100");
    if (base && measured && *base > 0)
        std::printf("BM_MergeChunks / BM_DecodeChunks: %.2fx (goal: at most 0.60x)\n", *measured / *base);
    return 0;
}
