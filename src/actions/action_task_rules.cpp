/*
 * Does the calculations behind the task and resource grids. A task list becomes rows with unique
 * ids in display order; from these come the column sets, the cell texts and the totals, while
 * typed text goes the other way into the assignment and task messages. Editing functions change
 * the message they are given, and storing it is left to the caller. The only changing state kept
 * here is the flag that hides the duration column.
 */
#include "actions/action_task_rules.h"

#include "meta/runtime/clock.h"
#include "meta/values/action_assignment_extension.h"
#include "meta/values/action_task_extension.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/date_format.h"
#include "record/lock_helper.h"
#include "widgets/observable_values.h"

#include <QLocale>

#include <algorithm>
#include <set>

namespace actions {

using miravolt_api::ActionAssignment;
using miravolt_api::ActionTask;
using Extension = meta::ActionAssignmentExtension;

widgets::ObservableFlag &hideDuration()
{
    // Created on the first call and shared by every caller, so a change made through one reference
    // is seen through all of them.
    static widgets::ObservableFlag flag(false);
    return flag;
}

bool decimalQuantities() { return meta::apiVersionAtLeast("4.4.0"); }

std::string taskListFieldName(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_StandardAction ? "ActionTaskList" : "Tasks";
}

int nextOrderId(const std::vector<ActionTaskRow> &rows)
{
    if (rows.empty())
        return 1;
    // Starts from the first row instead of 0, so negative orders work too: -5 and -3 give -2.
    int largest = rows.front().task.ordr();
    for (const ActionTaskRow &row : rows)
        largest = std::max(largest, row.task.ordr());
    return largest + 1;
}

int generateUniqueTaskId(const std::vector<ActionTaskRow> &rows)
{
    std::set<int> taken;
    for (const ActionTaskRow &row : rows)
        taken.insert(row.id);
    // Gaps are filled first: with 1, 2 and 4 taken the result is 3. Rows still marked -1 do not
    // matter, since the search begins at 1.
    int id = 1;
    while (taken.contains(id))
        ++id;
    return id;
}

void sortRowsByOrder(std::vector<ActionTaskRow> &rows)
{
    const auto byOrder = [](const ActionTaskRow &a, const ActionTaskRow &b) { return a.task.ordr() < b.task.ordr(); };
    // Rows already in order are not moved (each move of a task costs a swap of its fields).
    if (std::is_sorted(rows.begin(), rows.end(), byOrder))
        return;
    // The sort must be stable so that rows with equal orders do not jump about: A=2, B=1, C=2
    // becomes B, A, C.
    std::stable_sort(rows.begin(), rows.end(), byOrder);
}

std::vector<ActionTaskRow> rowsOfTasks(const miravolt_api::ActionTaskList &list,
                                       const std::shared_ptr<const miravolt_api::ActionTaskList> &owner)
{
    std::vector<ActionTaskRow> rows;
    rows.reserve(std::size_t(list.items_size()));
    // Each row copies its task, with -1 as a temporary mark for one without a TaskID. The
    // `written` pointer shares ownership of the whole list while pointing at one task in it, so
    // `list` must be the very object that `owner` holds.
    for (const ActionTask &task : list.items())
        rows.push_back({.task = task,
                        .id = task.taskid() != 0 ? task.taskid() : -1,
                        .written = owner ? std::shared_ptr<const ActionTask>(owner, &task) : nullptr});
    // Runs only after all stored ids are in the rows, so a generated id cannot clash with a stored
    // one further down. TaskIDs 0, 1, 0 become 2, 1, 3: each new id is already in its row when the
    // next is sought. It also precedes the sort, so numbering follows the list and not Ordr.
    for (ActionTaskRow &row : rows)
        if (row.id == -1)
            row.id = generateUniqueTaskId(rows);
    sortRowsByOrder(rows);
    return rows;
}

TaskLocks TaskLocks::of(const std::shared_ptr<const miravolt_api::Lock> &lock)
{
    // The lock is read once into plain flags; a later change of the lock needs a new call.
    const record::LockHelper helper(lock);
    return {.completed = helper.completed(),
            .lockedByReadOnly = helper.readOnly(),
            .lockedByIssueOrRequestApproval = helper.lockedByIssueOrRequestApproval()};
}

bool TaskLocks::estimateLocked(const ActionAssignment &assignment) const
{
    // An assignment not stored yet (id 0) stays editable under an issue or approval lock, but not
    // on a completed or read-only record.
    return tasksLocked() || (assignment.assignmentid() != 0 && lockedByIssueOrRequestApproval);
}

bool TaskLocks::assignmentLocked(const ActionAssignment &assignment) const
{
    // Unlike the estimate check, id 0 is exempt from all three locks here, even on a completed
    // record.
    return assignment.assignmentid() != 0 && isReadOnly();
}

QString formatNumber(std::optional<double> value)
{
    if (!value)
        return {};
    // A fixed locale keeps the separators the same whatever the user's system settings: 1234.5
    // gives "1,234.50".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(*value, 'f', 2);
}

// Unlike formatNumber this has no grouping and no empty result: 1234.5 gives "1234.50" and no
// value gives "0.00".
QString formatTotal(std::optional<double> value) { return QString::number(value.value_or(0.0), 'f', 2); }

namespace {

// The function passed as `cost` selects estimate or actual; a task without that cost adds 0
// instead of making the whole sum empty.
double sumOf(const std::vector<ActionTaskRow> &rows, std::optional<double> (*cost)(const ActionTask &))
{
    double sum = 0;
    for (const ActionTaskRow &row : rows)
        sum += cost(row.task).value_or(0.0);
    return sum;
}

} // namespace

TaskSummary taskSummary(const std::vector<ActionTaskRow> &rows, bool isAction)
{
    return taskSummary(sumOf(rows, &meta::ActionTaskExtension::individualActionTaskTotalEstimateCost),
                       sumOf(rows, &meta::ActionTaskExtension::individualActionTaskTotalActualCost), isAction);
}

TaskSummary taskSummary(double estimated, double actual, bool isAction)
{
    TaskSummary summary;
    summary.estimated = QStringLiteral("Estimated Total  $") + formatTotal(estimated);
    // Otherwise the actual text stays empty and the height keeps its default of 40, enough for the
    // one line.
    if (isAction) {
        summary.actual = QStringLiteral("Actual Total  $") + formatTotal(actual);
        summary.height = 70;
    }
    return summary;
}

std::vector<TaskLineColumn> taskLineColumns(bool isAction, bool withDates, bool durationHidden)
{
    std::vector<TaskLineColumn> columns{{TaskColumn::Expander, QStringLiteral(" "), {}},
                                        {TaskColumn::Menu, QStringLiteral(" "), {}},
                                        {TaskColumn::Description, QStringLiteral("Task Description"),
                                         QStringLiteral("Task Description")}};
    // The duration depends on the dates: without them it is left out even when it is not hidden.
    if (withDates) {
        columns.push_back({TaskColumn::StartDate, QStringLiteral("Start Date"), QStringLiteral("Start Date")});
        if (!durationHidden)
            columns.push_back({TaskColumn::Duration, QStringLiteral("Duration"), QStringLiteral("Duration")});
    }
    // Only the header varies with the kind of record. The caption stays the same, so the column
    // keeps its identity and its stored key.
    columns.push_back({TaskColumn::EstimatedTotal, QStringLiteral("Estimated Total"),
                       isAction ? QStringLiteral("Estimated Total") : QStringLiteral("Total")});
    if (isAction)
        columns.push_back({TaskColumn::ActualTotal, QStringLiteral("Actual Total"), QStringLiteral("Actual Total")});
    return columns;
}

std::vector<ResourceLineColumn> resourceColumns(bool isAction)
{
    // Captions must be unique because headers are not: on an action "Quantity", "Rate", "Cost Per
    // Use" and "Total" each head two columns.
    std::vector<ResourceLineColumn> columns{
        {ResourceColumn::Delete, QStringLiteral(" "), {}},
        {ResourceColumn::Resource, QStringLiteral("Resource"), QStringLiteral("Resource")},
        {ResourceColumn::Unit, QStringLiteral("UOM"), QStringLiteral("UOM")},
        {ResourceColumn::EstimateQuantity, QStringLiteral("Estimate Quantity"), QStringLiteral("Quantity")},
        {ResourceColumn::EstimateRate, QStringLiteral("Estimate Rate"), QStringLiteral("Rate")},
        {ResourceColumn::EstimateCostPerUse, QStringLiteral("Estimate Cost Per Use"), QStringLiteral("Cost Per Use")},
        {ResourceColumn::EstimateTotal, QStringLiteral("Estimate Total"), QStringLiteral("Total")}};
    if (isAction) {
        columns.push_back({ResourceColumn::ActualQuantity, QStringLiteral("Actual Quantity"), QStringLiteral("Quantity")});
        columns.push_back({ResourceColumn::ActualRate, QStringLiteral("Actual Rate"), QStringLiteral("Rate")});
        columns.push_back(
            {ResourceColumn::ActualCostPerUse, QStringLiteral("Actual Cost Per Use"), QStringLiteral("Cost Per Use")});
        columns.push_back({ResourceColumn::ActualTotal, QStringLiteral("Actual Total"), QStringLiteral("Total")});
    }
    return columns;
}

std::vector<std::pair<QString, QStringList>> resourceBands(bool isAction)
{
    // These strings refer to columns by caption and must match those in resourceColumns letter for
    // letter; renaming one means changing both.
    std::vector<std::pair<QString, QStringList>> bands{
        {QStringLiteral("Estimate"),
         {QStringLiteral("Estimate Quantity"), QStringLiteral("Estimate Rate"), QStringLiteral("Estimate Cost Per Use"),
          QStringLiteral("Estimate Total")}}};
    if (isAction)
        bands.push_back({QStringLiteral("Actual"),
                         {QStringLiteral("Actual Quantity"), QStringLiteral("Actual Rate"),
                          QStringLiteral("Actual Cost Per Use"), QStringLiteral("Actual Total")}});
    return bands;
}

// Relies on the order of the enum: whatever is declared after Unit counts as a number, so a new
// text column belongs before it.
bool isNumberColumn(ResourceColumn column) { return column > ResourceColumn::Unit; }

bool isTotalColumn(ResourceColumn column)
{
    return column == ResourceColumn::EstimateTotal || column == ResourceColumn::ActualTotal;
}

QString assignmentCellText(const ActionAssignment &a, ResourceColumn column, bool decimalQuantities)
{
    switch (column) {
    case ResourceColumn::EstimateQuantity:
        // The plain field has no "unset" state here, so a quantity of 0 shows as "0.00", while a
        // missing decimal quantity gives an empty text.
        return formatNumber(decimalQuantities ? Extension::estimateQty(a) : std::optional<double>(a.estquantity()));
    case ResourceColumn::EstimateRate: return formatNumber(Extension::estimateRate(a));
    case ResourceColumn::EstimateCostPerUse: return formatNumber(Extension::estimateCPU(a));
    case ResourceColumn::EstimateTotal: return formatNumber(Extension::individualActionAssignmentTotalEstimateCost(a));
    case ResourceColumn::ActualQuantity:
        return formatNumber(decimalQuantities ? Extension::actualQty(a) : std::optional<double>(a.actquantity()));
    case ResourceColumn::ActualRate: return formatNumber(Extension::actualRate(a));
    case ResourceColumn::ActualCostPerUse: return formatNumber(Extension::actualCPU(a));
    case ResourceColumn::ActualTotal: return formatNumber(Extension::individualActionAssignmentTotalActualCost(a));
    case ResourceColumn::Resource: return QString::fromStdString(a.resourcedescription());
    // These two have no text of their own and fall through to the empty result.
    case ResourceColumn::Delete:
    case ResourceColumn::Unit: break;
    }
    return {};
}

namespace {

// Sets the decimal field to the parsed text, or clears it.
void setDecimal(const QString &text, miravolt_api::DecimalValue *field, void (ActionAssignment::*clear)(),
                ActionAssignment &a)
{
    // Callers pass a mutable_ pointer, which already creates the field. Clearing through the
    // message therefore removes the field altogether, so that unreadable text does not leave an
    // empty decimal behind.
    if (const auto parsed = meta::ApiDecimal::tryParse(text.toStdString()))
        *field->mutable_value() = *parsed;
    else
        (a.*clear)();
}

std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    // Reads with a decimal point whatever the locale: " 12.5 " gives 12.5, while "12,5" or "abc"
    // gives none.
    const double value = text.trimmed().toDouble(&ok);
    return ok && !text.trimmed().isEmpty() ? std::optional<double>(value) : std::nullopt;
}

} // namespace

void applyAssignmentText(ActionAssignment &a, ResourceColumn column, const QString &text, bool decimalQuantities)
{
    switch (column) {
    case ResourceColumn::Resource: a.set_resourcedescription(text.toStdString()); return;
    case ResourceColumn::EstimateQuantity:
        if (decimalQuantities) {
            setDecimal(text, a.mutable_estimatequantity(), &ActionAssignment::clear_estimatequantity, a);
        } else if (text.isEmpty()) {
            a.set_estquantity(0);
        } else if (const auto number = numberOf(text)) {
            a.set_estquantity(*number);
        }
        return;
    case ResourceColumn::ActualQuantity:
        if (decimalQuantities)
            setDecimal(text, a.mutable_actualquantity(), &ActionAssignment::clear_actualquantity, a);
        else if (const auto number = numberOf(text))
            a.set_actquantity(*number);
        return;
    case ResourceColumn::EstimateRate: setDecimal(text, a.mutable_estrate(), &ActionAssignment::clear_estrate, a); return;
    case ResourceColumn::EstimateCostPerUse: setDecimal(text, a.mutable_estcpu(), &ActionAssignment::clear_estcpu, a); return;
    case ResourceColumn::ActualRate: setDecimal(text, a.mutable_actrate(), &ActionAssignment::clear_actrate, a); return;
    case ResourceColumn::ActualCostPerUse: setDecimal(text, a.mutable_actcpu(), &ActionAssignment::clear_actcpu, a); return;
    // Text for these columns is dropped without touching the assignment. The switch has no
    // default, so a new column needs a case of its own.
    case ResourceColumn::Delete:
    case ResourceColumn::Unit:
    case ResourceColumn::EstimateTotal:
    case ResourceColumn::ActualTotal: return;
    }
}

void applyDurationText(ActionTask &task, const QString &text)
{
    // The duration field is touched only after the text was read, so rejected text does not create
    // one.
    if (const auto number = numberOf(text))
        task.mutable_duration()->set_value(*number);
}

// The value is passed as a plain number, so an unset duration shows the field's default and never
// an empty text.
QString durationText(const ActionTask &task) { return formatNumber(task.duration().value()); }

void copyRatesToActual(ActionTask &task, bool withQuantity, bool decimalQuantities)
{
    for (ActionAssignment &a : *task.mutable_actionassignments()) {
        // The actual rate is always overwritten or cleared, so no earlier one survives: with an
        // estimate of 20 an actual 15 becomes 20, and without an estimate it is removed.
        if (Extension::estimateRate(a))
            *a.mutable_actrate() = a.estrate();
        else
            a.clear_actrate();
        if (Extension::estimateCPU(a))
            *a.mutable_actcpu() = a.estcpu();
        else
            a.clear_actcpu();
        // The rates are done by now; leaving here keeps the actual quantity as it was.
        if (!withQuantity)
            continue;
        // The plain quantity is copied as it stands, 0 included; only the decimal one can be
        // missing and then clears the actual.
        if (!decimalQuantities)
            a.set_actquantity(a.estquantity());
        else if (Extension::estimateQty(a))
            *a.mutable_actualquantity() = a.estimatequantity();
        else
            a.clear_actualquantity();
    }
}

void applyResourceDefaults(ActionAssignment &a, const miravolt_api::ResourceRecord &resource,
                           std::optional<miravolt_api::ObjectType> resourceType, bool forChange)
{
    a.set_materialunits(resource.uom().value());
    if (resourceType)
        a.set_resourcetype(*resourceType);
    const double rate = resource.standardrate().value();
    const double costPerUse = resource.costperuse().value();
    // A number that cannot be turned into a decimal becomes an empty decimal, so the assignments
    // below always have a value to store.
    const auto decimalOf = [](double value) { return meta::ApiDecimal::fromDouble(value).value_or(meta::ApiDecimal::empty()); };
    // On a change the old resource's rate must not linger. Only the inner decimal is emptied and
    // the rate field itself stays present, unlike in setDecimal. Without a change a rate that is
    // not above 0 leaves the field alone.
    if (rate > 0)
        *a.mutable_estrate()->mutable_value() = decimalOf(rate);
    else if (forChange)
        a.mutable_estrate()->mutable_value()->Clear();
    // Only this value is divided by 100: 250 becomes 2.5, whereas a standard rate of 250 stays
    // 250.
    if (costPerUse > 0)
        *a.mutable_estcpu()->mutable_value() = decimalOf(costPerUse / 100);
    else if (forChange)
        a.mutable_estcpu()->mutable_value()->Clear();
}

UnitCell unitCell(const ActionAssignment &a, const std::optional<miravolt_api::CodeList> &units)
{
    UnitCell cell;
    if (units) {
        // The first entry with the unit's code wins; without a list or a match `selected` stays
        // empty.
        for (int i = 0; i < units->items_size(); ++i)
            if (units->items(i).codeid() == a.materialunits()) {
                cell.selected = std::size_t(i);
                break;
            }
    }
    const bool hourly = a.resourcetype() == miravolt_api::ObjectType_ResourceE ||
                        a.resourcetype() == miravolt_api::ObjectType_ResourceL;
    // Needs a real resource id, so an ad hoc resource never gets the fixed hour. A missing unit
    // list counts like a list without the unit.
    cell.fixedHour = hourly && a.resourceid().value() > 0 && !cell.selected;
    return cell;
}

bool isTaskOrResourceDescriptionEmpty(const ActionTask &task)
{
    if (task.taskname().empty())
        return true;
    // A named task without assignments passes, since there is nothing to find. Only a truly empty
    // text counts; a single space is a description.
    return std::any_of(task.actionassignments().begin(), task.actionassignments().end(),
                       [](const ActionAssignment &a) { return a.resourcedescription().empty(); });
}

ActionTask newTask(int order)
{
    ActionTask task;
    // The 0 marks the task as not stored yet; rowsOfTasks gives its row a generated id while the
    // message keeps the 0.
    task.set_taskid(0);
    task.set_ordr(order);
    task.set_taskname("New Task");
    *task.mutable_startdate() = meta::dateTimeToTimestamp(meta::clock().now());
    return task;
}

ActionAssignment newAssignment(const std::optional<miravolt_api::ObjectHeader> &resource)
{
    ActionAssignment a;
    a.set_assignmentid(0);
    a.set_resourcedescription(resource ? resource->objectname() : "New Resource");
    *a.mutable_startdate() = meta::dateTimeToTimestamp(meta::clock().now());
    // The resource id is created only for a given resource; an ad hoc assignment leaves it unset.
    if (resource)
        a.mutable_resourceid()->set_value(resource->objectkey().int32value());
    return a;
}

QString ActionCostLine::description() const
{
    // The assignment pointer is followed only when isTask() is false, that is, when it is not
    // null; the task pointer must be set on every task line.
    return QString::fromStdString(isTask() ? task->taskname() : assignment->resourcedescription());
}

QString ActionCostLine::estimated() const
{
    return formatNumber(isTask() ? meta::ActionTaskExtension::individualActionTaskTotalEstimateCost(*task)
                                 : Extension::individualActionAssignmentTotalEstimateCost(*assignment));
}

QString ActionCostLine::actual() const
{
    return formatNumber(isTask() ? meta::ActionTaskExtension::individualActionTaskTotalActualCost(*task)
                                 : Extension::individualActionAssignmentTotalActualCost(*assignment));
}

std::vector<ActionCostLine> allTasksAndResources(const std::vector<ActionTask> &tasks)
{
    // The lines point into `tasks` and copy nothing, so they are valid only while that vector
    // lives and neither it nor its assignment lists are changed. Two tasks with two and no
    // assignments give four lines: task, assignment, assignment, task.
    std::vector<ActionCostLine> lines;
    for (const ActionTask &task : tasks) {
        lines.push_back({.task = &task});
        for (const ActionAssignment &a : task.actionassignments())
            lines.push_back({.task = &task, .assignment = &a});
    }
    return lines;
}

namespace {

QString totalOf(const std::vector<ActionTask> &tasks, std::optional<double> (*cost)(const ActionTask &))
{
    double sum = 0;
    for (const ActionTask &task : tasks)
        sum += cost(task).value_or(0.0);
    // Rounding happens once, on the sum: two costs of 0.004 give "0.01", where rounding each first
    // would give "0.00".
    return formatTotal(sum);
}

} // namespace

QString totalEstimateCost(const std::vector<ActionTask> &tasks)
{
    return totalOf(tasks, &meta::ActionTaskExtension::individualActionTaskTotalEstimateCost);
}

QString totalActualCost(const std::vector<ActionTask> &tasks)
{
    return totalOf(tasks, &meta::ActionTaskExtension::individualActionTaskTotalActualCost);
}

} // namespace actions
