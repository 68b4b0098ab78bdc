#pragma once

// The rules of the tasks-and-resources grids of an action's "Estimates and Costs" tab,
// without widgets: which field holds the tasks, the row identities, the lock rules, the
// columns, the number texts, the reading of typed cell texts into the task and assignment
// messages, the resource defaults and the copies of estimates to actuals.

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace widgets {
class ObservableFlag;
}

namespace actions {

// One line of the workstation grid. The row owns its task: edits change it here, and every
// write hands the record a fresh copy, never this message.
struct ActionTaskRow {
    miravolt_api::ActionTask task;
    // The task's TaskID for a stored task; a generated number for a task not stored yet;
    // -1 for the header and new-task rows.
    int id = -1;
    bool isExpanded = false;
    bool isPlaceholder = false;
    // The task's message in the list last written into the record or read from it, shared
    // with that list; null once the task changed since.
    std::shared_ptr<const miravolt_api::ActionTask> written;
};

// Whether the "Duration" column is hidden in every open grid. Application-wide, false at
// start, never stored.
widgets::ObservableFlag &hideDuration();

// The server's API is 4.4.0 or newer: the quantities are the decimal fields.
bool decimalQuantities();

// "ActionTaskList" on a standard action, "Tasks" on every other record.
std::string taskListFieldName(miravolt_api::ObjectType type);

// The largest Ordr plus 1; 1 without rows.
int nextOrderId(const std::vector<ActionTaskRow> &rows);
// The smallest id from 1 upward that no row has.
int generateUniqueTaskId(const std::vector<ActionTaskRow> &rows);
// One row per task, sorted by Ordr (equal ones keep their order). A stored task's id is its
// TaskID; a task not stored yet (TaskID 0) gets the smallest free id, so that two of them
// never share one. Given the list's owner, each row's `written` is its task inside the list.
std::vector<ActionTaskRow> rowsOfTasks(const miravolt_api::ActionTaskList &list,
                                       const std::shared_ptr<const miravolt_api::ActionTaskList> &owner = nullptr);
void sortRowsByOrder(std::vector<ActionTaskRow> &rows);

// The lock of the open record, as the grid reads it.
struct TaskLocks {
    bool completed = false;
    bool lockedByReadOnly = false;
    bool lockedByIssueOrRequestApproval = false;

    static TaskLocks of(const std::shared_ptr<const miravolt_api::Lock> &lock);
    bool isReadOnly() const { return completed || lockedByReadOnly || lockedByIssueOrRequestApproval; }
    // The task menu, the "New Task" button and every task cell.
    bool tasksLocked() const { return completed || lockedByReadOnly; }
    // A stored assignment's estimate cells.
    bool estimateLocked(const miravolt_api::ActionAssignment &assignment) const;
    // A stored assignment's unit, resource and delete button.
    bool assignmentLocked(const miravolt_api::ActionAssignment &assignment) const;
};

// "###,##0.00" in en_US; empty for no value.
QString formatNumber(std::optional<double> value);
// Exactly two decimals, no grouping; none counts 0.
QString formatTotal(std::optional<double> value);

// The summary above the grid.
struct TaskSummary {
    QString estimated;
    // Empty on a standard action.
    QString actual;
    int height = 40;
};
TaskSummary taskSummary(const std::vector<ActionTaskRow> &rows, bool isAction);
// The same from the sums of the task totals.
TaskSummary taskSummary(double estimated, double actual, bool isAction);

// The columns of a task line.
enum class TaskColumn { Expander, Menu, Description, StartDate, Duration, EstimatedTotal, ActualTotal };
struct TaskLineColumn {
    TaskColumn kind;
    // Identifies the column (and keys its width).
    QString caption;
    QString header;
};
// "Start Date" and "Duration" from API 4.4.2, "Duration" only while it is not hidden,
// "Actual Total" only on an action; the estimate is headed "Total" on a standard action.
std::vector<TaskLineColumn> taskLineColumns(bool isAction, bool withDates, bool durationHidden);

// The columns of a task's resource table; the four actual ones only on an action.
enum class ResourceColumn {
    Delete, Resource, Unit,
    EstimateQuantity, EstimateRate, EstimateCostPerUse, EstimateTotal,
    ActualQuantity, ActualRate, ActualCostPerUse, ActualTotal
};
struct ResourceLineColumn {
    ResourceColumn kind;
    QString caption;
    QString header;
};
std::vector<ResourceLineColumn> resourceColumns(bool isAction);
// The band row's cells: a title over captions ("Estimate"; "Actual" on an action).
std::vector<std::pair<QString, QStringList>> resourceBands(bool isAction);
bool isNumberColumn(ResourceColumn column);
bool isTotalColumn(ResourceColumn column);

// The text a number cell of an assignment shows (decimal quantities from API 4.4.0).
QString assignmentCellText(const miravolt_api::ActionAssignment &assignment, ResourceColumn column,
                           bool decimalQuantities);
// A typed text into the assignment: a decimal sets the field and anything else clears it;
// before API 4.4.0 an empty estimate quantity is 0, an estimate quantity that is not a
// number and any actual quantity that is not one leave it as it is.
void applyAssignmentText(miravolt_api::ActionAssignment &assignment, ResourceColumn column, const QString &text,
                         bool decimalQuantities);
// A typed duration: a number sets it, any other text (also empty) leaves it.
void applyDurationText(miravolt_api::ActionTask &task, const QString &text);
QString durationText(const miravolt_api::ActionTask &task);

// The estimates copied to the actuals of every assignment of the task: a rate or cost per
// use without an estimate clears the actual one; with quantities also the quantity.
void copyRatesToActual(miravolt_api::ActionTask &task, bool withQuantity, bool decimalQuantities);

// A resource's defaults into an assignment: its unit and (from API 4.4.3) its type; on a
// change of resource a rate or cost per use that is not above 0 becomes an empty decimal,
// on a new assignment it stays unset. The cost per use comes in hundredths.
void applyResourceDefaults(miravolt_api::ActionAssignment &assignment, const miravolt_api::ResourceRecord &resource,
                           std::optional<miravolt_api::ObjectType> resourceType, bool forChange);

// What a unit cell shows.
struct UnitCell {
    // "Hour" and no drop-down: a labour or equipment resource whose unit is not in the list.
    bool fixedHour = false;
    // The list entry of the assignment's unit.
    std::optional<std::size_t> selected;
};
UnitCell unitCell(const miravolt_api::ActionAssignment &assignment, const std::optional<miravolt_api::CodeList> &units);

// "New Resource" and "New Ad Hoc Resource" do nothing while the task or one of its
// assignments has no description.
bool isTaskOrResourceDescriptionEmpty(const miravolt_api::ActionTask &task);

// The new task: TaskID 0, "New Task", started now, ordered last.
miravolt_api::ActionTask newTask(int order);
// The new assignment: AssignmentID 0, the resource's name ("New Resource" without one),
// started now, the resource's id.
miravolt_api::ActionAssignment newAssignment(const std::optional<miravolt_api::ObjectHeader> &resource);

inline const QString validationErrorText = QStringLiteral("Validation Error:\n\nThe Resource Type cannot be selected.");

// The narrow table's lines: each task, then its assignments.
struct ActionCostLine {
    const miravolt_api::ActionTask *task = nullptr;
    // None on a task line.
    const miravolt_api::ActionAssignment *assignment = nullptr;
    bool isTask() const { return assignment == nullptr; }
    QString description() const;
    QString estimated() const;
    QString actual() const;
};
std::vector<ActionCostLine> allTasksAndResources(const std::vector<miravolt_api::ActionTask> &tasks);
// The sum of the task totals present, two decimals.
QString totalEstimateCost(const std::vector<miravolt_api::ActionTask> &tasks);
QString totalActualCost(const std::vector<miravolt_api::ActionTask> &tasks);

} // namespace actions
