// The offline check-in of one downloaded chunk against inserting the same rows with one
// prepared "INSERT OR REPLACE" in one "BEGIN IMMEDIATE" transaction, on files of the same
// kind (rollback journal, synchronous FULL) in a temporary folder. Both sides encode the rows'
// numbered JSON inside the timed loop. The check-in's writer runs here on the calling thread:
// in the client it runs on the database's worker, one job per chunk.
//
// The run fails when a check-in reaches less than half the raw rate. It also checks in a map
// view of 100,000 objects in 100 chunks of 1,000 (nine times, each on a new file) and prints
// the time of the first and of the last chunk (the medians of the nine) and their ratio: a
// chunk costs what its own objects cost, not what is stored before it (goal: the last at most
// 1.5 times the first). The first chunk into nothing stored skips work that every later one
// does whatever is stored (it keeps its repeats, so it neither looks for them nor reads the
// stored keys' range; the second chunk looks for the first one's repeats): the last chunk is
// also given against the second, and against the first in the thread's own time, for reference.
//
// The files go into a memory file system where the machine has one (/dev/shm): each chunk
// commits with the file's synchronous writes, and on a disk shared with other programs one
// commit's wait for it weighs more than what a chunk does, so that the first and the last
// chunk would compare the disk's load at two moments, not the check-in. A chunk's page reads
// and writes, which would grow with what is stored, are still made. Each chunk's time is the
// median over nine such files.
#include "store/offline_check_in.h"
#include "store/sql_database.h"

#include "wire/forms/numbered_json.h"

#include "bench_support.h"
#include "store/raw_sqlite.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

constexpr int kHeaders = 50000;
constexpr int kAssets = 5000;
constexpr int kRelatedRows = 20;

QTemporaryDir &folder()
{
    static QTemporaryDir dir = [] {
        const QString memory = QStringLiteral("/dev/shm");
        if (QFileInfo(memory).isDir() && QFileInfo(memory).isWritable())
            return QTemporaryDir(QDir(memory).filePath(QStringLiteral("miravolt_check_in-XXXXXX")));
        return QTemporaryDir();
    }();
    return dir;
}

std::string pathOf(const std::string &name)
{
    return QDir(folder().path()).filePath(QString::fromStdString(name)).toStdString();
}

// A new file with the client's schema and journal settings.
std::unique_ptr<store::SqliteConnection> newFile(const std::string &name)
{
    return bench_sqlite::newDatabaseFile(pathOf(name));
}

using bench_sqlite::assetKey;

const Chunk &headerChunk()
{
    static const Chunk chunk = [] {
        Chunk c;
        auto *list = c.mutable_objectheaderlist();
        for (int i = 1; i <= kHeaders; ++i)
            bench_sqlite::addHeader(*list, i);
        return c;
    }();
    return chunk;
}

const Chunk &assetChunk()
{
    static const Chunk chunk = [] {
        Chunk c;
        auto *list = c.mutable_listassetsentitydata();
        for (int i = 1; i <= kAssets; ++i)
            bench_sqlite::addAsset(*list, i, kRelatedRows);
        return c;
    }();
    return chunk;
}

using bench_sqlite::RawInsert;

// The raw connection of a new file (the same schema and settings).
struct RawFile : bench_sqlite::RawFile {
    explicit RawFile(const std::string &name) : bench_sqlite::RawFile(pathOf(name)) {}
};

void BM_CheckInHeaders(benchmark::State &state)
{
    auto connection = newFile("headers.db");
    for (auto _ : state)
        store::checkInOfflineChunk(*connection, headerChunk());
    state.SetItemsProcessed(state.iterations() * kHeaders);
}

void BM_RawHeaders(benchmark::State &state)
{
    RawFile file("raw_headers.db");
    const auto &headers = headerChunk().objectheaderlist().objectheaderlist();
    for (auto _ : state) {
        RawInsert insert(file.db, bench_sqlite::kHeaderInsert);
        for (const auto &header : headers)
            insert.row(bench_sqlite::headerRow(header));
    }
    state.SetItemsProcessed(state.iterations() * kHeaders);
}

void BM_CheckInAssets(benchmark::State &state)
{
    auto connection = newFile("assets.db");
    for (auto _ : state)
        store::checkInOfflineChunk(*connection, assetChunk());
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_RawAssets(benchmark::State &state)
{
    RawFile file("raw_assets.db");
    const auto &assets = assetChunk().listassetsentitydata().listassetsentitydata();
    for (auto _ : state) {
        RawInsert insert(file.db, bench_sqlite::kAssetInsert);
        for (const auto &asset : assets)
            insert.row(bench_sqlite::assetRow(asset));
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

BENCHMARK(BM_CheckInHeaders)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawHeaders)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CheckInAssets)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawAssets)->Unit(benchmark::kMillisecond)->MinTime(1.0);

constexpr int kMapChunks = 100;
// Each on a new file; a chunk's time is the median of the runs.
constexpr int kMapRuns = 9;
constexpr int kObjectsPerChunk = 1000;

// The seconds of each of the chunks of one map view, on a new file; `threadSeconds` gets the
// calling thread's own time of each.
std::vector<double> mapChunkSeconds(int run, std::vector<double> &threadSeconds)
{
    auto connection = newFile("map" + std::to_string(run) + ".db");
    std::vector<double> seconds;
    for (int c = 0; c < kMapChunks; ++c) {
        Chunk chunk;
        auto *data = chunk.mutable_mapobjectsresultdata();
        data->set_filterormapviewid(7);
        data->set_context("Assets");
        auto *objects = data->mutable_mapobjectsdata()->mutable_mapobjectsrecordset();
        for (int i = 0; i < kObjectsPerChunk; ++i) {
            auto *object = objects->add_objects();
            *object->mutable_objectkey() = assetKey(c * kObjectsPerChunk + i);
            object->set_objectname("Pump " + std::to_string(c * kObjectsPerChunk + i));
            object->set_wkt("POINT (174.7 -36.8)");
        }
        const double threadStart = bench_support::threadMs();
        seconds.push_back(bench_support::bestSeconds([&] { store::checkInOfflineChunk(*connection, chunk); }, 1));
        threadSeconds.push_back((bench_support::threadMs() - threadStart) / 1000);
    }
    return seconds;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    bool ok = true;
    for (const auto &[kind, rows] : {std::pair<std::string, int>{"Headers", kHeaders}, {"Assets", kAssets}}) {
        const auto checkIn = reporter.realTime("BM_CheckIn" + kind + "/min_time:1.000");
        const auto raw = reporter.realTime("BM_Raw" + kind + "/min_time:1.000");
        if (!checkIn || !raw)
            continue;
        const double ratio = *raw / *checkIn;
        std::printf("%s: check-in %.0f rows/s, raw %.0f rows/s, check-in / raw %.2f (goal at least 0.5)\n",
                    kind.c_str(), rows / (*checkIn / 1000), rows / (*raw / 1000), ratio);
        ok = ok && ratio >= 0.5;
    }
    std::vector<double> firsts;
    std::vector<double> lasts;
    std::vector<double> totals;
    std::vector<std::vector<double>> byChunk(kMapChunks);
    std::vector<double> threadFirsts;
    std::vector<double> threadLasts;
    for (int run = 0; run < kMapRuns; ++run) {
        std::vector<double> thread;
        const std::vector<double> map = mapChunkSeconds(run, thread);
        threadFirsts.push_back(thread.front());
        threadLasts.push_back(thread.back());
        firsts.push_back(map.front());
        lasts.push_back(map.back());
        totals.push_back(std::accumulate(map.begin(), map.end(), 0.0));
        for (int c = 0; c < kMapChunks; ++c)
            byChunk[std::size_t(c)].push_back(map[std::size_t(c)]);
    }
    std::printf("map objects, milliseconds of chunk:");
    for (const int c : {1, 2, 3, 10, 25, 50, 75, 100})
        std::printf(" %d: %.1f", c, medianOf(byChunk[std::size_t(c - 1)]) * 1000);
    std::printf("\n");
    const double ratio = medianOf(lasts) / medianOf(firsts);
    std::printf("map objects, one map view of %d in %d chunks: %.0f ms in all; chunk 1 %.1f ms (no objects stored), "
                "chunk %d %.1f ms (%d stored); last / first %.2fx (goal: at most 1.5x)\n",
                kMapChunks * kObjectsPerChunk, kMapChunks, medianOf(totals) * 1000, medianOf(firsts) * 1000, kMapChunks,
                medianOf(lasts) * 1000, (kMapChunks - 1) * kObjectsPerChunk, ratio);
    const double second = medianOf(byChunk[1]);
    std::printf("map objects, chunk 2 %.1f ms (%d stored, the first chunk that looks for repeats and stored keys); "
                "last / chunk 2 %.2fx (for reference)\n",
                second * 1000, kObjectsPerChunk, medianOf(lasts) / second);
    std::printf("map objects, the thread's own time (without what other processes take meanwhile): chunk 1 %.1f ms, "
                "chunk %d %.1f ms; last / first %.2fx (for reference)\n",
                medianOf(threadFirsts) * 1000, kMapChunks, medianOf(threadLasts) * 1000,
                medianOf(threadLasts) / medianOf(threadFirsts));
    ok = ok && ratio <= 1.5;
    return ok ? 0 : 1;
}
