/*
 * Builds the names of local document copies, looks those files up again and empties the folder
 * they live in. Naming and lookup share two helpers, the default extension of a content type and
 * the create-time stamp, and clearing uses the same stamp. A change to either form must therefore
 * reach the code that writes, finds and keeps files, or existing copies are no longer found and
 * waiting ones get deleted. Nothing is cached here: each call looks at the disk again. Clearing
 * runs in two steps, first collecting what still waits from the transfer store and the stash, then
 * deleting the rest.
 */
#include "documents/files/local_document_files.h"

#include "documents/files/file_transfer_store.h"
#include "documents/files/transfer_tasks.h"

#include "meta/json/supported_content_type.h"
#include "meta/results/err.h"
#include "platform/documents_folder.h"
#include "store/record_store.h"
#include "store/stash_entry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace documents {

namespace {

std::optional<std::string> defaultExtensionFor(const std::string &mimeType)
{
    const std::optional<meta::SupportedContentType> type = meta::SupportedContentType::selectContentTypeForMimeType(mimeType);
    if (!type)
        return std::nullopt;
    return type->defaultFileExtension();
}

meta::Err unsupportedType(const std::string &mimeType)
{
    return meta::validationFailed("The content type '" + mimeType + "' is not supported");
}

QString joined(const QString &directory, const QString &relative)
{
    // QDir::filePath returns an absolute argument unchanged, so callers must pass a relative path
    // to stay inside the directory.
    return relative.isEmpty() ? directory : QDir(directory).filePath(relative);
}

} // namespace

QString localDocumentDirectory(bool)
{
    return QDir(platform::applicationDocumentsFolder()).absolutePath();
}

QString localDocumentBasePath(bool external, bool createDir, const QString &relativePath)
{
    const QString path = joined(localDocumentDirectory(external), relativePath);
    // Makes the parent of the path, not the path itself, because the path normally names a file.
    // With an empty relativePath that is the folder above the document directory.
    if (createDir)
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString localDocumentBasePathWithCreateDir(const QString &subPath)
{
    const QString path = joined(localDocumentDirectory(), subPath);
    QDir().mkpath(path);
    return path;
}

meta::Result<QString> localFileForTargetDocument(const miravolt_api::Document &document)
{
    const std::optional<std::string> extension = defaultExtensionFor(document.contenttype());
    if (!extension)
        return unsupportedType(document.contenttype());
    // The extension is appended as it stands: document 42 with ".pdf" gives "42.pdf". As createDir
    // is true, a mere lookup through this function also creates the folder.
    return meta::Result<QString>::success(localDocumentBasePath(
        true, true, QString::number(document.documentid()) + QString::fromStdString(*extension)));
}

std::optional<QString> localFilePathForDocumentOnDevice(const miravolt_api::Document &document,
                                                        const FileUploadTask *uploadTask)
{
    // Any status other than complete counts here, a failed upload included. If its file is gone
    // from disk, the search goes on to the downloaded copy.
    if (uploadTask && uploadTask->status() != UploadTaskStatus::complete) {
        const QString path = QString::fromStdString(uploadTask->fullPath());
        if (QFileInfo(path).isFile())
            return path;
    }
    const meta::Result<QString> target = localFileForTargetDocument(document);
    if (target.isSuccess() && QFileInfo(*target.value()).isFile())
        return *target.value();
    return std::nullopt;
}

QString cleanUpFileName(const QString &name)
{
    // The hyphen stands last in the class, so it is a literal character and not a range. Dots go
    // too, so an extension has to be cut off before the cleaning; underscores and spaces stay.
    static const QRegularExpression forbidden(QStringLiteral(R"([<>.,:;"\/|*?!-])"));
    return QString(name).remove(forbidden);
}

QString formatTimestampForFilename(const google::protobuf::Timestamp &timestamp)
{
    // Seconds 1714558830 become 1714558830000 ms, which in a UTC zone prints as
    // "2024-05-01_10-20-30". The milliseconds do not reach the text, so documents created within
    // the same second share a stamp.
    const qint64 ms = timestamp.seconds() * 1000 + timestamp.nanos() / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

meta::Result<QString> relativeDocumentFilePathForNewDocument(const miravolt_api::AddDocumentCommand &command,
                                                             const std::optional<QString> &originalFilename)
{
    const std::optional<std::string> extension = defaultExtensionFor(command.contenttype());
    // Checked before the extension, so a command with both faults reports the create time.
    if (!command.has_createtime() || command.createtime().seconds() <= 0)
        return meta::validationFailed("AddDocumentCommand must have a valid createTime");
    if (!extension)
        return unsupportedType(command.contenttype());
    const QString ext = QString::fromStdString(*extension);
    if (originalFilename && !originalFilename->isEmpty()) {
        QString name = *originalFilename;
        // Compared without case, so "Scan.PDF" loses its ending when the default is ".pdf" and
        // does not turn into "ScanPDF". An ending other than the default stays in the name without
        // its dot: "photo.jpeg" with ".jpg" becomes "photojpeg".
        if (name.toLower().endsWith(ext.toLower()))
            name.chop(ext.size());
        return meta::Result<QString>::success(cleanUpFileName(name) + "_"
                                              + formatTimestampForFilename(command.createtime()) + ext);
    }
    return meta::Result<QString>::success(QString::number(command.createtime().seconds()) + ext);
}

std::optional<FoundFile> findFileWithTimestampPattern(const QString &directory, const QString &stamp,
                                                      const std::optional<QString> &extension)
{
    const QDir dir(directory);
    if (!dir.exists())
        return std::nullopt;
    // Without an extension the stamp alone has to match, whatever the file's type.
    const QString pattern = "_" + stamp + extension.value_or(QString());
    // Listed by name, so that the first match is the same on every platform.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString name = entry.fileName();
        // For "Scan_2024-05-01_10-20-30.pdf" the name has 28 characters and the pattern 24, which
        // leaves "Scan".
        if (name.contains(pattern))
            return FoundFile{entry.absoluteFilePath(), name.left(name.size() - pattern.size())};
    }
    return std::nullopt;
}

std::optional<QString> findOriginalUploadedFile(const miravolt_api::Document &document)
{
    const QString directory = localDocumentBasePath();
    if (!QDir(directory).exists() || !document.has_createtime())
        return std::nullopt;
    // Stays unset for an unsupported content type, which widens the search to the stamp alone
    // instead of ending it.
    std::optional<QString> extension;
    if (const std::optional<std::string> found = defaultExtensionFor(document.contenttype()))
        extension = QString::fromStdString(*found);
    const std::optional<FoundFile> file
        = findFileWithTimestampPattern(directory, formatTimestampForFilename(document.createtime()), extension);
    if (!file)
        return std::nullopt;
    return file->file;
}

meta::Result<> clearDocumentCacheKeeping(const std::vector<google::protobuf::Timestamp> &keptCreateTimes,
                                         const std::vector<QString> &keptPaths)
{
    const QString directory = localDocumentDirectory();
    if (!QDir(directory).exists())
        return meta::Result<>::empty();
    // A create time does not tell whether its copy had a source name, so both possible names are
    // prepared for each.
    std::vector<QString> stamps;
    std::vector<QString> secondsNames;
    for (const google::protobuf::Timestamp &time : keptCreateTimes) {
        stamps.push_back("_" + formatTimestampForFilename(time));
        secondsNames.push_back(QString::number(time.seconds()));
    }
    std::set<QString> paths;
    // Made absolute because the comparison below is by text against the absolute paths of the
    // listed files.
    for (const QString &path : keptPaths)
        paths.insert(QFileInfo(path).absoluteFilePath());
    const auto kept = [&](const QFileInfo &file) {
        if (paths.contains(file.absoluteFilePath()))
            return true;
        const QString name = file.fileName();
        // Drops just the last ending, so "1714558830.pdf" gives "1714558830". The whole base must
        // be equal, since a partial match would also keep longer numbers.
        const QString base = file.completeBaseName();
        return std::any_of(stamps.begin(), stamps.end(), [&](const QString &s) { return name.contains(s); })
            || std::any_of(secondsNames.begin(), secondsNames.end(), [&](const QString &s) { return base == s; });
    };
    std::vector<QString> failed;
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // A file that cannot be deleted does not stop the run; the others are still tried, and the
        // first failure is reported at the end.
        if (!kept(file) && !QFile::remove(file.absoluteFilePath()))
            failed.push_back(file.absoluteFilePath());
    }
    // Folders left empty go, the deepest first; the directory itself too when nothing is left.
    std::vector<QString> folders;
    QDirIterator subfolders(directory, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (subfolders.hasNext())
        folders.push_back(subfolders.next());
    // A folder's path is longer than that of any folder containing it, so sorting by length puts
    // children before their parents. A parent could not be removed while an empty child is still
    // in it.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // rmdir refuses a folder that is not empty, which is what spares the folders of kept files.
    for (const QString &folder : folders)
        QDir().rmdir(folder);
    QDir().rmdir(directory);
    if (!failed.empty())
        return meta::Err(meta::ErrStatusCode::unhandled, "Could not delete " + failed.front().toStdString());
    return meta::Result<>::empty();
}

QCoro::Task<meta::Result<>> clearDocumentCache()
{
    std::vector<google::protobuf::Timestamp> createTimes;
    std::vector<QString> paths;
    // This loop ends before the co_await below, so the store's task list is not being walked while
    // the coroutine is suspended.
    for (const auto &[id, task] : fileTransfers().state().tasksById) {
        const auto upload = std::dynamic_pointer_cast<const FileUploadTask>(task);
        if (!upload || (upload->status() != UploadTaskStatus::enqueued && upload->status() != UploadTaskStatus::running))
            continue;
        // Kept by path as well as by time, because the upload's document may have no create time.
        paths.push_back(QString::fromStdString(upload->fullPath()));
        if (upload->document().has_createtime())
            createTimes.push_back(upload->document().createtime());
    }
    try {
        const std::vector<store::StashEntryInfo> stash = co_await store::RecordStore::instance().index();
        for (const store::StashEntryInfo &entry : stash) {
            const meta::RecordKey &key = entry.recordKey;
            // The create time comes from the second object key of the record key, so the index is
            // enough and the stashed commands need not be loaded. It also protects the copy of a
            // command that has no queued or running upload.
            if (key.typeParameter() == "add_document" && key.objectKey2() && key.objectKey2()->has_timestampvalue())
                createTimes.push_back(key.objectKey2()->timestampvalue());
        }
    } catch (const std::exception &e) {
        // Without the stash it cannot tell which copies still wait: nothing is deleted.
        co_return meta::Err(meta::ErrStatusCode::unhandled,
                            std::string("The stash could not be read, so no document was deleted: ") + e.what());
    }
    co_return clearDocumentCacheKeeping(createTimes, paths);
}

} // namespace documents
