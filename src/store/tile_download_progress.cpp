/*
 * Works out the percentage of a download and passes its progress events to listeners until the
 * stream is finished.
 */
#include "store/tile_download_progress.h"

namespace store {

double TileDownloadProgress::percentageProgress() const
{
    if (maxTiles <= 0)
        return 0;
    return double(attemptedTiles()) / double(maxTiles) * 100.0;
}

void TileDownloadProgressStream::publish(const TileDownloadProgress &progress)
{
    if (m_done)
        return;
    // Stored before the signal, so a listener that calls latest() sees this event.
    m_latest = progress;
    Q_EMIT progressed(progress);
}

void TileDownloadProgressStream::finish()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT done();
}

} // namespace store

#include "moc_tile_download_progress.cpp"
