#pragma once

// The observable state of one document while a tile shows it or a folder opens it: it follows
// the document's transfer in the file transfer store and the document's server jobs (through
// the record's job monitor), turns both into one status with a progress and a status text,
// keeps the last error, and opens the document on request, first asking the server for a
// link where the document lives in the records-management system. Free of widgets: the
// context is only handed on to the opener.

#include "documents/document_status.h"

#include "meta/results/failure.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace miravolt_api {
class JobState;
}

namespace record {
class JobMonitor;
}

namespace documents {

enum class DocumentModelStatus { Idle, Queued, Downloading, Uploading };
// "DocumentModelStatus.Idle".
std::string toString(DocumentModelStatus status);

struct DocumentModelOpenOptions {
    // Whether the image viewer opened for the document offers deletion.
    bool allowDelete = false;
};

// Whether the link names a records-management record ("trim://", in any case) whose link the
// server makes on request.
bool isRecordsManagementLink(const std::string &link);

class DocumentModel final : public QObject {
    Q_OBJECT

public:
    DocumentModel(QWidget *context, miravolt_api::Document document, QObject *parent = nullptr);
    ~DocumentModel() override;

    const miravolt_api::Document &document() const { return m_document; }
    DocumentModelStatus status() const { return m_status; }
    const std::string &statusText() const { return m_statusText; }
    // 0 to 1; none while the work's total is unknown (an indeterminate bar).
    std::optional<double> progress() const { return m_progress; }
    const meta::FailurePtr &error() const { return m_error; }
    const std::optional<DocumentModelOpenOptions> &openOptions() const { return m_openOptions; }

    // Opens the document; ignored unless Idle.
    QCoro::Task<void> viewDocument(DocumentModelOpenOptions options);
    std::optional<StatusIcon> statusIcon() const;
    // Forgets the error without telling the listeners.
    void clearError() { m_error.reset(); }
    // Stops following the store and the jobs (at the latest when the tile goes).
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> openOrMonitorDocument();
    void resetState(meta::FailurePtr error = {});
    void onFileTransferTaskUpdated();
    void onJobsUpdated();
    const miravolt_api::JobState *jobState() const;
    bool shouldWaitForDocumentLink() const;
    std::optional<UploadTaskStatus> uploadTaskStatus() const;
    void openNow(const miravolt_api::Document &document);

    QPointer<QWidget> m_context;
    miravolt_api::Document m_document;
    DocumentModelStatus m_status = DocumentModelStatus::Idle;
    std::string m_statusText;
    std::optional<double> m_progress = 0.0;
    meta::FailurePtr m_error;
    std::optional<DocumentModelOpenOptions> m_openOptions;
    std::unique_ptr<record::JobMonitor> m_monitor;
    QMetaObject::Connection m_transfers;
    bool m_disposed = false;
};

} // namespace documents
