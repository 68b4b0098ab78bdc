// The custom input registry's look-ups of one build of the shipped "action_view" form (every
// field item's attribute, most of them named by the after-lock entry of the action fields)
// through the registry's index, against the scan of the same 82 entries in order. Goal: the
// index at most 0.25 of the scan, and under 50 µs per form build.
#include "custom_fields/record_input_registry.h"

#include "meta/values/string_value.h"
#include "record/form_items.h"

#include "bench_support.h"
#include "shipped_metadata.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> &actionViewAttributes()
{
    static const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes = [] {
        const record::FormItemCollection items(
            testing_support::shippedMetadata().registry->forms().find("action_view")->tree(),
            [](const record::FormFieldData &) -> meta::ValuePtr { return std::make_shared<const meta::StringValue>(""); });
        std::vector<std::shared_ptr<const meta::MiravoltAttribute>> out;
        for (const record::FormFieldData &item : items.fieldItems())
            out.push_back(item.field().attribute());
        return out;
    }();
    return attributes;
}

void BM_IndexedLookups(benchmark::State &state)
{
    const record::RecordInputConfigurations &registry = *custom_fields::recordInputConfigurationRegistry();
    const auto &attributes = actionViewAttributes();
    for (auto _ : state) {
        for (const auto &attribute : attributes)
            benchmark::DoNotOptimize(registry.select(*attribute));
    }
}
BENCHMARK(BM_IndexedLookups)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ScannedLookups(benchmark::State &state)
{
    const std::vector<record::RecordInputConfiguration> &entries =
        custom_fields::recordInputConfigurationRegistry()->entries();
    const auto &attributes = actionViewAttributes();
    for (auto _ : state) {
        for (const auto &attribute : attributes)
            benchmark::DoNotOptimize(record::selectRecordInputConfiguration(entries, *attribute));
    }
}
BENCHMARK(BM_ScannedLookups)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const auto &registry = *custom_fields::recordInputConfigurationRegistry();
    const auto &attributes = actionViewAttributes();
    std::size_t afterLock = 0;
    for (const auto &attribute : attributes) {
        // The index answers every field as the scan does.
        if (registry.select(*attribute) != record::selectRecordInputConfiguration(registry.entries(), *attribute)) {
            std::printf("the index and the scan disagree on %s\n", attribute->toString().c_str());
            return 1;
        }
        afterLock += registry.firstPosition(*attribute) == std::size_t(20) ? 1 : 0;
    }
    bench_support::TimesReporter reporter; // microseconds per form build
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto indexed = reporter.cpuTime("BM_IndexedLookups/min_time:1.000");
    const auto scanned = reporter.cpuTime("BM_ScannedLookups/min_time:1.000");
    if (!indexed || !scanned || *scanned <= 0)
        return 0; // filtered run
    const double ratio = *indexed / *scanned;
    std::printf("indexed / scanned look-ups of action_view's %zu fields (%zu of the after-lock entry): %.3f "
                "(limit 0.25); %.2f µs per form build (limit 50)\n",
                attributes.size(), afterLock, ratio, *indexed);
    return ratio <= 0.25 && *indexed < 50.0 ? 0 : 1;
}
