// Geography::decode of 10,000 texts (60 % points, 30 % polygons of 50 vertices, 10 % lines of
// 20 vertices) against GEOS's bare read and validity test of the same texts; and the same
// decode shared out over four threads through meta::runInParallel against one thread, each
// value dropped as it is made, and again with the values kept on both sides; and, for
// the ceiling GEOS sets that second figure, points made and destroyed on four threads against one.
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"
#include "meta/runtime/workers.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int textCount = 10000;

std::string coordinate(double x, double y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f %.6f", x, y);
    return text;
}

// A convex ring of 50 vertices (the closing one included) around (x, y).
std::string polygonText(double x, double y)
{
    std::string wkt = "POLYGON ((";
    for (int i = 0; i < 49; ++i) {
        const double angle = 2 * M_PI * i / 49;
        wkt += coordinate(x + 0.001 * std::cos(angle), y + 0.001 * std::sin(angle)) + ", ";
    }
    return wkt + coordinate(x + 0.001, y) + "))";
}

std::string lineText(double x, double y)
{
    std::string wkt = "LINESTRING (";
    for (int i = 0; i < 20; ++i)
        wkt += (i > 0 ? ", " : "") + coordinate(x + 0.0001 * i, y + 0.00005 * (i % 3));
    return wkt + ")";
}

const std::vector<std::string> &texts()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        made.reserve(textCount);
        for (int i = 0; i < textCount; ++i) {
            const double x = 150 + (i % 991) * 0.002;
            const double y = -34 + (i % 997) * 0.002;
            const int kind = i % 10;
            if (kind < 6)
                made.push_back("POINT (" + coordinate(x, y) + ")");
            else if (kind < 9)
                made.push_back(polygonText(x, y));
            else
                made.push_back(lineText(x, y));
        }
        return made;
    }();
    return all;
}

void BM_BareGeosReadAndValidity(benchmark::State &state)
{
    GEOSContextHandle_t context = map::geos::context();
    GEOSWKTReader *reader = map::geos::wktReader();
    for (auto _ : state) {
        for (const std::string &text : texts()) {
            GEOSGeometry *geometry = GEOSWKTReader_read_r(context, reader, text.c_str());
            benchmark::DoNotOptimize(GEOSisValid_r(context, geometry));
            GEOSGeom_destroy_r(context, geometry);
        }
    }
}
BENCHMARK(BM_BareGeosReadAndValidity)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Each value is dropped as soon as it is made, on the thread that made it, on both sides.
void BM_Decode(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &text : texts())
            benchmark::DoNotOptimize(map::Geography::decode(text));
    }
}
BENCHMARK(BM_Decode)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOnFourThreads(benchmark::State &state)
{
    // The calling thread and three of the pool's workers.
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    const std::vector<std::string> &all = texts();
    for (auto _ : state)
        meta::runInParallel(all.size(), [&](std::size_t i) { benchmark::DoNotOptimize(map::Geography::decode(all[i])); });
}
BENCHMARK(BM_DecodeOnFourThreads)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The values kept, as the map keeps them: each run replaces the values of the run before, so
// the four threads also free 10,000 values made on other cores and write the new ones into
// memory last used there, which one thread never does.
void BM_DecodeKept(benchmark::State &state)
{
    const std::vector<std::string> &all = texts();
    std::vector<map::GeographyPtr> decoded(all.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < all.size(); ++i)
            decoded[i] = map::Geography::decode(all[i]);
        benchmark::DoNotOptimize(decoded.data());
    }
}
BENCHMARK(BM_DecodeKept)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeKeptOnFourThreads(benchmark::State &state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    const std::vector<std::string> &all = texts();
    std::vector<map::GeographyPtr> decoded(all.size());
    for (auto _ : state) {
        meta::runInParallel(all.size(), [&](std::size_t i) { decoded[i] = map::Geography::decode(all[i]); });
        benchmark::DoNotOptimize(decoded.data());
    }
}
BENCHMARK(BM_DecodeKeptOnFourThreads)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// GEOS's own ceiling: every geometry made or destroyed counts up or down a number in the one
// geometry factory all contexts share, so threads that make geometries take turns at its
// memory. 10,000 points made and destroyed, on one thread and on four.
void makeAndDestroyPoints(std::size_t part)
{
    GEOSContextHandle_t context = map::geos::context();
    for (std::size_t i = 0; i < textCount / 4; ++i)
        GEOSGeom_destroy_r(context, GEOSGeom_createPointFromXY_r(context, 150 + double(part), double(i)));
}

void BM_PointsMadeAndDestroyed(benchmark::State &state)
{
    for (auto _ : state) {
        for (std::size_t part = 0; part < 4; ++part)
            makeAndDestroyPoints(part);
    }
}
BENCHMARK(BM_PointsMadeAndDestroyed)->MinTime(1.0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PointsMadeAndDestroyedOnFourThreads(benchmark::State &state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    for (auto _ : state)
        meta::runInParallel(4, makeAndDestroyPoints);
}
BENCHMARK(BM_PointsMadeAndDestroyedOnFourThreads)->MinTime(1.0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// Prints, after the usual report, the decode against the bare read and the four threads
// against one.
int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto bare = reporter.realTime("BM_BareGeosReadAndValidity/min_time:1.000");
    const auto decode = reporter.realTime("BM_Decode/min_time:1.000/real_time");
    const auto parallel = reporter.realTime("BM_DecodeOnFourThreads/min_time:1.000/real_time");
    if (bare && decode && *bare > 0)
        std::printf("BM_Decode / BM_BareGeosReadAndValidity: %.2fx (goal: at most 1.20x)\n", *decode / *bare);
    if (decode && parallel && *parallel > 0)
        std::printf("BM_Decode / BM_DecodeOnFourThreads: %.2fx (goal: at least 3.00x)\n", *decode / *parallel);
    const auto kept = reporter.realTime("BM_DecodeKept/min_time:1.000/real_time");
    const auto keptParallel = reporter.realTime("BM_DecodeKeptOnFourThreads/min_time:1.000/real_time");
    if (kept && keptParallel && *keptParallel > 0)
        std::printf("BM_DecodeKept / BM_DecodeKeptOnFourThreads: %.2fx (the values kept)\n", *kept / *keptParallel);
    const auto points = reporter.realTime("BM_PointsMadeAndDestroyed/min_time:1.000/real_time");
    const auto pointsParallel = reporter.realTime("BM_PointsMadeAndDestroyedOnFourThreads/min_time:1.000/real_time");
    if (points && pointsParallel && *pointsParallel > 0)
        std::printf("BM_PointsMadeAndDestroyed / BM_PointsMadeAndDestroyedOnFourThreads: %.2fx (GEOS's own ceiling)\n",
                    *points / *pointsParallel);
    return 0;
}
