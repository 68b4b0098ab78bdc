/*
 * Gets the bytes of one map tile from a tile store, the network or both, in the order the layer's
 * cache behaviour asks for, and decodes them into an image. load decides on the source; download
 * takes one of a limited number of slots and repeats downloadOnce with growing pauses. Failures
 * travel as result values, and exceptions from the stores are caught in load. A request handle is
 * passed all the way down, so that cancelling it breaks off a running transfer and stops further
 * attempts.
 */
#include "map/canvas/tiles/tile_loader.h"

#include "map/canvas/core/tile_url.h"

#include "meta/results/err.h"
#include "meta/log/logging_client.h"
#include "meta/runtime/assets.h"
#include "meta/runtime/async.h"
#include "store/tile_cache_stores.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace map {

namespace {

// A static inside the function exists by its first use, whatever order the globals are set up in.
// All loaders share this one hook.
TileHeaderHook &installedHeaderHook()
{
    static TileHeaderHook hook;
    return hook;
}

std::int64_t nowMs()
{
    return meta::clock().now().toMSecsSinceEpoch();
}

meta::Err tileFailure(meta::ErrStatusCode code, std::string text)
{
    return meta::Err(code, std::move(text));
}

// Whether a stored tile is still young enough to be drawn without asking the network.
bool freshEnough(const store::StoredTile &tile, std::chrono::days validDuration)
{
    // A duration of zero or less means that stored tiles do not expire.
    if (validDuration.count() <= 0)
        return true;
    // With one day valid, a tile fetched 23 hours ago is fresh and one fetched exactly 24 hours
    // ago is not.
    const auto age = std::chrono::milliseconds(nowMs() - tile.fetchedAt);
    return age < std::chrono::duration_cast<std::chrono::milliseconds>(validDuration);
}

} // namespace

// Returns the hook that was set before, so that a caller can put it back.
TileHeaderHook setTileHeaderHook(TileHeaderHook hook)
{
    return std::exchange(installedHeaderHook(), std::move(hook));
}

TileHeaders tileHeadersFor(const store::MapTileLayer &layer)
{
    const TileHeaderHook &hook = installedHeaderHook();
    return hook ? hook(layer) : TileHeaders{};
}

// The flag is set before the abort, because the abort can resume the waiting download, which reads
// the flag to tell a cancel from a network error.
void TileRequest::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

TileLoader::TileLoader(QObject *parent, store::TileCacheStores *stores) : QObject(parent), m_stores(stores) {}

TileLoader::~TileLoader() = default;

QNetworkAccessManager &TileLoader::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Redirects are followed, but not from https to http.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *m_network;
}

// A store given to the constructor wins. The shared one is looked up on each call, so one set up
// later is still found.
store::TileCacheStores *TileLoader::stores() const
{
    return m_stores ? m_stores : store::tileCacheStores();
}

// Waits for a free download slot; waiting requests are served in the order they came. With
// maxParallel 2 and two running, a third waits until release lowers the count to 1 and runs its
// callback, which raises it to 2 again.
QCoro::Task<void> TileLoader::acquire(TileRequestHandle request)
{
    if (m_running < m_policy.maxParallel) {
        ++m_running;
        co_return;
    }
    meta::Completion<void> turn;
    m_waiting.push_back([this, turn]() mutable {
        ++m_running;
        turn.complete();
    });
    co_await turn;
    (void)request;
}

void TileLoader::release()
{
    --m_running;
    if (!m_waiting.empty() && m_running < m_policy.maxParallel) {
        // Taken off the queue before it is called, since the resumed download may itself come back
        // to the queue.
        auto next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next();
    }
}

QCoro::Task<meta::Result<QByteArray>> TileLoader::downloadOnce(const QUrl &url, const TileHeaders &headers,
                                                               const TileRequestHandle &request)
{
    QNetworkRequest message(url);
    for (const auto &[name, value] : headers)
        message.setRawHeader(name, value);
    message.setTransferTimeout(30000);
    QNetworkReply *reply = network().get(message);
    if (request)
        request->m_reply = reply;
    // A tile longer than its limit is broken off as it arrives, never held whole.
    const auto tooLarge = std::make_shared<bool>(false);
    // The total is -1 when the server does not announce a size; then the bytes received so far are
    // what trips the limit.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > kMaxTileBytes || total > kMaxTileBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    // This may be running inside the reply's own signal, so the reply is not deleted on the spot.
    // It can still be read below, where nothing waits any more.
    reply->deleteLater();
    // Asked before the other errors: an aborted reply also carries a network error, which would
    // hide the cancel.
    if (request && request->isCancelled())
        co_return tileFailure(meta::ErrStatusCode::cancelled, std::string(kTileCancelledText));
    if (*tooLarge)
        co_return tileFailure(meta::ErrStatusCode::unhandled, std::string("The tile server sent a tile larger than 16 MiB"));
    // Stays 0 when no HTTP answer came, and the message then gives the network error's number
    // instead of a status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400)
        co_return tileFailure(meta::ErrStatusCode::unhandled,
                              // The network's own error texts may name the address.
                              "The tile could not be fetched (" +
                                  (status ? "status " + std::to_string(status) : "network error " + std::to_string(int(reply->error()))) + ")");
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        co_return tileFailure(meta::ErrStatusCode::unhandled, std::string("The tile server sent an empty tile"));
    co_return meta::Result<QByteArray>::success(bytes);
}

// Any failure is tried again, a status 404 just like a lost connection, and the slot is kept
// during the pauses. With three attempts and a first pause of 500 ms, the pauses are 500 and 1000
// ms.
QCoro::Task<meta::Result<QByteArray>> TileLoader::download(QUrl url, TileHeaders headers, TileRequestHandle request)
{
    co_await acquire(request);
    meta::Result<QByteArray> result = tileFailure(meta::ErrStatusCode::cancelled, kTileCancelledText);
    meta::Duration pause = m_policy.firstBackOff;
    for (int attempt = 1; attempt <= std::max(1, m_policy.attempts); ++attempt) {
        // A request cancelled while it waited for its slot ends here without touching the network,
        // with the cancelled result set above.
        if (request && request->isCancelled())
            break;
        result = co_await downloadOnce(url, headers, request);
        if (result.isSuccess() || (request && request->isCancelled()) || attempt == m_policy.attempts)
            break;
        if (!co_await meta::delay(pause, this))
            co_return result;
        pause *= 2;
    }
    release();
    co_return result;
}

// CacheOnly answers from the store alone and never reaches the network. OnlineFirst reads the
// store after a failed download; other behaviours read it first and download when the tile is
// missing or too old.
QCoro::Task<meta::Result<LoadedTile>> TileLoader::load(store::MapTileLayer layer, TileIndex tile, TileRequestHandle request)
{
    const TileIndex index = tile.wrapped();
    std::optional<store::StoredTile> stored;
    store::TileCacheStores *tileStores = layer.cache ? stores() : nullptr;
    using Behaviour = store::MapTileLayer::CacheBehaviour;
    if (layer.cache && !tileStores && layer.cache->behaviour == Behaviour::CacheOnly)
        co_return tileFailure(meta::ErrStatusCode::failed_precondition, std::string("No tile store is set up"));
    if (tileStores && layer.cache->behaviour != Behaviour::OnlineFirst) {
        try {
            stored = co_await tileStores->readTile(layer.cache->storeName, index.z, index.x, index.y);
        } catch (const std::exception &error) {
            // For the other behaviours an unreadable store counts as a missing tile, and the
            // network is asked.
            if (layer.cache->behaviour == Behaviour::CacheOnly)
                co_return tileFailure(meta::ErrStatusCode::unhandled, std::string("The stored tile could not be read: ") + error.what());
        }
        // CacheOnly takes a tile of any age. Otherwise one that is too old stays in `stored`, to
        // be used if the download fails.
        if (stored && (layer.cache->behaviour == Behaviour::CacheOnly || freshEnough(*stored, layer.cache->validDuration)))
            co_return meta::Result<LoadedTile>::success(LoadedTile{stored->bytes, true});
        if (layer.cache->behaviour == Behaviour::CacheOnly)
            co_return tileFailure(meta::ErrStatusCode::not_found, std::string("The tile is not stored"));
    }
    const meta::Result<QUrl> url = buildTileUrl(layer, index);
    // Without an address a bundled image is returned as a success; the address failure itself
    // comes through if that image cannot be read.
    if (!url.isSuccess()) {
        // The failure names the placeholder, never the address.
        meta::debugLog()(url);
        QByteArray logo;
        try {
            const QString path = QStringLiteral("images/logo.png");
            logo = co_await meta::getAsset(path);
        } catch (const std::exception &) {
            co_return url.castError<LoadedTile>();
        }
        LoadedTile shown{logo, false, true};
        co_return meta::Result<LoadedTile>::success(shown);
    }
    const meta::Result<QByteArray> fetched = co_await download(*url.value(), tileHeadersFor(layer), request);
    if (fetched.isSuccess()) {
        if (tileStores) {
            std::vector<store::TileWrite> write(1, store::TileWrite{index.z, index.x, index.y, *fetched.value(), nowMs()});
            try {
                co_await tileStores->writeTiles(layer.cache->storeName, std::move(write), layer.cache->maxLength);
            } catch (const std::exception &) {
                // The tile is drawn all the same; the store takes it another time.
            }
        }
        co_return meta::Result<LoadedTile>::success(LoadedTile{*fetched.value(), false});
    }
    // A cancelled load ends as cancelled and does not fall back to a stored tile.
    if (request && request->isCancelled())
        co_return fetched.castError<LoadedTile>();
    if (tileStores && !stored && layer.cache->behaviour == Behaviour::OnlineFirst) {
        try {
            stored = co_await tileStores->readTile(layer.cache->storeName, index.z, index.x, index.y);
        } catch (const std::exception &) {
            stored.reset();
        }
    }
    if (stored)
        co_return meta::Result<LoadedTile>::success(LoadedTile{stored->bytes, true});
    co_return fetched.castError<LoadedTile>();
}

QImage decodeTileBytes(const QByteArray &bytes)
{
    // Checked here too, because stored bytes have not passed the download's limit in this run.
    if (bytes.size() > kMaxTileBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Formats that tell their size are refused by it; the others by the pixels they allocate
    // (in MiB, four bytes a pixel).
    reader.setAllocationLimit(int(qint64(kMaxTileSide) * kMaxTileSide * 4 / (1024 * 1024)));
    // Read from the header, before memory for the pixels is taken.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxTileSide || size.height() > kMaxTileSide))
        return {};
    QImage image = reader.read();
    // Undecodable bytes give a null image of width 0, which passes this test and is returned as
    // null.
    if (image.width() > kMaxTileSide || image.height() > kMaxTileSide)
        return {};
    return image;
}

// Decodes on a thread of the pool, so that large tiles do not hold up the caller's thread.
QCoro::Task<QImage> decodeTileImage(QByteArray bytes)
{
    // The future is a named value: a temporary holding a capture inside the awaited
    // expression is destroyed twice by the compiler's coroutines.
    QFuture<QImage> decoded = QtConcurrent::run([bytes] { return decodeTileBytes(bytes); });
    co_return co_await decoded;
}

} // namespace map

#include "moc_tile_loader.cpp"
