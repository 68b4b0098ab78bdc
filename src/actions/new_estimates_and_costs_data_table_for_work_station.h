#pragma once

// The "Estimates and Costs" tab of an action or a standard action in workstation mode: the
// summary with the totals and "Hide Duration", the header row, one row per task and the
// new-task row, over the grid state that edits the record's task list.

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace meta {
class RecordController;
}

namespace actions {

class BuildTaskRow;
class EstimatesAndCostsState;
struct TaskGridServices;

class NewEstimatesAndCostsDataTableForWorkStation final : public QWidget {
    Q_OBJECT
public:
    NewEstimatesAndCostsDataTableForWorkStation(std::shared_ptr<meta::RecordController> controller,
                                                TaskGridServices services, QWidget *parent = nullptr);
    ~NewEstimatesAndCostsDataTableForWorkStation() override;

    EstimatesAndCostsState &state() const { return *m_state; }
    QLabel *estimatedTotal() const { return m_estimated; }
    QLabel *actualTotal() const { return m_actual; }
    QWidget *summary() const { return m_summary; }
    QCheckBox *hideDurationBox() const { return m_hideDuration; }
    BuildTaskRow *headerRow() const { return m_header; }
    BuildTaskRow *newTaskRow() const { return m_newTask; }
    const std::vector<BuildTaskRow *> &taskRows() const { return m_rows; }

private:
    void rebuildRows();
    void refreshSummary();
    void refreshComputed();

    EstimatesAndCostsState *m_state;
    QWidget *m_summary = nullptr;
    QLabel *m_estimated = nullptr;
    QLabel *m_actual = nullptr;
    QCheckBox *m_hideDuration = nullptr;
    QVBoxLayout *m_layout = nullptr;
    BuildTaskRow *m_header = nullptr;
    BuildTaskRow *m_newTask = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::vector<BuildTaskRow *> m_rows;
};

} // namespace actions
