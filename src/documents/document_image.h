#pragma once

// Where a document's picture comes from: its file on the device, its web link, or the
// server's download and thumbnail addresses; and the loader that reads one into the in-memory
// image cache. The download addresses carry the access token in their query, so a source keeps
// its address to itself: it is cached under the document's identity and the thumbnail flag,
// never logged, never written to disk and never handed to the system.

#include "documents/files/transfer_tasks.h"

#include "api/http/http_client_options.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace documents {

class ImageSource {
public:
    enum class Kind { file, network };

    static ImageSource file(QString path);
    // `options` is the API session's, for its TLS trust; none for a web link.
    static ImageSource network(QUrl address, QString cacheKey, std::optional<api::HttpClientOptions> options = {});

    Kind kind() const { return m_kind; }
    // The file of a file source.
    const QString &path() const { return m_path; }
    // The key of the image cache: the file's path, or the document's identity.
    const QString &cacheKey() const { return m_cacheKey; }
    // The address of a network source; for the loader only.
    const QUrl &address() const { return m_address; }
    const std::optional<api::HttpClientOptions> &options() const { return m_options; }
    // "file" or "network <cache key>": never the address.
    QString describe() const;

private:
    Kind m_kind = Kind::file;
    QString m_path;
    QString m_cacheKey;
    QUrl m_address;
    std::optional<api::HttpClientOptions> m_options;
};

// "document:<owner type>:<owner id>:<DocumentID>:<CreateTime seconds>:thumbnail|full".
QString documentImageCacheKey(const miravolt_api::Document &document, bool thumbnail);

// The server's thumbnail or full download of the document, read over the network.
std::optional<ImageSource> onlineImageProviderForDocument(const miravolt_api::Document &document, bool thumbnail);
// The file on the device (the upload task's when given), else an "https://" image link, else
// the server's address when the file should be there (FileShouldBeAccessible or
// UploadStatus_Completed); none otherwise.
QCoro::Task<std::optional<ImageSource>> getImageProviderForDocument(miravolt_api::Document document, bool thumbnail,
                                                                   std::shared_ptr<const FileUploadTask> uploadTask = {});

// Drops the source's image from the cache, so the next load reads it afresh.
void evictImage(const ImageSource &source);

// The most bytes a document's picture read from the network may have; a larger answer is
// broken off as it arrives and fails with "The image is larger than 64 MiB".
inline constexpr qint64 kMaxDocumentImageBytes = 64 * 1024 * 1024;

// Reads one source: from the cache when it holds the image, else the file or the address,
// telling the bytes received on the way. One load at a time; a new start ends the last.
class ImageLoader final : public QObject {
    Q_OBJECT

public:
    explicit ImageLoader(QObject *parent = nullptr);
    ~ImageLoader() override;

    void start(const ImageSource &source);
    bool loading() const { return m_reply != nullptr; }

Q_SIGNALS:
    // `total` is -1 while the length is not known.
    void progress(qint64 received, qint64 total);
    void loaded(const QPixmap &pixmap);
    void failed(const QString &reason);

private:
    QCoro::Task<void> fetch(ImageSource source, int generation);

    QNetworkAccessManager *m_network = nullptr;
    // The reply being read (a QNetworkReply).
    QPointer<QObject> m_reply;
    int m_generation = 0;
};

} // namespace documents
