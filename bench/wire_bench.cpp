// Decoding three pages of a list query (a FindResult holding a RecordSet of 3000 rows of 30
// typical values each) through the client's decoding entry point and merging them into one
// record set by moving rows, against protobuf's own ParseFromString of the same bytes.
// Goal: decode and merge within 1.5 times the bare parse. The bare parse drops each page before
// parsing the next, so it keeps reusing the same memory; a merge has to keep all rows, which
// on the heap costs about as much as the decoding itself, and next to nothing on an arena.
#include "miravolt_software/api_v4/view.pb.h"
#include "wire/decoding.h"

#include <google/protobuf/arena.h>

#include "bench_support.h"
#include "list_page_values.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 30;
constexpr int kPages = 3;

std::vector<std::string> pages()
{
    std::vector<std::string> out;
    for (int page = 0; page < kPages; ++page) {
        miravolt_api::FindResult result;
        auto *set = result.mutable_recordset();
        for (int c = 0; c < kColumns; ++c) {
            auto *column = set->add_columns();
            column->set_alias("Column" + std::to_string(c));
            column->set_caption("Column " + std::to_string(c));
            column->set_index(c);
        }
        for (int r = 0; r < kRows; ++r) {
            auto *row = set->add_rows();
            for (int c = 0; c < kColumns; ++c)
                bench_support::fillListValue(row->add_columns(), page * kRows + r, c);
        }
        set->set_count(kRows);
        out.push_back(result.SerializeAsString());
    }
    return out;
}

const std::vector<std::string> &encodedPages()
{
    static const std::vector<std::string> encoded = pages();
    return encoded;
}

void BM_BareParse(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &bytes : encodedPages()) {
            miravolt_api::FindResult result;
            result.ParseFromString(bytes);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages * kRows);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

// Moves the columns (when `into` has none yet) and every row of `from` into `into`, without
// copying them. Both record sets live on the same arena, or both on the heap.
void moveRows(miravolt_api::RecordSet *from, miravolt_api::RecordSet *into, bool onArena)
{
    if (into->columns_size() == 0)
        into->mutable_columns()->Swap(from->mutable_columns());
    auto *rows = from->mutable_rows();
    const int n = rows->size();
    std::vector<miravolt_api::RecordRow *> moved(static_cast<std::size_t>(n));
    if (onArena)
        rows->UnsafeArenaExtractSubrange(0, n, moved.data());
    else
        rows->ExtractSubrange(0, n, moved.data());
    auto *target = into->mutable_rows();
    target->Reserve(target->size() + n);
    for (auto *row : moved) {
        if (onArena)
            target->UnsafeArenaAddAllocated(row);
        else
            target->AddAllocated(row);
    }
}

// Every page decoded into its own message on the heap, its rows moved into the merged set.
void BM_DecodeAndMerge(benchmark::State &state)
{
    for (auto _ : state) {
        miravolt_api::FindResult merged;
        for (const std::string &bytes : encodedPages()) {
            auto page = wire::decode<miravolt_api::FindResult>(bytes);
            if (!page) {
                state.SkipWithError("a page does not decode");
                return;
            }
            moveRows(page->mutable_recordset(), merged.mutable_recordset(), false);
        }
        if (merged.recordset().rows_size() != kPages * kRows) {
            state.SkipWithError("rows were lost");
            return;
        }
        benchmark::DoNotOptimize(merged);
    }
    state.SetItemsProcessed(state.iterations() * kPages * kRows);
}
BENCHMARK(BM_DecodeAndMerge)->Unit(benchmark::kMillisecond);

// The same with the pages and the merged set on one arena, dropped as a whole.
void BM_DecodeAndMergeOnArena(benchmark::State &state)
{
    for (auto _ : state) {
        google::protobuf::Arena arena;
        auto *merged = google::protobuf::Arena::CreateMessage<miravolt_api::FindResult>(&arena);
        for (const std::string &bytes : encodedPages()) {
            auto *page = google::protobuf::Arena::CreateMessage<miravolt_api::FindResult>(&arena);
            if (!wire::mergeFromBytes(*page, bytes)) {
                state.SkipWithError("a page does not decode");
                return;
            }
            moveRows(page->mutable_recordset(), merged->mutable_recordset(), true);
        }
        if (merged->recordset().rows_size() != kPages * kRows) {
            state.SkipWithError("rows were lost");
            return;
        }
        benchmark::DoNotOptimize(merged);
    }
    state.SetItemsProcessed(state.iterations() * kPages * kRows);
}
BENCHMARK(BM_DecodeAndMergeOnArena)->Unit(benchmark::kMillisecond);

// Prints, after the usual report, the ratio of decode and merge to the bare parse.
} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto base = reporter.realTime("BM_BareParse");
    if (!base || *base <= 0)
        return 0;
    for (const char *name : { "BM_DecodeAndMerge", "BM_DecodeAndMergeOnArena" }) {
        if (const auto measured = reporter.realTime(name))
            std::printf("%s / BM_BareParse: %.2fx (goal: at most 1.50x)\n", name, *measured / *base);
    }
    return 0;
}
