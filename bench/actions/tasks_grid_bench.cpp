// A keystroke in a resource description cell of the workstation tasks grid, which writes the
// whole task list into the record at once, from the key event until the event loop is idle
// with the cell repainted (offscreen): on a grid of 200 tasks with 10 assignments each against
// the same keystroke on a grid of one task with 10 assignments, in the same run. Goal: at most
// 3 times the one-task grid.
#include "actions/build_task_row.h"
#include "actions/estimates_and_costs_state.h"
#include "actions/new_estimates_and_costs_data_table_for_work_station.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"

#include "actions/task_record_fixture.h"
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdio>

namespace {

using namespace task_testing;

miravolt_api::ActionTaskList tasks(int count)
{
    std::vector<miravolt_api::ActionTask> made;
    for (int t = 0; t < count; ++t) {
        miravolt_api::ActionTask one = task(t + 1, t + 1, "Task " + std::to_string(t + 1));
        for (int a = 0; a < 10; ++a) {
            miravolt_api::ActionAssignment resource = assignment(0, "Resource " + std::to_string(a));
            *resource.mutable_estimatequantity() = decimalOf("2");
            *resource.mutable_estrate() = decimalOf("85.5");
            *one.add_actionassignments() = resource;
        }
        made.push_back(std::move(one));
    }
    return listOf(std::move(made));
}

void idle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void press(QWidget *editor, Qt::Key key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(editor, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(editor, &up);
}

void BM_DescriptionKeystroke(benchmark::State &state)
{
    const GateScope gate("4.4.3");
    TaskRecord record;
    record.open(miravolt_api::ObjectType_Action, tasks(int(state.range(0))));
    QWidget window;
    window.resize(1400, 900);
    auto *grid = new actions::NewEstimatesAndCostsDataTableForWorkStation(record.controller, {}, &window);
    grid->resize(window.size());
    window.show();
    idle();
    grid->state().toggle(0);
    idle();
    idle();
    auto *cell = grid->taskRows()[0]->findChild<form::BuildTextFieldCell *>(QStringLiteral("Resource_0"));
    if (!cell || !cell->editor()) {
        state.SkipWithError("no description cell");
        return;
    }
    QWidget *editor = cell->editor();
    editor->setFocus();
    idle();
    bool add = true;
    double pressing = 0, idling = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (add)
            press(editor, Qt::Key_A, QStringLiteral("a"));
        else
            press(editor, Qt::Key_Backspace, QString());
        add = !add;
        pressing += t.nsecsElapsed();
        t.restart();
        idle();
        idling += t.nsecsElapsed();
    }
    // The key event with the write it makes, and the event loop's work after it.
    state.counters["press_ms"] = pressing / 1e6 / double(state.iterations());
    state.counters["idle_ms"] = idling / 1e6 / double(state.iterations());
    benchmark::DoNotOptimize(grid->state().writes());
}

BENCHMARK(BM_DescriptionKeystroke)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto one = reporter.realTime("BM_DescriptionKeystroke/1/min_time:1.000");
    const auto large = reporter.realTime("BM_DescriptionKeystroke/200/min_time:1.000");
    if (one && large && *one > 0)
        std::printf("keystroke in a resource description, 200 tasks of 10 assignments / one task: %.2fx (goal: at most 3x)\n",
                    *large / *one);
    return 0;
}
