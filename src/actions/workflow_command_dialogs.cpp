/*
 * Shows the organisation assignment history in a dialog and registers that dialog, with the work
 * order form, among the dependencies of the commands. A call with a context object and a query
 * looks for a widget above the context, builds the history list around the query and suspends
 * until the dialog call completes. The list works on a selection owned by the widget around it,
 * which therefore has to outlive the list.
 */
#include "actions/workflow_command_dialogs.h"

#include "actions/widget_above.h"
#include "actions/work_order_form.h"
#include "commands/command_dependencies.h"
#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace actions {

OrganisationAssignmentHistory::OrganisationAssignmentHistory(query::ContextQuery query, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrganisationAssignmentHistory"));
    // Provided before the list is built, so the selection is already in place when the list's
    // constructor runs.
    meta::provide(this, &m_multipleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lists::ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.multipleSelection = &m_multipleSelection;
    m_list = new lists::ObjectListView(std::move(query), "Organisation Assignment History", options, this);
    layout->addWidget(m_list, 1);
}

// Qt deletes child widgets in the QWidget destructor, which runs after the members of this class
// are gone. Without the explicit delete the list would outlive m_multipleSelection. A deleted
// child leaves its parent's list, so it is not deleted twice.
OrganisationAssignmentHistory::~OrganisationAssignmentHistory()
{
    // The list's rows listen to the selection: they go first, while it is alive.
    delete m_list;
}

namespace {

QCoro::Task<void> showAssignmentHistory(QObject *context, query::ContextQuery query)
{
    QWidget *place = actions::widgetAbove(context);
    if (!place)
        co_return;
    // Taken from the top-level window, not from the place itself. A window 901 high gives a
    // minimum height of 720, as the cast drops the fraction.
    const QSize area = place->window()->size();
    auto *body = new OrganisationAssignmentHistory(std::move(query));
    const QString title = QStringLiteral("Organisation Assignment History");
    // The close handler is needed before the view exists, so it captures a shared pointer that is
    // filled in after construction. The QPointer inside turns null when the view is destroyed, and
    // a late close then does nothing.
    auto guard = std::make_shared<QPointer<QWidget>>();
    // "Cancel" and "Ok" only close the dialog.
    auto *view = new widgets::ResponsiveDialogView(body, {.onClose =
                                                              [guard](std::optional<bool>) {
                                                                  if (*guard)
                                                                      widgets::handleCloseNavigation(*guard);
                                                              },
                                                          .title = title,
                                                          .secondaryCaption = QStringLiteral("Cancel"),
                                                          .primaryCaption = QStringLiteral("Ok"),
                                                          .buttonsInDialog = true,
                                                          .dialogWidth = area.width()});
    *guard = view;
    view->setObjectName(QStringLiteral("assignmentHistoryDialog"));
    // The list takes the window's width and 0.8 of its height.
    view->setMinimumHeight(int(area.height() * 0.8));
    co_await widgets::showResponsiveDialog(place, view);
}

} // namespace

void installWorkflowCommandDialogs()
{
    // Starts from the current set, so the dependencies not named here keep their values when the
    // set is installed again.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.workOrderForm = openWorkOrderForm;
    dependencies.assignmentHistoryDialog = showAssignmentHistory;
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_workflow_command_dialogs.cpp"
