// 10,000 marked updates of an object state, each changing one field of a 300-field record
// that holds 20 pending changes, against the bare Record::updated of the same changes. This
// runs on every keystroke: the run fails when the state's update takes more than 1.5x the
// record's.
#include "record/object_state.h"

#include "meta/values/string_value.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 10000;
constexpr int kFields = 300;
constexpr int kPending = 20;
// kPending + kEdited must stay within kFields: the edits go to fields 20 to 119 of 300.
constexpr int kEdited = 100;

std::string fieldName(int i) { return "field" + std::to_string(i); }

meta::ValuePtr text(int i, int variant)
{
    return std::make_shared<const meta::StringValue>("Pump station " + std::to_string(i + variant));
}

// Builds the stored record first and then lays the 20 changes over it with updated, so they stay
// pending instead of becoming part of the stored values.
meta::Record pendingRecord()
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    for (int i = 0; i < kFields; ++i)
        entries.emplace_back(fieldName(i), text(i, 0));
    const meta::Record stored(meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey()),
                              std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)), ""),
                              meta::Revision());
    meta::ChangeMap changes;
    // Variant 1 makes each new value differ from the stored one: field0 goes from "Pump station 0"
    // to "Pump station 1".
    for (int i = 0; i < kPending; ++i)
        changes.set(fieldName(i), meta::makeUpdate(text(i, 1)));
    return stored.updated(changes);
}

std::vector<meta::ChangeMap> edits()
{
    std::vector<meta::ChangeMap> all;
    // Starting at kPending keeps every edit on a field that has no pending change yet, so each
    // update adds a 21st change and replaces none.
    for (int i = kPending; i < kPending + kEdited; ++i)
        all.push_back(meta::ChangeMap{{fieldName(i), meta::makeUpdate(text(i, 1))}});
    return all;
}

// The two sides run in alternating rounds, each its best of 25 rounds of kCalls calls (about a
// second a side), so that a busy machine slows both alike.
struct Sides {
    // Far above any real round, so the first std::min takes the measured time.
    double bare = 1e9;
    double marked = 1e9;
};

Sides measure()
{
    const meta::Record record = pendingRecord();
    // Every marked call starts from this same state and its result is dropped, so the pending
    // changes stay at 20 however many calls run.
    const auto start = std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, record);
    const auto changes = edits();
    Sides best;
    for (int round = 0; round < 25; ++round) {
        best.bare = std::min(best.bare, bench_support::bestSeconds(
                                            [&] {
                                                for (int call = 0; call < kCalls; ++call) {
                                                    // The change maps are built beforehand and reused in
                                                    // turn, 100 times each per round, which keeps their
                                                    // construction out of both timings.
                                                    const meta::Record next = record.updated(changes[call % kEdited]);
                                                    benchmark::DoNotOptimize(next.changes().size());
                                                }
                                            },
                                            1));
        best.marked = std::min(best.marked, bench_support::bestSeconds(
                                                [&] {
                                                    for (int call = 0; call < kCalls; ++call) {
                                                        // This side makes the same Record::updated call as
                                                        // the bare side, so the ratio starts at about 1 and
                                                        // the limit of 1.5 leaves the state's own work half
                                                        // the cost of a bare update.
                                                        const auto next = start->update(
                                                            start->record().updated(changes[call % kEdited]),
                                                            {.markAsDirty = true});
                                                        benchmark::DoNotOptimize(next->i());
                                                    }
                                                },
                                                1));
    }
    return best;
}

} // namespace

int main()
{
    // Checked before timing: one marked edit on top of 20 pending changes must give exactly one
    // dirty change, so the pending ones must not be counted as dirty.
    const auto check = record::ObjectRecordState::cast(
        std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{}, pendingRecord())
            ->update(pendingRecord().updated(edits()[0]), {.markAsDirty = true}));
    if (!check->dirtyChanges() || check->dirtyChanges()->size() != 1) {
        std::printf("the dirty change was not found\n");
        return 1;
    }
    const Sides best = measure();
    // With 10 ms bare and 14 ms marked the ratio is 1.4 and the run passes; exactly 1.5 still
    // passes.
    const double ratio = best.marked / best.bare;
    std::printf("Record::updated: %.2f ms, ObjectRecordState::update marked: %.2f ms per %d calls\n",
                best.bare * 1000, best.marked * 1000, kCalls);
    std::printf("ObjectRecordState::update marked / Record::updated, 300 fields, 20 pending: %.2f (limit 1.5)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}
