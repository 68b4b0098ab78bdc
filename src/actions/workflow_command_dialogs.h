#pragma once

// The dialogs of the workflow commands: the organisation assignment history of a request or an
// action; the issue-work-order command's form is actions::openWorkOrderForm (work_order_form.h).

#include "commands/record_command.h"
#include "lists/multiple_selection_controller.h"
#include "query/context_query.h"

#include <QWidget>

#include <memory>

namespace actions {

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

// Installs the work-order form and the history as CommandDependencies::workOrderForm and
// assignmentHistoryDialog.
void installWorkflowCommandDialogs();

} // namespace actions
