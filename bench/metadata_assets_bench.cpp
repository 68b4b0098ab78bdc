// Loading the shipped object and form documents, against plain YAML parsing of the same
// texts in the same run; and building the tree of the largest shipped form.

#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/metadata_registry.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The 135 document texts in load order (the three repeated form ids read twice).
const std::vector<std::string> &texts()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> result;
        for (const miravolt_api::ObjectType type : meta::MetadataRegistry::objectTypesToLoad())
            result.push_back(meta::readAsset(meta::MiravoltObjectMeta::assetPath(type)).toStdString());
        for (const std::string &id : meta::MetadataRegistry::formIdsToLoad())
            result.push_back(meta::readAsset(meta::MiravoltFormMeta::assetPath(id)).toStdString());
        return result;
    }();
    return all;
}

std::unique_ptr<meta::MetadataRegistry> load()
{
    return QCoro::waitFor(meta::MetadataRegistry::load());
}

void parseOnly()
{
    for (const std::string &text : texts())
        benchmark::DoNotOptimize(YAML::Load(text));
}

std::size_t fieldCount(const meta::MiravoltFormMeta &form)
{
    std::size_t count = 0;
    for (const auto &list : form.tree()->toFieldLists())
        if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(list.get()))
            count += fields->items().size();
    return count;
}

const meta::MetadataRegistry &registry()
{
    static const std::unique_ptr<meta::MetadataRegistry> loaded = load();
    return *loaded;
}

// The shipped form whose tree holds the most fields.
const meta::MiravoltFormMeta &largestForm()
{
    static const meta::MiravoltFormMeta *largest = [] {
        const meta::MiravoltFormMeta *best = nullptr;
        std::size_t bestCount = 0;
        for (const std::string &id : registry().forms().formIds()) {
            const meta::MiravoltFormMeta *form = registry().forms().find(id);
            if (const std::size_t count = fieldCount(*form); count > bestCount) {
                best = form;
                bestCount = count;
            }
        }
        return best;
    }();
    return *largest;
}

void BM_YamlParseBaseline(benchmark::State &state)
{
    for (auto _ : state)
        parseOnly();
    state.counters["documents"] = static_cast<double>(texts().size());
}
BENCHMARK(BM_YamlParseBaseline)->Unit(benchmark::kMillisecond);

void BM_ShippedMetadataRegistryLoad(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(load());
}
BENCHMARK(BM_ShippedMetadataRegistryLoad)->Unit(benchmark::kMillisecond);

void BM_LargestShippedFormTree(benchmark::State &state)
{
    const meta::MiravoltFormMeta &form = largestForm();
    for (auto _ : state)
        benchmark::DoNotOptimize(form.tree());
    state.SetLabel(form.formId());
    state.counters["fields"] = static_cast<double>(fieldCount(form));
}
BENCHMARK(BM_LargestShippedFormTree)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    meta::ConsoleCapture quiet; // a failing document would print; the tests check that none does
    bench_support::runBenchmarks(argc, argv);

    // The load may cost at most twice the plain parse of the same texts.
    const double parse = bench_support::bestSeconds(parseOnly, 10);
    const double loading = bench_support::bestSeconds([] { benchmark::DoNotOptimize(load()); }, 10);
    const double tree = bench_support::bestSeconds([] { benchmark::DoNotOptimize(largestForm().tree()); }, 50);
    const double ratio = loading / parse;
    std::printf("shipped metadata: YAML parse %.2f ms, registry load %.2f ms, tree of %s (%zu fields) %.1f us\n",
                parse * 1e3, loading * 1e3, largestForm().formId().c_str(), fieldCount(largestForm()), tree * 1e6);
    std::printf("metadata load / YAML parse: %.2f (limit 2.00)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
