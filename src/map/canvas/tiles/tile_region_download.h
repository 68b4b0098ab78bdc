#pragma once

// The download of a rectangle of map tiles over a range of zoom levels into a tile store, in
// the foreground. The tiles are counted first ("Tile Count : " and the count go to the
// console); then they are fetched with the layer's template, options and subdomains through
// the tile loader (its parallel requests and retries), written to the store in batches, and
// each finished tile publishes the progress to every listener of `progress`. A cancelled
// download stops asking for tiles, keeps what it stored, and ends with `cancelled` set.

#include "map/canvas/core/tile_index.h"

#include "meta/values/lat_lng_bounds.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace store {
struct MapTileLayer;
class TileCacheStores;
} // namespace store

namespace map {

class TileLoader;

struct TileRegion {
    meta::LatLngBounds bounds{meta::LatLng{0, 0}, meta::LatLng{0, 0}};
    int minZoom = 0;
    int maxZoom = 0;
};

// The number of tiles of the region: per level, the columns and rows its bounds cover.
std::int64_t countTiles(const TileRegion &region);
// The tile `index` (0 … countTiles − 1) of the region, level by level, row by row.
TileIndex regionTile(const TileRegion &region, std::int64_t index);

struct DownloadProgress {
    // Tiles finished (stored or failed), stored, failed, and all of the region.
    std::int64_t done = 0;
    std::int64_t cached = 0;
    std::int64_t failed = 0;
    std::int64_t total = 0;
    bool finished = false;
    bool cancelled = false;
    friend bool operator==(const DownloadProgress &, const DownloadProgress &) = default;
};

// The default of the setting meta::offlineTileDownloadLimit: the most tiles one offline download
// of a region may hold.
inline constexpr std::int64_t kDefaultTileDownloadLimit = 50'000;

// Why a download of `tiles` tiles is refused under `limit` (0: no limit): the text names the
// count and the limit. None within the limit.
std::optional<std::string> tileDownloadRefusal(std::int64_t tiles, std::int64_t limit);

// What run raises for a region over the limit, before anything is fetched or stored.
class TileDownloadRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TileRegionDownload : public QObject {
    Q_OBJECT

public:
    static constexpr int kWriteBatch = 64;

    // `loader` null: one of its own.
    TileRegionDownload(store::TileCacheStores &stores, std::string storeName, store::MapTileLayer layer, TileRegion region,
                       std::int64_t maxLength = 0, TileLoader *loader = nullptr, QObject *parent = nullptr);
    ~TileRegionDownload() override;

    std::int64_t total() const;
    // The most tiles the region may hold (the setting meta::offlineTileDownloadLimit unless set;
    // 0: no limit).
    void setTileLimit(std::int64_t limit);
    // Why run will refuse the region (its tiles over the limit); none within the limit.
    std::optional<std::string> refusal() const;
    // Counts the tiles, refuses a region over the limit (TileDownloadRefused), then runs the
    // download to its end (or its cancelling); answers the last progress. A store that cannot be
    // written raises.
    QCoro::Task<DownloadProgress> run();
    void cancel();

Q_SIGNALS:
    void progress(const map::DownloadProgress &progress);

private:
    struct State;
    QCoro::Task<void> worker(std::shared_ptr<State> state);
    QCoro::Task<void> flush(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace map
