#pragma once

// Fetches the image bytes of map tiles. A layer without a tile store is fetched from the
// network; a layer read through a store follows its cache behaviour:
// - cacheOnly: the stored tile, never the network;
// - cacheFirst: the stored tile while it is younger than the store's valid duration (0 days:
//   always), else the network (the fetched tile is stored), falling back to the stored one;
// - onlineFirst: the network (the fetched tile is stored), falling back to the stored tile.
// Requests carry the headers the installed header hook gives for the layer. At most
// `maxParallel` requests run at once, the others wait in order; a failing request is tried
// again after a growing pause, up to `attempts` times. A request cancelled while it waits is
// never sent; one in flight is aborted. No failure text or log line holds a tile address,
// whose query may carry a key. A tile whose address cannot be built is the application's logo
// ("images/logo.png"), its failure logged.

#include "map/canvas/core/tile_index.h"

#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace store {
struct MapTileLayer;
class TileCacheStores;
} // namespace store

namespace map {

using TileHeaders = std::vector<std::pair<QByteArray, QByteArray>>;
// The request headers of a layer's tiles.
using TileHeaderHook = std::function<TileHeaders(const store::MapTileLayer &layer)>;
// Installs the hook every tile request asks (null: no headers); answers the previous one.
TileHeaderHook setTileHeaderHook(TileHeaderHook hook);
TileHeaders tileHeadersFor(const store::MapTileLayer &layer);

// One request's handle: cancelling it drops the request or aborts its transfer.
class TileRequest {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    friend class TileLoader;
    bool m_cancelled = false;
    QPointer<QNetworkReply> m_reply;
};
using TileRequestHandle = std::shared_ptr<TileRequest>;

struct LoadedTile {
    QByteArray bytes;
    bool fromStore = false;
    // The application's logo, drawn for a tile whose address cannot be built.
    bool placeholder = false;
};

// The text of a tile that failed because it was cancelled.
inline constexpr const char *kTileCancelledText = "The tile is no longer needed";

class TileLoader : public QObject {
    Q_OBJECT

public:
    struct Policy {
        int maxParallel = 6;
        int attempts = 3;
        meta::Duration firstBackOff{250};
    };

    // `stores` null: the installed tile stores (store::tileCacheStores()).
    explicit TileLoader(QObject *parent = nullptr, store::TileCacheStores *stores = nullptr);
    ~TileLoader() override;

    void setPolicy(Policy policy) { m_policy = policy; }
    const Policy &policy() const { return m_policy; }
    QNetworkAccessManager &network();

    // The bytes of `tile` of `layer` as its cache behaviour says.
    QCoro::Task<meta::Result<LoadedTile>> load(store::MapTileLayer layer, TileIndex tile, TileRequestHandle request = {});
    // The bytes at `url`, retried by the policy.
    QCoro::Task<meta::Result<QByteArray>> download(QUrl url, TileHeaders headers, TileRequestHandle request = {});

    // Requests running now.
    int running() const { return m_running; }

private:
    QCoro::Task<void> acquire(TileRequestHandle request);
    void release();
    QCoro::Task<meta::Result<QByteArray>> downloadOnce(const QUrl &url, const TileHeaders &headers, const TileRequestHandle &request);
    store::TileCacheStores *stores() const;

    Policy m_policy;
    store::TileCacheStores *m_stores;
    QNetworkAccessManager *m_network = nullptr;
    int m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};

// The limits of a tile: its bytes as the server sends them (a longer answer is broken off and
// fails with "The tile server sent a tile larger than 16 MiB") and its image's sides.
inline constexpr qint64 kMaxTileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxTileSide = 4096;

// The image of tile bytes; a null image for bytes that are no image, more than kMaxTileBytes
// bytes, or an image with a side longer than kMaxTileSide (refused before its pixels are
// allocated).
QImage decodeTileBytes(const QByteArray &bytes);
// decodeTileBytes on a worker thread.
QCoro::Task<QImage> decodeTileImage(QByteArray bytes);

} // namespace map
