/*
 * Picks the source of a document's picture and reads it into a pixmap. getImageProviderForDocument
 * chooses the source, ImageLoader::start answers from QPixmapCache or reads the file, and fetch
 * does the network part. They meet in the source's cache key, under which a picture is stored,
 * found and evicted. The loader's generation number, raised by start, tells deferred work that a
 * newer load has taken its place. Pixmaps and their cache belong to the GUI thread, so the loader
 * must run there.
 */
#include "documents/document_image.h"

#include "documents/document_actions.h"
#include "documents/files/built_in_file_downloader.h"
#include "documents/files/local_document_files.h"

#include "api/http/answer_limit.h"
#include "api/http/to_document_url.h"

#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QTimer>

namespace documents {

ImageSource ImageSource::file(QString path)
{
    ImageSource source;
    source.m_kind = Kind::file;
    // The key is built before the path is moved from; after the move the path could no longer be
    // relied on to be there.
    source.m_cacheKey = QStringLiteral("file:") + path;
    source.m_path = std::move(path);
    return source;
}

ImageSource ImageSource::network(QUrl address, QString cacheKey, std::optional<api::HttpClientOptions> options)
{
    ImageSource source;
    source.m_kind = Kind::network;
    source.m_address = std::move(address);
    source.m_cacheKey = std::move(cacheKey);
    source.m_options = std::move(options);
    return source;
}

QString ImageSource::describe() const
{
    return m_kind == Kind::file ? QStringLiteral("file") : QStringLiteral("network ") + m_cacheKey;
}

// Owner and document id name the document, and the thumbnail flag keeps its two sizes apart. For
// owner type 5 with number 42, document 7 created at second 1700000000, the thumbnail's key is
// "document:5:42:7:1700000000:thumbnail".
QString documentImageCacheKey(const miravolt_api::Document &document, bool thumbnail)
{
    const miravolt_api::ObjectKey &owner = document.objectkey();
    const QString id = owner.has_stringvalue() ? QString::fromStdString(owner.stringvalue())
                                               : QString::number(owner.int32value());
    return QStringLiteral("document:%1:%2:%3:%4:%5")
        .arg(int(owner.objecttype()))
        .arg(id)
        .arg(document.documentid())
        .arg(document.createtime().seconds())
        .arg(thumbnail ? QStringLiteral("thumbnail") : QStringLiteral("full"));
}

std::optional<ImageSource> onlineImageProviderForDocument(const miravolt_api::Document &document, bool thumbnail)
{
    const api::ApiSessionOptionsProvider session = currentSessionOptions();
    std::optional<api::HttpClientOptions> options = session ? session() : std::nullopt;
    if (!options)
        return std::nullopt;
    const api::DocumentDownload download{document.objectkey(), document.documentid(), *options};
    return ImageSource::network(thumbnail ? download.thumbnailUri() : download.uri(),
                                documentImageCacheKey(document, thumbnail), std::move(options));
}

QCoro::Task<std::optional<ImageSource>> getImageProviderForDocument(miravolt_api::Document document, bool thumbnail,
                                                                   std::shared_ptr<const FileUploadTask> uploadTask)
{
    if (const std::optional<QString> local = localFilePathForDocumentOnDevice(document, uploadTask.get()))
        co_return ImageSource::file(*local);
    if (documentIsNetworkImage(document))
        co_return ImageSource::network(QUrl(QString::fromStdString(document.link())),
                                       documentImageCacheKey(document, thumbnail));
    if (document.fileshouldbeaccessible() || document.uploadstatus() == miravolt_api::UploadStatus_Completed)
        co_return onlineImageProviderForDocument(document, thumbnail);
    co_return std::nullopt;
}

// Thumbnail and full picture have separate keys, so dropping one leaves the other cached.
void evictImage(const ImageSource &source)
{
    QPixmapCache::remove(source.cacheKey());
}

ImageLoader::ImageLoader(QObject *parent) : QObject(parent) {}

ImageLoader::~ImageLoader()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(m_reply.data()))
        reply->abort();
}

void ImageLoader::start(const ImageSource &source)
{
    const int generation = ++m_generation;
    if (auto *reply = qobject_cast<QNetworkReply *>(m_reply.data())) {
        // abort() emits finished at once; were the handlers still connected, the replaced load
        // would report a failure to listeners already waiting for the new one.
        reply->disconnect(this);
        reply->abort();
        m_reply = nullptr;
    }
    QPixmap cached;
    if (QPixmapCache::find(source.cacheKey(), &cached)) {
        // After the caller has connected and returned, as a load would.
        QTimer::singleShot(0, this, [this, cached, generation] {
            if (generation == m_generation)
                Q_EMIT loaded(cached);
        });
        return;
    }
    if (source.kind() == ImageSource::Kind::file) {
        // The read is put off to the event loop like the cached answer. A second start() before
        // then makes the captured number stale, 1 against 2, and this one ends without a signal.
        QTimer::singleShot(0, this, [this, source, generation] {
            if (generation != m_generation)
                return;
            QImageReader reader(source.path());
            // Applies the orientation stored in the file; it has to be set before read().
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (image.isNull()) {
                Q_EMIT failed(reader.errorString());
                return;
            }
            const QPixmap pixmap = QPixmap::fromImage(image);
            QPixmapCache::insert(source.cacheKey(), pixmap);
            Q_EMIT loaded(pixmap);
        });
        return;
    }
    fetch(source, generation);
}

// The source is taken by value because the coroutine may still need it after start() has returned
// and the caller's object is gone.
QCoro::Task<void> ImageLoader::fetch(ImageSource source, int generation)
{
    QPointer<ImageLoader> self(this);
    std::optional<QSslConfiguration> tls;
    if (source.options())
        tls = co_await source.options()->loadSecurityContext();
    // The loader may have been deleted, or start() called again, during the wait. self is tested
    // first, since m_generation can't be read once the loader is gone.
    if (!self || generation != m_generation)
        co_return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(source.address());
    // Kept in memory only: no disk cache is set on this manager.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (tls)
        request.setSslConfiguration(*tls);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    const std::shared_ptr<const bool> tooLarge = api::limitAnswerBytes(reply, kMaxDocumentImageBytes);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        Q_EMIT progress(received, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, key = source.cacheKey()] {
        reply->deleteLater();
        if (m_reply == reply)
            m_reply = nullptr;
        // An answer broken off for its size also ends as an error, so the flag is read first to
        // keep the size as the reason given.
        if (*tooLarge) {
            Q_EMIT failed(QStringLiteral("The image is larger than 64 MiB"));
            return;
        }
        // The status is 0 when no HTTP answer came, and then the text carries no number; a 404
        // gives "(HTTP 404)". A status other than 200 fails even without a network error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            // The reply's text names the address; the status alone goes out.
            Q_EMIT failed(status ? QStringLiteral("The image could not be loaded (HTTP %1)").arg(status)
                                 : QStringLiteral("The image could not be loaded"));
            return;
        }
        QPixmap pixmap;
        if (!pixmap.loadFromData(reply->readAll())) {
            Q_EMIT failed(QStringLiteral("The image could not be read"));
            return;
        }
        QPixmapCache::insert(key, pixmap);
        Q_EMIT loaded(pixmap);
    });
}

} // namespace documents

#include "moc_document_image.cpp"
