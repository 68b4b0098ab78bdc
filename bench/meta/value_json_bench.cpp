// A record field map of 300 mixed fields (texts, decimals, date-times, keys, codes) through
// valueToJson, dump, parse and recordFieldMapFromJson, against parsing and dumping the same
// text. The run fails when the round trip costs more than 3x the baseline.
#include "meta/json/value_json.h"
#include "meta/values/api_decimal.h"
#include "meta/values/code_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds the same content on each call, so the baseline's text and the round trip's map agree. The
// remainder of i by 5 picks the kind, which gives 60 fields of each, and the running number keeps
// the names distinct, from field0 to field299.
meta::RecordFieldMap mixedFields()
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "field" + std::to_string(i);
        switch (i % 5) {
        case 0:
            entries.emplace_back(name, std::make_shared<const meta::StringValue>("Pump station " + std::to_string(i)));
            break;
        case 1:
            // The added i keeps the half, so the decimals all have a fraction to write: field1
            // holds 1235.5 and field296 holds 1530.5.
            entries.emplace_back(name, std::make_shared<const meta::DecimalValue>(std::make_shared<const miravolt_api::Decimal>(
                                           *meta::ApiDecimal::fromDouble(1234.5 + i))));
            break;
        case 2: {
            // A new message is made for each field because its shared pointer is handed to the
            // value. The seconds differ by field, so field2 holds 1700000002, and the nanoseconds
            // stay at zero.
            auto stamp = std::make_shared<google::protobuf::Timestamp>();
            stamp->set_seconds(1700000000 + i);
            entries.emplace_back(name, std::make_shared<const meta::DateTimeValue>(stamp));
            break;
        }
        case 3: {
            auto key = std::make_shared<miravolt_api::ObjectKey>();
            key->set_objecttype(miravolt_api::ObjectType_Asset);
            // The numbers run from 1003 for field3 to 1298 for field298, so no two keys in the map
            // are the same.
            key->set_int32value(1000 + i);
            entries.emplace_back(name, std::make_shared<const meta::KeyValue>(key));
            break;
        }
        // Takes the remaining case, i % 5 == 4, with the codes 4, 9 and so on up to 299.
        default:
            entries.emplace_back(name, std::make_shared<const meta::CodeValue>(i));
        }
    }
    return meta::RecordFieldMap(std::move(entries));
}

void BM_ParseDumpBaseline(benchmark::State &state)
{
    // The text comes from the same writer as in the round trip and is made before the loop, so
    // only the parse and the dump are timed.
    const std::string text = meta::recordFieldMapToJson(mixedFields()).dump();
    for (auto _ : state) {
        // Uses ordered_json, as the round trip does, so that the cost of this container, which
        // keeps keys in insertion order, falls on both sides alike.
        const std::string again = nlohmann::ordered_json::parse(text).dump();
        benchmark::DoNotOptimize(again.data());
    }
}
BENCHMARK(BM_ParseDumpBaseline)->Unit(benchmark::kMicrosecond);

void BM_FieldMapRoundTrip(benchmark::State &state)
{
    // The map is built once outside the timing. Each pass then pays for the conversion to JSON,
    // the dump, the parse and the conversion back.
    const meta::RecordFieldMap fields = mixedFields();
    for (auto _ : state) {
        const std::string text = meta::recordFieldMapToJson(fields).dump();
        const meta::RecordFieldMap read = meta::recordFieldMapFromJson(nlohmann::ordered_json::parse(text));
        // Only the size is used, to keep the result alive for the optimiser; the fields read back
        // are not compared with the originals here.
        benchmark::DoNotOptimize(read.size());
    }
}
BENCHMARK(BM_FieldMapRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    // The look-ups go by the registered names, so renaming a benchmark function means changing its
    // string here too. A name without a time ends the run with 0.
    const auto baseline = reporter.cpuTime("BM_ParseDumpBaseline");
    const auto roundTrip = reporter.cpuTime("BM_FieldMapRoundTrip");
    if (!baseline || !roundTrip)
        return 0; // filtered run
    // Both sides contain one dump and one parse, so the limit of 3 leaves about two baselines for
    // the two conversions: with a baseline of 400 us the round trip may take 1200 us, some 800 us
    // of it converting.
    const double ratio = *roundTrip / *baseline;
    std::printf("value JSON round trip / parse and dump baseline: %.2f (limit 3)\n", ratio);
    return ratio <= 3.0 ? 0 : 1;
}
