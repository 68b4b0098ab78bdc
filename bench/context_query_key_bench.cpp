// The cache key of a context query holding 20 conditions against the debug text of the same
// criteria alone: the key is built on every access.
#include "meta/keys/object_key.h"
#include "query/context_query.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

query::ContextQuery queryWith20Conditions()
{
    std::vector<miravolt_api::FieldCriterion> conditions;
    for (int i = 0; i < 20; ++i) {
        miravolt_api::FieldCriterion condition;
        condition.set_fieldname("v_Assets.Field" + std::to_string(i));
        condition.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
        if (i % 2 == 0)
            condition.mutable_value()->set_stringvalue("Value \"" + std::to_string(i) + "\"");
        else
            condition.mutable_value()->set_int32value(i * 1000);
        conditions.push_back(condition);
    }
    query::ContextQuery query = query::ContextQuery::forContext(
        "StandardDefectsAvailableForAssetType",
        {.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 12})});
    query.andAllFields(conditions);
    return query;
}

void BM_CriteriaDebugText(benchmark::State &state)
{
    const query::ContextQuery query = queryWith20Conditions();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.criteria().ShortDebugString());
}
BENCHMARK(BM_CriteriaDebugText)->MinTime(1.0);

void BM_ContextQueryKey(benchmark::State &state)
{
    const query::ContextQuery query = queryWith20Conditions();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.key());
}
BENCHMARK(BM_ContextQueryKey)->MinTime(1.0);

} // namespace

// Prints, after the usual report, the ratio of the key to the debug text.
int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto base = reporter.realTime("BM_CriteriaDebugText/min_time:1.000");
    const auto measured = reporter.realTime("BM_ContextQueryKey/min_time:1.000");
    if (base && measured && *base > 0)
        std::printf("BM_ContextQueryKey / BM_CriteriaDebugText: %.2fx (goal: at most 1.30x)\n", *measured / *base);
    return 0;
}
