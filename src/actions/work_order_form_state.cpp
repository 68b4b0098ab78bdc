/*
 * Builds the command that issues a work order from the user's inputs and sends it. The constructor
 * copies the command out of the form state and sets up the loading of the server's proposal, which
 * applyProposal uses once to fill the inputs. The setters and toggles then write into m_command
 * and emit changed, which tells listeners to ask queries such as canSubmit again. Where the server
 * supports previews, choosing a format also starts one, and submitWorkOrder reuses its result
 * while it is fresh.
 */
#include "actions/work_order_form_state.h"

#include "actions/report_export_service.h"
#include "actions/work_order_report.h"
#include "api/client/miravolt_api_client.h"
#include "api/helpers/email_helpers.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "lists/job_monitor_store.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "record/controller_seams.h"
#include "store/record_store.h"
#include "widgets/email/rich_text_delta.h"

#include "api/action_service_client.h"
#include "api/api.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <chrono>

namespace actions {

using namespace std::chrono_literals;

namespace {

// Documents are compared by their whole content, not by an id, so two copies that differ in one
// field count as two documents.
bool sameDocument(const miravolt_api::Document &a, const miravolt_api::Document &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

bool emailsFeature()
{
    const auto &session = api::sessionStore().model().apiSession();
    return session && session->availableFeatures() && session->availableFeatures()->emails();
}

meta::FutureValue<miravolt_api::ListWorkOrdersResult> proposalOf(int actionId)
{
    // The time stamp makes every opening load afresh.
    const std::string key = "WorkOrderForm(" + std::to_string(actionId) + ")" +
                            meta::clock().now().toUTC().toString(Qt::ISODateWithMs).toStdString();
    return meta::FutureValue<miravolt_api::ListWorkOrdersResult>(
        key,
        [actionId](std::optional<miravolt_api::ListWorkOrdersResult>) -> QCoro::Task<meta::Result<miravolt_api::ListWorkOrdersResult>> {
            miravolt_api::ListWorkOrdersQuery query;
            query.set_actionid(actionId);
            const auto send = [&query](const api::Api &api) { return api.action().listWorkOrders(query); };
            const api::MiravoltApiClient client = api::currentApiClient();
            co_return co_await client.call(send);
        },
        30s, meta::PersistValue::No);
}

// A form state that holds no command, or one of another type, gives a shared default command,
// whose action id is 0. The static keeps the returned reference valid after the call.
const miravolt_api::IssueWorkOrderCommand &commandOf(const commands::FormState &formState)
{
    static const miravolt_api::IssueWorkOrderCommand none;
    const auto *command = dynamic_cast<const miravolt_api::IssueWorkOrderCommand *>(formState.command().get());
    return command ? *command : none;
}

} // namespace

// Members are initialized in their order in the header: m_command must stay declared after
// m_formState and before m_proposal, which reads its action id. The Outlook preference is read
// once here, so a later change of the setting doesn't reach an open form.
WorkOrderFormState::WorkOrderFormState(commands::FormState formState, commands::SendFunction onSubmit,
                                       lists::JobMonitorStore &jobMonitorStore, QObject *parent,
                                       std::unique_ptr<ReportExportService> exportService)
    : QObject(parent), m_formState(std::move(formState)), m_onSubmit(std::move(onSubmit)),
      m_command(commandOf(m_formState)),
      m_allowOutlook(meta::getSetting(&meta::SystemPreference::allowOutlookWhenAvailable).value_or(false)),
      m_proposal(proposalOf(m_command.actionid()))
{
    connect(&m_message, &QTextDocument::contentsChanged, this, &WorkOrderFormState::onMessageChanged);
    // Without this support the preview model stays null, so code that uses it must test the
    // pointer or rely on a test already made. The form is its parent and deletes it.
    if (api::previewWorkOrderFunctionalityVersionCheck()) {
        m_workOrderReport = new WorkOrderReport(m_formState, jobMonitorStore, this, std::move(exportService));
        connect(m_workOrderReport, &WorkOrderReport::changed, this, &WorkOrderFormState::changed);
        connect(m_workOrderReport, &WorkOrderReport::errorRaised, this, &WorkOrderFormState::errorRaised);
    }
}

WorkOrderFormState::~WorkOrderFormState() = default;

void WorkOrderFormState::dispose()
{
    if (m_workOrderReport)
        m_workOrderReport->dispose();
}

// contentsChanged can fire without a change in the delta JSON, so the last JSON is kept and an
// equal one is dropped without a signal.
void WorkOrderFormState::onMessageChanged()
{
    const QString json = widgets::deltaJsonFromDocument(m_message);
    if (json == m_lastMessageJson)
        return;
    m_lastMessageJson = json;
    m_command.mutable_contractoremailmetadata()->set_emailmessage(json.toStdString());
    Q_EMIT changed();
}

void WorkOrderFormState::setEmailAddress(const QString &text)
{
    m_email = text;
    m_command.mutable_contractoremailmetadata()->set_emailaddress(text.toStdString());
    Q_EMIT changed();
}

void WorkOrderFormState::setSubject(const QString &text)
{
    m_subject = text;
    m_command.mutable_contractoremailmetadata()->set_emailsubject(text.toStdString());
    Q_EMIT changed();
}

// Only the first result fills the inputs; m_loaded keeps a refresh from overwriting what the user
// has edited since. The setters emit changed while loaded() is still false, and the last signal is
// the one that finds it true.
void WorkOrderFormState::applyProposal(const miravolt_api::ListWorkOrdersResult &result)
{
    m_result = result;
    if (!m_loaded) {
        for (const miravolt_api::Document &document : result.relateddocuments())
            if (document.usedinworkorder())
                selectDocument(document, true);
        writeDocuments();
        if (m_email.isEmpty())
            setEmailAddress(QString::fromStdString(result.contractoremailaddress().value()));
        // The message has no setter: filling the document fires contentsChanged, and
        // onMessageChanged carries the text into the command.
        widgets::setDocumentFromMessage(m_message, QString::fromStdString(result.message().value()));
        if (m_subject.isEmpty())
            setSubject(QString::fromStdString(result.subject().value()));
        m_loaded = true;
    }
    Q_EMIT changed();
}

std::optional<miravolt_api::Report> WorkOrderFormState::selectedReport() const
{
    if (!m_command.has_report())
        return std::nullopt;
    return m_command.report();
}

bool WorkOrderFormState::isIssueByEmailChecked() const
{
    return m_command.issueby() == miravolt_api::IssueBy_ElectronicMail;
}

void WorkOrderFormState::setIssueByEmailChecked(bool checked)
{
    m_command.set_issueby(checked ? miravolt_api::IssueBy_ElectronicMail : miravolt_api::IssueBy_None);
    Q_EMIT changed();
}

// Before 4.2.2 the e-mail feature alone decides; from that version on, the Outlook preference is
// enough by itself.
bool WorkOrderFormState::shouldShowIssueByEmail() const
{
    if (api::olderThanApiVersion("4.2.2"))
        return emailsFeature();
    return emailsFeature() || m_allowOutlook;
}

bool WorkOrderFormState::showTextInput() const
{
    if (api::olderThanApiVersion("4.2.2"))
        return isIssueByEmailChecked();
    return isIssueByEmailChecked() && !m_allowOutlook;
}

bool WorkOrderFormState::canSubmit() const
{
    const miravolt_api::IssueBy issueBy = m_command.issueby();
    // Any other issue mode that the command arrived with blocks the form until the e-mail box is
    // set, which replaces it by one of these two.
    if (issueBy != miravolt_api::IssueBy_None && issueBy != miravolt_api::IssueBy_ElectronicMail)
        return false;
    if (issueBy == miravolt_api::IssueBy_ElectronicMail && !m_allowOutlook) {
        // The message always holds a document, so it is its text that must not be empty.
        if (!api::validateEmail(m_email.trimmed()) || m_subject.trimmed().isEmpty() ||
            widgets::plainTextOf(m_message).trimmed().isEmpty())
            return false;
    }
    if (!m_command.has_report())
        return false;
    // A preview still loading for any format blocks the submission, not just one for the chosen
    // format, whereas an error counts only for the chosen one.
    if (m_workOrderReport &&
        (m_workOrderReport->anyLoading() || !m_workOrderReport->errorFor(reportKey(selectedReport())).isEmpty()))
        return false;
    return true;
}

bool WorkOrderFormState::isReportSelected(const miravolt_api::Report &report) const
{
    return m_command.has_report() && google::protobuf::util::MessageDifferencer::Equals(m_command.report(), report);
}

void WorkOrderFormState::toggleReport(const miravolt_api::Report &report)
{
    if (isReportSelected(report)) {
        m_command.clear_report();
        if (m_workOrderReport)
            m_workOrderReport->setCurrentReportKey(QString());
        Q_EMIT changed();
        return;
    }
    *m_command.mutable_report() = report;
    if (m_workOrderReport) {
        // The current key is set first, because getWorkOrderReport emits changed before its first
        // wait and a listener may read that key. A QCoro task starts at once and goes on when its
        // handle is dropped.
        m_workOrderReport->setCurrentReportKey(reportKey(report));
        // Started here; the model tells of its progress.
        m_workOrderReport->getWorkOrderReport(report);
    }
    Q_EMIT changed();
}

bool WorkOrderFormState::isDocumentSelected(const miravolt_api::Document &document) const
{
    return std::any_of(m_selectedDocuments.begin(), m_selectedDocuments.end(),
                       [&](const miravolt_api::Document &selected) { return sameDocument(selected, document); });
}

// Does nothing if the document is already in the wanted state, which keeps duplicates out and the
// order of selection intact. The command isn't touched, so callers must run writeDocuments
// afterwards.
void WorkOrderFormState::selectDocument(const miravolt_api::Document &document, bool selected)
{
    if (selected == isDocumentSelected(document))
        return;
    if (selected)
        m_selectedDocuments.push_back(document);
    else
        std::erase_if(m_selectedDocuments, [&](const miravolt_api::Document &d) { return sameDocument(d, document); });
}

void WorkOrderFormState::writeDocuments()
{
    m_command.clear_relateddocuments();
    for (const miravolt_api::Document &document : m_selectedDocuments)
        *m_command.add_relateddocuments() = document;
}

void WorkOrderFormState::toggleDocument(const miravolt_api::Document &document)
{
    selectDocument(document, !isDocumentSelected(document));
    writeDocuments();
    Q_EMIT changed();
}

// Documents already selected keep their place: with C chosen from A, B and C, selecting all gives
// C, A, B. With no documents listed nothing changes, not even the flag.
void WorkOrderFormState::setSelectAll(bool checked)
{
    if (m_result.relateddocuments().empty())
        return;
    for (const miravolt_api::Document &document : m_result.relateddocuments()) {
        m_selectAllChecked = checked;
        selectDocument(document, checked);
    }
    writeDocuments();
    Q_EMIT changed();
}

// Age counts from the moment the finished job was first seen. At 299 seconds the answer is false
// and the preview can be reused; at 300 it is true. A missing preview counts as old, so false also
// proves that the model and the entry for `key` exist.
bool WorkOrderFormState::isOlderThan5Minutes(const QString &key) const
{
    if (!m_workOrderReport)
        return true;
    const auto entry = m_workOrderReport->jobStates().find(key);
    if (entry == m_workOrderReport->jobStates().end())
        return true;
    return entry->second.time.secsTo(meta::clock().now()) >= 300;
}

QCoro::Task<> WorkOrderFormState::submitWorkOrder(std::function<void(const QString &)> showFailure)
{
    // Everything the submission needs is taken now: the form closes as it starts.
    miravolt_api::IssueWorkOrderCommand command = m_command;
    const QString key = reportKey(selectedReport());
    // Puts the id of the prepared report into the copy only. The age check must come first: it
    // guarantees the model and the entry that the pointer and at() rely on.
    if (command.has_report() && !isOlderThan5Minutes(key))
        command.mutable_report()->set_reportid(m_workOrderReport->jobStates().at(key).result.reportid());
    const commands::FormState updated = m_formState.update(std::make_shared<miravolt_api::IssueWorkOrderCommand>(command));
    // A local copy keeps the callable alive through the wait, and nothing after the co_await reads
    // a member, since the form may be gone by then.
    const commands::SendFunction onSubmit = m_onSubmit;
    const commands::SendResult result = co_await onSubmit(updated);
    const commands::FormState done = updated.withResult(result);
    if (result.isFailure()) {
        const std::string text = result.error()->message().value_or(result.error()->toString());
        if (showFailure)
            showFailure(QString::fromStdString(text));
        co_return;
    }
    const auto *issued = result.value() ? dynamic_cast<const miravolt_api::IssueWorkOrderResult *>(result.value()->get())
                                        : nullptr;
    if (issued) {
        record::monitorJob(issued->job_key(), done.recordKey());
        co_return;
    }
    co_await store::clearRecordState.dispatch(done.recordKey());
}

} // namespace actions

#include "moc_work_order_form_state.cpp"
