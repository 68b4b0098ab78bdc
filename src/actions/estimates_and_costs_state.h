#pragma once

// The state of the workstation tasks grid: the record field it edits, its working copy of the
// task rows, the unit list, and every operation of the grid, its task rows and their resource
// tables. Each operation changes the rows and writes the whole task list into the record field
// as a fresh message; saving the record sends it. Free of widgets: the views only show it.

#include "actions/action_task_rules.h"

#include <QCoroTask>
#include <QObject>

#include <google/protobuf/timestamp.pb.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace meta {
class RecordController;
template <typename M>
class ObjectFieldAccessor;
} // namespace meta

namespace actions {

// What the grid asks of the session and the caches; tests give their own.
struct TaskGridServices {
    // The unit list: offline the first stored list "Unit", else the first list the server
    // answers for the name "Unit"; none on a failure.
    std::function<QCoro::Task<std::optional<miravolt_api::CodeList>>()> loadUnits;
    // ResourceService/GetResource: the resource's record, none on a failure.
    std::function<QCoro::Task<std::optional<miravolt_api::ResourceRecord>>(std::int32_t id)> getResource;
    // The object header of a key, none when not found.
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(miravolt_api::ObjectKey key)> fetchHeader;
    // The node of a key in the cached hierarchies.
    std::function<std::optional<miravolt_api::ObjectHeader>(const miravolt_api::ObjectKey &key)> nodeByKey;

    static TaskGridServices standard();
};

class EstimatesAndCostsState final : public QObject {
    Q_OBJECT
public:
    EstimatesAndCostsState(std::shared_ptr<meta::RecordController> controller, TaskGridServices services,
                           QObject *parent = nullptr);
    ~EstimatesAndCostsState() override;

    // False when the record's form has no task field: the grid is empty and writes nothing.
    bool hasField() const { return m_accessor != nullptr; }
    miravolt_api::ObjectType objectType() const;
    bool isAction() const { return objectType() == miravolt_api::ObjectType_Action; }
    const std::vector<ActionTaskRow> &rows() const { return m_rows; }
    const std::optional<miravolt_api::CodeList> &units() const { return m_units; }
    TaskLocks locks() const;
    TaskSummary summary() const;
    // The row's estimated and actual totals, kept until the row is written again.
    struct RowTotals {
        std::optional<double> estimated;
        std::optional<double> actual;
    };
    const RowTotals &rowTotals(int index) const;
    // The ids of the rows written since the last call: the only ones whose computed cells
    // may show other values.
    std::vector<int> takeTouchedRows();
    std::vector<TaskLineColumn> taskColumns() const;
    // Whether the row shows its expander: a task with assignments.
    bool showsExpander(int index) const;
    int indexOfRow(int rowId) const;

    // The grid's operations.
    void createNewTask();
    void updateRecordState(ActionTaskRow row, bool isNewTask = false);
    void deleteTaskRow(int index);
    void moveTaskUp(int index);
    void moveTaskDown(int index);
    // Asks the controller to reload and takes the rows afresh from the field.
    void refresh();

    // The task line.
    void toggle(int index);
    void editTaskName(int index, const QString &text);
    void editDuration(int index, const QString &text);
    void setStartDate(int index, const google::protobuf::Timestamp &date);
    // A text cell lost its focus: the row is written.
    void commitRow(int index);

    // The resource table. Number cells change the message only (written by commitRow); the
    // resource description is written on every keystroke.
    void editAssignment(int index, int assignment, ResourceColumn column, const QString &text);
    void chooseUnit(int index, int assignment, std::int32_t codeId);
    void deleteAssignment(int index, int assignment);
    void copyRatesToActual(int index, bool withQuantity);
    // "New Resource" and "New Ad Hoc Resource" may add an assignment.
    bool mayAddResource(int index) const;
    // "New Ad Hoc Resource": false when nothing was done (the menu stays open).
    bool createAdHocAssignment(int index);
    // A new assignment for the chosen resource, its defaults read first.
    QCoro::Task<void> createAssignment(int rowId, miravolt_api::ObjectHeader resource);
    // Another resource for an assignment, its defaults read first.
    QCoro::Task<void> changeResource(int rowId, int assignment, miravolt_api::ObjectKey key);

    // How many times the task list was written (tests and the benchmark).
    int writes() const { return m_writes; }

Q_SIGNALS:
    // Rows were added, removed or reordered.
    void rowsChanged();
    // One row's assignments or expansion changed: its line and table are drawn again.
    void rowChanged(int index);
    // The record changed: totals and the summary show their new values.
    void recordChanged();
    void unitsChanged();

private:
    void bind();
    void assignRows();
    void write();
    void writeRow(int index);
    QCoro::Task<void> loadUnits();
    QCoro::Task<std::optional<miravolt_api::ResourceRecord>> resourceDefaults(std::int32_t id);
    QCoro::Task<std::optional<miravolt_api::ObjectType>> resourceTypeOf(miravolt_api::ObjectKey key);
    bool validAssignment(int index, int assignment) const;
    // The task of a row, to be changed: the row's message in the last written list no longer
    // stands for it.
    miravolt_api::ActionTask &changing(int index);
    static RowTotals totalsOf(const miravolt_api::ActionTask &task);

    std::shared_ptr<meta::RecordController> m_controller;
    TaskGridServices m_services;
    std::unique_ptr<meta::ObjectFieldAccessor<miravolt_api::ActionTaskList>> m_accessor;
    std::vector<ActionTaskRow> m_rows;
    std::optional<miravolt_api::CodeList> m_units;
    mutable std::unordered_map<int, RowTotals> m_totals;
    std::set<int> m_touched;
    int m_subscription = -1;
    int m_writes = 0;
};

} // namespace actions
