/*
 * Streams a zip from disk to the server and turns the answer into a job id. sendDataToServer makes
 * one shared DocumentImportCommands and hands it to the call, by default a client stream whose
 * request source pulls next() and stops when it answers nothing. The flags and counters of the
 * commands carry the state from one pull to the next, so the pulls must follow one another. Status
 * texts go out while reading, but the item's final success or failure is set in sendDataToServer
 * alone.
 */
#include "jobs/document_import.h"

#include "api/client/miravolt_api_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/runtime/progress_tracker_controller.h"
#include "meta/settings/unknown_error_notification.h"
#include "wire/decoding.h"

#include <QFileInfo>


namespace jobs {

std::string documentUploadMessage(qint64 read, qint64 size)
{
    // Integer division rounds down: 3145728 of 7000000 bytes gives 44. The size test keeps an
    // empty file from dividing by zero.
    const qint64 percent = size > 0 ? (100 * read) / size : 0;
    return "Uploading zip file contents, please wait (" + std::to_string(percent) + "%)";
}

DocumentImportCommands::DocumentImportCommands(QString path, QPointer<meta::ProgressTrackerController> progress)
    : m_path(std::move(path))
    , m_progress(std::move(progress))
    , m_context(std::make_unique<QObject>())
{
}

DocumentImportCommands::~DocumentImportCommands() = default;

void DocumentImportCommands::setProgress(std::string message)
{
    // The QPointer turns null when the controller is destroyed, so an upload can outlive the
    // display of its progress.
    if (m_progress)
        m_progress->setStatus(kSubmitImportKey, meta::ProgressStatus::refreshing, std::move(message), false);
}

QCoro::Task<std::optional<miravolt_api::AddNewDocumentImportCommand>> DocumentImportCommands::next()
{
    if (m_ended)
        co_return std::nullopt;
    if (!m_opened) {
        m_opened = true;
        const QFileInfo info(m_path);
        // The size only feeds the percentage; the end of the file is found by reading.
        m_size = info.size();
        m_fileName = info.fileName().toStdString();
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            meta::consolePrint("Error reading file: " + m_file.errorString().toStdString());
            m_ended = true;
            co_return std::nullopt;
        }
    }
    // Set by the message before this one, so the first piece goes out without a wait. m_ended is
    // tested again afterwards because cancel() may have been called during the delay.
    if (m_pause) {
        m_pause = false;
        if (!co_await meta::delay(kDocumentChunkPause, m_context.get()) || m_ended)
            co_return std::nullopt;
    }
    setProgress(documentUploadMessage(m_read, m_size));
    const QByteArray chunk = m_file.read(kDocumentChunkSize);
    // An empty read means either the end of the file or an error, and only the file's error state
    // tells them apart.
    if (chunk.isEmpty() && m_file.error() != QFileDevice::NoError) {
        meta::consolePrint("Error reading file: " + m_file.errorString().toStdString());
        m_ended = true;
        co_return std::nullopt;
    }
    ++m_chunks;
    m_read += chunk.size();
    // A short piece is the last one. A file of 7000000 bytes is read as 3145728, 3145728 and
    // 708544, the last of which ends the stream with its message. A file of exactly 6291456 bytes
    // needs a third, empty read to end, and that read sends no message though it counts in
    // m_chunks.
    if (chunk.size() < kDocumentChunkSize) {
        meta::consolePrint("End of file reached");
        setProgress("Processing, please wait");
        m_ended = true;
    }
    if (chunk.isEmpty())
        co_return std::nullopt;
    miravolt_api::AddNewDocumentImportCommand command;
    command.set_filename(m_fileName);
    command.set_chunk(chunk.constData(), std::size_t(chunk.size()));
    meta::consolePrint("Sent chunks: " + std::to_string(m_chunks) + " Bytes sent: " + std::to_string(m_read));
    m_pause = !m_ended;
    co_return command;
}

DocumentImportCall defaultDocumentImportCall()
{
    return [](std::shared_ptr<DocumentImportCommands> commands) -> QCoro::Task<meta::Result<std::string>> {
        static const api::MethodInfo method{"/miravolt_api.DocumentService/AddNewDocumentImport",
                                            api::CallKind::ClientStreaming};
        // Each piece is handed to the channel before the next is read: the zip is never held whole.
        const api::MiravoltApiClient::RequestSource next = [commands]() -> QCoro::Task<std::optional<QByteArray>> {
            QCoro::Task<std::optional<miravolt_api::AddNewDocumentImportCommand>> reading = commands->next();
            const std::optional<miravolt_api::AddNewDocumentImportCommand> command = co_await std::move(reading);
            if (!command)
                co_return std::nullopt;
            // The cast to int below holds because a message is one piece of at most 3 MiB plus a
            // file name.
            QByteArray bytes(qsizetype(command->ByteSizeLong()), Qt::Uninitialized);
            command->SerializeToArray(bytes.data(), int(bytes.size()));
            co_return bytes;
        };
        QCoro::Task<meta::Result<QByteArray>> calling = api::currentApiClient().callFedClientStream(method, next);
        const meta::Result<QByteArray> answer = co_await std::move(calling);
        if (answer.isFailure())
            co_return meta::Result<std::string>(answer.error());
        miravolt_api::AddImportDocumentResponse response;
        // An answer without bytes and one that does not parse are both failures; otherwise an
        // empty job id could pass for a started job.
        if (!answer.value() || !wire::mergeFromBytes(response, std::string_view(answer.value()->constData(), std::size_t(answer.value()->size()))))
            co_return meta::Result<std::string>(
                std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "the job id could not be read"));
        co_return meta::Result<std::string>::success(response.jobid());
    };
}

QCoro::Task<meta::Result<std::string>> sendDataToServer(QString path, QPointer<meta::ProgressTrackerController> progress,
                                                        DocumentImportCall call)
{
    if (!call)
        call = defaultDocumentImportCall();
    // Shared, because the request source keeps its own reference while the stream pulls from it.
    auto commands = std::make_shared<DocumentImportCommands>(std::move(path), progress);
    QCoro::Task<meta::Result<std::string>> sending = call(commands);
    meta::Result<std::string> outcome = co_await std::move(sending);
    if (outcome.isSuccess()) {
        if (progress)
            progress->setStatus(kSubmitImportKey, meta::ProgressStatus::success);
        co_return outcome;
    }
    if (progress)
        progress->setStatus(kSubmitImportKey, meta::ProgressStatus::failed);
    meta::sendNotification(meta::UnknownErrorNotification::of(outcome.error()));
    co_return outcome;
}

} // namespace jobs
