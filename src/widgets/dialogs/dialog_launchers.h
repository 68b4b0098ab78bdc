#pragma once

// Thin launchers of the feature dialogs other subsystems build, and the report viewer. The
// subsystems that own the dialogs install their factories; until then a launcher shows a
// notice that the dialog is not available.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/email.pb.h"
#include "miravolt_software/api_v4/report.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace widgets {

struct TransactionDateDialogArgs {
    QString title;
    QString message;
    // The date offered; "Ok" without a pick hands it unchanged.
    QDateTime initialDate;
    // Called once on "Ok" with the chosen date and once on "Cancel" with an invalid QDateTime;
    // not at all when the dialog is closed otherwise (its app bar, a tap outside).
    std::function<void(QDateTime)> onDate;
};

struct CompletionDialogArgs {
    // "Request" or "Defect".
    QString objectTypeWord;
    std::optional<QString> notes;
    std::optional<google::protobuf::Timestamp> completionDate;
    // Called once on "Ok" with the date (none when the dialog left it out) and the notes.
    std::function<void(std::optional<google::protobuf::Timestamp>, QString)> onComplete;
};

struct EmailEditorArgs {
    // The object whose proposed e-mail the dialog loads.
    miravolt_api::ObjectKey objectKey;
    // Its second key, when it is a report key, names the attached report.
    std::optional<meta::RecordKey> recordKey;
    // Called once when the dialog closes: with the composed e-mail on "Send", with nothing
    // otherwise.
    std::function<void(std::optional<miravolt_api::EmailData>)> onClose;
    // The report the Attachments line's "View" shows.
    std::optional<miravolt_api::ReportDataResult> result;
};

struct FeatureDialogFactories {
    std::function<QWidget *(const TransactionDateDialogArgs &)> transactionDate;
    std::function<QWidget *(const CompletionDialogArgs &)> completion;
    std::function<QWidget *(const EmailEditorArgs &)> emailEditor;
    // The embedded report viewer, given the embed token and address.
    std::function<QWidget *(const QString &token, const QString &url)> reportViewer;
};

// Installs the factories and returns the previous ones.
FeatureDialogFactories setFeatureDialogFactories(FeatureDialogFactories factories);

// The embedded viewer of a report made by the installed factory; a notice that it is not
// available while none is installed.
QWidget *makeReportViewer(const QString &token, const QString &url);

// Each pushes its dialog on the nearest navigator, closed also by tapping outside, and
// completes when it closes.
QCoro::Task<void> showTransactionDateDialog(QWidget *context, TransactionDateDialogArgs args);
QCoro::Task<void> showCompletionDialog(QWidget *context, CompletionDialogArgs args);
QCoro::Task<void> showEmailEditorDialog(QWidget *context, EmailEditorArgs args);

// The report in a responsive dialog on the root navigator, not closed by tapping outside,
// titled with the report's name, 60 % of the window wide and its body 87 % high.
QCoro::Task<void> openReportViewerInDialog(QWidget *context, std::optional<miravolt_api::ReportDataResult> result);

} // namespace widgets
