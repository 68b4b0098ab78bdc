// One keystroke on a 300-field asset record whose form has 300 listening field states and 30
// field commands (one of them a wildcard capture), from FieldState::performUpdate until the
// event loop is idle: both store rounds, the handling of the changed field and every listener
// told, over the fake store; the keystrokes go to 20 fields in turn, each with a command of
// its own besides the capture. Against the bare Record::updated of the same change in the same
// run. The run fails above 1 ms per keystroke or a ratio of 100.
#include "record/record_controller.h"

#include "meta/records/field_state.h"
#include "support/run_task.h"

#include "controller_test_support.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace controller_testing;

constexpr int kFields = 300;
constexpr int kCommands = 30;
constexpr int kKeystrokes = 200;
// The keystrokes go to 20 fields in turn, so the record holds 20 pending changes.
constexpr int kEdited = 20;

std::string fieldName(int i)
{
    return "Field" + std::to_string(i);
}

meta::Record wideRecord(const meta::RecordKey &key)
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    for (int i = 0; i < kFields; ++i)
        entries.emplace_back(fieldName(i), text("value " + std::to_string(i)));
    return meta::Record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)), ""),
                        meta::Revision());
}

// A model whose builds fail: the record reaches the controller as a report.
class NoFormModel final : public record::RecordModel {
public:
    explicit NoFormModel(meta::RecordKey key) : m_key(std::move(key)) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        co_return meta::Result<record::RecordFormDescription>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "no form here"));
    }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
};

struct Sides {
    double bare = 1e9;
    double keystroke = 1e9;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    meta::setRecordErrorSender([](const meta::RecordKey &, const meta::FailurePtr &) {});
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
    meta::ConsoleCapture quiet;

    record::FieldCommandRegistry commands;
    commands.add({.id = "capture_all",
                                        .attributes = {record::FieldCommandAttribute::wildcard()},
                                        .capture = [](const meta::ValuePtr &value) { benchmark::DoNotOptimize(value.get()); }});
    for (int c = 1; c < kCommands; ++c) {
        commands.add(
            {.id = "command" + std::to_string(c),
             .attributes = {{miravolt_api::ObjectType_Asset, fieldName(c * 7)}},
             .hasIntentToChange = true,
             .run = [](record::UiContext *, std::shared_ptr<meta::FieldState> field) { benchmark::DoNotOptimize(field.get()); }});
    }

    record::setFieldCommandRegistryProvider([commands] { return commands; });

    const meta::RecordKey key = assetRecordKey();
    const record::RecordServiceWrapper service(
        [](const meta::RecordKey &k, meta::Duration) { return std::make_unique<NoFormModel>(k); });
    auto controller = record::RecordController::create(&context, key, service, &context);
    testing_support::processPendingEvents();
    const meta::Record record = wideRecord(key);
    meta::RecordStateFields fields;
    fields.i = 100;
    store.report(std::make_shared<const record::ObjectRecordState>(fields, record));
    testing_support::processPendingEvents();
    if (!record::ObjectRecordState::cast(controller->heldState())->loaded()) {
        std::printf("the record was not taken\n");
        return 1;
    }

    std::vector<std::unique_ptr<meta::FieldState>> states;
    int told = 0;
    for (int i = 0; i < kFields; ++i) {
        states.push_back(std::make_unique<meta::FieldState>(assetField(fieldName(i)), controller));
        states.back()->addListener([&told] { ++told; });
    }

    int edit = 0;
    auto keystrokes = [&] {
        for (int k = 0; k < kKeystrokes; ++k) {
            const int field = (edit % kEdited) * 7;
            states[field]->performUpdate(meta::makeUpdate(text("edit " + std::to_string(edit++))));
            testing_support::processPendingEvents();
        }
    };
    auto bare = [&] {
        const meta::Record current = controller->recordData();
        for (int k = 0; k < kKeystrokes; ++k) {
            const int field = (edit % kEdited) * 7;
            const meta::Record next =
                current.updated(meta::ChangeMap{{fieldName(field), meta::makeUpdate(text("edit " + std::to_string(edit++)))}});
            benchmark::DoNotOptimize(next.changes().size());
        }
    };

    // Alternating rounds, each side its best, about a second a side at least.
    Sides best;
    double spent = 0;
    for (int round = 0; round < 200 && (round < 10 || spent < 2.0); ++round) {
        const double b = bench_support::bestSeconds(bare, 1);
        const double s = bench_support::bestSeconds(keystrokes, 1);
        best.bare = std::min(best.bare, b);
        best.keystroke = std::min(best.keystroke, s);
        spent += b + s;
    }

    const auto held = record::ObjectRecordState::cast(controller->heldState());
    if (held != store.get(key) || held->dirtyChanges() || told < kFields) {
        std::printf("the keystrokes did not settle\n");
        return 1;
    }
    const double perKeystroke = best.keystroke / kKeystrokes * 1000;
    const double ratio = best.keystroke / best.bare;
    std::printf("Record::updated: %.4f ms, keystroke: %.4f ms per keystroke\n", best.bare / kKeystrokes * 1000,
                perKeystroke);
    std::printf("keystroke through the controller / Record::updated, 300 fields, 300 field states, 30 commands: "
                "%.1f (limit 100), %.3f ms per keystroke (limit 1)\n",
                ratio, perKeystroke);
    controller->dispose();
    return ratio <= 100 && perKeystroke <= 1.0 ? 0 : 1;
}
