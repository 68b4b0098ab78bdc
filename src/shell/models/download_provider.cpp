/*
 * Holds the progress stream of a tile download and, once listenDownloadProgress() is called after
 * a stream is set, logs each progress event as one line.
 */
#include "shell/models/download_provider.h"

#include "meta/log/console.h"
#include "store/tile_download_progress.h"

namespace shell {

DownloadProvider::DownloadProvider(QObject *parent) : QObject(parent) {}

DownloadProvider::~DownloadProvider() = default;

void DownloadProvider::setDownloadProgress(Stream stream, bool notify)
{
    m_stream = std::move(stream);
    if (notify)
        Q_EMIT changed();
}

void DownloadProvider::listenDownloadProgress()
{
    if (!m_stream)
        return;
    // Drops the earlier connection, so that listening again does not print each event twice.
    disconnect(m_listening);
    m_listening = connect(m_stream.get(), &store::TileDownloadProgressStream::progressed, this,
                          [](const store::TileDownloadProgress &progress) { meta::consolePrint(downloadTileLogLine(progress)); });
}

std::string downloadTileLogLine(const store::TileDownloadProgress &progress)
{
    // With 12 cached and 3 skipped tiles the line ends in 15.
    return "Download Tile :: " + std::to_string(progress.cachedTiles + progress.skippedTiles);
}

} // namespace shell

#include "moc_download_provider.cpp"
