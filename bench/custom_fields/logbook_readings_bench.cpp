// One reading cell committed in a logbook of 1,000, 10,000 and 50,000 readings (17 values
// each): the working list copied into a new readings set and written through the field state
// of a record controller, as the form does, against one SerializeToString of the same set in
// the same run. Goals: at most 10 times the serialisation, and under 50 ms at 10,000 readings.
// Then the first paint of the "Log Readings" tab at 10,000 readings (offscreen): under 200 ms.
#include "custom_fields/logbook_readings_input.h"
#include "custom_fields/message_field.h"

#include "meta/keys/object_key.h"
#include "meta/records/field_state.h"
#include "meta/values/date_format.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "support/fake_record_controller.h"

#include "bench_support.h"
#include "shipped_metadata.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using custom_fields::LogbookReadings;
using custom_fields::ReadingsSet;

// Builds the same set for the same count. Ids run from 1 upward and dates lie one day apart, so
// the cell commit and the serialisation at one size work on equal data.
std::shared_ptr<const ReadingsSet> setOf(int readings)
{
    auto set = std::make_shared<ReadingsSet>();
    set->set_otherreadingdescription("Vibration");
    for (int slot = 1; slot <= 15; ++slot)
        custom_fields::setReadingSlotTitle(*set, slot, QStringLiteral("Reading %1").arg(slot));
    // Counting days in UTC keeps each row at 08:00 with no daylight-saving shift; the last of
    // 50,000 rows falls about 137 years after the first.
    const QDateTime first(QDate(1990, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < readings; ++i) {
        auto *row = set->add_logbookreadings();
        row->mutable_logbookid()->set_value(1);
        row->set_logreadingid(i + 1);
        *row->mutable_logdate() = meta::dateTimeToTimestamp(first.addDays(i));
        // Neighbouring cells differ: row index 9 holds 1010.5 in slot 3 and 1011.0 in slot 4.
        for (int slot = custom_fields::mainReading; slot < custom_fields::readingSlotCount; ++slot)
            custom_fields::setReadingValue(*row, slot, 1000.0 + i + slot * 0.5);
    }
    return set;
}

// The form is searched on the first call only. The field is copied into the static, so the
// returned reference stays valid after the item collection is gone.
const meta::Field &readingsField()
{
    static const meta::Field field = [] {
        // Only the field definitions are wanted here, so the callback answers null for every
        // item's value.
        const record::FormItemCollection items(
            testing_support::shippedMetadata().registry->forms().find("logbook_view")->tree(),
            [](const record::FormFieldData &) -> meta::ValuePtr { return nullptr; });
        for (const record::FormFieldData &item : items.fieldItems())
            if (item.field().name() == "LogbookReadingsRecordSet")
                return item.field();
        throw std::logic_error("logbook_view has no readings field");
    }();
    return field;
}

// An open logbook whose controller takes every state the field publishes.
struct OpenLogbook {
    // The record state goes into the controller before the field state and the feed are built on
    // it. Members are destroyed in reverse order, so the feed goes first and the controller last.
    explicit OpenLogbook(std::shared_ptr<const ReadingsSet> set)
        : controller(std::make_shared<testing_support::FakeRecordController>())
    {
        std::vector<meta::RecordFieldMap::Entry> entries;
        entries.emplace_back("LogbookReadingsRecordSet", meta::ObjectValue::of<ReadingsSet>(std::move(set)));
        const meta::Record record(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_LogBook, {.id = 1})),
                                  std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)), ""),
                                  meta::Revision());
        controller->state = std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, record);
        state = std::make_unique<meta::FieldState>(readingsField(), controller);
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller, false);
    }

    // The callbacks capture this, so the logbook must outlive the returned field and must not be
    // moved. Reads and writes go through the same field state.
    LogbookReadings::Field field()
    {
        LogbookReadings::Field f;
        f.current = [this] { return custom_fields::currentMessage<ReadingsSet>(*state); };
        f.write = [this](custom_fields::ReadingsSetPtr set) { custom_fields::writeMessage(*state, std::move(set)); };
        f.pendingChanges = [this] { return state->record().changes().size(); };
        f.readOnly = [] { return false; };
        f.logUnit = [] { return 7; };
        f.logBookId = 1;
        return f;
    }

    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::unique_ptr<meta::FieldState> state;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
};

void BM_CellCommit(benchmark::State &run)
{
    OpenLogbook logbook(setOf(int(run.range(0))));
    LogbookReadings readings(logbook.field());
    int edit = 0;
    for (auto _ : run) {
        // Rows are taken in turn: with 1,000 readings, edit 1000 returns to row 0. The row must be
        // worked out before the increment below. Row 0 then gets "1001" where the earlier pass
        // wrote "1", so a repeat visit still brings a new value.
        const int row = edit % readings.readingCount();
        benchmark::DoNotOptimize(readings.commitReading(row, 3, QString::number(++edit)));
    }
}
// The arguments and the minimum time become part of the reported name, which main looks up as
// text, and main's limits are in milliseconds. A change here needs the same change there.
BENCHMARK(BM_CellCommit)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Serialize(benchmark::State &run)
{
    const auto set = setOf(int(run.range(0)));
    for (auto _ : run) {
        // A new string each round makes the buffer's allocation part of the measured time.
        std::string bytes;
        set->SerializeToString(&bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_Serialize)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The input made over 10,000 readings with its lists at hand, until its grid has painted.
double firstPaintMs()
{
    OpenLogbook logbook(setOf(10000));
    miravolt_api::CodeList units;
    auto *hours = units.add_items();
    hours->set_codeid(7);
    hours->set_description("h");
    QElapsedTimer timer;
    timer.start();
    // The widget has no parent and uses the logbook's state, so it is deleted by hand below,
    // before the logbook goes out of scope.
    auto *input = new custom_fields::LogReadingsRecordTabsWidget(
        *logbook.state, 1, [&] { return logbook.state->record().changes().size(); },
        [units]() -> QCoro::Task<std::optional<std::vector<miravolt_api::CodeList>>> {
            co_return std::vector<miravolt_api::CodeList>{units};
        },
        [](int) -> QCoro::Task<std::optional<std::vector<miravolt_api::ObjectHeader>>> { co_return std::nullopt; });
    // Each figure counts from the timer's start, not from the phase before: made 40 and shown 60
    // means that showing took 20 ms.
    const double made = double(timer.nsecsElapsed()) / 1e6;
    input->resize(1200, 900);
    input->show();
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    // A second pass picks up work that the first one leaves queued.
    QApplication::processEvents();
    const double settled = double(timer.nsecsElapsed()) / 1e6;
    // Unlike update(), repaint() paints before it returns, so the time read next includes a
    // complete paint.
    input->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("LOGBOOK_BENCH_PHASES"))
        std::printf("made %.1f, shown %.1f, settled %.1f, painted %.1f ms\n", made, shown, settled, ms);
    delete input;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, whose constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The first paint alone, for a profiler.
    if (qEnvironmentVariableIsSet("LOGBOOK_BENCH_PAINT_ONLY")) {
        std::printf("first paint: %.1f ms\n", firstPaintMs());
        return 0;
    }
    bench_support::TimesReporter reporter; // milliseconds
    bench_support::runBenchmarks(argc, argv, &reporter);
    bool met = true;
    bool measured = false;
    for (const int readings : {1000, 10000, 50000}) {
        const auto commit = reporter.realTime("BM_CellCommit/" + std::to_string(readings) + "/min_time:1.000");
        const auto serial = reporter.realTime("BM_Serialize/" + std::to_string(readings) + "/min_time:1.000");
        if (!commit || !serial || *serial <= 0)
            continue;
        measured = true;
        const double ratio = *commit / *serial;
        std::printf("%d readings: one cell commit %.2f ms, one serialisation %.2f ms, ratio %.2f (limit 10)\n", readings,
                    *commit, *serial, ratio);
        // One miss keeps the result false for later sizes. A commit of 60 ms against 10 ms has
        // ratio 6, which passes at 50,000 readings but fails at 10,000.
        met = met && ratio <= 10 && (readings != 10000 || *commit < 50);
    }
    if (!measured)
        return 0; // filtered run
    // The best of three rounds counts, which dampens disturbance from other load; the huge start
    // value gives way to the first round.
    double paint = 1e9;
    for (int round = 0; round < 3; ++round)
        paint = std::min(paint, firstPaintMs());
    std::printf("first paint of Log Readings at 10,000 readings: %.1f ms (limit 200)\n", paint);
    return met && paint < 200 ? 0 : 1;
}
