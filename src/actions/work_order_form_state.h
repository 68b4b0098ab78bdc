#pragma once

// The state and rules of the issue-work-order form, without widgets: the command being built,
// the server's proposal (ListWorkOrders) applied once, the e-mail inputs, the chosen format and
// documents, the preview model, whether "Issue" is enabled, and the issue itself.

#include "commands/record_command.h"
#include "meta/future/future_value.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <QObject>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lists {
class JobMonitorStore;
}

namespace actions {

class ReportExportService;
class WorkOrderReport;

class WorkOrderFormState final : public QObject {
    Q_OBJECT

public:
    // Previews exist when the server supports them (previewWorkOrderFunctionalityVersionCheck);
    // `exportService` goes to the preview model.
    WorkOrderFormState(commands::FormState formState, commands::SendFunction onSubmit,
                       lists::JobMonitorStore &jobMonitorStore, QObject *parent = nullptr,
                       std::unique_ptr<ReportExportService> exportService = nullptr);
    ~WorkOrderFormState() override;

    const miravolt_api::IssueWorkOrderCommand &command() const { return m_command; }
    WorkOrderReport *workOrderReport() const { return m_workOrderReport; }
    bool allowOutlook() const { return m_allowOutlook; }

    // ListWorkOrders of the command's action, under "WorkOrderForm(<id>)" and the time stamp
    // of the form's opening, 30 s at most, not kept.
    const meta::FutureValue<miravolt_api::ListWorkOrdersResult> &proposal() const { return m_proposal; }
    // The proposal's inputs the first time it is given: the documents marked for work orders,
    // the address and subject where still empty, the message. Later calls (a refresh) only
    // replace the formats and documents shown.
    void applyProposal(const miravolt_api::ListWorkOrdersResult &result);
    bool loaded() const { return m_loaded; }
    const miravolt_api::ListWorkOrdersResult &result() const { return m_result; }

    // The e-mail inputs; each edit writes into the command.
    QString emailAddress() const { return m_email; }
    void setEmailAddress(const QString &text);
    QString subject() const { return m_subject; }
    void setSubject(const QString &text);
    // The message editor's document; its edits write delta JSON into the command.
    QTextDocument *messageDocument() { return &m_message; }

    std::optional<miravolt_api::Report> selectedReport() const;
    bool isIssueByEmailChecked() const;
    void setIssueByEmailChecked(bool checked);
    bool shouldShowIssueByEmail() const;
    bool showTextInput() const;
    bool canSubmit() const;

    // The formats: a tap selects an unselected one and deselects a selected one.
    bool isReportSelected(const miravolt_api::Report &report) const;
    void toggleReport(const miravolt_api::Report &report);
    // The documents, in the order they were selected.
    const std::vector<miravolt_api::Document> &selectedDocuments() const { return m_selectedDocuments; }
    bool isDocumentSelected(const miravolt_api::Document &document) const;
    void toggleDocument(const miravolt_api::Document &document);
    bool selectAllChecked() const { return m_selectAllChecked; }
    void setSelectAll(bool checked);

    // Whether the preview of `key` is missing or 5 minutes old or more.
    bool isOlderThan5Minutes(const QString &key) const;

    // Issues the command; it takes what it needs at once, so the form may close as it starts.
    // The result's job goes to the job monitor, any other success clears the command's record
    // state, a failure's message goes to `showFailure` (the screen that opened the form).
    QCoro::Task<> submitWorkOrder(std::function<void(const QString &)> showFailure);

    // Stops the preview model.
    void dispose();

Q_SIGNALS:
    void changed();
    // A preview or export error for the error dialog.
    void errorRaised(const QString &text);

private:
    void selectDocument(const miravolt_api::Document &document, bool selected);
    void writeDocuments();
    void onMessageChanged();

    commands::FormState m_formState;
    commands::SendFunction m_onSubmit;
    miravolt_api::IssueWorkOrderCommand m_command;
    WorkOrderReport *m_workOrderReport = nullptr;
    bool m_allowOutlook = false;
    QString m_email;
    QString m_subject;
    QTextDocument m_message;
    std::vector<miravolt_api::Document> m_selectedDocuments;
    QString m_lastMessageJson;
    bool m_loaded = false;
    meta::FutureValue<miravolt_api::ListWorkOrdersResult> m_proposal;
    miravolt_api::ListWorkOrdersResult m_result;
    bool m_selectAllChecked = false;
};

} // namespace actions
