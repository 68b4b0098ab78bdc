#pragma once

// The proposed e-mail of an action, a request or a report, and the rules of the send-email
// dialog over it: what the fields show once it has loaded, which fields the user changed,
// when "Send" is enabled and what it hands back. No widgets: the dialog (send_email_dialog.h)
// only shows this.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/email.pb.h"
#include "miravolt_software/api_v4/report.pb.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class QTextDocument;

namespace actions {

// One loaded proposal; none when the server call failed.
struct EmailDataForObject {
    std::optional<miravolt_api::GetEmailDataForObjectResult> result;
};

// "dd/MM/yyyy hh:mm:ss" and "AM"/"PM" of the local time.
QString emailTimestampText(const QDateTime &time);

// The signed-in user's first and last name, a blank between; a missing part is "".
QString signedInUserName();

// The e-mail proposed for a report: no recipient, "Report: <name>", and the name, the time and
// the user as three HTML lines.
miravolt_api::EmailData reportEmailData(const QString &reportName, const QDateTime &now, const QString &userName);

// Loads the proposal for `key`: from ActionService/GetEmailDataForAction for an action, built
// here for a report (from `resultOfReport`), else from RequestService/GetEmailDataForRequest.
// A failed call is posted as an unknown error and gives an empty proposal; a report without
// its result posts "An error occurred during report generation." and goes on with no name.
QCoro::Task<EmailDataForObject> getEmailDataForObject(
    miravolt_api::ObjectKey key, std::optional<miravolt_api::ReportDataResult> resultOfReport = std::nullopt);

// The state of one send-email dialog. It loads the proposal once, when made.
class EmailController final : public QObject {
    Q_OBJECT

public:
    // `recordKey`'s second key, when it is a report key, names the attached report.
    EmailController(miravolt_api::ObjectKey objectKey, std::optional<meta::RecordKey> recordKey,
                    std::optional<miravolt_api::ReportDataResult> report, QObject *parent = nullptr);
    ~EmailController() override;

    bool loading() const { return !m_initialised; }
    const std::optional<miravolt_api::ReportDataResult> &report() const { return m_report; }

    QString to() const { return m_to; }
    QString subject() const { return m_subject; }
    void setTo(const QString &text);
    void setSubject(const QString &text);
    // The body the editor edits; empty until the proposal has loaded.
    QTextDocument *body() const { return m_body; }

    // Whether the Attachments line is shown (only for a report as the record key's second key)
    // and what it reads.
    bool hasAttachments() const { return m_hasAttachments; }
    QString attachments() const { return m_attachments; }

    // A field differs from what it held once loaded.
    bool toChanged() const { return m_toChanged; }
    bool subjectChanged() const { return m_subjectChanged; }
    bool bodyChanged() const { return m_bodyChanged; }

    // The entry of To that is no address, or "" when every non-empty entry is one.
    QString invalidRecipient() const;
    // Some recipient, every one of them an address.
    bool sendEnabled() const;
    // What "Send" hands back: the trimmed To and Subject and the body as delta JSON.
    miravolt_api::EmailData emailToSend() const;

    // Fills the fields from a loaded proposal, once; later calls change nothing.
    void fill(const EmailDataForObject &proposal);

Q_SIGNALS:
    void loaded();
    // A field, a highlight or "Send" may have changed.
    void changed();

private:
    void checkBody();

    miravolt_api::ObjectKey m_objectKey;
    std::optional<meta::RecordKey> m_recordKey;
    std::optional<miravolt_api::ReportDataResult> m_report;
    QTextDocument *m_body;
    QString m_to;
    QString m_subject;
    QString m_attachments;
    bool m_hasAttachments = false;
    bool m_initialised = false;
    bool m_toChanged = false;
    bool m_subjectChanged = false;
    bool m_bodyChanged = false;
    QString m_initialTo;
    QString m_initialSubject;
    QString m_initialBody;
};

} // namespace actions
