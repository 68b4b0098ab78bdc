// Reading a setting with getSetting against one hash look-up of the same id text: a held
// setting, and a setting falling back to the registry's default. Each ratio must stay at
// most 10, so that screens may read settings inside their build methods.
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QCoreApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

constexpr int kReads = 200000;

void BM_HashLookUp(benchmark::State &s)
{
    std::unordered_map<std::string, bool> map{{meta::showHelpText()->id(), true}};
    const std::string id = meta::showHelpText()->id();
    for (auto _ : s)
        benchmark::DoNotOptimize(map.find(id));
}
BENCHMARK(BM_HashLookUp);

void BM_GetHeldSetting(benchmark::State &s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(meta::getSetting(&meta::showHelpText));
}
BENCHMARK(BM_GetHeldSetting);

void BM_GetRegistryDefault(benchmark::State &s)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(meta::getSetting(&meta::explorerFontSize));
}
BENCHMARK(BM_GetRegistryDefault);

template <typename F>
double bestOf(F &&read)
{
    return bench_support::bestSeconds(
        [&] {
            for (int i = 0; i < kReads; ++i)
                read();
        },
        7);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    meta::InMemoryPreferenceStore preferences;
    meta::ScopedSettingsStore scope(preferences);
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showHelpText()->update(true)));
    QCoreApplication::sendPostedEvents();

    bench_support::runBenchmarks(argc, argv);

    // The text of the id the store keys on, as the baseline map holds it.
    std::unordered_map<std::string, bool> map{{meta::showHelpText()->id(), true},
                                              {meta::explorerFontSize()->id(), false}};
    const std::string heldId = meta::showHelpText()->id();
    const double lookUp = bestOf([&] { benchmark::DoNotOptimize(map.find(heldId)); });
    const double held = bestOf([] { benchmark::DoNotOptimize(meta::getSetting(&meta::showHelpText)); });
    const double fallback = bestOf([] { benchmark::DoNotOptimize(meta::getSetting(&meta::explorerFontSize)); });
    const double heldRatio = held / lookUp;
    const double fallbackRatio = fallback / lookUp;
    std::printf("getSetting(showHelpText) held / hash look-up: %.2f (limit 10.00)\n", heldRatio);
    std::printf("getSetting(explorerFontSize) default / hash look-up: %.2f (limit 10.00)\n", fallbackRatio);
    return heldRatio <= 10.0 && fallbackRatio <= 10.0 ? 0 : 1;
}
