/*
 * Numbers the tiles of a region from 0 and lets several coroutines draw those numbers from one
 * shared counter. A worker turns its number into a tile, downloads the bytes and adds them to a
 * common batch, which flush writes once it is full; run starts the workers, waits for them and
 * writes the remainder. They share one State through a shared_ptr, so it outlives the download
 * object while a coroutine still holds it. Nothing locks it, so the coroutines must resume on one
 * thread.
 */
#include "map/canvas/tiles/tile_region_download.h"

#include "map/canvas/core/tile_url.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/tiles/tile_loader.h"

#include "meta/log/console.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "store/tile_cache_stores.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace map {

namespace {

// Both ends are included: x 3 to 5 and y 7 to 8 make 3 * 2 = 6 tiles. The product is taken in 64
// bits, as a high level can hold more tiles than an int can count.
struct LevelRange {
    int z = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t count() const { return std::int64_t(x1 - x0 + 1) * (y1 - y0 + 1); }
};

LevelRange levelRange(const TileRegion &region, int z)
{
    // Two opposite corners fix the rectangle, and min and max put their indices in order. Bounds
    // inside a single tile give the same index twice and count as 1.
    const TileIndex northWest = tileAt(meta::LatLng{region.bounds.north(), region.bounds.west()}, z);
    const TileIndex southEast = tileAt(meta::LatLng{region.bounds.south(), region.bounds.east()}, z);
    return LevelRange{z, std::min(northWest.x, southEast.x), std::min(northWest.y, southEast.y), std::max(northWest.x, southEast.x),
                      std::max(northWest.y, southEast.y)};
}

// Swapped limits are accepted: 14 and 10 mean levels 10 to 14. The clamp to 30 keeps column and
// row numbers, below 2^30, within an int.
int lowestLevel(const TileRegion &region)
{
    return std::clamp(std::min(region.minZoom, region.maxZoom), 0, 30);
}

int highestLevel(const TileRegion &region)
{
    return std::clamp(std::max(region.minZoom, region.maxZoom), 0, 30);
}

} // namespace

std::int64_t countTiles(const TileRegion &region)
{
    std::int64_t count = 0;
    for (int z = lowestLevel(region); z <= highestLevel(region); ++z)
        count += levelRange(region, z).count();
    return count;
}

// Skips whole levels by subtracting their counts, then splits the rest into row and column. With 3
// columns, x0 = 3 and y0 = 7, index 4 gives x = 3 + 1 and y = 7 + 1. The index must not be
// negative; one past the end gives a default TileIndex.
TileIndex regionTile(const TileRegion &region, std::int64_t index)
{
    for (int z = lowestLevel(region); z <= highestLevel(region); ++z) {
        const LevelRange range = levelRange(region, z);
        if (index < range.count()) {
            const std::int64_t columns = range.x1 - range.x0 + 1;
            return TileIndex{z, int(range.x0 + index % columns), int(range.y0 + index / columns)};
        }
        index -= range.count();
    }
    return TileIndex{};
}

std::optional<std::string> tileDownloadRefusal(std::int64_t tiles, std::int64_t limit)
{
    if (limit <= 0 || tiles <= limit)
        return std::nullopt;
    const QLocale english(QLocale::English);
    return "This area holds " + english.toString(qlonglong(tiles)).toStdString() + " map tiles, more than the " +
           english.toString(qlonglong(limit)).toStdString() + " one offline download may hold. Zoom in to a smaller area.";
}

struct TileRegionDownload::State {
    store::TileCacheStores *stores = nullptr;
    std::string storeName;
    store::MapTileLayer layer;
    TileRegion region;
    std::int64_t maxLength = 0;
    std::int64_t tileLimit = kDefaultTileDownloadLimit;
    TileLoader *loader = nullptr;
    // The next number to hand out; lower ones are taken, though perhaps not finished.
    std::int64_t next = 0;
    DownloadProgress progress;
    std::vector<store::TileWrite> batch;
    std::vector<TileRequestHandle> running;
    std::exception_ptr writeFailure;
    bool cancelled = false;
    // The download, until it is destroyed: its workers stop then.
    QPointer<TileRegionDownload> self;
};

TileRegionDownload::TileRegionDownload(store::TileCacheStores &stores, std::string storeName, store::MapTileLayer layer,
                                       TileRegion region, std::int64_t maxLength, TileLoader *loader, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->stores = &stores;
    m_state->storeName = std::move(storeName);
    m_state->layer = std::move(layer);
    m_state->region = region;
    m_state->maxLength = maxLength;
    m_state->loader = loader ? loader : new TileLoader(this, &stores);
    m_state->progress.total = countTiles(region);
    // Read once here, so a later change of the setting does not reach this download.
    m_state->tileLimit = meta::getSetting(meta::offlineTileDownloadLimit).value_or(int(kDefaultTileDownloadLimit));
    m_state->self = this;
}

TileRegionDownload::~TileRegionDownload()
{
    cancel();
}

std::int64_t TileRegionDownload::total() const
{
    return m_state->progress.total;
}

void TileRegionDownload::cancel()
{
    // Set before the aborts, so a worker that resumes during the loop takes no further tile.
    m_state->cancelled = true;
    // An aborted transfer may resume its worker at once, which takes its request off the list.
    const std::vector<TileRequestHandle> running = m_state->running;
    for (const TileRequestHandle &request : running)
        request->cancel();
}

QCoro::Task<void> TileRegionDownload::flush(std::shared_ptr<State> state)
{
    if (state->batch.empty())
        co_return;
    // The batch is emptied before the write suspends, so other workers fill a new one meanwhile
    // and no tile is written twice.
    std::vector<store::TileWrite> writes = std::move(state->batch);
    state->batch.clear();
    const auto count = std::int64_t(writes.size());
    try {
        co_await state->stores->writeTiles(state->storeName, std::move(writes), state->maxLength);
        state->progress.cached += count;
    } catch (...) {
        state->progress.failed += count;
        // The first failure is kept for run to rethrow; the flag below makes the other workers
        // stop.
        if (!state->writeFailure)
            state->writeFailure = std::current_exception();
        state->cancelled = true;
    }
}

QCoro::Task<void> TileRegionDownload::worker(std::shared_ptr<State> state)
{
    const TileHeaders headers = tileHeadersFor(state->layer);
    while (!state->cancelled && state->next < state->progress.total) {
        // No suspension lies between reading and advancing the counter, so two workers never get
        // the same tile.
        const TileIndex tile = regionTile(state->region, state->next++);
        const meta::Result<QUrl> url = buildTileUrl(state->layer, tile);
        bool stored = false;
        if (url.isSuccess()) {
            auto request = std::make_shared<TileRequest>();
            state->running.push_back(request);
            const meta::Result<QByteArray> bytes = co_await state->loader->download(*url.value(), headers, request);
            std::erase(state->running, request);
            if (bytes.isSuccess()) {
                state->batch.push_back(store::TileWrite{tile.z, tile.x, tile.y, *bytes.value(),
                                                        meta::clock().now().toMSecsSinceEpoch()});
                stored = true;
            } else if (request->isCancelled()) {
                // An aborted tile counts neither as done nor as failed.
                break;
            }
        }
        if (!stored)
            ++state->progress.failed;
        ++state->progress.done;
        // If 130 tiles are fetched, two writes of 64 happen here and run writes the last 2.
        if (std::int64_t(state->batch.size()) >= kWriteBatch)
            co_await flush(state);
        if (state->cancelled || !state->self)
            break;
        Q_EMIT progress(state->progress);
    }
}

std::optional<std::string> TileRegionDownload::refusal() const
{
    return tileDownloadRefusal(total(), m_state->tileLimit);
}

void TileRegionDownload::setTileLimit(std::int64_t limit)
{
    m_state->tileLimit = limit;
}

QCoro::Task<DownloadProgress> TileRegionDownload::run()
{
    std::shared_ptr<State> state = m_state;
    meta::consolePrint("Tile Count : " + std::to_string(state->progress.total));
    if (const std::optional<std::string> refusal = tileDownloadRefusal(state->progress.total, state->tileLimit))
        throw TileDownloadRefused(*refusal);
    co_await state->stores->createStore(state->storeName);
    // Even a policy of 0 parallel requests gets one worker, or nothing would be fetched.
    const int workers = std::max(1, state->loader->policy().maxParallel);
    std::vector<QCoro::Task<void>> running;
    running.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        running.push_back(worker(state));
    // The workers have been running since their calls above, as a QCoro task starts at once; this
    // loop waits until the last has ended.
    for (QCoro::Task<void> &task : running)
        co_await task;
    // Also runs after a cancel, so tiles already fetched are still stored.
    co_await flush(state);
    if (state->writeFailure)
        std::rethrow_exception(state->writeFailure);
    state->progress.finished = true;
    state->progress.cancelled = state->cancelled;
    Q_EMIT progress(state->progress);
    co_return DownloadProgress(state->progress);
}

} // namespace map

#include "moc_tile_region_download.cpp"
