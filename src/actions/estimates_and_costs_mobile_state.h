#pragma once

// The state of the narrow, read-only tasks table: the record's tasks in the order of its
// "Tasks" field, read at start and on every refresh, their lines and totals, and the line tap.

#include "actions/action_task_rules.h"

#include <QObject>

#include <memory>
#include <vector>

namespace meta {
class RecordController;
}

namespace actions {

class EstimatesAndCostsMobileState final : public QObject {
    Q_OBJECT
public:
    explicit EstimatesAndCostsMobileState(std::shared_ptr<meta::RecordController> controller, QObject *parent = nullptr);

    const std::vector<miravolt_api::ActionTask> &tasks() const { return m_tasks; }
    const std::vector<ActionCostLine> &lines() const { return m_lines; }
    int tableLength() const { return int(m_lines.size()); }
    QString estimatedTotal() const { return totalEstimateCost(m_tasks); }
    QString actualTotal() const { return totalActualCost(m_tasks); }

    // Asks the controller to reload and reads the tasks again.
    void refresh();
    // A tapped line: "Navigate to task" or "Navigate to resource" on the console, nothing for a
    // negative index; answers the text written.
    QString navigateToTaskOrResource(int line) const;

Q_SIGNALS:
    void changed();

private:
    void load();

    std::shared_ptr<meta::RecordController> m_controller;
    std::vector<miravolt_api::ActionTask> m_tasks;
    std::vector<ActionCostLine> m_lines;
};

} // namespace actions
