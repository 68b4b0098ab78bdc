#pragma once

// One row of the workstation tasks grid: the task's line (or the header's column titles, or
// the "New Task" button) and, while expanded, the table of the task's resource assignments.
// Every rule is the grid state's; the row only shows it and hands the user's input back.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace miravolt_api {
class ObjectKey;
}

namespace lists::datatable {
class SFDataGridTable;
struct TableColumnBuilder;
} // namespace lists::datatable

namespace actions {

class EstimatesAndCostsState;
class TaskMenu;
enum class TaskColumn;
enum class ResourceColumn;

class BuildTaskRow final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Header, Task, NewTask };

    BuildTaskRow(EstimatesAndCostsState &state, Kind kind, int index, QWidget *parent = nullptr);
    ~BuildTaskRow() override;

    Kind kind() const { return m_kind; }
    int index() const { return m_index; }
    // Builds the line and the resource table again (the row's assignments or expansion changed).
    void rebuild();
    // The cells of computed values show their current texts; editors keep theirs.
    void refreshComputed();

    lists::datatable::SFDataGridTable *taskLine() const { return m_line; }
    lists::datatable::SFDataGridTable *resourceTable() const { return m_resources; }
    // The task menu while it is open.
    TaskMenu *menu() const;
    void openMenu();

private:
    std::vector<lists::datatable::TableColumnBuilder> lineColumns();
    std::vector<lists::datatable::TableColumnBuilder> assignmentColumns();
    QWidget *lineCell(TaskColumn column, QWidget *parent);
    QWidget *assignmentCell(ResourceColumn column, int assignment, QWidget *parent);
    QWidget *resourceCell(int assignment, QWidget *parent);
    QWidget *unitCell(int assignment, QWidget *parent);
    QLabel *computed(std::function<QString()> text, bool bold, QWidget *parent);
    // Runs `step` after the current event: steps that draw this row anew.
    void later(std::function<void()> step);
    void closeMenu();
    QCoro::Task<void> newResource();
    // The row is there and not tearing its cells down.
    static bool live(const QPointer<BuildTaskRow> &row);

    EstimatesAndCostsState &m_state;
    Kind m_kind;
    int m_index;
    int m_rowId = -1;
    bool m_closing = false;
    QVBoxLayout *m_layout;
    lists::datatable::SFDataGridTable *m_line = nullptr;
    QWidget *m_resourceBox = nullptr;
    lists::datatable::SFDataGridTable *m_resources = nullptr;
    QPointer<TaskMenu> m_menu;
    std::vector<std::pair<QPointer<QLabel>, std::function<QString()>>> m_computed;
};

} // namespace actions
