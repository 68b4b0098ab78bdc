// The fetch of a download's data: 200 chunks of 5,000 ObjectHeaders and 50 chunks of 1,000
// AssetEntities with three related lists of 20 rows, pre-encoded and handed out by an
// in-process channel, through fetchDownloadedData and the record store (its check-in on the
// database's worker thread) into a temporary database file (rollback journal, synchronous
// FULL); against the same rows decoded from the same bytes and written with one prepared
// "INSERT OR REPLACE" per table in one transaction per chunk, on this thread.
//
// Prints the rows per second of both and their ratio (goal: the fetch at least 0.40 of the raw
// rate) and the longest step of the user-interface thread during the fetch (goal: below
// 50 ms), in the thread's processor time and on the wall clock; the program fails when the
// ratio or the step's processor time misses its goal (on a busy machine the wall clock counts
// the time the thread waited for a processor too). For reference it prints the processor time
// of the raw side's longest decode of one chunk, which the fetch's thread pays as well.
#include "jobs/downloaded_data_fetch.h"

#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "platform/app_paths.h"
#include "store/record_store.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_preference_store.h"
#include "support/recording_channel.h"
#include "support/run_task.h"

#include "api/recorded_client.h"
#include "bench_support.h"
#include "store/raw_sqlite.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

constexpr int kHeaderChunks = 200;
constexpr int kHeadersPerChunk = 5000;
constexpr int kAssetChunks = 50;
constexpr int kAssetsPerChunk = 1000;
constexpr int kRelatedRows = 20;
constexpr int kRows = kHeaderChunks * kHeadersPerChunk + kAssetChunks * kAssetsPerChunk;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The stream's messages, encoded once.
const std::vector<QByteArray> &encodedChunks()
{
    static const std::vector<QByteArray> chunks = [] {
        std::vector<QByteArray> encoded;
        for (int c = 0; c < kHeaderChunks; ++c) {
            Chunk chunk;
            auto *list = chunk.mutable_objectheaderlist();
            for (int i = 0; i < kHeadersPerChunk; ++i)
                bench_sqlite::addHeader(*list, c * kHeadersPerChunk + i + 1);
            encoded.push_back(testing_support::RecordingChannel::encode(chunk));
        }
        for (int c = 0; c < kAssetChunks; ++c) {
            Chunk chunk;
            auto *list = chunk.mutable_listassetsentitydata();
            for (int i = 0; i < kAssetsPerChunk; ++i)
                bench_sqlite::addAsset(*list, c * kAssetsPerChunk + i + 1, kRelatedRows);
            encoded.push_back(testing_support::RecordingChannel::encode(chunk));
        }
        return encoded;
    }();
    return chunks;
}

api::SessionModel benchSession()
{
    const api::MiravoltApiSession apiSession = bench_api::apiSession();
    return api::SessionModel(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(apiSession.sessionInfo()), .apiSession = apiSession});
}

std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest gap between two turns of this thread's event loop while it lives, in
// milliseconds: on the wall clock, and in the thread's own processor time (what a step costs
// whatever else the machine runs).
class LongestStep {
public:
    LongestStep()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const std::int64_t wall = m_clock.nsecsElapsed();
            const std::int64_t cpu = threadCpuNanoseconds();
            if (m_lastWall >= 0) {
                m_longestWall = std::max(m_longestWall, wall - m_lastWall);
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_lastWall = wall;
            m_lastCpu = cpu;
        });
        m_clock.start();
        m_timer.start();
    }
    double wallMilliseconds() const { return double(m_longestWall) / 1e6; }
    double cpuMilliseconds() const { return double(m_longestCpu) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::int64_t m_lastWall = -1;
    std::int64_t m_lastCpu = 0;
    std::int64_t m_longestWall = 0;
    std::int64_t m_longestCpu = 0;
};

double g_longestWall = 0;
double g_longestCpu = 0;
// The processor time of the longest decode of one chunk on the raw side.
double g_longestDecode = 0;

void BM_FetchDownloadedData(benchmark::State &state)
{
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    api::ScopedNetworkStatus network(connectivity);
    testing_support::FakePreferenceStore preferences;
    api::ScopedSessionStore sessions(preferences);
    testing_support::runTask(api::setSession.dispatch(benchSession()).wait());
    bench_api::RecordedChannel recorded;
    testing_support::RecordingChannel &channel = recorded.channel;

    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::setApplicationDataFolder(QDir(folder().path()).filePath(QStringLiteral("fetch%1").arg(run++)));
        auto records = std::make_unique<store::ScopedRecordStore>(std::string("offline.db"));
        // The file is made before the clock runs, as the client's is at sign-in.
        testing_support::runTask(records->store().getAssetTypeListData());
        channel.queueReply(testing_support::RecordingChannel::Reply{encodedChunks(), {}, {}, {}});
        int stored = 0;
        const QMetaObject::Connection counting = QObject::connect(&jobs::downloadFetches(),
            &jobs::DownloadFetches::chunkStored, [&stored](const QString &, int, int rows) { stored += rows; });
        state.ResumeTiming();

        LongestStep steps;
        const meta::Result<> fetched
            = testing_support::runTask(jobs::fetchDownloadedData("bench"), std::chrono::seconds(1800));
        g_longestWall = std::max(g_longestWall, steps.wallMilliseconds());
        g_longestCpu = std::max(g_longestCpu, steps.cpuMilliseconds());

        state.PauseTiming();
        QObject::disconnect(counting);
        if (fetched.isFailure() || stored != kRows) {
            state.SkipWithError(fetched.isFailure() ? fetched.error()->toString().c_str() : "rows are missing");
            break;
        }
        records.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchDownloadedData)->Unit(benchmark::kSecond)->Iterations(2);

void BM_RawInsert(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_sqlite::RawFile file(QDir(folder().path()).filePath(QStringLiteral("raw%1.db").arg(run++)).toStdString());
        state.ResumeTiming();
        for (const QByteArray &bytes : encodedChunks()) {
            Chunk chunk;
            const std::int64_t before = threadCpuNanoseconds();
            chunk.ParseFromArray(bytes.constData(), int(bytes.size()));
            g_longestDecode = std::max(g_longestDecode, double(threadCpuNanoseconds() - before) / 1e6);
            if (chunk.has_objectheaderlist()) {
                bench_sqlite::RawInsert insert(file.db, bench_sqlite::kHeaderInsert);
                for (const auto &header : chunk.objectheaderlist().objectheaderlist())
                    insert.row(bench_sqlite::headerRow(header));
                continue;
            }
            bench_sqlite::RawInsert insert(file.db, bench_sqlite::kAssetInsert);
            for (const auto &asset : chunk.listassetsentitydata().listassetsentitydata())
                insert.row(bench_sqlite::assetRow(asset));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    encodedChunks();
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto fetch = reporter.realTime("BM_FetchDownloadedData/iterations:2");
    const auto raw = reporter.realTime("BM_RawInsert/iterations:2");
    if (!fetch || !raw)
        return 0;
    const double ratio = *raw / *fetch;
    std::printf("fetch %.0f rows/s, raw %.0f rows/s, fetch / raw %.2f (goal: at least 0.40)\n", kRows / *fetch,
        kRows / *raw, ratio);
    std::printf("longest step of the user-interface thread during the fetch: %.1f ms of its processor time, "
                "%.1f ms on the wall clock (goal: below 50 ms)\n",
                g_longestCpu, g_longestWall);
    std::printf("for reference, the raw side's longest decode of one chunk: %.1f ms of processor time\n", g_longestDecode);
    return ratio >= 0.40 && g_longestCpu < 50 ? 0 : 1;
}
