#pragma once

// The running map tile download as the Downloads page follows it: the broadcast progress stream
// of the download (or none), the name of the map view being downloaded and the tile store being
// filled. The root of the application makes one provider; the map view page fills it (the name
// and the store directly, the stream through setDownloadProgress) and every store card of the
// Downloads page reads it.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace store {
class TileDownloadProgressStream;
struct TileDownloadProgress;
} // namespace store

namespace shell {

class DownloadProvider : public QObject {
    Q_OBJECT

public:
    using Stream = std::shared_ptr<store::TileDownloadProgressStream>;

    explicit DownloadProvider(QObject *parent = nullptr);
    ~DownloadProvider() override;

    // Keeps `stream` (null for none) and, with `notify`, tells the listeners.
    void setDownloadProgress(Stream stream, bool notify = true);
    const Stream &downloadProgress() const { return m_stream; }
    // With a stream, writes "Download Tile :: " + cached + skipped tiles to the console for each
    // of its events; without one, nothing.
    void listenDownloadProgress();

    QString mapViewName;
    // The name of the tile store being filled.
    std::optional<std::string> tileStore;

Q_SIGNALS:
    void changed();

private:
    Stream m_stream;
    QMetaObject::Connection m_listening;
};

// "Download Tile :: " + cached + skipped.
std::string downloadTileLogLine(const store::TileDownloadProgress &progress);

} // namespace shell
