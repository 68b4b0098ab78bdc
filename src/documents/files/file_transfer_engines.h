#pragma once

// The two transfer engines behind the file transfer store: the uploader and the downloader.
// Each keeps its tasks in memory and answers a copy of them at once.

#include "documents/files/transfer_tasks.h"

#include <functional>
#include <string>
#include <vector>

namespace documents {

// (task id, status, progress): what the uploader reports after every change of a task.
using UploadProgressCallback = std::function<void(const std::string &taskId, UploadTaskStatus status, int progress)>;

class FileUploader {
public:
    virtual ~FileUploader() = default;

    // Queues the upload of the file savedDir/filename for `document`; answers the task id.
    virtual std::string enqueue(const miravolt_api::Document &document, const std::string &filename,
                                const FileUploadTask::Headers &headers, const std::string &method,
                                const std::string &savedDir, const std::string &url) = 0;
    // Queues a fresh copy of a listed task; answers the new id.
    virtual std::string retry(const std::string &taskId) = 0;
    // Takes the task off the list (with `deleteFile`, its file too) and reports it cancelled.
    virtual void remove(bool deleteFile, const std::string &taskId) = 0;
    // The tasks, in the engine's order.
    virtual std::vector<FileUploadTask> loadTasks() const = 0;
    virtual void setProgressCallback(UploadProgressCallback callback) = 0;
};

class FileDownloader {
public:
    virtual ~FileDownloader() = default;

    // Queues the download of `url` into savedDir/filename; answers the task id.
    virtual std::string enqueue(const miravolt_api::Document &document, const std::string &filename,
                                const std::string &savedDir, const std::string &url) = 0;
    // Takes the task off the list; with `deleteFile`, its file is deleted first.
    virtual void remove(bool deleteFile, const std::string &taskId) = 0;
    // The tasks, in the engine's order.
    virtual std::vector<FileDownloadTask> loadTasks() const = 0;
};

} // namespace documents
