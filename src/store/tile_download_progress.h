#pragma once

// The progress of a running map tile download into a tile store, as its listeners hear it: the
// tiles cached, skipped and failed so far out of the maximum. The stream is broadcast: every
// listener of `progressed` hears each event, and `done` tells once that the download ended.

#include <QObject>

#include <cstdint>
#include <optional>

namespace store {

struct TileDownloadProgress {
    std::int64_t cachedTiles = 0;
    std::int64_t skippedTiles = 0;
    std::int64_t failedTiles = 0;
    std::int64_t maxTiles = 0;

    // Cached + skipped + failed.
    std::int64_t attemptedTiles() const { return cachedTiles + skippedTiles + failedTiles; }
    // Attempted over maximum, × 100; 0 without a maximum.
    double percentageProgress() const;
    friend bool operator==(const TileDownloadProgress &, const TileDownloadProgress &) = default;
};

class TileDownloadProgressStream final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Tells every listener; nothing once done.
    void publish(const TileDownloadProgress &progress);
    // Ends the stream (once).
    void finish();

    bool isDone() const { return m_done; }
    // The last event published, if any.
    const std::optional<TileDownloadProgress> &latest() const { return m_latest; }

Q_SIGNALS:
    void progressed(const store::TileDownloadProgress &progress);
    void done();

private:
    std::optional<TileDownloadProgress> m_latest;
    bool m_done = false;
};

} // namespace store
