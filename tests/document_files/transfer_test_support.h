/*
 * Builds the asset keys, documents and upload tasks that the tests work with, and puts in-memory
 * engines behind the uploader and downloader interfaces. Both engines keep their tasks in a public
 * vector and hand out copies of it from loadTasks(), so a test can fill, change or inspect the
 * same list that the code under test loads. The arguments of calls go into separate vectors, which
 * keep their entries when a task leaves the list. The uploader also reports through the callback
 * it was given, after it has changed its list, so a listener that reloads the tasks finds the new
 * state. The downloader reports nothing.
 */
#pragma once

// What the tests of the document files share: the content types they name, documents, and
// engines that do what a test tells them.

#include "documents/files/file_transfer_engines.h"
#include "documents/files/transfer_tasks.h"

#include "meta/json/supported_content_type.h"
#include "support/run_task.h"
#include "wire/forms/numbered_json.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace document_files_testing {

// The few rows of the content-types table the tests use, loaded for the whole process.
inline void useTestContentTypes()
{
    // The static local runs the lambda once, on the first call in the process; later calls change
    // nothing. The reader has to be set before the load, and runTask waits for that load, so the
    // rows are there when this function returns.
    static const bool loaded = [] {
        meta::setContentTypesReader([]() -> QCoro::Task<QByteArray> {
            co_return QByteArrayLiteral("Extensions,Description,MIME type\n"
                                        ".pdf,PDF document,application/pdf\n"
                                        ".txt;.log,Plain text,text/plain\n"
                                        ".png,PNG image,image/png\n");
        });
        testing_support::runTask(meta::supportedContentTypes());
        return true;
    }();
    (void)loaded;
}

// Gives the owner in the form that documents and commands carry it. Two calls with the same id
// give equal keys, which is what lets an upload be matched to its owner.
inline miravolt_api::ObjectKey assetKey(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

// Owner and create time are the parts by which the tests tie an upload to a document, so they have
// no defaults. The description is fixed, and uploadTaskFor() copies it into the task.
inline miravolt_api::Document makeDocument(int owner, int documentId, std::int64_t seconds, int nanos = 0,
                                           const std::string &contentType = "application/pdf")
{
    miravolt_api::Document document;
    *document.mutable_objectkey() = assetKey(owner);
    document.set_documentid(documentId);
    document.mutable_createtime()->set_seconds(seconds);
    document.mutable_createtime()->set_nanos(nanos);
    document.set_contenttype(contentType);
    document.set_documentdescription("Pump manual");
    return document;
}

// Description, content type and JSON come from the document; method, address, file name and folder
// are fixed values. FakeUploader::enqueue() replaces those four with its own arguments.
inline documents::UploadTask uploadTaskFor(const std::string &id, const miravolt_api::Document &document,
                                           documents::UploadTaskStatus status = documents::UploadTaskStatus::enqueued,
                                           int progress = 0)
{
    documents::UploadTask task;
    task.taskId = id;
    task.status = status;
    task.progress = progress;
    task.method = "POST";
    task.url = QUrl(QStringLiteral("https://127.0.0.1:9/c/b.pdf?sv=1&sig=SECRET"));
    task.filename = "b.pdf";
    task.savedDir = "/tmp/docs";
    task.description = document.documentdescription();
    // The record holds the document only in this serialised form, so a document changed after this
    // call no longer matches its task.
    task.documentJson = wire::toNumberedJson(document);
    task.contentType = document.contenttype();
    return task;
}

// An uploader whose list and reports the test drives.
class FakeUploader final : public documents::FileUploader {
public:
    std::vector<documents::FileUploadTask> tasks;
    std::vector<std::pair<bool, std::string>> removed;
    documents::UploadProgressCallback callback;

    // The arguments of each enqueue, in order.
    struct Enqueued {
        // The struct holds copies rather than references, so an entry stays valid after enqueue()
        // has returned and its arguments are gone.
        miravolt_api::Document document;
        std::string filename;
        documents::FileUploadTask::Headers headers;
        std::string method;
        std::string savedDir;
        std::string url;
    };
    std::vector<Enqueued> enqueued;
    std::vector<std::string> retried;
    // retry() fails as for a task that is not listed.
    bool retryFails = false;

    // The new task starts as enqueued with progress 0, the defaults of uploadTaskFor(). Nothing is
    // reported here: the caller learns of the task from the returned id or from loadTasks().
    std::string enqueue(const miravolt_api::Document &document, const std::string &filename,
                        const documents::FileUploadTask::Headers &headers, const std::string &method,
                        const std::string &savedDir, const std::string &url) override
    {
        enqueued.push_back({document, filename, headers, method, savedDir, url});
        const std::string id = documents::newTaskId();
        documents::UploadTask task = uploadTaskFor(id, document);
        task.url = QUrl(QString::fromStdString(url));
        task.method = method;
        task.filename = filename;
        task.savedDir = savedDir;
        // The headers lie beside the record and not in it, which is why retry() and set() must
        // pass them on whenever they rebuild a task.
        tasks.emplace_back(task, headers);
        return id;
    }
    // A fresh enqueued copy under a new id, as the built-in uploader makes.
    std::string retry(const std::string &taskId) override
    {
        // Noted before the lookup, so a failed attempt counts too: one retry that works and one
        // that throws leave two entries.
        retried.push_back(taskId);
        const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const auto &t) { return t.taskId() == taskId; });
        // Throwing comes before any change to the list, so a task that could not be retried is
        // still listed afterwards.
        if (retryFails || found == tasks.end())
            throw std::invalid_argument("no task with id " + taskId + " found");
        documents::UploadTask next = found->uploadTask();
        next.taskId = documents::newTaskId();
        // Id, status and progress start anew. The address, the headers and the error text of the
        // failed attempt carry over to the copy.
        next.status = documents::UploadTaskStatus::enqueued;
        next.progress = 0;
        documents::FileUploadTask fresh(next, found->headers());
        // Erasing invalidates the iterator, so the record and the headers have been copied into
        // the fresh task before this point.
        tasks.erase(found);
        tasks.push_back(fresh);
        return next.taskId;
    }
    // An unknown id is noted in `removed` but changes and reports nothing. A listed task is erased
    // first and reported as cancelled afterwards, so a listener that reloads the list no longer
    // finds it.
    void remove(bool deleteFile, const std::string &taskId) override
    {
        removed.emplace_back(deleteFile, taskId);
        const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const auto &t) { return t.taskId() == taskId; });
        if (found == tasks.end())
            return;
        const documents::FileUploadTask cancelled = found->markAsCancelled();
        tasks.erase(found);
        report(cancelled.taskId(), cancelled.status(), cancelled.progress());
    }
    std::vector<documents::FileUploadTask> loadTasks() const override { return tasks; }
    void setProgressCallback(documents::UploadProgressCallback c) override { callback = std::move(c); }

    // Lists the task with this status and progress and reports it.
    void set(const std::string &taskId, documents::UploadTaskStatus status, int progress, const std::string &error = {})
    {
        // The stored task is replaced as a whole by one built from a changed copy of its record.
        // Leaving out `error` clears an earlier error text.
        for (documents::FileUploadTask &task : tasks) {
            if (task.taskId() != taskId)
                continue;
            documents::UploadTask record = task.uploadTask();
            record.status = status;
            record.progress = progress;
            record.error = error;
            task = documents::FileUploadTask(record, task.headers());
        }
        // This runs even when no listed task had the id, so a test can also send a report about an
        // unknown task.
        report(taskId, status, progress);
    }
    void report(const std::string &taskId, documents::UploadTaskStatus status, int progress)
    {
        // Until a callback is set, reports are dropped.
        if (callback)
            callback(taskId, status, progress);
    }
};

// A downloader whose list the test sets.
class FakeDownloader final : public documents::FileDownloader {
public:
    std::vector<documents::FileDownloadTask> tasks;
    std::vector<std::pair<bool, std::string>> removed;

    std::string enqueue(const miravolt_api::Document &document, const std::string &filename, const std::string &savedDir,
                        const std::string &url) override
    {
        const std::string id = documents::newTaskId();
        // Progress starts at 0, and the creation time is the document's create time in seconds;
        // its nanoseconds are left out.
        tasks.emplace_back(document, documents::DownloadTask{id, {1}, 0, url, filename, savedDir, document.createtime().seconds()});
        return id;
    }
    void remove(bool deleteFile, const std::string &taskId) override
    {
        removed.emplace_back(deleteFile, taskId);
        std::erase_if(tasks, [&](const auto &t) { return t.taskId() == taskId; });
    }
    std::vector<documents::FileDownloadTask> loadTasks() const override { return tasks; }

    // Changes the list without telling anyone, as a downloader has no callback here. The code
    // under test sees the new values when it next loads the tasks; an unknown id has no effect.
    void set(const std::string &taskId, int value, int progress)
    {
        for (documents::FileDownloadTask &task : tasks)
            if (task.taskId() == taskId)
                task = task.updateStatus({value}, progress);
    }
};

} // namespace document_files_testing
