#pragma once

// The dialogs of the workflow commands: the issue dialog of a work order (the size of the
// window, not closed by a tap outside) with the form that issues it, and the organisation
// assignment history of a request or an action.

#include "commands/record_command.h"
#include "lists/multiple_selection_controller.h"
#include "query/context_query.h"

#include <QWidget>

#include <memory>

namespace commands {
class WorkOrderFormState;
}

namespace actions {

// The issue dialog's form over its state: a heading, what goes out, and "Cancel" and "Issue
// Work Order" (disabled while the send runs).
class WorkOrderForm final : public QWidget {
    Q_OBJECT

public:
    WorkOrderForm(commands::FormState form, commands::SendFunction send, QWidget *parent = nullptr);
    ~WorkOrderForm() override;

    commands::WorkOrderFormState &state() { return *m_state; }

private:
    std::unique_ptr<commands::WorkOrderFormState> m_state;
};

// The history list: the list of `query` titled "Organisation Assignment History", refreshable,
// without a selection of its own, under a fresh multiple selection provided to it.
class OrganisationAssignmentHistory final : public QWidget {
    Q_OBJECT

public:
    explicit OrganisationAssignmentHistory(query::ContextQuery query, QWidget *parent = nullptr);
    ~OrganisationAssignmentHistory() override;

private:
    lists::MultipleSelectionController m_multipleSelection;
    QWidget *m_list = nullptr;
};

// Installs the two dialogs as CommandDependencies::workOrderForm and assignmentHistoryDialog.
void installWorkflowCommandDialogs();

} // namespace actions
