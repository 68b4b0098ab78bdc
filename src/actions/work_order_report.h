#pragma once

// The preview model of one open issue-work-order form: per work-order format (report) it asks
// the API server for a preview job, follows the job through the job monitor's store, turns its
// progress into a percentage text, exports the prepared report to PDF and keeps the texts,
// errors, loading flags and files the form, its list of formats and its preview tab show.
// Widget-free; the form shows the error dialogs it asks for (errorRaised).

#include "record/command_form_state.h"

#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lists {
class JobMonitorStore;
}

namespace actions {

class ReportExportService;

// The record of one finished preview job: its embedded result, when it was first seen
// finished and, once exported, the PDF file.
struct JobStateWithTime {
    miravolt_api::PreviewWorkOrderEmbededResult result;
    QDateTime time;
    std::optional<QString> file;
};

// The report key of a work-order format: its ReportDefinition ("" for none).
QString reportKey(const std::optional<miravolt_api::Report> &report);

class WorkOrderReport final : public QObject {
    Q_OBJECT

public:
    // `formState` holds the IssueWorkOrderCommand; `exportService` defaults to one on the
    // deployment's business-intelligence host.
    WorkOrderReport(record::CommandRecordFormState formState, lists::JobMonitorStore &jobMonitorStore,
                    QObject *parent = nullptr, std::unique_ptr<ReportExportService> exportService = nullptr);
    ~WorkOrderReport() override;

    static QString selectFormatText();
    static QString failExportText();
    static QString contactSuffix();
    // "Report is getting generated... (<percent>%)".
    static QString getTextMessage(int percent);
    // The progress of work started at `start`: `min` under one whole second, else the share
    // of `expectedSeconds` elapsed between `min` and `max`, clamped to them.
    static int timeBasedPercent(const QDateTime &start, const QDateTime &now, int expectedSeconds = 15, int min = 10,
                                int max = 50);

    // Starts or resumes the preview of `report`; nothing for none or while it is loading.
    QCoro::Task<> getWorkOrderReport(std::optional<miravolt_api::Report> report);
    // Exports the prepared report of `key`.
    QCoro::Task<> exportReport(QString key);

    QString messageFor(const QString &key) const;
    QString errorFor(const QString &key) const;
    bool isLoading(const QString &key) const;
    // Whether any report is loading.
    bool anyLoading() const;
    // Whether the report of `key` is busy: loading, or its job still held by the job monitor.
    bool isBusy(const QString &key) const;
    // Whether a message is shown in place of the PDF for the current report.
    bool shouldShowMessage(bool isFromPreviewTab = false) const;

    const std::map<QString, JobStateWithTime> &jobStates() const { return m_jobStates; }
    const std::set<QString> &jobReportKeys() const { return m_jobReportKeys; }
    std::optional<QString> pdfFile(const QString &key) const;

    const QString &currentReportKey() const { return m_currentReportKey; }
    void setCurrentReportKey(QString key) { m_currentReportKey = std::move(key); }

    const record::CommandRecordFormState &formState() const { return m_formState; }
    ReportExportService &exportService() { return *m_exportService; }

    // Stops following the job store and the export timers (the form is gone).
    void dispose();

Q_SIGNALS:
    void changed();
    // An error to show in the error dialog of the form's screen.
    void errorRaised(const QString &text);

private:
    int actionId() const;
    void notify();
    void setLoading(const QString &key, bool loading) { m_loading[key] = loading; }
    void failExport(const QString &key);
    void onJobStoreUpdate();
    void setJobStates(std::map<QString, JobStateWithTime> states);
    void onJobStateMapChanged();
    struct Ticker;
    void tick(const QString &key, const QDateTime &start, std::shared_ptr<Ticker> ticker);

    record::CommandRecordFormState m_formState;
    lists::JobMonitorStore *m_jobMonitorStore;
    std::map<QString, JobStateWithTime> m_jobStates;
    std::map<QString, QString> m_messages;
    std::map<QString, QString> m_errors;
    std::map<QString, bool> m_loading;
    std::map<QString, QString> m_pdfFiles;
    std::unique_ptr<ReportExportService> m_exportService;
    QString m_currentReportKey;
    std::set<QString> m_jobReportKeys;
    // The finished jobs already seen, with when they were first seen, and the failed jobs
    // whose error was shown: each is told once.
    std::map<std::string, QDateTime> m_finishedJobTimes;
    std::set<std::string> m_reportedFailures;
    bool m_disposed = false;
};

// What the preview tab shows for the selected report: a grey message, a red error, or the PDF.
struct PreviewContent {
    enum class Kind { Message, Error, Pdf };
    Kind kind = Kind::Message;
    QString text;
    QString file;
};
PreviewContent previewContent(const WorkOrderReport &model, const std::optional<miravolt_api::Report> &report);
// The text without its percentages ("Report is getting generated... (50%)" → "Report is
// getting generated...").
QString cleanMessage(const QString &message);

} // namespace actions
