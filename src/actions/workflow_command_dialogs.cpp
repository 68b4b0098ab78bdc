#include "actions/workflow_command_dialogs.h"

#include "actions/widget_above.h"
#include "commands/command_dependencies.h"
#include "commands/work_order_form_state.h"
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

WorkOrderForm::WorkOrderForm(commands::FormState form, commands::SendFunction send, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<commands::WorkOrderFormState>(std::move(form), std::move(send)))
{
    setObjectName(QStringLiteral("workOrderForm"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    // Opaque over the barrier, with or without the application's style sheet.
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *heading = new QLabel(m_state->heading());
    heading->setObjectName(QStringLiteral("workOrderHeading"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    auto *text = new QLabel(QStringLiteral("The work order is issued without a report, documents or an e-mail to the "
                                           "contractor."));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), [this] { m_state->cancel(); });
    cancel->setObjectName(QStringLiteral("workOrderCancel"));
    const QPointer<WorkOrderForm> self(this);
    auto *issue = new widgets::PrimaryButton(QStringLiteral("Issue Work Order"), [self] {
        if (self)
            static_cast<void>(self->m_state->issue(self));
    });
    issue->setObjectName(QStringLiteral("issueWorkOrderButton"));
    row->addWidget(cancel);
    row->addWidget(issue);
    column->addLayout(row);
    connect(m_state.get(), &commands::WorkOrderFormState::busyChanged, issue, [issue, cancel](bool busy) {
        issue->setEnabled(!busy);
        cancel->setEnabled(!busy);
    });
    connect(m_state.get(), &commands::WorkOrderFormState::closeRequested, this, [self] {
        if (self)
            widgets::handleCloseNavigation(self);
    });
}

WorkOrderForm::~WorkOrderForm() = default;

OrganisationAssignmentHistory::OrganisationAssignmentHistory(query::ContextQuery query, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrganisationAssignmentHistory"));
    meta::provide(this, &m_multipleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lists::ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.multipleSelection = &m_multipleSelection;
    m_list = new lists::ObjectListView(std::move(query), "Organisation Assignment History", options, this);
    layout->addWidget(m_list, 1);
}

OrganisationAssignmentHistory::~OrganisationAssignmentHistory()
{
    // The list's rows listen to the selection: they go first, while it is alive.
    delete m_list;
}

namespace {

QCoro::Task<void> showWorkOrderForm(QObject *context, commands::FormState form, commands::SendFunction send)
{
    QWidget *place = actions::widgetAbove(context);
    if (!place)
        co_return;
    widgets::Navigator *navigator = widgets::Navigator::of(place);
    auto *dialog = new WorkOrderForm(std::move(form), std::move(send), navigator);
    dialog->setObjectName(QStringLiteral("issueWorkOrderDialog"));
    // The dialog fills the window; only the form closes it.
    dialog->setMinimumSize(place->window()->size());
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = false});
    co_await closed;
}

QCoro::Task<void> showAssignmentHistory(QObject *context, query::ContextQuery query)
{
    QWidget *place = actions::widgetAbove(context);
    if (!place)
        co_return;
    const QSize area = place->window()->size();
    auto *body = new OrganisationAssignmentHistory(std::move(query));
    const QString title = QStringLiteral("Organisation Assignment History");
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
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.workOrderForm = showWorkOrderForm;
    dependencies.assignmentHistoryDialog = showAssignmentHistory;
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_workflow_command_dialogs.cpp"
