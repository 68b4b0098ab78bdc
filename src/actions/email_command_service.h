#pragma once

// What the "send_email" command does between its start and its send: a confirmation on old
// servers, the send-email dialog, an attached report, or the desktop's mail program when the
// organisation allows it; then the send and the following of its job.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/email.pb.h"
#include "miravolt_software/api_v4/report.pb.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace actions {

// The body the mail program gets for a report: its name, the time, the user, then the
// download link under "Attachments" with its 30-day warning; trimmed.
QString reportMailMessage(const QString &reportName, const QDateTime &now, const QString &userName,
                          const QString &downloadLink);

// The key of the attached report shown in the dialog: "<list context>-<id>-<report name>" of
// the record key's second object (or, without one, its object).
miravolt_api::ObjectKey reportAttachmentKey(const meta::RecordKey &recordKey, const std::string &reportName);

// The record to follow a sent e-mail's job for: for a report command, a key over the command
// key's second object; else the command's own key.
meta::RecordKey emailJobRecordKey(const meta::RecordKey &commandKey);

// Attaching a report: the server's reports gate is open and "Attach Request Report" is on.
bool shouldLoadReports();

// The preparation of one run of the command.
QCoro::Task<void> prepareSendEmail(QObject *context, commands::FormState form, commands::SendFunction send);

// Opens the dialog for a report attachment and hands a composed e-mail to `onEmail`.
QCoro::Task<void> openInternalEmailEditor(QObject *context, meta::RecordKey recordKey, std::string reportDefinition,
                                          miravolt_api::ReportDataResult report,
                                          std::function<void(miravolt_api::EmailData)> onEmail);

// Installs the preparation into commands::EmailCommandService, the dialog as the e-mail
// editor's factory and actions::ReportViewer as the report viewer's.
void installEmailCommandService();

} // namespace actions
