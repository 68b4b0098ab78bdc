// What one task-drawer refresh asks of the record command registry, against the same questions
// over entries built once and kept: a registry through the record library's provider, the
// asset's commands of it, and every one's availability, enablement and hidden test for an
// asset caller. The list holds 151 built commands of the assets, the actions and every type,
// each reused by the factories that answer it, as the fixed rows are; a registry is made anew
// at every call. And what the field menu and the record controller ask of the field command
// registry for the 100 fields of a form: the menu's commands (available, without an
// intent-to-change test) and the capture command of each field, with one look-up extension
// configured, so that every registry is made anew; against a registry and entries built once.
// The run fails when either side takes more than twice its baseline.
#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/record_command_registry.h"
#include "commands/record_command_spec.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/string_value.h"
#include "record/controller_seams.h"
#include "record/extension_configurations.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "support/fake_record_controller.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <google/protobuf/wrappers.pb.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using miravolt_api::ObjectType;
using Spec = commands::RecordCommandSpec<google::protobuf::StringValue, google::protobuf::Int32Value>;

constexpr int kCommands = 151;
constexpr int kFields = 100;

// Every third command serves assets, every third actions, the rest every type; each has its
// own availability and enablement tests, as most of the table's commands have.
std::vector<commands::RecordCommandPtr> builtCommands()
{
    std::vector<commands::RecordCommandPtr> list;
    for (int i = 0; i < kCommands; ++i) {
        const ObjectType type = i % 3 == 0 ? miravolt_api::ObjectType_Asset
                                           : i % 3 == 1 ? miravolt_api::ObjectType_Action : miravolt_api::ObjectType_None;
        list.push_back(commands::makeRecordCommand(Spec{
            .caption = "Command " + std::to_string(i),
            .objectTypes = {type},
            .id = "command_" + std::to_string(i),
            .createCommand = [](meta::RecordKey key, record::CallerParameters) -> QCoro::Task<google::protobuf::StringValue> {
                google::protobuf::StringValue command;
                command.set_value(key.toString());
                co_return command;
            },
            .commandAvailable = [i](const record::CallerParameters &caller) {
                return caller.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_None && i % 7 != 0;
            },
            .commandEnabled = [](const record::CallerParameters &caller) { return caller.record.recordKey() == caller.recordKey; },
        }));
    }
    return list;
}

record::CallerParameters assetCaller()
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    return record::CallerParameters{.recordKey = key, .record = meta::Record::empty(key)};
}

// The drawer's questions over a registry of the record library.
int askDrawerQuestions(const record::RecordCommandRegistry &registry, const record::CallerParameters &caller)
{
    int shown = 0;
    for (const record::RecordCommandEntry &entry : record::getRecordCommands(registry, miravolt_api::ObjectType_Asset)) {
        if (!entry.view || entry.view->commandHidden(caller))
            continue;
        if (entry.view->availableOption(caller) && entry.view->enabledOption(caller))
            ++shown;
    }
    return shown;
}

void BM_DrawerRefreshThroughTheRegistry(benchmark::State &state)
{
    const std::vector<commands::RecordCommandPtr> kept = builtCommands();
    const auto factories = [&kept] {
        std::vector<commands::RecordCommandFactory> list;
        for (const commands::RecordCommandPtr &command : kept)
            list.push_back([command] { return command; });
        return list;
    };
    const commands::ScopedRecordCommandLists lists({.online = factories, .offline = factories});
    const record::RecordCommandRegistryProvider previous = record::setRecordCommandRegistryProvider(commands::recordCommandEntries);
    const record::CallerParameters caller = assetCaller();
    for (auto _ : state)
        benchmark::DoNotOptimize(askDrawerQuestions(record::recordCommandRegistry(), caller));
    record::setRecordCommandRegistryProvider(previous);
}
BENCHMARK(BM_DrawerRefreshThroughTheRegistry)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DrawerRefreshOverKeptEntries(benchmark::State &state)
{
    auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
    for (const commands::RecordCommandPtr &command : builtCommands())
        entries->push_back(commands::commandEntry(command));
    const record::RecordCommandRegistry kept(std::move(entries));
    const record::CallerParameters caller = assetCaller();
    for (auto _ : state)
        benchmark::DoNotOptimize(askDrawerQuestions(kept, caller));
}
BENCHMARK(BM_DrawerRefreshOverKeptEntries)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

meta::Field formField(const std::string &path)
{
    auto data = std::make_shared<const meta::AttrData>("Asset", path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = "String"}, miravolt_api::ObjectType_Asset);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "asset_details", attribute, meta::FormAttributeOptions{}));
}

// The 100 fields of an open asset form.
struct OpenForm {
    OpenForm()
    {
        std::vector<meta::RecordFieldMap::Entry> values;
        for (int i = 0; i < kFields; ++i)
            values.emplace_back("Field" + std::to_string(i), std::make_shared<const meta::StringValue>("value"));
        controller = testing_support::FakeRecordController::withFields(meta::RecordFieldMap(std::move(values)),
                                                                       meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
        for (int i = 0; i < kFields; ++i)
            states.push_back(std::make_unique<meta::FieldState>(formField("Field" + std::to_string(i)), controller));
    }
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::vector<std::unique_ptr<meta::FieldState>> states;
};

// The menu's commands and the capture command of every field.
int askFieldQuestions(const commands::FieldCommandRegistry &registry, const record::FieldCommandRegistry &entries,
                      const OpenForm &form)
{
    int found = 0;
    for (const std::unique_ptr<meta::FieldState> &state : form.states) {
        for (const commands::FieldCommand &command : commands::selectFieldCommand(registry, *state))
            if (!command.hasIntentToChange() && command.commandAvailable(*state))
                ++found;
        if (record::selectOnCaptureFieldCommand(entries, state->field()))
            ++found;
    }
    return found;
}

// One look-up extension, so that each registry is made anew.
void configureLookUp()
{
    miravolt_api::GetExtensionConfigurationsResult result;
    miravolt_api::ExtensionConfiguration *extension = result.mutable_getextensionconfigurations()->add_extensions();
    extension->set_hooktype(miravolt_api::HookType::Lookup_Function);
    extension->set_hookname("Find Supplier");
    record::extensionConfigurations().setResult(std::move(result));
}

void BM_FieldQuestionsThroughTheRegistry(benchmark::State &state)
{
    const OpenForm form;
    configureLookUp();
    for (auto _ : state)
        benchmark::DoNotOptimize(askFieldQuestions(commands::fieldCommandRegistry(), commands::fieldCommandEntries(), form));
    record::extensionConfigurations().setResult({});
}
BENCHMARK(BM_FieldQuestionsThroughTheRegistry)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_FieldQuestionsOverAKeptRegistry(benchmark::State &state)
{
    const OpenForm form;
    configureLookUp();
    const commands::FieldCommandRegistry registry = commands::fieldCommandRegistry();
    const record::FieldCommandRegistry entries = commands::fieldCommandEntries();
    record::extensionConfigurations().setResult({});
    static_cast<void>(registry.size()); // built now, outside the loop
    for (auto _ : state)
        benchmark::DoNotOptimize(askFieldQuestions(registry, entries, form));
}
BENCHMARK(BM_FieldQuestionsOverAKeptRegistry)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter; // microseconds per refresh
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto drawer = reporter.cpuTime("BM_DrawerRefreshThroughTheRegistry/min_time:1.000");
    const auto drawerKept = reporter.cpuTime("BM_DrawerRefreshOverKeptEntries/min_time:1.000");
    const auto fields = reporter.cpuTime("BM_FieldQuestionsThroughTheRegistry/min_time:1.000");
    const auto fieldsKept = reporter.cpuTime("BM_FieldQuestionsOverAKeptRegistry/min_time:1.000");
    bool ok = true;
    if (drawer && drawerKept) {
        const double ratio = *drawer / *drawerKept;
        std::printf("task drawer refresh, registry per call / kept entries: %.2f (limit 2)\n", ratio);
        ok = ok && ratio <= 2.0;
    }
    if (fields && fieldsKept) {
        const double ratio = *fields / *fieldsKept;
        std::printf("field menu and capture of 100 fields, registry per call / kept registry: %.2f (limit 2)\n", ratio);
        ok = ok && ratio <= 2.0;
    }
    return ok ? 0 : 1;
}
