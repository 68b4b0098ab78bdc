/*
 * Downloads queued documents through one coroutine loop. enqueue appends a task and calls
 * schedule, which returns at once while another download holds m_currentTask and otherwise
 * performs waiting tasks until none is left. The task list is the shared state: perform works on a
 * copy and writes changes back through setStatus, which finds the entry by id. The list can change
 * and the downloader can be destroyed during a transfer, so no iterator is kept across a wait and
 * a QPointer is tested after it.
 */
#include "documents/files/built_in_file_downloader.h"

#include "api/http/transfer_http_client.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/results/stack_trace.h"

#include <QFile>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace documents {

api::ApiSessionOptionsProvider currentSessionOptions()
{
    // The session is looked up on each call, so a later sign-in or sign-out takes effect without a
    // new provider.
    return []() -> std::optional<api::HttpClientOptions> {
        const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
        if (!session)
            return std::nullopt;
        return session->httpClientOptions();
    };
}

BuiltInFileDownloader::BuiltInFileDownloader(api::ApiSessionOptionsProvider session)
    : m_session(session ? std::move(session) : currentSessionOptions())
{
}

std::string BuiltInFileDownloader::enqueue(const miravolt_api::Document &document, const std::string &filename,
                                           const std::string &savedDir, const std::string &url)
{
    DownloadTask task{newTaskId(), DownloadTaskStatus{DownloadTaskStatus::enqueued}, 0, url, filename, savedDir,
                      document.createtime().seconds()};
    // Copied before the task is moved into the list.
    const std::string id = task.taskId;
    m_tasks.emplace_back(document, std::move(task));
    // The task has to be listed first, because schedule runs at once until its first wait and
    // searches the list.
    schedule();
    return id;
}

void BuiltInFileDownloader::remove(bool deleteFile, const std::string &taskId)
{
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const FileDownloadTask &task) { return task.taskId() == taskId; });
    if (found == m_tasks.end())
        return;
    if (deleteFile)
        QFile::remove(QString::fromStdString(found->fullPath()));
    m_tasks.erase(found);
}

// Without a given progress the listed one is kept, since the caller's copy dates from the start: a
// download that fails at 40 percent stays at 40.
void BuiltInFileDownloader::setStatus(const FileDownloadTask &task, DownloadTaskStatus status,
                                      std::optional<int> progress)
{
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const FileDownloadTask &listed) { return listed.taskId() == task.taskId(); });
    const int kept = found != m_tasks.end() ? found->progress() : task.progress();
    FileDownloadTask next = task.updateStatus(status, progress.value_or(kept));
    if (found != m_tasks.end())
        *found = std::move(next);
    else
        m_tasks.push_back(std::move(next));
}

QCoro::Task<void> BuiltInFileDownloader::schedule()
{
    if (m_currentTask)
        co_return;
    const QPointer<BuiltInFileDownloader> self(this);
    while (self) {
        const auto next = std::find_if(m_tasks.begin(), m_tasks.end(), [](const FileDownloadTask &task) {
            return task.status().value == DownloadTaskStatus::enqueued;
        });
        if (next == m_tasks.end())
            break;
        m_currentTask = next->taskId();
        // perform takes its own copy and sets the task to running first, so the next search does
        // not find it as enqueued again.
        co_await perform(*next);
    }
    if (self)
        m_currentTask.reset();
}

QCoro::Task<void> BuiltInFileDownloader::perform(FileDownloadTask task)
{
    const QPointer<BuiltInFileDownloader> self(this);
    setStatus(task, DownloadTaskStatus{DownloadTaskStatus::running}, 0);
    const QString path = QString::fromStdString(task.fullPath());
    QFile::remove(path);
    const std::string shownUrl = urlWithoutQuery(QString::fromStdString(task.url()));
    // An exception becomes a failed status here; if it got out, it would end schedule's loop with
    // m_currentTask still set, and later tasks would not start.
    try {
        const api::TransferHttpClient client = co_await api::makeTransferHttpClient(m_session);
        if (!self)
            co_return;
        // The task changes only when its percentage does: a report comes for every piece read.
        auto shown = std::make_shared<int>(0);
        const auto progress = [self, task, shown](qint64 received, qint64 total) {
            // 512 of 2048 bytes give 25; an unknown total gives the indeterminate value. The first
            // value shown is 0, which matches the progress set above, so 0 is not written twice.
            const int percent = total > 0 ? int(received * 100 / total) : kIndeterminateProgress;
            if (!self || percent == *shown)
                return;
            *shown = percent;
            self->setStatus(task, DownloadTaskStatus{DownloadTaskStatus::running}, percent);
        };
        const meta::Result<int> answer
            = co_await client.download(QNetworkRequest(QUrl(QString::fromStdString(task.url()))), path, progress);
        if (!self)
            co_return;
        if (answer.isFailure()) {
            meta::consolePrint("download: " + answer.error()->toString() + " " + shownUrl);
            setStatus(task, DownloadTaskStatus{DownloadTaskStatus::failed});
        } else if (*answer.value() == 200) {
            // Only status 200 completes the task; another answer, such as 206 or 404, is logged
            // and counts as failed.
            setStatus(task, DownloadTaskStatus{DownloadTaskStatus::complete});
        } else {
            meta::consolePrint("download: " + std::to_string(*answer.value()) + " " + shownUrl);
            setStatus(task, DownloadTaskStatus{DownloadTaskStatus::failed});
        }
    } catch (const std::exception &e) {
        const std::optional<meta::StackTrace> trace = meta::StackTrace::current();
        meta::consolePrint(std::string("download: ") + e.what() + " " + shownUrl + "\n"
                           + (trace ? trace->text() : std::string()));
        if (self)
            setStatus(task, DownloadTaskStatus{DownloadTaskStatus::failed});
    }
}

} // namespace documents

#include "moc_built_in_file_downloader.cpp"
