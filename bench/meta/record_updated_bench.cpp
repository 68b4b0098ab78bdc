// 10,000 Record::updated calls, each adding one update (text, decimal or date-time) to a
// record holding 20 pending changes, on a record of 3,000 fields against the same edits on
// one of 300 fields. An edit must not cost more with the field count: the run fails when
// the large record takes more than 1.5x the small one, or a call takes 1 ms or more.
#include "meta/records/record.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/string_value.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 10000;
constexpr int kPending = 20;
constexpr int kEdited = 100; // fields after the pending ones that the calls update in turn

std::string fieldName(int i) { return "field" + std::to_string(i); }

// The i-th value of a cycle of texts, decimals and date-times; `variant` shifts the payload.
meta::ValuePtr mixedValue(int i, int variant)
{
    switch (i % 3) {
    case 0:
        return std::make_shared<const meta::StringValue>("Pump station " + std::to_string(i + variant));
    case 1:
        return std::make_shared<const meta::DecimalValue>(
            std::make_shared<const miravolt_api::Decimal>(*meta::ApiDecimal::fromDouble(1234.5 + i + variant)));
    default: {
        auto stamp = std::make_shared<google::protobuf::Timestamp>();
        stamp->set_seconds(1700000000 + i + variant);
        return std::make_shared<const meta::DateTimeValue>(std::move(stamp));
    }
    }
}

// A record of `fieldCount` mixed fields with kPending pending updates.
meta::Record pendingRecord(int fieldCount)
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    entries.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        entries.emplace_back(fieldName(i), mixedValue(i, 0));
    const meta::Record stored(meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey()),
                              std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)), ""),
                              meta::Revision());
    meta::ChangeMap changes;
    for (int i = 0; i < kPending; ++i)
        changes.set(fieldName(i), meta::makeUpdate(mixedValue(i, 1)));
    return stored.updated(changes);
}

void BM_RecordUpdated(benchmark::State &state)
{
    const meta::Record record = pendingRecord(int(state.range(0)));
    if (record.changes().size() != std::size_t(kPending))
        state.SkipWithError("the pending changes were not kept");
    std::vector<meta::ChangeMap> edits;
    for (int i = kPending; i < kPending + kEdited; ++i)
        edits.push_back(meta::ChangeMap{{fieldName(i), meta::makeUpdate(mixedValue(i, 1))}});
    for (auto _ : state) {
        for (int call = 0; call < kCalls; ++call) {
            const meta::Record next = record.updated(edits[call % kEdited]);
            benchmark::DoNotOptimize(next.changes().size());
        }
    }
    // Seconds per call.
    state.counters["per_call"] =
        benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordUpdated)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter; // milliseconds per 10,000 calls
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto small = reporter.cpuTime("BM_RecordUpdated/300");
    const auto large = reporter.cpuTime("BM_RecordUpdated/3000");
    if (!small || !large)
        return 0; // filtered run
    const double ratio = *large / *small;
    const double perCallMs = *large / kCalls;
    std::printf("Record::updated, 3,000 fields / 300 fields: %.2f (limit 1.5); %.4f ms per call on 3,000 (limit 1)\n",
                ratio, perCallMs);
    return ratio <= 1.5 && perCallMs < 1.0 ? 0 : 1;
}
