// The action deletion's warnings for 500 selected ids over a page of 3,000 rows of 20 cells
// (the id key, the lock, the type, the reference and sixteen other texts), against one pass that
// reads every cell of the same record set once. The run fails when the warnings take more than
// twice the pass: the ids are mapped onto rows in one pass, not by a scan per id.
#include "commands/delete_actions_record_command.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 3000;
constexpr int kCells = 20;
constexpr int kSelected = 500;

const miravolt_api::RecordSet &page()
{
    static const miravolt_api::RecordSet rows = [] {
        miravolt_api::RecordSet set;
        set.add_columns()->set_caption("ID");
        set.add_columns()->set_caption("__Lock");
        set.add_columns()->set_caption("__ActionType");
        set.add_columns()->set_caption("Action Reference ID");
        for (int c = 4; c < kCells; ++c)
            set.add_columns()->set_caption("Column " + std::to_string(c));
        for (int r = 0; r < kRows; ++r) {
            miravolt_api::RecordRow *row = set.add_rows();
            *row->add_columns()->mutable_objectkeyvalue() = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = r + 1});
            row->add_columns()->set_stringvalue(r % 5 == 0 ? "AtRequestApproval" : "Open");
            row->add_columns()->set_stringvalue(r % 7 == 0 ? "Master" : "Normal");
            row->add_columns()->set_stringvalue("A-" + std::to_string(r + 1));
            for (int c = 4; c < kCells; ++c)
                row->add_columns()->set_stringvalue("cell " + std::to_string(r) + "/" + std::to_string(c));
        }
        return set;
    }();
    return rows;
}

std::vector<std::int32_t> selectedIds()
{
    std::vector<std::int32_t> ids;
    for (int i = 0; i < kSelected; ++i)
        ids.push_back(1 + i * (kRows / kSelected));
    return ids;
}

void BM_WarningsForSelectedActions(benchmark::State &state)
{
    const miravolt_api::RecordSet &rows = page();
    const std::vector<std::int32_t> ids = selectedIds();
    for (auto _ : state)
        benchmark::DoNotOptimize(commands::actionDeletionWarnings(rows, ids));
}
BENCHMARK(BM_WarningsForSelectedActions)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ReadEveryCellOnce(benchmark::State &state)
{
    const miravolt_api::RecordSet &rows = page();
    for (auto _ : state) {
        std::size_t seen = 0;
        for (const miravolt_api::RecordRow &row : rows.rows())
            for (const miravolt_api::AnyValue &cell : row.columns())
                seen += cell.has_objectkeyvalue() ? static_cast<std::size_t>(cell.objectkeyvalue().int32value())
                                                  : cell.stringvalue().size();
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_ReadEveryCellOnce)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto warnings = reporter.cpuTime("BM_WarningsForSelectedActions/min_time:1.000");
    const auto pass = reporter.cpuTime("BM_ReadEveryCellOnce/min_time:1.000");
    if (!warnings || !pass)
        return 0;
    const double ratio = *warnings / *pass;
    std::printf("action deletion warnings for 500 ids / one pass over 3000 x 20 cells: %.2f (limit 2)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
