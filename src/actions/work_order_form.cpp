/*
 * Shows and drives the form that issues a work order, with the state object holding the choices
 * and the widgets mirroring them. load() fetches the proposal and hands it to the state; the first
 * answer builds the fields, later ones just refresh them. User input goes to the state's setters,
 * and the state's `changed` signal leads back to refresh(), which reads the values again, makes
 * the e-mail and document parts on first need and replaces the button bar. Issuing starts the
 * submission first and then asks for the form to be closed, so its outcome is reported over the
 * form's parent. openWorkOrderForm() puts it all in a dialog and waits for its end.
 */
#include "actions/work_order_form.h"

#include "actions/captioned_field.h"
#include "actions/preview_work_order_view.h"
#include "actions/report_export_service.h"
#include "actions/work_order_form_state.h"
#include "actions/work_order_report.h"

#include "commands/command_dependencies.h"
#include "lists/job_monitor_store.h"
#include "lists/object_selector.h"
#include "lists/refreshable_object_list.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/email/email_body.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_roles.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace actions {

namespace {

// Returned without a parent; the caller places it in the form. Used for values the user reads but
// can't type into, and for the format field, which reacts to a tap instead.
QLineEdit *readOnlyText(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QString issueDateText(const miravolt_api::IssueWorkOrderCommand &command)
{
    // Read as UTC so that the day doesn't shift with the machine's time zone: second 86399 is
    // still the epoch's first day and 86400 its second, wherever the form is opened.
    return QDateTime::fromSecsSinceEpoch(command.issuedate().seconds(), Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Takes over `icon` by making itself its parent. The status label is made empty here and stays so
// for lists that don't call setStatus(); the title's stretch pushes it to the right edge.
WorkOrderListRow::WorkOrderListRow(QWidget *icon, const QString &title, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("row:") + title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(37);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    icon->setParent(this);
    icon->setObjectName(QStringLiteral("icon"));
    layout->addWidget(icon);
    auto *text = new QLabel(title, this);
    text->setObjectName(QStringLiteral("title"));
    layout->addWidget(text, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    setSelected(false);
}

void WorkOrderListRow::setSelected(bool selected)
{
    m_selected = selected;
    setProperty("selected", selected);
    // QLabel is a QFrame too, so the selector also reaches the icon and text labels inside the
    // row, and the highlight runs through without gaps.
    setStyleSheet(selected ? QStringLiteral("QFrame { background: #DCE8F5; }") : QStringLiteral("QFrame { background: transparent; }"));
}

void WorkOrderListRow::setStatus(const QString &status)
{
    m_statusName = status;
    // An outlined circle stands for "busy", nothing for the empty string, and a filled dot for
    // other values.
    if (status == QStringLiteral("busy"))
        m_status->setText(QStringLiteral("\u25CC"));
    else if (status.isEmpty())
        m_status->clear();
    else
        m_status->setText(QStringLiteral("\u25CF"));
    // The colour is chosen apart from the glyph: green for "ready", red for "failed", grey for the
    // rest. So "busy" is a grey outline, and an unknown non-empty name would be a grey dot.
    m_status->setStyleSheet(status == QStringLiteral("ready")    ? QStringLiteral("color: #43A047; font-size: 14px;")
                            : status == QStringLiteral("failed") ? QStringLiteral("color: #E53935; font-size: 14px;")
                                                                 : QStringLiteral("color: #757575; font-size: 14px;"));
}

void WorkOrderListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
    // check lets the user back out of a tap by dragging off the row.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}

// Whether `select` is given decides the mode for the list's whole life: without it taps change the
// form state, with it they change a local pick that is passed to the callback.
WorkOrderList::WorkOrderList(WorkOrderFormState *state, QWidget *parent, std::function<void(QVariant)> select)
    : QFrame(parent), m_state(state), m_select(std::move(select))
{
    setObjectName(QStringLiteral("_WorkOrderList"));
    if (!m_select)
        setStyleSheet(QStringLiteral("#_WorkOrderList { border: 1px solid #BDBDBD; border-radius: 5px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // In the selector the rows keep their height at the top of the dialog's room.
    layout->setAlignment(Qt::AlignTop);
    refresh();
}

// Rows are rebuilt when the set or order of formats changes; otherwise just their highlight and
// status are updated. That keeps the row widgets alive through the frequent refreshes that typing
// and ticking cause.
void WorkOrderList::refresh()
{
    // The list is a child widget of the form or dialog and may outlive the state for a moment; the
    // QPointer is then null and there is nothing to read.
    if (!m_state)
        return;
    const auto &reports = m_state->result().reports();
    // The sizes are compared first because this form of std::equal trusts the second range to be
    // at least as long as the first. Order counts too: formats A, B against B, A are not the same,
    // since rows are matched to reports by index.
    const bool same = int(m_workOrderNames.size()) == reports.size() &&
                      std::equal(m_workOrderNames.begin(), m_workOrderNames.end(), reports.begin(),
                                 [](const auto &a, const auto &b) { return a.reportdefinition() == b.reportdefinition(); });
    if (!same) {
        // Deleting a row also removes it from the layout and drops its `tapped` connection, so an
        // old index can't reach tap() afterwards.
        for (WorkOrderListRow *row : m_rows)
            delete row;
        m_rows.clear();
        m_workOrderNames.assign(reports.begin(), reports.end());
        for (const miravolt_api::Report &report : m_workOrderNames) {
            auto *icon = new widgets::ObjectTypeIcon(miravolt_api::ObjectType_DiaryEntry, {.size = 20});
            auto *row = new WorkOrderListRow(icon, QString::fromStdString(report.reportname()), this);
            // The index is taken before push_back, so the first row gets 0, the second 1, matching
            // m_workOrderNames.
            connect(row, &WorkOrderListRow::tapped, this, [this, index = m_rows.size()] { tap(index); });
            layout()->addWidget(row);
            m_rows.push_back(row);
        }
    }
    const WorkOrderReport *model = m_state->workOrderReport();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const miravolt_api::Report &report = m_workOrderNames[i];
        // In the selector the highlight follows the local pick, not the format already selected in
        // the form, so the dialog opens with no row marked.
        m_rows[i]->setSelected(m_select ? m_picked == int(i) : m_state->isReportSelected(report));
        // Without a report model there are no previews to speak of, and the rows keep their empty
        // status.
        if (!model)
            continue;
        const QString key = reportKey(report);
        // Busy is asked first, so a job being prepared again shows as busy even if it has an older
        // result or error. "ready" needs both a job entry and no error text; everything else, a
        // format without an entry included, ends up as "failed".
        if (model->isBusy(key))
            m_rows[i]->setStatus(QStringLiteral("busy"));
        else if (model->jobStates().contains(key) && model->errorFor(key).isEmpty())
            m_rows[i]->setStatus(QStringLiteral("ready"));
        else
            m_rows[i]->setStatus(QStringLiteral("failed"));
    }
}

void WorkOrderList::tap(std::size_t index)
{
    if (!m_state || index >= m_workOrderNames.size())
        return;
    // Inline mode: the state is told, and this list is repainted when the form refreshes it.
    if (!m_select) {
        m_state->toggleReport(m_workOrderNames[index]);
        return;
    }
    // In the selector a tap picks or unpicks; the dialog hears of the pick.
    m_picked = m_picked == int(index) ? -1 : int(index);
    // An invalid QVariant says that nothing is picked. Tapping row 2 sends 2; tapping it again
    // sets m_picked to -1 and sends the invalid value, which selectFormat() takes as no choice.
    m_select(m_picked < 0 ? QVariant() : QVariant(m_picked));
    // The pick isn't part of the form state, so no `changed` signal would bring the new highlight;
    // the list has to refresh itself.
    refresh();
}

RelatedDocumentList::RelatedDocumentList(WorkOrderFormState *state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("_RelatedDocumentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    refresh();
}

void RelatedDocumentList::refresh()
{
    if (!m_state)
        return;
    const auto &documents = m_state->result().relateddocuments();
    if (int(m_docNames.size()) != documents.size()) {
        for (WorkOrderListRow *row : m_rows)
            delete row;
        m_rows.clear();
        m_docNames.assign(documents.begin(), documents.end());
        for (const miravolt_api::Document &document : m_docNames) {
            auto *icon = new QLabel;
            icon->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("file_present")), 20,
                                                 QColor(0x61, 0x61, 0x61)));
            auto *row = new WorkOrderListRow(icon, QString::fromStdString(document.documentdescription()), this);
            // The document is captured by value, so the handler doesn't depend on m_docNames,
            // which is reassigned when the rows are rebuilt.
            connect(row, &WorkOrderListRow::tapped, this, [this, document] {
                if (m_state)
                    m_state->toggleDocument(document);
            });
            layout()->addWidget(row);
            m_rows.push_back(row);
        }
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(m_state->isDocumentSelected(m_docNames[i]));
}

// Builds the frame with a "loading ..." label; the fields wait for the first answer. The bottom
// layout and the wait bar have to exist before the closing refresh(), which uses both
// unconditionally.
WorkOrderForm::WorkOrderForm(commands::FormState formState, commands::SendFunction onSubmit,
                             lists::JobMonitorStore &jobMonitorStore, QWidget *parent,
                             std::unique_ptr<ReportExportService> exportService)
    : QWidget(parent), m_state(std::make_unique<WorkOrderFormState>(std::move(formState), std::move(onSubmit),
                                                                   jobMonitorStore, nullptr, std::move(exportService)))
{
    setObjectName(QStringLiteral("WorkOrderForm"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    widgets::markRole(appBar, widgets::ThemeRole::AppBar);
    auto *bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    const commands::CommandDependencies &dependencies = commands::CommandDependencies::current();
    // An unset workstationMode function counts as "not a workstation", so the back button is then
    // shown. The close button is there in both cases.
    if (!(dependencies.workstationMode && dependencies.workstationMode())) {
        auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), QColor(Qt::white),
                                             QStringLiteral("Back"), [this] { Q_EMIT closeRequested(); }, 20, appBar);
        back->setObjectName(QStringLiteral("backButton"));
        bar->addWidget(back);
    }
    auto *title = new QLabel(QStringLiteral("Issue Work Order"), appBar);
    title->setObjectName(QStringLiteral("title"));
    widgets::markRole(title, widgets::ThemeRole::AppBarTitle);
    bar->addWidget(title, 1);
    auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), QColor(Qt::white),
                                          QStringLiteral("Close"), [this] { Q_EMIT closeRequested(); }, 20, appBar);
    close->setObjectName(QStringLiteral("closeButton"));
    bar->addWidget(close);
    column->addWidget(appBar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("formScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_formBody = new QWidget;
    m_formBody->setObjectName(QStringLiteral("formBody"));
    auto *bodyLayout = new QVBoxLayout(m_formBody);
    bodyLayout->setContentsMargins(0, 8, 0, 8);
    m_status = new QLabel(QStringLiteral("loading ..."), m_formBody);
    m_status->setObjectName(QStringLiteral("statusMessage"));
    m_status->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(m_status);
    bodyLayout->addStretch(1);
    m_scroll->setWidget(m_formBody);
    // Loads at its start; a drag down at the top (or F5) loads again, keeping what was typed.
    auto *refreshable = new lists::RefreshableObjectList([this]() { return load(); });
    refreshable->setContent(m_scroll);

    // Whether the state has a report model settles the form's shape here: with one there are tabs
    // and an inline format list, without one m_tabs and m_previewTab stay null and
    // rebuildPreview() does nothing.
    if (m_state->workOrderReport()) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName(QStringLiteral("tabs"));
        m_tabs->addTab(refreshable, QStringLiteral("Work Order Detail "));
        m_tabs->widget(0)->setObjectName(QStringLiteral("issue_tab"));
        m_tabs->setTabToolTip(0, QStringLiteral("Issue work order"));
        m_previewTab = new QWidget;
        m_previewTab->setObjectName(QStringLiteral("preview_tab"));
        auto *previewLayout = new QVBoxLayout(m_previewTab);
        previewLayout->setContentsMargins(0, 0, 0, 0);
        m_tabs->addTab(m_previewTab, QStringLiteral("Preview "));
        m_tabs->setTabToolTip(1, QStringLiteral("Preview work order"));
        column->addWidget(m_tabs, 1);
        // Fills the preview tab already now, before a format is known, so that it isn't blank
        // while the form loads.
        rebuildPreview();
    } else {
        column->addWidget(refreshable, 1);
    }

    m_bottom = new QVBoxLayout;
    m_bottom->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bottom);

    // Kept out of the column layout on purpose: it floats over the bottom of the form and is
    // positioned by placeWaitBar(), so its coming and going doesn't move the fields.
    m_waitBar = new QWidget(this);
    m_waitBar->setObjectName(QStringLiteral("waitBar"));
    m_waitBar->setAttribute(Qt::WA_StyledBackground);
    m_waitBar->setStyleSheet(QStringLiteral("#waitBar { background: #323232; }"));
    auto *waitLayout = new QHBoxLayout(m_waitBar);
    waitLayout->setContentsMargins(16, 8, 16, 8);
    m_waitText = new QLabel(m_waitBar);
    m_waitText->setObjectName(QStringLiteral("waitText"));
    m_waitText->setStyleSheet(QStringLiteral("color: white;"));
    waitLayout->addWidget(m_waitText);
    m_waitBar->hide();

    // The one path from state to widgets: whatever changed, the whole form is brought up to date
    // from the state.
    connect(m_state.get(), &WorkOrderFormState::changed, this, [this] { refresh(); });
    // Preview and export failures: the common error dialog, identical texts not stacked.
    connect(m_state.get(), &WorkOrderFormState::errorRaised, this, [this](const QString &text) {
        // The task can be dropped: a QCoro task starts at once and runs on after its Task object
        // is gone. The same holds for the other tasks passed to Q_UNUSED here.
        QCoro::Task<void> shown = widgets::showError(
            this, std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, text.toStdString()));
        Q_UNUSED(shown);
    });
    // Before the first answer this skips the fields, as m_issueByRow is still null, but it does
    // make the button bar, so Cancel can be used while loading.
    refresh();
}

WorkOrderForm::~WorkOrderForm()
{
    // Members are destroyed before QWidget deletes the child widgets, so the state goes before the
    // lists that point to it. Their QPointers turn null in between.
    m_state->dispose();
}

QWidget *WorkOrderForm::issueButton() const
{
    // Relies on the order in which refresh() passes the buttons: Cancel at 0, Issue at 1.
    // refresh() replaces the bar, so the returned pointer should not be kept across state changes.
    return m_buttons && m_buttons->buttons().size() == 2 ? m_buttons->buttons()[1] : nullptr;
}

QWidget *WorkOrderForm::cancelButton() const
{
    return m_buttons && !m_buttons->buttons().empty() ? m_buttons->buttons()[0] : nullptr;
}

// Serves both the first load and later reloads. A failed first load leaves the form without fields
// and shows the reason in the status label; a failed reload keeps the fields and reports over
// them.
QCoro::Task<void> WorkOrderForm::load()
{
    // The form can be closed while the answer is awaited. The pointer is checked after the await,
    // before any member is touched.
    const QPointer<WorkOrderForm> self(this);
    // The first load may use the cached answer; a refresh asks again.
    const meta::FutureValue<miravolt_api::ListWorkOrdersResult> proposal =
        m_state->loaded() ? m_state->proposal().withMaxAge() : m_state->proposal();
    const auto state = co_await proposal.nextState();
    if (!self)
        co_return;
    if (!state->value()) {
        // The text is the failure's own message if it has one, else its string form, else a fixed
        // sentence when there is no failure object at all.
        const meta::FailurePtr failure = state->result() ? state->result()->error() : nullptr;
        const QString text = failure ? QString::fromStdString(failure->message().value_or(failure->toString()))
                                     : QStringLiteral("The work order could not be loaded");
        if (!m_state->loaded()) {
            m_status->setText(text);
        } else {
            QCoro::Task<void> shown = widgets::displayOptions(this, text);
            Q_UNUSED(shown);
        }
        co_return;
    }
    // Read before applyProposal(), as this must tell whether an answer had been applied earlier.
    // The order after it matters too: buildFields() reads the applied result, and refresh() then
    // sets visibility and selection on the new fields.
    const bool first = !m_state->loaded();
    m_state->applyProposal(*state->value());
    if (first)
        buildFields();
    refresh();
}

// Runs once, on the first applied answer. Fields go in from index 0, ahead of the status label and
// the stretch already in the layout, so the stretch stays last and keeps the rows at the top.
void WorkOrderForm::buildFields()
{
    // The label is hidden but stays in the layout; a hidden widget takes no room there.
    m_status->hide();
    auto *layout = static_cast<QVBoxLayout *>(m_formBody->layout());
    int at = 0;
    // Made after the form is shown: each is shown as it is placed.
    const auto add = [&](QWidget *widget) {
        layout->insertWidget(at++, widget);
        widget->show();
    };
    const miravolt_api::ListWorkOrdersResult &result = m_state->result();
    m_actionDescription = readOnlyText(QStringLiteral("actionDescription"));
    m_actionDescription->setText(QString::fromStdString(result.actiondescription().value()));
    add(captionedField(QStringLiteral("Action Description"), m_actionDescription, m_formBody));
    m_referenceId = readOnlyText(QStringLiteral("referenceId"));
    m_referenceId->setText(QString::fromStdString(result.referenceid().value()));
    add(captionedField(QStringLiteral("Reference ID"), m_referenceId, m_formBody));
    QLineEdit *issueDate = readOnlyText(QStringLiteral("issueDate"));
    issueDate->setText(issueDateText(m_state->command()));
    add(captionedField(QStringLiteral("Issue Date"), issueDate, m_formBody));

    m_issueByRow = new QWidget(m_formBody);
    m_issueByRow->setObjectName(QStringLiteral("issueByEmailRow"));
    auto *issueByLayout = new QHBoxLayout(m_issueByRow);
    issueByLayout->setContentsMargins(16, 4, 16, 4);
    m_issueBy = new QCheckBox(QStringLiteral("Issue by email"), m_issueByRow);
    m_issueBy->setObjectName(QStringLiteral("issueByEmail"));
    issueByLayout->addWidget(m_issueBy);
    // `toggled` also fires on setChecked(), which is why refresh() blocks this box's signals while
    // it copies the state into it.
    connect(m_issueBy, &QCheckBox::toggled, this, [this](bool on) { m_state->setIssueByEmailChecked(on); });
    add(m_issueByRow);
    // The e-mail inputs and the documents are made when first shown (refresh): most issues go
    // without them.

    if (m_state->workOrderReport()) {
        m_workOrderList = new WorkOrderList(m_state.get());
        add(captionedField(QStringLiteral("Select work order format *"), m_workOrderList, m_formBody));
    } else {
        m_formatField = readOnlyText(QStringLiteral("workOrderFormat"));
        m_formatField->setPlaceholderText(QStringLiteral("Tap to select"));
        m_formatField->setCursor(Qt::PointingHandCursor);
        // QLineEdit has no clicked signal, so the tap is caught in eventFilter().
        m_formatField->installEventFilter(this);
        add(captionedField(QStringLiteral("Select work order format *"), m_formatField, m_formBody));
    }
    layout->insertSpacing(at++, 5);

    // An empty holder that keeps the documents' place in the layout until buildDocumentsSection()
    // fills it; refresh() decides whether it is seen.
    m_documentsSection = new QWidget(m_formBody);
    m_documentsSection->setObjectName(QStringLiteral("documentsSection"));
    layout->insertWidget(at++, m_documentsSection);
}

// Called from refresh() while m_email is null, so it runs once. The inputs start with the state's
// current texts and are afterwards just shown or hidden, which keeps what was typed when the box
// is unticked.
void WorkOrderForm::buildEmailInputs()
{
    // Below the "Issue by email" row, as the body's own rows.
    auto *layout = static_cast<QVBoxLayout *>(m_formBody->layout());
    // Looked up rather than remembered. With the row at index 3, the address goes to 4, the
    // subject to 5 and the message to 6, and the format field moves down behind them.
    int at = layout->indexOf(m_issueByRow) + 1;
    const auto textInput = [&](const QString &caption, const QString &name, const QString &text,
                               void (WorkOrderFormState::*set)(const QString &)) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setText(text);
        // textEdited fires for the user's typing and not for setText(), so filling the field from
        // code doesn't write back to the state.
        connect(edit, &QLineEdit::textEdited, this, [this, set](const QString &typed) { (m_state.get()->*set)(typed); });
        QWidget *field = captionedField(caption, edit, m_formBody);
        layout->insertWidget(at++, field);
        return std::pair{field, edit};
    };
    std::tie(m_emailField, m_email) = textInput(QStringLiteral("Contractor Email *"), QStringLiteral("contractorEmail"),
                                                m_state->emailAddress(), &WorkOrderFormState::setEmailAddress);
    std::tie(m_subjectField, m_subject) = textInput(QStringLiteral("Subject *"), QStringLiteral("subject"), m_state->subject(),
                                                    &WorkOrderFormState::setSubject);
    m_messageField = captionedField(QStringLiteral("Message *"), widgets::buildEmailBody(this, m_state->messageDocument(), false),
                                    m_formBody);
    layout->insertWidget(at++, m_messageField);
}

// Called once, when the e-mail box is first found ticked; the section's layout must not exist yet,
// as a widget takes one layout.
void WorkOrderForm::buildDocumentsSection()
{
    auto *documentsLayout = new QVBoxLayout(m_documentsSection);
    documentsLayout->setContentsMargins(16, 4, 16, 4);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Include the following documents when issuing"), m_documentsSection), 1);
    m_selectAll = new QCheckBox(QStringLiteral("Select all"), m_documentsSection);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    // Right-to-left direction puts the box to the right of its text, at the end of the header
    // line.
    m_selectAll->setLayoutDirection(Qt::RightToLeft);
    // `clicked` reports the user's action alone, so the setChecked() in refresh() doesn't select
    // or clear all documents.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) { m_state->setSelectAll(on); });
    header->addWidget(m_selectAll);
    documentsLayout->addLayout(header);
    m_documents = new RelatedDocumentList(m_state.get(), m_documentsSection);
    documentsLayout->addWidget(m_documents);
}

// Brings all widgets in line with the state and can be called at any time after the constructor
// has made the bottom layout and wait bar. The field part is skipped until buildFields() has run;
// m_issueByRow stands as the sign for that.
void WorkOrderForm::refresh()
{
    if (m_issueByRow) {
        m_issueByRow->setVisible(m_state->shouldShowIssueByEmail());
        // Without the blocker, setChecked() would emit `toggled` and call the state's setter again
        // from inside a refresh.
        const QSignalBlocker blocker(m_issueBy);
        m_issueBy->setChecked(m_state->isIssueByEmailChecked());
        const bool inputs = m_state->showTextInput();
        // Showing the inputs and showing the documents are separate questions: the first follows
        // showTextInput(), the second the tick alone.
        if (inputs && !m_email)
            buildEmailInputs();
        if (m_email) {
            m_emailField->setVisible(inputs);
            m_subjectField->setVisible(inputs);
            m_messageField->setVisible(inputs);
        }
        const bool documents = m_state->isIssueByEmailChecked();
        if (documents && !m_documents)
            buildDocumentsSection();
        m_documentsSection->setVisible(documents);
        if (m_documents) {
            const QSignalBlocker selectAll(m_selectAll);
            m_selectAll->setChecked(m_state->selectAllChecked());
            m_documents->refresh();
        }
        if (m_workOrderList)
            m_workOrderList->refresh();
        if (m_formatField) {
            const std::optional<miravolt_api::Report> report = m_state->selectedReport();
            m_formatField->setText(report ? QString::fromStdString(report->reportname()) : QString());
        }
        // Rows shown or hidden above take their place now, not after a later layout pass.
        m_formBody->layout()->activate();
    }
    rebuildPreview();

    // The bottom bar: "Cancel" and "Issue".
    if (m_buttons) {
        m_bottom->removeWidget(m_buttons);
        m_buttons->hide();
        // Deleted later, not at once, so that a refresh reached from a button's own click handler
        // doesn't destroy that button while it is still running. Until then it remains a child of
        // the form, hence the hide() above.
        m_buttons->deleteLater();
    }
    widgets::Callback onIssue;
    const bool canSubmit = m_state->canSubmit();
    // When submitting isn't possible the callback stays empty and the button is disabled; issue()
    // asks canSubmit() once more for callers that don't go through the button.
    if (canSubmit)
        onIssue = [this] { issue(); };
    m_buttons = widgets::BuildButtonsBar({{.caption = QStringLiteral("Cancel"), .onPressed = [this] { Q_EMIT closeRequested(); }},
                                          {.caption = QStringLiteral("Issue"), .onPressed = onIssue, .enabled = canSubmit}},
                                         this);
    m_buttons->setObjectName(QStringLiteral("buttonsBar"));
    m_bottom->addWidget(m_buttons);
    m_buttons->show();

    const WorkOrderReport *model = m_state->workOrderReport();
    const bool wait = model && model->shouldShowMessage();
    if (wait)
        m_waitText->setText(QStringLiteral("Please wait, ") + model->messageFor(reportKey(m_state->selectedReport())));
    m_waitBar->setVisible(wait);
    placeWaitBar();
}

// Makes a new preview when the selected format or its report id changes, and keeps the present one
// otherwise, so that typing in the form doesn't reset it.
void WorkOrderForm::rebuildPreview()
{
    WorkOrderReport *model = m_state->workOrderReport();
    if (!model || !m_previewTab)
        return;
    const std::optional<miravolt_api::Report> report = m_state->selectedReport();
    const QString key = reportKey(report);
    const auto entry = model->jobStates().find(key);
    const std::string reportId = entry == model->jobStates().end() ? std::string() : entry->second.result.reportid();
    const bool hasPreview = entry != model->jobStates().end();
    // Tab 1 is the preview. Its title turns red when the selected format has an error; an invalid
    // QColor returns it to the theme's colour.
    m_tabs->tabBar()->setTabTextColor(1, !model->errorFor(key).isEmpty() ? QColor(0xD3, 0x2F, 0x2F) : QColor());
    // Same format and same report id: nothing new to show. With id "7" on view, another refresh
    // with "7" stops here, while "8" goes on and replaces the view.
    if (m_preview && hasPreview && key == m_previewKey && reportId == m_previewReportId)
        return;
    // The selected format has no job entry at the moment, so the view made for it stays. With no
    // format selected this doesn't apply, and the view is made anew.
    if (m_preview && report && key == m_previewKey && !hasPreview)
        return;
    delete m_preview;
    m_preview = new PreviewWorkOrderView(report, model, m_previewTab);
    m_previewTab->layout()->addWidget(m_preview);
    m_previewKey = key;
    m_previewReportId = reportId;
}

void WorkOrderForm::placeWaitBar()
{
    if (!m_waitBar->isVisible())
        return;
    // The bar isn't in a layout, so its place is worked out by hand: in a form 600 high, a bar
    // that wants 36 starts at y 564 and spans the full width.
    const int height = m_waitBar->sizeHint().height();
    m_waitBar->setGeometry(0, this->height() - height, width(), height);
    // refresh() adds a new button bar, and a newer sibling is stacked above older ones; without
    // this the wait bar would end up beneath it.
    m_waitBar->raise();
}

void WorkOrderForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the wait bar, so it has to follow the form's new size here.
    placeWaitBar();
}

bool WorkOrderForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the read-only field doesn't handle the release as
    // well.
    if (watched == m_formatField && event->type() == QEvent::MouseButtonRelease) {
        QCoro::Task<void> selecting = selectFormat();
        Q_UNUSED(selecting);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> WorkOrderForm::selectFormat()
{
    const QPointer<WorkOrderForm> self(this);
    lists::ObjectSelectorOptions options;
    options.title = QStringLiteral("Select work order format");
    options.buildList = [this](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        return new WorkOrderList(m_state.get(), parent, std::move(select));
    };
    // The select button is always offered; it takes the picked format.
    options.selectionIsEmpty = [](const QVariant &) { return false; };
    const lists::SelectorResult result = co_await lists::showObjectSelector(this, std::move(options));
    if (!self)
        co_return;
    const auto *made = std::get_if<lists::SelectionMade<QVariant>>(&result);
    // No SelectionMade means the dialog ended without a choice; an invalid value means Select was
    // pressed with no row picked. Both leave the format as it was.
    if (!made || !made->value.isValid())
        co_return;
    const int index = made->value.toInt();
    // The result is read again after the wait and may have been reloaded meanwhile: index 2 is
    // dropped if two reports are left.
    if (index < 0 || index >= m_state->result().reports_size())
        co_return;
    const miravolt_api::Report &report = m_state->result().reports(index);
    // toggleReport() is a switch, so it is skipped for a format that is already selected; choosing
    // it again must not turn it off.
    if (!m_state->isReportSelected(report))
        m_state->toggleReport(report);
}

void WorkOrderForm::issue()
{
    if (!m_state->canSubmit())
        return;
    // The outcome is shown where the form was opened from (its navigator), after it has closed.
    QPointer<QWidget> opener = parentWidget();
    QCoro::Task<> submitting = m_state->submitWorkOrder([opener](const QString &message) {
        // A failure known at once waits for the form to have closed.
        meta::afterFrame(opener, [opener, message] {
            if (!opener)
                return;
            QCoro::Task<void> shown = widgets::displayOptions(opener, message);
            Q_UNUSED(shown);
        });
    });
    Q_UNUSED(submitting);
    // Emitted after submitWorkOrder() has been started, because the handler closes the form and
    // with it goes the state.
    Q_EMIT closeRequested();
}

// Ends without showing anything when there is no widget at or above `context`, a null one
// included, or when that widget has no navigator. In those cases onSubmit isn't called.
QCoro::Task<void> openWorkOrderForm(QObject *context, commands::FormState formState, commands::SendFunction onSubmit)
{
    QWidget *widget = nullptr;
    for (QObject *at = context; at && !widget; at = at->parent())
        widget = qobject_cast<QWidget *>(at);
    if (!widget)
        co_return;
    widgets::Navigator *navigator = widgets::Navigator::of(widget);
    if (!navigator)
        co_return;
    // The navigator is given as parent, which issue() later picks up as the place to show a
    // failure.
    auto *form = new WorkOrderForm(std::move(formState), std::move(onSubmit), lists::jobMonitorStore(), navigator);
    // Nine tenths of the window in both directions: a window of 1000 by 800 gives at least 900 by
    // 720.
    form->setMinimumSize(widget->window()->size() * 0.9);
    QObject::connect(form, &WorkOrderForm::closeRequested, form, [form] { widgets::handleCloseNavigation(form); });
    meta::Completion<> closed = navigator->push(form, {.dialog = true, .barrierDismissible = false});
    // The form may be gone once this resumes, so nothing after it may use `form`.
    co_await closed;
}

} // namespace actions

#include "moc_work_order_form.cpp"
