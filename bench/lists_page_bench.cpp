// Merging one page of 3,000 rows × 30 columns (the value mix of the wire benchmark) into a
// data source already holding 3,000 rows: decoding the bytes with wire::mergeFromBytes onto
// the data source's arena, moving the rows into its record set, and the narrow list model's
// insertion of the rows with a list view shown over it (offscreen). Baseline in the same run:
// protobuf's ParseFromString of the same bytes. Goal: at most 1.5 times the baseline. The
// text index's extension by the 3,000 rows is printed without a goal.
#include "lists/filtered_list_controller.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/object_list_row_model.h"
#include "lists/record_data_source.h"
#include "wire/decoding.h"

#include "miravolt_software/api_v4/view.pb.h"

#include "bench_support.h"
#include "list_page_values.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <chrono>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 30;

miravolt_api::RecordSet pageOf(int firstRow)
{
    miravolt_api::RecordSet set;
    for (int c = 0; c < kColumns; ++c) {
        auto *column = set.add_columns();
        column->set_alias(c == 0 ? "__TITLE" : "Column" + std::to_string(c));
        column->set_index(c);
    }
    for (int r = 0; r < kRows; ++r) {
        auto *row = set.add_rows();
        for (int c = 0; c < kColumns; ++c)
            bench_support::fillListValue(row->add_columns(), firstRow + r, c);
    }
    set.set_count(2 * kRows);
    return set;
}

const std::string &encodedPage()
{
    static const std::string bytes = [] {
        miravolt_api::FindResult result;
        *result.mutable_recordset() = pageOf(kRows);
        return result.SerializeAsString();
    }();
    return bytes;
}

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state) {
        miravolt_api::FindResult result;
        benchmark::DoNotOptimize(result.ParseFromString(encodedPage()));
    }
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MergeIntoList(benchmark::State &state)
{
    const miravolt_api::RecordSet first = pageOf(0);
    QListView view;
    view.resize(360, 640);
    view.show();
    for (auto _ : state) {
        state.PauseTiming();
        lists::ObjectListRowModel rows;
        rows.setDataSource(lists::RecordDataSource::create(first));
        view.setModel(&rows);
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const std::shared_ptr<lists::RecordDataSource> &source = rows.dataSource();
        auto *page = google::protobuf::Arena::CreateMessage<miravolt_api::FindResult>(source->arena());
        if (!wire::mergeFromBytes(*page, encodedPage())) {
            state.SkipWithError("the page does not decode");
            return;
        }
        rows.appendPage(*page->mutable_recordset());
        if (rows.rowCount() != 2 * kRows) {
            state.SkipWithError("rows were lost");
            return;
        }

        state.PauseTiming();
        view.setModel(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeIntoList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto base = reporter.realTime("BM_BareParse/min_time:1.000");
    const auto merged = reporter.realTime("BM_MergeIntoList/min_time:1.000");
    if (base && merged && *base > 0)
        std::printf("BM_MergeIntoList / BM_BareParse: %.2fx (goal: at most 1.50x)\n", *merged / *base);

    // The index of the first page, extended by the second (no goal).
    lists::ObjectListRowModel rows;
    rows.setDataSource(lists::RecordDataSource::create(pageOf(0)));
    lists::FilteredListController filter(lists::filteredListModelFromDataSource(rows.dataSource(), {}));
    filter.fetch();
    miravolt_api::RecordSet second = pageOf(kRows);
    rows.appendPage(second);
    const auto start = std::chrono::steady_clock::now();
    filter.extendIndex(kRows, 2 * kRows);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("index extension by %d rows: %.1f ms (no goal)\n", kRows, seconds * 1000);
    return 0;
}
