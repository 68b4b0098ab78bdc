// DecimalValue::equalsValue against the double round trips that comparing at six fraction
// digits cannot avoid. The run fails when equality costs more than 4x the baseline.
#include "meta/values/api_decimal.h"
#include "meta/values/decimal_value.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// At the six fraction digits compared here, 1.0000001 is written as 1.000000, while the four
// amounts still differ from one another. Both benchmarks draw on this list, so a change to it
// moves the two sides together.
const std::array<double, 4> amounts = {12.345, 1.0000001, -0.5, 123456789.123456};
constexpr int equalityCalls = 100'000;
// A comparison has two operands, so the baseline makes two conversions for each: 200,000 round
// trips stand against 100,000 comparisons.
constexpr int roundTrips = 2 * equalityCalls;

void BM_RoundTripBaseline(benchmark::State &state)
{
    std::array<char, 64> buffer{};
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < roundTrips; ++i) {
            const double x = amounts[static_cast<std::size_t>(i) % amounts.size()];
            const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                std::chars_format::fixed, 6);
            double back = 0;
            // to_chars writes no terminating zero, so the reading has to stop at written.ptr; the
            // rest of the buffer may still hold digits of a longer amount from an earlier turn.
            std::from_chars(buffer.data(), written.ptr, back);
            sum += back;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RoundTripBaseline)->Unit(benchmark::kMillisecond);

void BM_DecimalEquality(benchmark::State &state)
{
    std::vector<std::shared_ptr<const meta::DecimalValue>> values;
    std::vector<meta::LooseValue> payloads;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        // The result of fromDouble is dereferenced at once, so an amount added to the list must be
        // one that it can convert.
        auto decimal = std::make_shared<const miravolt_api::Decimal>(*meta::ApiDecimal::fromDouble(amounts[i]));
        values.push_back(std::make_shared<const meta::DecimalValue>(decimal));
        // Each payload holds the next amount, not the value's own: payloads[0] holds 1.0000001 and
        // payloads[3] wraps round to 12.345.
        const double other = amounts[(i + 1) % amounts.size()];
        payloads.emplace_back(meta::WireMessage(
            std::make_shared<const miravolt_api::Decimal>(*meta::ApiDecimal::fromDouble(other))));
    }
    int equal = 0;
    for (auto _ : state) {
        for (int i = 0; i < equalityCalls; ++i) {
            const auto k = static_cast<std::size_t>(i) % values.size();
            // The shift by i / 4 moves the pairing on after every four calls, so 16 calls meet all
            // 16 pairs. For i = 0 the first value meets the second amount; for i = 12 the index is
            // (0 + 3) % 4 = 3, whose payload is 12.345, the value's own amount. A quarter of the
            // calls therefore compare equal amounts.
            equal += values[k]->equalsValue(payloads[(k + static_cast<std::size_t>(i / 4)) % payloads.size()]);
        }
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_DecimalEquality)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto baseline = reporter.cpuTime("BM_RoundTripBaseline");
    const auto equality = reporter.cpuTime("BM_DecimalEquality");
    if (!baseline || !equality)
        return 0; // filtered run
    // Both benchmarks are registered in milliseconds, and the division needs them to stay in one
    // unit. As an iteration holds two round trips per comparison, a ratio of 4 lets one comparison
    // cost as much as eight single round trips.
    const double ratio = *equality / *baseline;
    std::printf("decimal equality / round-trip baseline: %.2f (limit 4)\n", ratio);
    return ratio <= 4.0 ? 0 : 1;
}
