// buildVisibleItems of a 300-field form (20 groups, 5 of them with a sub-group, 10 hidden
// fields, 2 collapsed groups) against constructing the FormItemCollection of the same tree
// and message. The record form recomputes the visible items after every keystroke: the run
// fails when a call costs more than a quarter of the construction or 0.2 ms.
#include "record/form_items.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/records/field_value_reader.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Groups times fields per group gives the 300 fields that the check in BM_BuildVisibleItems and
// the printed limits rely on.
constexpr int kGroups = 20;
constexpr int kFieldsPerGroup = 15;

struct Form {
    std::shared_ptr<meta::FormTreeGroup> root;
    std::shared_ptr<const google::protobuf::Message> message;
};

// The names carry the group and the index, so a group split over two lists keeps them unique:
// fields(4, 0, 10) gives Field4_0 to Field4_9 and fields(4, 10, 5) goes on with Field4_10 to
// Field4_14.
std::vector<meta::Field> fields(int group, int from, int count)
{
    std::vector<meta::Field> out;
    for (int i = from; i < from + count; ++i)
        out.emplace_back(meta::FormAttribute::makeInline("Field" + std::to_string(group) + "_" + std::to_string(i),
                                                         miravolt_api::ValueType_String, std::nullopt));
    return out;
}

Form buildForm()
{
    Form form{std::make_shared<meta::FormTreeGroup>("asset_view", nullptr, "asset_view"), nullptr};
    for (int g = 0; g < kGroups; ++g) {
        const std::string name = "Group " + std::to_string(g);
        // Picks groups 0, 4, 8, 12 and 16. Their lists of 10 and 5 fields add up to
        // kFieldsPerGroup, so the total does not depend on which groups are split.
        if (g % 4 == 0) {
            // A group with a sub-group: two field lists under one group node.
            auto group = std::make_shared<meta::FormTreeGroup>(name, form.root, "asset_view");
            form.root->append(group);
            group->append(std::make_shared<const meta::FormTreeFields>(name, group, "asset_view", std::nullopt,
                                                                       fields(g, 0, 10)));
            group->append(std::make_shared<const meta::FormTreeFields>("Sub " + std::to_string(g), group, "asset_view",
                                                                       std::nullopt, fields(g, 10, 5)));
        } else {
            form.root->append(std::make_shared<const meta::FormTreeFields>(name, form.root, "asset_view", std::nullopt,
                                                                           fields(g, 0, kFieldsPerGroup)));
        }
    }
    auto asset = std::make_shared<miravolt_api::AssetEntity>();
    asset->set_assetid(3);
    asset->mutable_record()->set_assetdescription("Inlet Pump 1");
    form.message = asset;
    return form;
}

record::FormItemCollection::ValueOf readFrom(std::shared_ptr<const google::protobuf::Message> message)
{
    // The capture holds its own shared_ptr, so the message lives as long as the reader does.
    return [message](const record::FormFieldData &item) { return meta::getValueFromMessage(message, item.field()); };
}

void BM_ConstructCollection(benchmark::State &state)
{
    const Form form = buildForm();
    for (auto _ : state) {
        // The form is built outside the loop; each pass times making the reader, constructing the
        // collection and destroying both.
        const record::FormItemCollection items(form.root, readFrom(form.message));
        benchmark::DoNotOptimize(items.fieldItems().size());
    }
}
BENCHMARK(BM_ConstructCollection)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BuildVisibleItems(benchmark::State &state)
{
    const Form form = buildForm();
    record::FormItemCollection items(form.root, readFrom(form.message));
    if (items.fieldItems().size() != std::size_t(kGroups * kFieldsPerGroup))
        state.SkipWithError("the form does not have 300 fields");
    // Takes items 0, 29, 58 and so on up to 261, ten different ones spread over the list; a larger
    // step or count must stay below 300.
    for (int i = 0; i < 10; ++i)
        items.hideField(items.fieldItems()[std::size_t(i * 29)].name());
    // These must match the names made in buildForm. Group 1 is a plain field list and Group 8 has
    // a sub-group, so both shapes are collapsed.
    items.collapsedGroups.insert("Group 1");
    items.collapsedGroups.insert("Group 8");
    for (auto _ : state) {
        const auto visible = items.buildVisibleItems();
        benchmark::DoNotOptimize(visible.size());
    }
}
BENCHMARK(BM_BuildVisibleItems)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter; // microseconds per call
    bench_support::runBenchmarks(argc, argv, &reporter);
    // Google Benchmark appends the MinTime setting to the name, so changing MinTime(1.0) means
    // changing these strings too; otherwise the lookup finds nothing and main returns 0 without
    // checking the limits.
    const auto construct = reporter.cpuTime("BM_ConstructCollection/min_time:1.000");
    const auto visible = reporter.cpuTime("BM_BuildVisibleItems/min_time:1.000");
    if (!construct || !visible)
        return 0; // filtered run
    const double ratio = *visible / *construct;
    std::printf("buildVisibleItems / constructing the collection: %.3f (limit 0.25); %.4f ms per call (limit 0.2)\n",
                ratio, *visible / 1000.0);
    // Times are in microseconds, so 200 is the 0.2 ms limit. Both limits must hold: 210 against a
    // construction of 1000 has a ratio of 0.21 but still fails.
    return ratio <= 0.25 && *visible < 200.0 ? 0 : 1;
}
