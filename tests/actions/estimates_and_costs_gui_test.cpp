// The tasks grids as the user sees them, over a fake record controller: the workstation grid's
// summary, columns, rows, menu, locks and resource table, and the narrow table.
#include "actions/build_task_row.h"
#include "actions/estimates_and_costs_data_table_for_mobile.h"
#include "actions/estimates_and_costs_state.h"
#include "actions/new_estimates_and_costs_data_table_for_work_station.h"
#include "actions/task_menu.h"

#include "form/combo_box.h"
#include "form/growing_text_edit.h"
#include "form/hierarchy_inputs.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/miravolt_data_table.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "shell/views/device_scaffold.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/action_assignment_extension.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "task_record_fixture.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace estimates_and_costs_gui_test {

using namespace miravolt_api;
using namespace task_testing;
using actions::BuildTaskRow;
using actions::NewEstimatesAndCostsDataTableForWorkStation;

// Reads the headings from the grid's model in column order, so a test sees missing or moved
// columns as a different list. Columns without a heading appear as empty strings.
QStringList headerTexts(lists::datatable::SFDataGridTable *table)
{
    QStringList texts;
    QAbstractItemModel *model = table->grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

// Finds a cell by its object name below the row. It gives null when there is none or when it has
// another type, so tests also use it to show that a cell is absent. Names in the resource table
// end in the assignment's index, as in "Estimate Rate_0".
template <typename W = QWidget>
W *cellOf(BuildTaskRow *row, const QString &name)
{
    return row->findChild<W *>(name);
}

// Two tasks with known sums. The estimate is 4 × 1250 = 5000 for the fitter plus 1 × 180 + 2.5 =
// 182.50 for the seal, 5182.50 together; the actual is 3 × 1250 = 3750 from the fitter alone. The
// seal has no unit and no actual values.
ActionTaskList demoTasks()
{
    ActionTask overhaul = task(1, 1, "Pump overhaul");
    ActionAssignment fitter = assignment(11, "Fitter");
    *fitter.mutable_estimatequantity() = decimalOf("4");
    *fitter.mutable_estrate() = decimalOf("1250");
    *fitter.mutable_actualquantity() = decimalOf("3");
    *fitter.mutable_actrate() = decimalOf("1250");
    ActionAssignment seal = assignment(12, "Mechanical seal");
    *seal.mutable_estimatequantity() = decimalOf("1");
    *seal.mutable_estrate() = decimalOf("180");
    *seal.mutable_estcpu() = decimalOf("2.5");
    *overhaul.add_actionassignments() = fitter;
    *overhaul.add_actionassignments() = seal;
    overhaul.mutable_duration()->set_value(6);
    // The clean-up has order 2 but comes first in the field, so a test can tell whether a table
    // sorts by order or keeps the field's sequence.
    return listOf({task(2, 2, "Site clean-up"), overhaul});
}

// Opens a record with the given tasks and builds a workstation grid over its controller. Tests
// then act through the widgets or the grid's state and read what was saved from record.written(),
// which is null until something is written.
class EstimatesAndCostsGuiTest : public ::testing::Test {
protected:
    NewEstimatesAndCostsDataTableForWorkStation *show(ObjectType type, ActionTaskList tasks,
                                                      std::vector<std::string> lock = {})
    {
        // The record is opened before the grid is built, so the grid finds its tasks and locks
        // when it is constructed.
        record.open(type, std::move(tasks), "", std::move(lock));
        actions::TaskGridServices services;
        // Supplies a single unit of measure, so the unit boxes have something to choose from
        // without a server.
        services.loadUnits = []() -> QCoro::Task<std::optional<CodeList>> {
            CodeList units;
            CodeListItem *each = units.add_items();
            each->set_codeid(1);
            each->set_description("Each");
            co_return units;
        };
        // The window owns its grid. Calling show() again in one test destroys the earlier window
        // with its grid and rows, so pointers taken from them must not be used afterwards.
        window = std::make_unique<QWidget>();
        window->resize(1400, 600);
        auto *grid = new NewEstimatesAndCostsDataTableForWorkStation(record.controller, services, window.get());
        grid->resize(window->size());
        window->show();
        testing_support::processPendingEvents();
        return grid;
    }

    TaskRecord record;
    GateScope gate{"4.4.3"};
    // Declared last and so destroyed first: the grid inside goes before the record whose
    // controller it uses.
    std::unique_ptr<QWidget> window;
};

// Walks from the summary through the task rows into the expanded resources, then changes one rate
// and follows it into the row total, the summary and the written record.
TEST_F(EstimatesAndCostsGuiTest, TheGridShowsTheTasksTheirTotalsAndAnExpandedResourceTable)
{
    auto *grid = show(ObjectType_Action, demoTasks());
    EXPECT_EQ(grid->estimatedTotal()->text(), "Estimated Total  $5182.50");
    EXPECT_EQ(grid->actualTotal()->text(), "Actual Total  $3750.00");
    EXPECT_TRUE(grid->actualTotal()->isVisible());
    // The summary is 70 high with its estimated and actual lines; a standard action, which shows
    // no actual, has 40.
    EXPECT_EQ(grid->summary()->height(), 70);
    EXPECT_EQ(headerTexts(grid->headerRow()->taskLine()),
              (QStringList{"", "", "Task Description", "Start Date", "Duration", "Estimated Total", "Actual Total"}));

    ASSERT_EQ(grid->taskRows().size(), 2u);
    // Sorted by Ordr.
    BuildTaskRow *overhaul = grid->taskRows()[0];
    BuildTaskRow *cleanUp = grid->taskRows()[1];
    EXPECT_FALSE(cellOf(cleanUp, "Expander")) << "no assignments, no expander";
    ASSERT_TRUE(cellOf(overhaul, "Expander"));
    EXPECT_EQ(cellOf<QLabel>(overhaul, "EstimatedTotal")->text(), "5,182.50");
    // A task without assignments shows an empty total, not 0.00.
    EXPECT_EQ(cellOf<QLabel>(cleanUp, "EstimatedTotal")->text(), "") << "no computable cost";

    QTest::mouseClick(cellOf<QToolButton>(overhaul, "Expander"), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(overhaul->resourceTable());
    // The four headings from Quantity to Total occur twice, first for the estimate and then for
    // the actual. The stacked header checked below sits above them.
    EXPECT_EQ(headerTexts(overhaul->resourceTable()),
              (QStringList{"", "Resource", "UOM", "Quantity", "Rate", "Cost Per Use", "Total", "Quantity", "Rate",
                           "Cost Per Use", "Total"}));
    ASSERT_TRUE(overhaul->resourceTable()->stackedHeader());
    testing_support::processPendingEvents();
    auto *rate = cellOf<form::BuildTextFieldCell>(overhaul, "Estimate Rate_0");
    ASSERT_TRUE(rate);
    // Cells show numbers with thousands separators and two decimals, while the summary texts have
    // no separators.
    EXPECT_EQ(rate->textController().text(), "1,250.00");
    auto *unit = cellOf<form::ComboBoxBase>(overhaul, "UOM_1");
    ASSERT_TRUE(unit);
    // The seal, index 1, has no unit, so the closed box shows its prompt.
    EXPECT_EQ(unit->closedText(), "Select");
    testing_support::saveScreenshot(window.get(), QStringLiteral("actions_estimates_and_costs_workstation"));

    // A typed rate is written when the cell loses focus; the totals follow, the editor stays.
    rate->model().setValue(QString());
    rate->model().edit(form::EditedText::caretAtEnd(QStringLiteral("100")));
    // Commits row 0 directly through the state, which stands in for leaving the cell.
    grid->state().commitRow(0);
    testing_support::processPendingEvents();
    // The pointer has to be the same as before the write. If the row rebuilt its cells after a
    // commit, the user would lose the editor along with its caret and focus.
    EXPECT_EQ(cellOf<form::BuildTextFieldCell>(overhaul, "Estimate Rate_0"), rate);
    EXPECT_EQ(cellOf<QLabel>(overhaul, "Estimate Total_0")->text(), "400.00");
    // 4 × 100 = 400 for the fitter plus the seal's unchanged 182.50.
    EXPECT_EQ(grid->estimatedTotal()->text(), "Estimated Total  $582.50");
    // The overhaul is item 0 of the written list although it was second in the opened one, so the
    // tasks are written in their sorted order.
    EXPECT_EQ(meta::ActionAssignmentExtension::estimateRate(record.written()->items(0).actionassignments(0)), 100.0);
}

// The same change made with real key presses, where the write is caused by the focus leaving the
// cell. The write must not throw the focus out of the row.
TEST_F(EstimatesAndCostsGuiTest, TabWritesTheRateAndMovesOnToTheNextCellOfTheRow)
{
    auto *grid = show(ObjectType_Action, demoTasks());
    window->activateWindow();
    // Keyboard focus needs an active window, and activation comes from the window system, so it
    // has to be waited for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->state().toggle(0);
    testing_support::processPendingEvents();
    // Looks the editor up afresh on each call, so the test does not depend on the same widget
    // staying alive across events.
    const auto rateEditor = [grid]() -> QWidget * {
        auto *rate = grid->taskRows()[0]->findChild<form::BuildTextFieldCell *>(QStringLiteral("Estimate Rate_0"));
        return rate ? rate->editor() : nullptr;
    };
    // Focus is requested again on each round until it holds, because an expanding row may still be
    // settling its widgets.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        QWidget *editor = rateEditor();
        if (editor && !editor->hasFocus())
            editor->setFocus();
        return editor && editor->hasFocus();
    }));
    testing_support::processPendingEvents();
    // A QPointer turns null if the editor is destroyed while events run, so the assertion below
    // catches that case.
    QPointer<QWidget> editor = rateEditor();
    ASSERT_TRUE(editor && editor->hasFocus());
    // Selects the present text first, so that the typed 80 replaces "1,250.00" and is not added to
    // it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("80"));
    EXPECT_FALSE(record.written()) << "a number is written when its cell is left";
    QTest::keyClick(editor, Qt::Key_Tab);

    // The row is written and shows its new total; the focus stays in the row, on the next cell.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        auto *total = grid->taskRows()[0]->findChild<QLabel *>(QStringLiteral("Estimate Total_0"));
        // The wait needs both the written record and the new total on screen: 4 × 80 = 320.
        return record.written() && total && total->text() == QStringLiteral("320.00");
    }));
    EXPECT_EQ(meta::ActionAssignmentExtension::estimateRate(record.written()->items(0).actionassignments(0)), 80.0);
    testing_support::processPendingEvents();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // Both conditions matter: the focus has left the rate cell, and it has landed somewhere inside
    // the same task row.
    EXPECT_NE(focused, rateEditor());
    EXPECT_TRUE(grid->taskRows()[0]->isAncestorOf(focused));
}

// Two grids share one controller in one window. Clicking the box in the first changes the columns
// and the check mark in both, so the choice is not kept per grid.
TEST_F(EstimatesAndCostsGuiTest, HideDurationDropsTheColumnFromEveryGrid)
{
    auto *first = show(ObjectType_Action, demoTasks());
    auto *second = new NewEstimatesAndCostsDataTableForWorkStation(record.controller, {}, window.get());
    second->show();
    testing_support::processPendingEvents();
    first->hideDurationBox()->click();
    testing_support::processPendingEvents();
    for (auto *grid : {first, second}) {
        EXPECT_FALSE(headerTexts(grid->headerRow()->taskLine()).contains("Duration"));
        EXPECT_FALSE(cellOf(grid->taskRows()[0], "Duration"));
        EXPECT_TRUE(grid->hideDurationBox()->isChecked());
    }
    // A second click on the first grid brings the column back, and the check is made on the
    // second.
    first->hideDurationBox()->click();
    testing_support::processPendingEvents();
    EXPECT_TRUE(headerTexts(second->headerRow()->taskLine()).contains("Duration"));
}

// Goes through the menu on a first row, on an unnamed task and on a standard action. Entries that
// cannot do anything must leave the record unwritten.
TEST_F(EstimatesAndCostsGuiTest, TheTaskMenuAndItsEntries)
{
    ActionTask unnamed = task(3, 3, "");
    auto *grid = show(ObjectType_Action, listOf({task(1, 1, "First"), task(2, 2, "Second"), unnamed}));
    BuildTaskRow *first = grid->taskRows()[0];
    QTest::mouseClick(cellOf<QToolButton>(first, "TaskMenuButton"), Qt::LeftButton);
    // The menu is a child state of the row: menu() gives it while it is open and null once it has
    // closed.
    ASSERT_TRUE(first->menu());
    EXPECT_EQ(first->menu()->texts(),
              (QStringList{"New Resource", "New Ad Hoc Resource", "Copy Rates to Actual",
                           "Copy Rates and Quantity to Actual", "Move Task Up", "Move Task Down", "Delete Task"}));
    testing_support::saveScreenshot(first->menu(), QStringLiteral("actions_estimates_and_costs_task_menu"));
    // "Move Task Up" on the first row only closes the menu.
    first->menu()->entry("Move Task Up")->click();
    testing_support::processPendingEvents();
    EXPECT_FALSE(first->menu());
    EXPECT_FALSE(record.written());

    // A task without a name: "New Ad Hoc Resource" does nothing and the menu stays open.
    BuildTaskRow *third = grid->taskRows()[2];
    // Opens the menu without a mouse click; the click path was covered on the first row.
    third->openMenu();
    third->menu()->entry("New Ad Hoc Resource")->click();
    testing_support::processPendingEvents();
    EXPECT_TRUE(third->menu());
    EXPECT_FALSE(record.written());
    // Uses the menu that stayed open after the entry that did nothing. The row is removed by this,
    // so the pointer to it is not used again.
    third->menu()->entry("Delete Task")->click();
    testing_support::processPendingEvents();
    ASSERT_EQ(grid->taskRows().size(), 2u);
    EXPECT_EQ(record.written()->items_size(), 2);

    // "New Task" adds a row below the others.
    QTest::mouseClick(grid->newTaskRow()->findChild<QPushButton *>("NewTaskButton"), Qt::LeftButton);
    testing_support::processPendingEvents();
    // Rows are fetched again from the grid after each change, because the list follows the tasks.
    ASSERT_EQ(grid->taskRows().size(), 3u);
    EXPECT_EQ(cellOf<form::BuildTextFieldCell>(grid->taskRows()[2], "TaskName")->textController().text(), "New Task");

    // A standard action: no copies, no actual column, its estimate headed "Total".
    auto *standard = show(ObjectType_StandardAction, listOf({task(1, 1, "First")}));
    EXPECT_EQ(headerTexts(standard->headerRow()->taskLine()),
              (QStringList{"", "", "Task Description", "Start Date", "Duration", "Total"}));
    EXPECT_FALSE(standard->actualTotal()->isVisible());
    EXPECT_EQ(standard->summary()->height(), 40);
    standard->taskRows()[0]->openMenu();
    // A standard action has no actual values, so there is nowhere to copy rates to and the entry
    // is left out.
    EXPECT_FALSE(standard->taskRows()[0]->menu()->texts().contains("Copy Rates to Actual"));
}

// Replaces the hierarchy browser with one that answers from a list. The first choice is refused
// with a message and the second becomes an assignment.
TEST_F(EstimatesAndCostsGuiTest, NewResourceTakesTheChosenNodeOrExplainsWhyNot)
{
    // The browser answers the resource library's root first (id 0), then the fitter.
    std::vector<ObjectHeader> answers(2);
    // The number of the first answer is never set and so reads as 0, which marks the root that may
    // not be chosen.
    answers[0].mutable_objectkey()->set_objecttype(ObjectType_Resource);
    answers[1].set_objectname("Fitter");
    answers[1].mutable_objectkey()->set_objecttype(ObjectType_ResourceL);
    answers[1].mutable_objectkey()->set_int32value(2);
    std::vector<QString> captions;
    // The browser is a global setting and the lambda refers to locals of this test, so the
    // previous one is put back at the end.
    const form::HierarchyBrowser previous = form::setHierarchyBrowser(
        [&](form::HierarchyBrowserRequest request) -> QCoro::Task<std::optional<form::HierarchySelection>> {
            captions.push_back(request.caption.value_or(QString()));
            // The caption has just been added, so the first call takes answer 0 and the second
            // answer 1. at() throws if the grid asks a third time.
            const ObjectHeader chosen = answers.at(captions.size() - 1);
            co_return form::HierarchySelection{chosen, QStringLiteral("Select")};
        });
    auto *grid = show(ObjectType_Action, listOf({task(1, 1, "Pump overhaul")}));
    BuildTaskRow *row = grid->taskRows()[0];
    row->openMenu();
    row->menu()->entry("New Resource")->click();
    testing_support::processPendingEvents();
    EXPECT_EQ(captions, std::vector<QString>{"Assign a resource"});
    QAbstractButton *ok = nullptr;
    // Searches for the button by name and keeps a visible one, since hidden widgets with the same
    // name do not show that a message is open.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>(QStringLiteral("Ok")))
        if (button->isVisible())
            ok = button;
    ASSERT_TRUE(ok) << "the validation message";
    bool explained = false;
    for (const QLabel *label : window->findChildren<QLabel *>())
        explained |= label->isVisible() && label->text().contains("The Resource Type cannot be selected.");
    EXPECT_TRUE(explained);
    testing_support::saveScreenshot(window.get(), QStringLiteral("actions_estimates_and_costs_validation_error"));
    // The message has to be closed before the menu is used again. The refused choice must not have
    // written anything.
    QTest::mouseClick(ok, Qt::LeftButton);
    testing_support::processPendingEvents();
    EXPECT_FALSE(record.written());

    row->openMenu();
    row->menu()->entry("New Resource")->click();
    // The write follows from a chain of asynchronous steps after the click, so it is waited for
    // instead of being checked after one pass of events.
    ASSERT_TRUE(lists_testing::waitUntil([&] { return record.written() != nullptr; }));
    EXPECT_EQ(record.written()->items(0).actionassignments(0).resourcedescription(), "Fitter");
    // The description and the id both come from the chosen header: "Fitter" and 2.
    EXPECT_EQ(record.written()->items(0).actionassignments(0).resourceid().value(), 2);
    form::setHierarchyBrowser(previous);
}

// Compares two locks. "Completed" closes the task menu, the task name and the new-task button,
// while "AtIssue" leaves the menu open and protects just parts of the assignments that were
// already saved.
TEST_F(EstimatesAndCostsGuiTest, ALockedActionLocksItsTasksAndSavedAssignments)
{
    auto *completed = show(ObjectType_Action, demoTasks(), {"Completed"});
    BuildTaskRow *row = completed->taskRows()[0];
    EXPECT_FALSE(cellOf(row, "TaskMenuButton")->isEnabled());
    EXPECT_TRUE(cellOf<form::BuildTextFieldCell>(row, "TaskName")->model().options().isReadOnly);
    EXPECT_FALSE(completed->newTaskRow()->findChild<QPushButton *>("NewTaskButton")->isEnabled());

    auto *issued = show(ObjectType_Action, demoTasks(), {"AtIssue"});
    // The row is taken again from the new grid, because the second show() destroyed the one it
    // pointed to.
    row = issued->taskRows()[0];
    EXPECT_TRUE(cellOf(row, "TaskMenuButton")->isEnabled());
    // The overhaul has assignments 0 and 1, so the new one gets index 2. Names ending in _0 below
    // mean a saved assignment and names ending in _2 the new one.
    issued->state().createAdHocAssignment(0);
    testing_support::processPendingEvents();
    testing_support::processPendingEvents();
    ASSERT_TRUE(row->resourceTable());
    const auto readOnly = [&](const QString &name) {
        auto *cell = cellOf<form::BuildTextFieldCell>(row, name);
        return cell ? cell->model().options().isReadOnly : false;
    };
    EXPECT_TRUE(readOnly("Estimate Rate_0")) << "a saved assignment's estimate";
    EXPECT_FALSE(readOnly("Actual Rate_0")) << "its actual stays editable";
    EXPECT_FALSE(readOnly("Estimate Rate_2")) << "a new assignment";
    // The delete column's name is a single blank, which gives the cell name " _0".
    EXPECT_FALSE(cellOf(row, " _0")->isEnabled()) << "a saved assignment's delete button";
    EXPECT_TRUE(cellOf(row, " _2")->isEnabled());
    EXPECT_TRUE(cellOf<form::ComboBoxBase>(row, "UOM_0")->options().isReadOnly);
    EXPECT_FALSE(cellOf<form::ComboBoxBase>(row, "UOM_2")->options().isReadOnly);
    testing_support::saveScreenshot(window.get(), QStringLiteral("actions_estimates_and_costs_at_issue"));
}

// Runs the same checks on both forms of the narrow table, the resizable grid and the plain one. A
// setting read when the table is built decides between them.
TEST_F(EstimatesAndCostsGuiTest, TheNarrowTableListsTasksAndAssignmentsReadOnly)
{
    // Changes the setting through the normal dispatch and runs it to its end, so the value is in
    // force before the next table is made.
    const auto resizable = [](bool on) {
        testing_support::runTask(
            meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(on))).wait());
    };
    // The fake store has to exist before the settings scope that uses it, and it outlives that
    // scope by being declared first.
    testing_support::FakePreferenceStore settingsFile;
    meta::ScopedSettingsStore settings{settingsFile};
    record.open(ObjectType_Action, demoTasks());
    for (const bool grid : {false, true}) {
        resizable(grid);
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto *table = new actions::EstimatesAndCostsDataTableForMobile(record.controller, window.get());
        table->resize(window->size());
        window->show();
        testing_support::processPendingEvents();
        // grid() is null when the plain table is in use, so this has to hold before the model is
        // fetched from one or the other.
        ASSERT_EQ(table->grid() != nullptr, grid);
        auto *model = grid ? table->grid()->dataSource() : table->plain()->dataSource();
        // Tasks and their assignments share one flat list: two tasks plus two assignments make
        // four rows.
        ASSERT_EQ(model->rowCount(), 4);
        QStringList first;
        for (int r = 0; r < 4; ++r)
            first << model->index(r, 0).data().toString().trimmed();
        // In the order of the field, whatever Ordr says.
        EXPECT_EQ(first, (QStringList{"Site clean-up", "Pump overhaul", "Fitter", "Mechanical seal"}));
        // Row 2 is the fitter, 4 × 1250.
        EXPECT_EQ(model->index(2, 1).data().toString(), "5,000.00");
        EXPECT_EQ(model->index(0, 1).data().toString(), "") << "a task without assignments";
        // The column's total is part of the heading, on a second line.
        EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Estimated ($)\n5182.50");
        EXPECT_FALSE(table->expandNote()->isVisible()) << "not inside a device scaffold";
        testing_support::saveScreenshot(window.get(), grid ? QStringLiteral("actions_estimates_and_costs_narrow_grid")
                                                           : QStringLiteral("actions_estimates_and_costs_narrow"));
    }
}

// Places the narrow table in a device scaffold with the desktop layout switched on. The note
// appears while the width is narrow and goes when it becomes wide.
TEST_F(EstimatesAndCostsGuiTest, ANarrowWindowWithTheDesktopLayoutAsksToBeWidened)
{
    testing_support::FakePreferenceStore settingsFile;
    meta::ScopedSettingsStore settings{settingsFile};
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(true))).wait());
    const widgets::ScopedLayoutState layout(false, false, widgets::DeviceWidth::Narrow);
    record.open(ObjectType_Action, demoTasks());
    actions::EstimatesAndCostsDataTableForMobile *table = nullptr;
    // The table is made by the scaffold through this builder, which also stores the pointer. It
    // stays null until the scaffold calls it, hence the assertion further down.
    auto scaffold = std::make_unique<shell::DeviceScaffold>(
        [&](QWidget *parent) { return table = new actions::EstimatesAndCostsDataTableForMobile(record.controller, parent); },
        shell::DeviceScaffold::Builder());
    scaffold->resize(600, 400);
    scaffold->show();
    testing_support::processPendingEvents();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->expandNote()->isVisible());
    EXPECT_EQ(table->expandNote()->text(), "Expand your screen to edit your fields");
    testing_support::saveScreenshot(scaffold.get(), QStringLiteral("actions_estimates_and_costs_narrow_note"));
    widgets::deviceWidth().set(widgets::DeviceWidth::Wide);
    // No events are run between the change of width and this check, so the note has to react
    // directly to the observable value.
    EXPECT_FALSE(table->expandNote()->isVisible());
}

} // namespace estimates_and_costs_gui_test
