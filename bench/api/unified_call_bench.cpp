// A list query through the API client: unifiedCall reading a stream of four FindResult pages
// of 3000 rows by 30 cells from a recording channel (decoding every page and moving its rows
// into the one accumulator), against protobuf's own ParseFromString of the same four pages.
// Goal: unifiedCall within 1.5 times the bare parse.
#include "api/client/miravolt_api_client.h"
#include "api/export_to_excel_client.h"
#include "api/network/network_status.h"
#include "platform/connectivity_service.h"
#include "support/recording_channel.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoreApplication>

#include "api/recorded_client.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 4;
constexpr int kRows = 3000;
constexpr int kCells = 30;

// A cell of a typical list: texts, numbers, flags, dates and keys, by column.
void setCell(miravolt_api::AnyValue &cell, int row, int column)
{
    switch (column % 6) {
    case 0: cell.set_stringvalue("Asset " + std::to_string(row) + " column " + std::to_string(column)); break;
    case 1: cell.set_int32value(row * kCells + column); break;
    case 2: cell.set_numbervalue(row / 8.0 + column); break;
    case 3: cell.set_booleanvalue((row + column) % 2 == 0); break;
    case 4: cell.mutable_datetimevalue()->set_seconds(1'710'000'000 + row * 60); break;
    default: {
        auto *key = cell.mutable_objectkeyvalue();
        key->set_objecttype(miravolt_api::ObjectType_Asset);
        key->set_int32value(row);
        break;
    }
    }
}

std::vector<QByteArray> encodedPages()
{
    std::vector<QByteArray> pages;
    for (int p = 0; p < kPages; ++p) {
        miravolt_api::FindResult page;
        auto *set = page.mutable_recordset();
        for (int c = 0; c < kCells; ++c)
            set->add_columns()->set_alias("Field" + std::to_string(c));
        for (int r = 0; r < kRows; ++r) {
            auto *row = set->add_rows();
            for (int c = 0; c < kCells; ++c)
                setCell(*row->add_columns(), p * kRows + r, c);
        }
        pages.push_back(testing_support::RecordingChannel::encode(page));
    }
    return pages;
}

const std::vector<QByteArray> &pages()
{
    static const std::vector<QByteArray> encoded = encodedPages();
    return encoded;
}

// Reports a connected device at once.
class ConnectedService final : public platform::ConnectivityService {
public:
    QCoro::Task<std::vector<std::string>> checkConnectivity() override { co_return std::vector<std::string>{"ethernet"}; }
};

void BM_ParseFromString(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QByteArray &bytes : pages()) {
            miravolt_api::FindResult page;
            page.ParseFromArray(bytes.constData(), int(bytes.size()));
            benchmark::DoNotOptimize(page);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages * kRows);
}
BENCHMARK(BM_ParseFromString)->Unit(benchmark::kMillisecond);

void BM_UnifiedCall(benchmark::State &state)
{
    ConnectedService connectivity;
    api::ScopedNetworkStatus network(connectivity);
    bench_api::RecordedChannel recorded;
    testing_support::RecordingChannel &channel = recorded.channel;
    const api::MiravoltApiClient client = api::MiravoltApiClient::fixed(bench_api::apiSession());
    const auto exportRows = [](const api::Api &api) {
        return api.exportToExcel().exportSQLResult(miravolt_api::RunSQLRequest());
    };

    for (auto _ : state) {
        channel.queueReply(testing_support::RecordingChannel::Reply{pages(), {}, {}, {}});
        miravolt_api::FindResult rows;
        const meta::Result<> result = testing_support::runTask(client.unifiedCall(exportRows, rows));
        // The network status hears of the success on the event loop.
        QCoreApplication::sendPostedEvents();
        if (result.isFailure() || rows.recordset().rows_size() != kPages * kRows) {
            state.SkipWithError("the rows did not arrive");
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kPages * kRows);
}
BENCHMARK(BM_UnifiedCall)->Unit(benchmark::kMillisecond);

// Prints, after the usual report, the ratio of the unified call to the bare parse.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto base = reporter.realTime("BM_ParseFromString");
    const auto measured = reporter.realTime("BM_UnifiedCall");
    if (base && measured && *base > 0)
        std::printf("BM_UnifiedCall / BM_ParseFromString: %.2fx (goal: at most 1.50x)\n", *measured / *base);
    return 0;
}
