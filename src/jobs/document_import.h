#pragma once

// The document import: a zip of documents goes to DocumentService/AddNewDocumentImport as a
// stream of AddNewDocumentImportCommand messages of at most 3 MiB each, read from the file one
// piece at a time and 200 ms apart, every message carrying the file name. The progress item
// "submitImportKey" tells the share read before each read and "Processing, please wait" at the
// end.

#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QFile>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace meta {
class ProgressTrackerController;
}

namespace jobs {

// The key of the Import page's one progress item.
inline constexpr const char *kSubmitImportKey = "submitImportKey";

inline constexpr qint64 kDocumentChunkSize = 3145728;
inline constexpr meta::Duration kDocumentChunkPause{200};

// "Uploading zip file contents, please wait (P%)" for `read` of `size` bytes (0 % for an empty file).
std::string documentUploadMessage(qint64 read, qint64 size);

// The request stream of one zip, pulled message by message: next() waits the 200 ms after the
// message before it, reports the progress, reads the next piece and answers its message;
// nothing once the file has ended (after a short or empty read), cannot be read, or cancel()
// was called.
class DocumentImportCommands {
public:
    DocumentImportCommands(QString path, QPointer<meta::ProgressTrackerController> progress);
    ~DocumentImportCommands();
    DocumentImportCommands(const DocumentImportCommands &) = delete;
    DocumentImportCommands &operator=(const DocumentImportCommands &) = delete;

    QCoro::Task<std::optional<miravolt_api::AddNewDocumentImportCommand>> next();
    void cancel() { m_ended = true; }

    int chunks() const { return m_chunks; }
    qint64 bytesRead() const { return m_read; }

private:
    void setProgress(std::string message);

    QString m_path;
    std::string m_fileName;
    QPointer<meta::ProgressTrackerController> m_progress;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_read = 0;
    int m_chunks = 0;
    bool m_opened = false;
    bool m_pause = false;
    bool m_ended = false;
    // The stream's timers are bound to it.
    std::unique_ptr<QObject> m_context;
};

// Sends the stream to the server and answers the new job's id. The default feeds it to the API
// client's client stream (no deadline), one piece at a time; tests install their own.
using DocumentImportCall = std::function<QCoro::Task<meta::Result<std::string>>(std::shared_ptr<DocumentImportCommands>)>;
DocumentImportCall defaultDocumentImportCall();

// The upload of the zip `path`: on success the progress item succeeds and the job id is
// answered; a failure fails the item, is posted as an UnknownErrorNotification and answered.
QCoro::Task<meta::Result<std::string>> sendDataToServer(QString path, QPointer<meta::ProgressTrackerController> progress,
                                                        DocumentImportCall call = {});

} // namespace jobs
