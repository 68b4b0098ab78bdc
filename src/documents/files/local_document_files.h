#pragma once

// The local document directory: downloaded copies of stored documents ("<DocumentID><ext>")
// and the copies of new documents made before their upload ("<clean name>_<stamp><ext>", or
// "<CreateTime seconds><ext>" without a source name), the stamp being the document's create
// time in local time (YYYY-MM-DD_hh-mm-ss), so a later download finds the uploaded file.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace documents {

class FileUploadTask;

// The platform's application documents folder followed by "Miravolt" (`external` changes
// nothing).
QString localDocumentDirectory(bool external = false);
// The directory, joined with `relativePath` when one is given; with `createDir` the parent
// folder of the resulting path is made when missing.
QString localDocumentBasePath(bool external = false, bool createDir = false, const QString &relativePath = {});
// The directory joined with `subPath` when one is given; that folder is made when missing.
QString localDocumentBasePathWithCreateDir(const QString &subPath = {});

// The downloaded copy's path: "<DocumentID><default extension>" in the directory (its folder
// made); fails for a content type the client does not support.
meta::Result<QString> localFileForTargetDocument(const miravolt_api::Document &document);
// The file to show for a document: the file of an upload not complete yet, else the
// downloaded copy; none when neither exists.
std::optional<QString> localFilePathForDocumentOnDevice(const miravolt_api::Document &document,
                                                        const FileUploadTask *uploadTask = nullptr);

// The name of a new document's copy (see above); fails without a CreateTime above 0 ("AddDocumentCommand
// must have a valid createTime") and for an unsupported content type.
meta::Result<QString> relativeDocumentFilePathForNewDocument(const miravolt_api::AddDocumentCommand &command,
                                                             const std::optional<QString> &originalFilename = {});
// The text without any of < > . , : ; " / | * ? ! -.
QString cleanUpFileName(const QString &name);
// The create time in local time as "YYYY-MM-DD_hh-mm-ss".
QString formatTimestampForFilename(const google::protobuf::Timestamp &timestamp);

struct FoundFile {
    QString file;
    // The found file's name less the pattern at its end.
    QString originalFilename;
};
// The first file, in listing order, of `directory` whose name contains "_" + stamp +
// extension; none when the directory is missing or nothing matches.
std::optional<FoundFile> findFileWithTimestampPattern(const QString &directory, const QString &stamp,
                                                      const std::optional<QString> &extension = {});
// The copy made of a document's source file before its upload, found by its stamp.
std::optional<QString> findOriginalUploadedFile(const miravolt_api::Document &document);

// Deletes the local document directory's files except those `keptCreateTimes` find by their
// stamp (or by "<seconds><ext>") and the files of `keptPaths`; folders left empty go too.
meta::Result<> clearDocumentCacheKeeping(const std::vector<google::protobuf::Timestamp> &keptCreateTimes,
                                         const std::vector<QString> &keptPaths);
// clearDocumentCacheKeeping for the copies that still wait to be sent: those of queued or
// running uploads of the file transfer store and of add-document commands in the stash.
QCoro::Task<meta::Result<>> clearDocumentCache();

} // namespace documents
