// The tasks grids' rules and states without a display: the workstation grid over a fake record
// controller whose dispatched states are fed back, and the narrow table's lines and totals.
#include "actions/action_task_rules.h"
#include "actions/estimates_and_costs_mobile_state.h"
#include "actions/estimates_and_costs_state.h"

#include "api/session/session_dependencies.h"
#include "../record/fake_offline_data.h"

#include "form/text_formatters.h"
#include "meta/metadata/miravolt_attribute.h"
#include "meta/runtime/clock.h"
#include "meta/values/action_assignment_extension.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/date_format.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"
#include "meta/records/revision.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/test_record_state.h"
#include "task_record_fixture.h"
#include "widgets/observable_values.h"

#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

namespace estimates_and_costs_state_test {

using namespace miravolt_api;
using actions::ResourceColumn;
using Ext = meta::ActionAssignmentExtension;

using namespace task_testing;

TEST(ActionTaskRules, RowIdentitiesAndOrder)
{
    // The id goes into both the message and the row, as for a stored task, whose row takes over
    // its own id.
    const auto rows = [](std::vector<std::pair<int, int>> idsAndOrders) {
        std::vector<actions::ActionTaskRow> made;
        for (auto [id, order] : idsAndOrders)
            made.push_back({.task = task(id, order), .id = id});
        return made;
    };
    // The next order is one past the highest order, not the number of rows: orders 3 and 7 give 8,
    // where two rows would give 3. Without rows it starts at 1.
    EXPECT_EQ(actions::nextOrderId({}), 1);
    EXPECT_EQ(actions::nextOrderId(rows({{1, 3}, {2, 7}})), 8);
    EXPECT_EQ(actions::generateUniqueTaskId({}), 1);
    // The smallest gap is filled first: with 1, 2 and 4 taken the answer is 3, not 5.
    EXPECT_EQ(actions::generateUniqueTaskId(rows({{1, 1}, {2, 2}, {4, 3}})), 3);

    // Read from a list: sorted by Ordr; two unsaved tasks never share an id.
    ActionTaskList list;
    *list.add_items() = task(7, 5, "late");
    *list.add_items() = task(0, 1, "new one");
    *list.add_items() = task(0, 2, "new two");
    const auto read = actions::rowsOfTasks(list);
    ASSERT_EQ(read.size(), 3u);
    // The list holds Ordr 5, 1, 2 in that sequence, so the task added first must come out last.
    EXPECT_EQ(read[0].task.taskname(), "new one");
    EXPECT_EQ(read[2].id, 7);
    // Both of these tasks carry id 0, but assignments are added and changed by row id, so equal
    // row ids would make one task's edit land on another.
    EXPECT_NE(read[0].id, read[1].id);
}

TEST(ActionTaskRules, NumbersAndSummary)
{
    // Cells and totals format differently: a cell groups thousands and stays empty without a
    // value, a total has no grouping and falls back to 0.00.
    EXPECT_EQ(actions::formatNumber(1234.5), "1,234.50");
    EXPECT_EQ(actions::formatNumber(std::nullopt), "");
    EXPECT_EQ(actions::formatTotal(1234.5), "1234.50");
    EXPECT_EQ(actions::formatTotal(std::nullopt), "0.00");

    // The grid's decimal filter: a third decimal and a minus sign are refused, commas dropped.
    const form::TextFormatter filter = form::DecimalTextInputFormatter(2);
    // Plays one edit: the filter sees the text before and after with the caret at the end, and its
    // answer is the text that stands in the field.
    const auto typed = [&](const QString &before, const QString &after) {
        return filter(form::EditedText::caretAtEnd(before), form::EditedText::caretAtEnd(after)).text;
    };
    // A refused edit gives back the earlier text, so 1.255 leaves 1.25 and a lone minus leaves the
    // field empty.
    EXPECT_EQ(typed("1.25", "1.255"), "1.25");
    EXPECT_EQ(typed("", "-"), "");
    EXPECT_EQ(typed("1,23", "1,234"), "1234");

    // No computable cost: 0.00; a standard action has the estimate line alone, 40 high.
    std::vector<actions::ActionTaskRow> rows{{.task = task(1, 1), .id = 1}};
    ActionAssignment a = assignment(1);
    // The plain double alone is set. Under the 4.3.9 gate below it is the quantity, so the
    // estimate is 2 x 10 = 20.00 with no cost per use added.
    a.set_estquantity(2);
    *a.mutable_estrate() = decimalOf("10");
    *rows[0].task.add_actionassignments() = a;
    // Must be in force before the summaries are taken, because the version decides which quantity
    // field is read. From 4.4.0 this assignment would count as having no quantity.
    const GateScope gate("4.3.9");
    EXPECT_EQ(actions::taskSummary({}, true).estimated, "Estimated Total  $0.00");
    const actions::TaskSummary action = actions::taskSummary(rows, true);
    EXPECT_EQ(action.estimated, "Estimated Total  $20.00");
    EXPECT_EQ(action.actual, "Actual Total  $0.00");
    // The height follows the number of lines: 70 with the actual line, 40 for the estimate line
    // alone.
    EXPECT_EQ(action.height, 70);
    const actions::TaskSummary standard = actions::taskSummary(rows, false);
    EXPECT_EQ(standard.actual, "");
    EXPECT_EQ(standard.height, 40);
}

TEST(ActionTaskRules, CostRuleOverQuantityRateAndCostPerUse)
{
    struct Case {
        const char *version;
        std::optional<const char *> cpu, qty, rate;
        double oldQty;
        std::optional<double> expected;
    };
    // The rule is cost per use plus quantity times rate: 5 + 2 x 10 = 25. A missing cost per use
    // counts as nothing (20), but a missing quantity or rate gives no total at all rather than a
    // partial one. In the last case 5 + 3 x 10 = 35 shows that the decimal quantity 9 is ignored
    // before 4.4.0.
    for (const Case &c : std::vector<Case>{
             {"4.4.0", "5", "2", "10", 0, 25.0},
             {"4.4.0", std::nullopt, "2", "10", 0, 20.0},
             {"4.4.0", "5", std::nullopt, "10", 3, std::nullopt},
             {"4.4.0", "5", "2", std::nullopt, 0, std::nullopt},
             // Before 4.4.0 the quantity is the plain double, always present.
             {"4.3.9", "5", "9", "10", 3, 35.0},
         }) {
        const GateScope gate(c.version);
        ActionAssignment a;
        // An absent value leaves the field unset, which the rule tells apart from a zero.
        if (c.cpu)
            *a.mutable_estcpu() = decimalOf(*c.cpu);
        if (c.qty)
            *a.mutable_estimatequantity() = decimalOf(*c.qty);
        if (c.rate)
            *a.mutable_estrate() = decimalOf(*c.rate);
        // Set in each case, also from 4.4.0, where it must not stand in for a missing decimal: the
        // third case would otherwise come to 5 + 3 x 10 = 35 instead of no total.
        a.set_estquantity(c.oldQty);
        EXPECT_EQ(Ext::individualActionAssignmentTotalEstimateCost(a), c.expected) << c.version << " " << c.oldQty;
    }
}

TEST(ActionTaskRules, TaskLineAndResourceColumns)
{
    // Puts caption and header of each column into one text, so that a single comparison covers the
    // order, the count and both labels.
    const auto captions = [](const std::vector<actions::TaskLineColumn> &columns) {
        QStringList texts;
        for (const auto &column : columns)
            texts << column.caption + "=" + column.header;
        return texts.join('|');
    };
    EXPECT_EQ(captions(actions::taskLineColumns(true, true, false)),
              " =| =|Task Description=Task Description|Start Date=Start Date|Duration=Duration|"
              "Estimated Total=Estimated Total|Actual Total=Actual Total");
    // The third argument takes the Duration column away and leaves the others in place.
    EXPECT_EQ(captions(actions::taskLineColumns(true, true, true)),
              " =| =|Task Description=Task Description|Start Date=Start Date|Estimated Total=Estimated Total|"
              "Actual Total=Actual Total");
    // With the first two arguments off, the start date, duration and actual columns go. The
    // remaining total keeps its caption but has the shorter header "Total".
    EXPECT_EQ(captions(actions::taskLineColumns(false, false, false)),
              " =| =|Task Description=Task Description|Estimated Total=Total");

    // The columns that fall away have a band of their own: without actuals a single band is left,
    // with them "Actual" is the second.
    EXPECT_EQ(actions::resourceColumns(true).size(), 11u);
    EXPECT_EQ(actions::resourceColumns(false).size(), 7u);
    EXPECT_EQ(actions::resourceBands(false).size(), 1u);
    EXPECT_EQ(actions::resourceBands(true)[1].first, "Actual");
}

// Each case types a text into a cell and reads the cell back, so that parsing, the choice of field
// by version and formatting are checked together.
TEST(ActionTaskRules, TypedCellTexts)
{
    struct Case {
        const char *version;
        ResourceColumn column;
        QString text;
        // The cell's text afterwards.
        QString shown;
    };
    // Both forms of each quantity are filled with the same number. The cases can then show what a
    // rejected or empty text leaves behind on either side of 4.4.0.
    ActionAssignment start;
    *start.mutable_estimatequantity() = decimalOf("3");
    *start.mutable_actualquantity() = decimalOf("4");
    start.set_estquantity(3);
    start.set_actquantity(4);
    *start.mutable_estrate() = decimalOf("12.5");
    // What an empty text does depends on version and column. From 4.4.0 it clears the cell. Before
    // that an estimate quantity becomes 0.00, while an actual quantity keeps its 4.00. Text that
    // is no number, such as "abc", keeps the old value.
    for (const Case &c : std::vector<Case>{
             {"4.4.0", ResourceColumn::EstimateQuantity, "", ""},
             {"4.4.0", ResourceColumn::EstimateQuantity, "1234.5", "1,234.50"},
             {"4.4.0", ResourceColumn::ActualQuantity, "", ""},
             {"4.3.9", ResourceColumn::EstimateQuantity, "", "0.00"},
             {"4.3.9", ResourceColumn::EstimateQuantity, "abc", "3.00"},
             {"4.3.9", ResourceColumn::ActualQuantity, "", "4.00"},
             {"4.3.9", ResourceColumn::ActualQuantity, "7", "7.00"},
             {"4.4.0", ResourceColumn::EstimateRate, "", ""},
             {"4.4.0", ResourceColumn::EstimateRate, "40", "40.00"},
             {"4.4.0", ResourceColumn::ActualCostPerUse, "2.5", "2.50"},
         }) {
        const GateScope gate(c.version);
        // Taken from the gate just set, so that the text is written to and read from the same form
        // of the quantity that the version uses.
        const bool decimals = meta::apiVersionAtLeast("4.4.0");
        // A fresh copy for each case, since the text is applied in place and would otherwise carry
        // over into the next one.
        ActionAssignment a = start;
        actions::applyAssignmentText(a, c.column, c.text, decimals);
        EXPECT_EQ(actions::assignmentCellText(a, c.column, decimals), c.shown)
            << c.version << " " << int(c.column) << " '" << c.text.toStdString() << "'";
    }
    {
        // A cleared estimate quantity from 4.4.0 leaves no estimated total.
        const GateScope gate("4.4.0");
        ActionAssignment a = start;
        actions::applyAssignmentText(a, ResourceColumn::EstimateQuantity, "", true);
        EXPECT_FALSE(a.has_estimatequantity());
        // The rate of 12.5 is still there, but without a quantity the total is empty, not 0.00.
        EXPECT_EQ(actions::assignmentCellText(a, ResourceColumn::EstimateTotal, true), "");
    }

    ActionTask t;
    t.mutable_duration()->set_value(2);
    // A duration cannot be cleared by typing: an empty text is treated like an unreadable one and
    // the stored 2 stays.
    for (const QString &text : {QString("x"), QString(), QString("1.2.3")}) {
        actions::applyDurationText(t, text);
        EXPECT_EQ(t.duration().value(), 2) << text.toStdString();
    }
    actions::applyDurationText(t, "4.5");
    EXPECT_EQ(actions::durationText(t), "4.50");
}

TEST(ActionTaskRules, ResourceDefaultsUnitsAndCopies)
{
    ResourceRecord resource;
    // The two amounts have different scales: the cost per use is held in hundredths, so 250
    // becomes 2.5, while the standard rate of 40 is taken over unchanged.
    resource.mutable_costperuse()->set_value(250);
    resource.mutable_standardrate()->set_value(40);
    resource.mutable_uom()->set_value(3);
    ActionAssignment fromResource;
    // The last argument tells a change of resource (true) from a new assignment (false). It
    // matters when the resource has no rate, as shown below.
    actions::applyResourceDefaults(fromResource, resource, ObjectType_ResourceL, false);
    EXPECT_EQ(Ext::estimateCPU(fromResource), 2.5);
    EXPECT_EQ(Ext::estimateRate(fromResource), 40.0);
    EXPECT_EQ(fromResource.materialunits(), 3);
    EXPECT_EQ(fromResource.resourcetype(), ObjectType_ResourceL);

    // Without a rate: an empty decimal on a change (shown 0.00), unset on a new assignment.
    ResourceRecord noRate;
    // Starts from an assignment that already has the rate 40, so that the change has something to
    // overwrite. An old resource's rate must not survive under a new one that has none.
    ActionAssignment changed = fromResource;
    actions::applyResourceDefaults(changed, noRate, std::nullopt, true);
    EXPECT_TRUE(changed.has_estrate());
    EXPECT_EQ(actions::assignmentCellText(changed, ResourceColumn::EstimateRate, true), "0.00");
    ActionAssignment added;
    actions::applyResourceDefaults(added, noRate, std::nullopt, false);
    EXPECT_FALSE(added.has_estrate());
    EXPECT_EQ(actions::assignmentCellText(added, ResourceColumn::EstimateRate, true), "");

    // The code ids 1 and 3 have a gap, so a position in the list cannot be mistaken for an id:
    // unit 3 sits at position 1.
    CodeList units;
    for (auto [id, name] : std::vector<std::pair<int, const char *>>{{1, "Each"}, {3, "Metre"}}) {
        CodeListItem *item = units.add_items();
        item->set_codeid(id);
        item->set_description(name);
    }
    struct UnitCase {
        ObjectType type;
        int resourceId;
        int unit;
        bool withList;
        bool hour;
        std::optional<std::size_t> selected;
    };
    // The fixed hour appears for the L and E types when a resource is set and the stored unit
    // selects nothing, be it an unknown code (9) or no list at all. A unit found in the list wins
    // over the hour. Without a resource id, or for the M type, an unknown unit gives neither an
    // hour nor a selection.
    for (const UnitCase &c : std::vector<UnitCase>{{ObjectType_ResourceL, 2, 9, true, true, std::nullopt},
                                                   {ObjectType_ResourceE, 12, 0, false, true, std::nullopt},
                                                   {ObjectType_ResourceL, 2, 3, true, false, 1},
                                                   {ObjectType_ResourceL, 0, 9, true, false, std::nullopt},
                                                   {ObjectType_ResourceM, 22, 9, true, false, std::nullopt}}) {
        ActionAssignment a;
        a.set_resourcetype(c.type);
        a.mutable_resourceid()->set_value(c.resourceId);
        a.set_materialunits(c.unit);
        const actions::UnitCell cell =
            actions::unitCell(a, c.withList ? std::optional<CodeList>(units) : std::nullopt);
        EXPECT_EQ(cell.fixedHour, c.hour) << c.type << " " << c.unit;
        EXPECT_EQ(cell.selected, c.selected) << c.type << " " << c.unit;
    }

    ActionTask t;
    // The first assignment has its estimate quantity in both forms. The second has no estimated
    // rate, an actual rate of 99 and a quantity in the plain double alone, so the two react
    // differently to each way of copying.
    ActionAssignment withEstimates = assignment(1);
    *withEstimates.mutable_estrate() = decimalOf("40");
    *withEstimates.mutable_estcpu() = decimalOf("2.5");
    withEstimates.set_estquantity(6);
    *withEstimates.mutable_estimatequantity() = decimalOf("6");
    ActionAssignment withoutRate = assignment(2);
    *withoutRate.mutable_actrate() = decimalOf("99");
    withoutRate.set_estquantity(2);
    *t.add_actionassignments() = withEstimates;
    *t.add_actionassignments() = withoutRate;
    // The copy works in place, so each call below gets its own copy of the prepared task.
    ActionTask rates = t;
    // With the second argument false the rates and cost per use are copied and the quantities are
    // left alone.
    actions::copyRatesToActual(rates, false, true);
    EXPECT_EQ(Ext::actualRate(rates.actionassignments(0)), 40.0);
    EXPECT_EQ(Ext::actualCPU(rates.actionassignments(0)), 2.5);
    EXPECT_FALSE(rates.actionassignments(1).has_actrate()) << "no estimate clears the actual rate";
    EXPECT_FALSE(rates.actionassignments(0).has_actualquantity());
    ActionTask old = t;
    // Now the quantities are copied too, and with the last argument false they go from plain
    // double to plain double, giving 6 and 2.
    actions::copyRatesToActual(old, true, false);
    EXPECT_EQ(old.actionassignments(0).actquantity(), 6);
    EXPECT_EQ(old.actionassignments(1).actquantity(), 2);
    ActionTask decimals = t;
    actions::copyRatesToActual(decimals, true, true);
    EXPECT_EQ(Ext::actualQty(decimals.actionassignments(0)), 6.0);
    // The second assignment has no decimal estimate. Its plain double of 2 is not used instead, so
    // the actual quantity stays unset.
    EXPECT_FALSE(decimals.actionassignments(1).has_actualquantity());
}

TEST(ActionTaskRules, LocksOfTheRecord)
{
    struct Case {
        std::vector<std::string> status;
        bool tasksLocked, savedEstimateLocked, newEstimateLocked, savedAssignmentLocked;
    };
    // The assignment id decides: a nonzero id is a saved assignment, 0 is one not yet saved, and
    // the locks treat them differently.
    const ActionAssignment saved = assignment(5);
    const ActionAssignment unsaved = assignment(0);
    // Three levels: no status locks nothing; a completed or read-only record locks the tasks and
    // all estimates; an action at issue or awaiting approval locks what is already saved but
    // leaves the tasks and the estimates of new assignments open.
    for (const Case &c : std::vector<Case>{{{}, false, false, false, false},
                                           {{"Completed"}, true, true, true, true},
                                           {{"read only"}, true, true, true, true},
                                           {{"AtIssue"}, false, true, false, true},
                                           {{"AtRequestApproval"}, false, true, false, true}}) {
        auto lock = std::make_shared<Lock>();
        for (const std::string &s : c.status)
            lock->add_status(s);
        const actions::TaskLocks locks = actions::TaskLocks::of(lock);
        const std::string name = c.status.empty() ? "none" : c.status.front();
        EXPECT_EQ(locks.tasksLocked(), c.tasksLocked) << name;
        EXPECT_EQ(locks.estimateLocked(saved), c.savedEstimateLocked) << name;
        EXPECT_EQ(locks.estimateLocked(unsaved), c.newEstimateLocked) << name;
        EXPECT_EQ(locks.assignmentLocked(saved), c.savedAssignmentLocked) << name;
        // Holds for every status in the table, even for a completed record, where the estimate of
        // the same unsaved assignment is locked.
        EXPECT_FALSE(locks.assignmentLocked(unsaved)) << name;
    }
}

// A record whose form holds the task field, its dispatched states fed back.
class TasksGridTest : public ::testing::Test {
protected:
    void open(ObjectType type, ActionTaskList tasks, std::string field = "", std::vector<std::string> lock = {})
    {
        // The grid goes before the record is opened anew, because it was built over the controller
        // that is replaced below. A test may therefore call this more than once.
        state.reset();
        record.open(type, std::move(tasks), std::move(field), std::move(lock));
        controller = record.controller;
        // Borrowed from the record, which owns it, so it has to be fetched again after each
        // opening.
        feed = record.feed.get();
    }

    // The returned reference points into the fixture. Another call of this method or of open
    // destroys that grid, so earlier references must not be used afterwards.
    actions::EstimatesAndCostsState &grid(actions::TaskGridServices services = {})
    {
        state = std::make_unique<actions::EstimatesAndCostsState>(controller, std::move(services));
        return *state;
    }

    // The shared pointer lets a test keep one written list and compare it with a later one, by
    // content or by the address of its messages. It can be null, so tests check it before relying
    // on it.
    std::shared_ptr<const ActionTaskList> written(const std::string &field = "Tasks") const
    {
        return record.written(field);
    }

    // Gives "name:order" for each task in list order, so one comparison covers which tasks are
    // left, their sequence and their Ordr values.
    static std::vector<std::string> names(const ActionTaskList &list)
    {
        std::vector<std::string> texts;
        for (const ActionTask &t : list.items())
            texts.push_back(t.taskname() + ":" + std::to_string(t.ordr()));
        return texts;
    }

    // A fixed time makes the start date of a new task predictable to the second.
    testing_support::FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC)};
    TaskRecord record;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    testing_support::ScopedRecordStateFeed *feed = nullptr;
    // Declared after the record and the controller so that it is destroyed before them.
    std::unique_ptr<actions::EstimatesAndCostsState> state;
    // The newest version the tests need: resources, their headers and decimal quantities are all
    // in use. A test lowers it to see the older behaviour.
    GateScope gate{"4.4.3"};
};

TEST_F(TasksGridTest, TheFieldOfTheRecordTypeAndAFormWithoutIt)
{
    // The tasks are stored against their Ordr, so the first row shows that the grid sorts them.
    open(ObjectType_StandardAction, listOf({task(1, 2, "second"), task(2, 1, "first")}));
    auto &standard = grid();
    ASSERT_TRUE(standard.hasField());
    ASSERT_EQ(standard.rows().size(), 2u);
    EXPECT_EQ(standard.rows()[0].task.taskname(), "first");
    EXPECT_FALSE(standard.isAction());

    // An action whose form has "ActionTaskList" but no "Tasks": an empty grid that writes nothing.
    open(ObjectType_Action, listOf({task(1, 1)}), "ActionTaskList");
    auto &action = grid();
    EXPECT_FALSE(action.hasField());
    EXPECT_TRUE(action.rows().empty());
    // Without the field there is nowhere to write, so the call must leave both the grid and the
    // record alone.
    action.createNewTask();
    EXPECT_TRUE(feed->dispatched.empty());
}

TEST_F(TasksGridTest, NewTasksAreWrittenAsFreshCopiesInRowOrder)
{
    // The orders 3 and 7 make the new task's order 8, while the ids 3 and 7 leave 1 as the
    // smallest free row id. The two numbers come from separate rules.
    open(ObjectType_Action, listOf({task(3, 3, "A"), task(7, 7, "B")}));
    auto &g = grid();
    int rowsChanged = 0;
    QObject::connect(&g, &actions::EstimatesAndCostsState::rowsChanged, [&] { ++rowsChanged; });
    g.createNewTask();
    EXPECT_EQ(rowsChanged, 1);
    const auto list = written();
    ASSERT_TRUE(list);
    EXPECT_EQ(names(*list), (std::vector<std::string>{"A:3", "B:7", "New Task:8"}));
    const ActionTask &added = list->items(2);
    // The message keeps id 0, which marks the task as not yet saved. The free id 1 belongs to the
    // row alone and is not written.
    EXPECT_EQ(added.taskid(), 0);
    EXPECT_EQ(added.startdate().seconds(), meta::dateTimeToTimestamp(meta::clock().now()).seconds());
    EXPECT_EQ(g.rows()[2].id, 1) << "the smallest free id";

    // Editing the row later leaves the message handed to the record as it was.
    g.editTaskName(2, "Renamed");
    EXPECT_EQ(list->items(2).taskname(), "New Task");
    // Editing the name changes just the row. The commit puts a new list into the record, while the
    // list held from before keeps "New Task".
    g.commitRow(2);
    EXPECT_EQ(written()->items(2).taskname(), "Renamed");
    EXPECT_EQ(list->items(2).taskname(), "New Task");

    // An empty grid: Ordr 1 and row id 1.
    open(ObjectType_Action, {});
    auto &empty = grid();
    empty.createNewTask();
    EXPECT_EQ(empty.rows()[0].id, 1);
    EXPECT_EQ(written()->items(0).ordr(), 1);
}

TEST_F(TasksGridTest, DeletingTasks)
{
    // The two unsaved tasks share id 0 and the start date, so neither can tell them apart.
    // Deleting one must still leave the other.
    ActionTask first = task(0, 1, "unsaved");
    ActionTask second = task(0, 2, "also unsaved");
    *first.mutable_startdate() = meta::dateTimeToTimestamp(meta::clock().now());
    *second.mutable_startdate() = first.startdate();
    // Two rows of one stored task (as a merged list may hold).
    open(ObjectType_Action, listOf({first, second, task(5, 3, "saved"), task(5, 4, "saved again")}));
    auto &g = grid();
    g.deleteTaskRow(0);
    // The orders of the remaining tasks are not closed up: 2, 3 and 4 stay as they were.
    EXPECT_EQ(names(*written()), (std::vector<std::string>{"also unsaved:2", "saved:3", "saved again:4"}));
    // For a saved task the stored id counts: both rows of task 5 go at once, unlike the two
    // unsaved tasks with their common id 0.
    g.deleteTaskRow(1);
    EXPECT_EQ(names(*written()), (std::vector<std::string>{"also unsaved:2"}));
    g.deleteTaskRow(0);
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->items_size(), 0) << "an empty list, not a cleared field";
    EXPECT_TRUE(g.rows().empty());
}

TEST_F(TasksGridTest, MovingTasksExchangesTheirOrder)
{
    // Orders with gaps show that a move swaps two existing values: renumbering would give 1, 2, 3
    // instead of 10, 20, 30.
    open(ObjectType_Action, listOf({task(1, 10, "A"), task(2, 20, "B"), task(3, 30, "C")}));
    auto &g = grid();
    g.moveTaskUp(0);
    g.moveTaskDown(2);
    EXPECT_TRUE(feed->dispatched.empty()) << "the first row up and the last down change nothing";
    g.moveTaskDown(0);
    EXPECT_EQ(names(*written()), (std::vector<std::string>{"B:10", "A:20", "C:30"}));
    // Row numbers refer to the order after the last move. Row 2 is C, which takes 20 from A and
    // gives it 30.
    g.moveTaskUp(2);
    EXPECT_EQ(names(*written()), (std::vector<std::string>{"B:10", "C:20", "A:30"}));
    EXPECT_EQ(g.rows()[2].task.taskname(), "A");
}

TEST_F(TasksGridTest, ALockedActionAddsNoTask)
{
    for (const char *status : {"Completed", "Read Only"}) {
        open(ObjectType_Action, listOf({task(1, 1)}), "", {status});
        auto &g = grid();
        EXPECT_TRUE(g.locks().tasksLocked());
        g.createNewTask();
        EXPECT_TRUE(feed->dispatched.empty()) << status;
    }
    open(ObjectType_Action, listOf({task(1, 1)}), "", {"AtIssue"});
    auto &issued = grid();
    issued.createNewTask();
    EXPECT_EQ(written()->items_size(), 2) << "an action at issue keeps its task cells";
}

TEST_F(TasksGridTest, AssignmentsFromResourcesTakeTheirDefaults)
{
    open(ObjectType_Action, listOf({task(1, 1, "Pump overhaul")}));
    // Collects the ids asked for, so that the end of the test can show that no resource was
    // requested at all.
    std::vector<std::int32_t> asked;
    actions::TaskGridServices services;
    // Three kinds of answer: resource 2 has defaults, resource 4 has a record without values, and
    // any other id has no record. The last two must lead to different results.
    services.getResource = [&](std::int32_t id) -> QCoro::Task<std::optional<ResourceRecord>> {
        asked.push_back(id);
        if (id == 4)
            co_return ResourceRecord();
        if (id != 2)
            co_return std::nullopt;
        ResourceRecord r;
        r.mutable_costperuse()->set_value(250);
        r.mutable_standardrate()->set_value(40);
        r.mutable_uom()->set_value(3);
        co_return r;
    };
    // Resource 2 alone has a header. The assignment's resource type comes from the parent key in
    // it.
    services.fetchHeader = [](ObjectKey key) -> QCoro::Task<std::optional<ObjectHeader>> {
        if (key.int32value() != 2)
            co_return std::nullopt;
        ObjectHeader header;
        header.mutable_parentkey()->set_objecttype(ObjectType_ResourceL);
        co_return header;
    };
    services.nodeByKey = [](const ObjectKey &key) -> std::optional<ObjectHeader> {
        ObjectHeader node;
        node.set_objectname(key.int32value() == 3 ? "Electrician" : "Fitter");
        return node;
    };
    auto &g = grid(services);
    ObjectHeader fitter;
    fitter.set_objectname("Fitter");
    fitter.mutable_objectkey()->set_objecttype(ObjectType_ResourceL);
    fitter.mutable_objectkey()->set_int32value(2);
    // The assignment is created in a coroutine that waits for the resource and its header. Running
    // it to the end here means the written list can be read on the next line.
    testing_support::runTask(g.createAssignment(g.rows()[0].id, fitter));
    ASSERT_EQ(written()->items(0).actionassignments_size(), 1);
    const ActionAssignment a = written()->items(0).actionassignments(0);
    EXPECT_EQ(a.assignmentid(), 0);
    EXPECT_EQ(a.resourcedescription(), "Fitter");
    EXPECT_EQ(a.resourceid().value(), 2);
    EXPECT_EQ(Ext::estimateCPU(a), 2.5);
    EXPECT_EQ(Ext::estimateRate(a), 40.0);
    EXPECT_EQ(a.resourcetype(), ObjectType_ResourceL);
    EXPECT_TRUE(g.rows()[0].isExpanded);

    // Another resource without defaults keeps the rates; the description follows the node.
    testing_support::runTask(g.changeResource(g.rows()[0].id, 0, fitter.objectkey()));
    ObjectKey electrician = fitter.objectkey();
    electrician.set_int32value(3);
    testing_support::runTask(g.changeResource(g.rows()[0].id, 0, electrician));
    const ActionAssignment c = written()->items(0).actionassignments(0);
    // The name comes from the node lookup by the new key, since a change of resource is given a
    // key without a name.
    EXPECT_EQ(c.resourcedescription(), "Electrician");
    EXPECT_EQ(c.resourceid().value(), 3);
    EXPECT_EQ(Ext::estimateRate(c), 40.0) << "no record: no defaults";
    // A resource without a rate and without a header: an empty rate, the library's type.
    ObjectKey bare = fitter.objectkey();
    bare.set_int32value(4);
    // An empty record is not the same as none: it replaces the rate of 40 by an empty decimal and
    // the unit 3 by 0, where resource 3 without a record left the rate as it was.
    testing_support::runTask(g.changeResource(g.rows()[0].id, 0, bare));
    const ActionAssignment d = written()->items(0).actionassignments(0);
    EXPECT_TRUE(d.has_estrate());
    EXPECT_EQ(Ext::estimateRate(d), 0.0);
    EXPECT_EQ(d.resourcetype(), ObjectType_Resource);
    EXPECT_EQ(d.materialunits(), 0);

    // Before 4.4.3 no header is read; before 4.3.7 no resource either.
    gate.set("4.3.7");
    // The key itself names a resource type, but without the header the assignment's type stays at
    // none.
    testing_support::runTask(g.createAssignment(g.rows()[0].id, fitter));
    EXPECT_EQ(written()->items(0).actionassignments(1).resourcetype(), ObjectType_None);
    gate.set("4.3.6");
    // Forgets the earlier requests, so that the check below covers the call under 4.3.6 alone.
    asked.clear();
    testing_support::runTask(g.createAssignment(g.rows()[0].id, fitter));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(written()->items(0).actionassignments(2).has_estrate());
}

TEST_F(TasksGridTest, AdHocAssignmentsCellsAndDeletion)
{
    open(ObjectType_Action, listOf({task(1, 1, ""), task(2, 2, "Pump overhaul")}));
    auto &g = grid();
    EXPECT_FALSE(g.createAdHocAssignment(0)) << "a task without a name";
    EXPECT_TRUE(feed->dispatched.empty());
    // The expander depends on the task having assignments: hidden here, shown after the first is
    // added and hidden again after the last is deleted.
    EXPECT_FALSE(g.showsExpander(1));
    ASSERT_TRUE(g.createAdHocAssignment(1));
    EXPECT_EQ(written()->items(1).actionassignments(0).resourcedescription(), "New Resource");
    EXPECT_TRUE(g.showsExpander(1));

    // Number cells write when they lose focus; the description on every keystroke.
    const std::size_t before = feed->dispatched.size();
    // The rate stays in the row until the commit, which here plays the cell losing focus. The
    // unchanged number of dispatched states proves that nothing was written yet.
    g.editAssignment(1, 0, ResourceColumn::EstimateRate, "40");
    EXPECT_EQ(feed->dispatched.size(), before);
    g.commitRow(1);
    EXPECT_EQ(Ext::estimateRate(written()->items(1).actionassignments(0)), 40.0);
    // An empty description is written as typed, but it then bars adding a further resource to the
    // task.
    g.editAssignment(1, 0, ResourceColumn::Resource, "");
    EXPECT_EQ(written()->items(1).actionassignments(0).resourcedescription(), "");
    EXPECT_FALSE(g.mayAddResource(1)) << "an assignment without a description";

    g.deleteAssignment(1, 0);
    EXPECT_EQ(written()->items(1).actionassignments_size(), 0);
    // Deleting the last assignment also folds the row, as there is nothing left to show below it.
    EXPECT_FALSE(g.rows()[1].isExpanded);
    EXPECT_FALSE(g.showsExpander(1));
}

TEST_F(TasksGridTest, AWriteSharesTheTasksItDidNotChangeAndComparesAsTheWholeList)
{
    ActionTask pump = task(1, 1, "Pump overhaul");
    *pump.add_actionassignments() = assignment(0, "Fitter");
    open(ObjectType_Action, listOf({pump, task(2, 2, "B"), task(3, 3, "C")}));
    auto &g = grid();
    // Description edits write at once, so each of these calls produces a list of its own to
    // compare.
    g.editAssignment(0, 0, ResourceColumn::Resource, "Fitters");
    const auto first = written();
    ASSERT_TRUE(first);
    g.editAssignment(0, 0, ResourceColumn::Resource, "Fitters!");
    const auto second = written();
    EXPECT_NE(&second->items(0), &first->items(0)) << "the edited task is a new message";
    // The addresses are compared, not the contents: unchanged tasks are the same messages in both
    // lists. A message once written must therefore not be modified in place, or the earlier lists
    // would change with it.
    EXPECT_EQ(&second->items(1), &first->items(1));
    EXPECT_EQ(&second->items(2), &first->items(2));
    EXPECT_EQ(first->items(0).actionassignments(0).resourcedescription(), "Fitters") << "the earlier list as it was";
    EXPECT_EQ(second->items(0).actionassignments(0).resourcedescription(), "Fitters!");

    // Typed back to the stored text: the record holds no change of the field any more.
    g.editAssignment(0, 0, ResourceColumn::Resource, "Fitter");
    // The new list is another object but equal in content to the stored one, and that is enough
    // for the change to be dropped.
    EXPECT_TRUE(feed->dispatched.back()->objectRecord().changes().empty());

    // A move changes the two tasks it exchanges, not the third.
    g.moveTaskDown(0);
    const auto moved = written();
    EXPECT_EQ(names(*moved), (std::vector<std::string>{"B:1", "Pump overhaul:2", "C:3"}));
    // C is still the message from the second list, although other writes lie between the two.
    EXPECT_EQ(&moved->items(2), &second->items(2));
    // Row 1 is where the pump task stands after the move, so this undoes it exactly.
    g.moveTaskUp(1);
    EXPECT_TRUE(feed->dispatched.back()->objectRecord().changes().empty()) << "moved back: the stored order";
    EXPECT_EQ(names(*moved), (std::vector<std::string>{"B:1", "Pump overhaul:2", "C:3"}));
}

TEST_F(TasksGridTest, ASavedAssignmentOfAnActionAtIssueKeepsItsResource)
{
    ActionTask t = task(1, 1, "Pump overhaul");
    *t.add_actionassignments() = assignment(9);
    open(ObjectType_Action, listOf({t}), "", {"AtIssue"});
    auto &g = grid();
    // Assignment 9 is saved and the action is at issue, so the call is ignored and nothing reaches
    // the record.
    g.deleteAssignment(0, 0);
    EXPECT_TRUE(feed->dispatched.empty());
    ASSERT_TRUE(g.createAdHocAssignment(0));
    // Index 1 is the assignment just added. It has not been saved, so the lock on saved
    // assignments does not cover it.
    g.deleteAssignment(0, 1);
    EXPECT_EQ(written()->items(0).actionassignments_size(), 1) << "a new assignment may go";
}

TEST_F(TasksGridTest, UnitsArriveLaterAndAFailureLeavesNone)
{
    open(ObjectType_Action, {});
    actions::TaskGridServices services;
    services.loadUnits = []() -> QCoro::Task<std::optional<CodeList>> {
        CodeList list;
        list.add_items()->set_description("Each");
        co_return list;
    };
    auto &g = grid(services);
    // The grid starts loading its units when it is built, and the answer arrives through the event
    // loop, so the events have to run before the list can be seen.
    testing_support::processPendingEvents();
    ASSERT_TRUE(g.units());
    EXPECT_EQ(g.units()->items(0).description(), "Each");
    services.loadUnits = []() -> QCoro::Task<std::optional<CodeList>> { co_return std::nullopt; };
    EXPECT_FALSE(grid(services).units());
}

TEST_F(TasksGridTest, TheNarrowTableListsTasksThenTheirAssignments)
{
    // The orders 9, 1 and 5 differ from the list order on purpose: the narrow table keeps the
    // tasks as they stand in the list, whereas the grid sorts by Ordr.
    ActionTask two = task(1, 9, "Overhaul");
    ActionAssignment fitter = assignment(1, "Fitter");
    *fitter.mutable_estimatequantity() = decimalOf("2");
    *fitter.mutable_estrate() = decimalOf("40");
    *two.add_actionassignments() = fitter;
    *two.add_actionassignments() = assignment(2, "Seal");
    ActionTask one = task(2, 1, "Inspect");
    *one.add_actionassignments() = assignment(3, "Crane");
    open(ObjectType_Action, listOf({two, one, task(3, 5, "Empty")}));
    actions::EstimatesAndCostsMobileState table(controller);
    QStringList shown;
    for (const actions::ActionCostLine &line : table.lines())
        shown << (line.isTask() ? "T:" : "A:") + line.description() + "=" + line.estimated();
    // Fitter costs 2 x 40 = 80.00. Seal has no computable cost and shows an empty text, yet does
    // not spoil the sum of its task. A task with no priced assignment, or with none at all, is
    // empty too, while the table's totals below fall back to 0.00.
    EXPECT_EQ(shown.join('|'), "T:Overhaul=80.00|A:Fitter=80.00|A:Seal=|T:Inspect=|A:Crane=|T:Empty=");
    EXPECT_EQ(table.estimatedTotal(), "80.00");
    EXPECT_EQ(table.actualTotal(), "0.00");
    EXPECT_EQ(table.navigateToTaskOrResource(0), "Navigate to task");
    EXPECT_EQ(table.navigateToTaskOrResource(1), "Navigate to resource");
    // An index outside the lines, such as -1 for no selection, gives an empty text.
    EXPECT_EQ(table.navigateToTaskOrResource(-1), "");

    // A standard action's form without "Tasks": no lines, both totals 0.00.
    open(ObjectType_StandardAction, listOf({two}));
    actions::EstimatesAndCostsMobileState standard(controller);
    EXPECT_EQ(standard.tableLength(), 0);
    EXPECT_EQ(standard.estimatedTotal(), "0.00");
}

// Offline, the units come from the first list "Unit" the offline copy holds; none there, none.
TEST(TaskGridUnits, OfflineTheFirstStoredUnitListIsTheGridsUnits)
{
    // Replaces the session's dependencies for the whole process, so that the standard services
    // take the offline path.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    record_testing::FakeOfflineData offline;
    const actions::TaskGridServices services = actions::TaskGridServices::standard();
    EXPECT_FALSE(testing_support::runTask(services.loadUnits())) << "no stored list, no units";
    // Filled after the services were made and first asked: the second load must read the stored
    // lists again, not repeat its earlier empty answer. Two lists share the name, so the result
    // shows which one is taken.
    for (const auto &[id, name] : {std::pair{7, "Unit"}, std::pair{8, "Unit"}, std::pair{9, "Other"}}) {
        CodeList list;
        list.set_codelistid(id);
        list.mutable_codelistname()->set_value(name);
        offline.codeLists.push_back(list);
    }
    const std::optional<CodeList> units = testing_support::runTask(services.loadUnits());
    ASSERT_TRUE(units);
    EXPECT_EQ(units->codelistid(), 7) << "the first stored list of the name";
    ASSERT_FALSE(offline.codeListReads.empty());
    // The store was asked for the list by its name, not by an id.
    EXPECT_EQ(offline.codeListReads.back().name.value_or(""), "Unit");
    // Puts empty dependencies back, so that offline mode does not carry over into tests that run
    // later in the same process.
    api::SessionDependencies::install({});
}

} // namespace estimates_and_costs_state_test
