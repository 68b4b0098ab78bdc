// The map canvas against a bare QGraphicsView drawing the same pixmaps: a full repaint of a
// 1920 × 1080 canvas at zoom 16.4 with its visible tiles in the pixmap cache, and a pan step of
// 50 px; and reading 1,000 stored tiles from the tile store (bytes and decode) against decoding
// the same PNG bytes from memory. After the report, a 2,000-tile region download from a
// loopback tile server (on a thread of its own) into a tile store, with the longest stall of a
// 5 ms timer on the UI thread, in the UI thread's own time.
#include "map/canvas/core/map_controller.h"
#include "map/canvas/core/web_mercator.h"
#include "map/canvas/map_canvas.h"
#include "map/canvas/tiles/tile_region_download.h"

#include "platform/app_paths.h"
#include "store/sqlite_tile_store.h"
#include "store/tile_cache_stores.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <ctime>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// At zoom 16.4 a 256 px tile of level 16 is drawn 2^0.4 ≈ 1.32 times larger, about 338 px wide, so
// the 1920 × 1080 canvas shows at most 7 columns and 5 rows. TileWorld stores more than that
// around this centre.
const meta::LatLng kCentre{-37.8136, 144.9631};
constexpr double kZoom = 16.4;
const QSize kSize(1920, 1080);

// The colour follows from the tile's place, so neighbours differ: tile (1, 2) gets red 23 + 40 =
// 63 and green 62 + 40 = 102. The remainder plus 40 keeps both between 40 and 239.
QByteArray tilePng(int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor((x * 23) % 200 + 40, (y * 31) % 200 + 40, 120));
    QPainter painter(&image);
    painter.drawLine(0, 128, 255, 128);
    painter.drawLine(128, 0, 128, 255);
    // Ends the painting while the painter is still in scope, before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs a nested event loop until the task is done, so the application object must exist and other
// events are handled meanwhile.
void waitFor(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

// The tiles of level 16 around the centre, stored in a store the canvas reads (cacheOnly).
struct TileWorld {
    // Declared before the store, whose database file lies in it: the folder exists when the store
    // opens, and the store is destroyed before the folder is removed.
    QTemporaryDir folder;
    store::SqliteTileStore stores;
    std::vector<map::TileIndex> tiles;
    // Runs parallel to tiles: bytes[i] is the PNG of tiles[i].
    std::vector<QByteArray> bytes;

    TileWorld() : stores(folder.filePath(QStringLiteral("tiles.sqlite")).toStdString())
    {
        const map::TileIndex middle = map::tileAt(kCentre, 16);
        std::vector<store::TileWrite> writes;
        // 9 rows of 13 columns make 117 tiles.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const map::TileIndex tile{16, middle.x + dx, middle.y + dy};
                tiles.push_back(tile);
                bytes.push_back(tilePng(tile.x, tile.y));
                writes.push_back(store::TileWrite{tile.z, tile.x, tile.y, bytes.back(), 1});
            }
        // Waits for the write, so whoever gets a finished TileWorld can read its tiles. The cache
        // name "bench" must match the one in cachedLayer and readThousand.
        waitFor(stores.writeTiles("bench", writes, 0));
    }
};

TileWorld &world()
{
    // Made at the first call, which comes from a benchmark and so after main has made the
    // application that painting and waiting need. It lasts until the program ends, so the pointer
    // given to setTileCacheStores outlives every canvas.
    static TileWorld made;
    return made;
}

// The .invalid domain never resolves, so tiles can come only from the "bench" cache that TileWorld
// filled.
store::MapTileLayer cachedLayer()
{
    store::MapTileLayer layer;
    layer.urlTemplate = "https://tiles.invalid/{z}/{x}/{y}.png";
    layer.cache = store::MapTileLayer::Cache{"bench", store::MapTileLayer::CacheBehaviour::CacheOnly, std::chrono::days(0), 0};
    return layer;
}

// The canvas with every visible tile drawn.
struct CanvasSetup {
    map::MapCanvas canvas{map::MapOptions{kCentre, kZoom}};
    CanvasSetup()
    {
        // Set before the layer, which names its cache only by "bench".
        store::setTileCacheStores(&world().stores);
        canvas.resize(kSize);
        canvas.show();
        QElapsedTimer waited;
        waited.start();
        // Both waits share one clock: this one gives up at 5 s, the next at 10 s from the same
        // start, so the tiles have at least 5 s. A wait that runs out is not an error; the setup
        // goes on with what is drawn.
        while (!canvas.controller().isDrawn() && waited.elapsed() < 5000)
            QCoreApplication::processEvents();
        canvas.setTileLayers({cachedLayer()});
        while (canvas.pendingTiles() > 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents();
        // Handles events still queued after the last tile, so that they do not fall into the first
        // measured repaint.
        QCoreApplication::processEvents();
    }
};

// The same pixmaps at the same places in a plain view with the canvas's transform.
struct BareSetup {
    // Declared before the view that points to it, so the view is destroyed first.
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    explicit BareSetup(const map::MapCanvas &canvas)
    {
        scene.setBackgroundBrush(QColor(0xE0, 0xE0, 0xE0));
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        for (QGraphicsItem *item : canvas.scene()->items()) {
            auto *tile = dynamic_cast<QGraphicsPixmapItem *>(item);
            if (!tile)
                continue;
            // Pixmaps share their pixel data, so the copy draws the same pixels without
            // duplicating them. Only position and scale are carried over with it; other item
            // properties keep their defaults.
            auto *copy = scene.addPixmap(tile->pixmap());
            copy->setTransformationMode(Qt::SmoothTransformation);
            copy->setPos(tile->pos());
            copy->setScale(tile->scale());
        }
        // Without a frame and scroll bars the viewport fills the whole view, so all 1920 × 1080
        // pixels are painted.
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHint(QPainter::SmoothPixmapTransform);
        // Any change redraws the whole viewport, so a pan step cannot save work by scrolling
        // pixels already drawn.
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.setTransform(canvas.transform());
        view.setSceneRect(scene.itemsBoundingRect());
        view.resize(kSize);
        view.show();
        // Comes after the transform, the scene rectangle and the size, since centerOn computes the
        // scroll position from all three.
        view.centerOn(canvas.mapToScene(canvas.viewport()->rect().center()));
        QCoreApplication::processEvents();
    }
};

void BM_BareViewRepaint(benchmark::State &state)
{
    CanvasSetup canvas;
    BareSetup bare(canvas.canvas);
    // repaint() paints before it returns, where update() would only queue the paint and leave it
    // outside the measured step.
    for (auto _ : state)
        bare.view.viewport()->repaint();
}
BENCHMARK(BM_BareViewRepaint)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasRepaint(benchmark::State &state)
{
    CanvasSetup canvas;
    // Shows in the report how many tiles the canvas drew; 0 would mean that an empty canvas was
    // timed.
    state.counters["tiles"] = double(canvas.canvas.drawnTiles(0).size());
    for (auto _ : state)
        canvas.canvas.viewport()->repaint();
}
BENCHMARK(BM_CanvasRepaint)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareViewPanStep(benchmark::State &state)
{
    CanvasSetup canvas;
    BareSetup bare(canvas.canvas);
    int direction = 1;
    for (auto _ : state) {
        bare.view.translate(50 * direction, 0);
        // Takes the scene point 50 px beside the viewport's middle and centres on it.
        bare.view.centerOn(bare.view.mapToScene(bare.view.viewport()->rect().center() + QPoint(50 * direction, 0)));
        bare.view.viewport()->repaint();
        // Steps alternate right and left, so the view stays over the same tiles however many
        // iterations run.
        direction = -direction;
    }
}
BENCHMARK(BM_BareViewPanStep)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasPanStep(benchmark::State &state)
{
    CanvasSetup canvas;
    map::MapController &controller = canvas.canvas.controller();
    int direction = 1;
    for (auto _ : state) {
        // Each step starts from the current camera, so +50 px and then -50 px lead back to the
        // start, well inside the stored tiles.
        controller.applyGesture(controller.currentCamera().movedBy(QPointF(50 * direction, 0)));
        canvas.canvas.viewport()->repaint();
        direction = -direction;
    }
}
BENCHMARK(BM_CanvasPanStep)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFromMemory(benchmark::State &state)
{
    const TileWorld &tiles = world();
    for (auto _ : state) {
        // 1000 = 8 × 117 + 64, so the first 64 tiles are decoded nine times and the rest eight.
        // readThousand uses the same index, so both benchmarks decode the same images.
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(QImage::fromData(tiles.bytes[std::size_t(i) % tiles.bytes.size()]));
    }
}
BENCHMARK(BM_DecodeFromMemory)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the canvas asks for its tiles: every read at once (the store's worker takes them in
// order), each decoded as it comes.
QCoro::Task<void> readThousand(store::SqliteTileStore &stores, const std::vector<map::TileIndex> &tiles)
{
    // The task holds references to the store and the tiles, so both must live until it ends;
    // BM_ReadStoredTiles waits for it in the same statement.
    std::vector<QCoro::Task<std::optional<store::StoredTile>>> reads;
    reads.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        const map::TileIndex &tile = tiles[std::size_t(i) % tiles.size()];
        // A QCoro task starts when it is called, so all 1,000 reads are under way before the first
        // is awaited.
        reads.push_back(stores.readTile("bench", tile.z, tile.x, tile.y));
    }
    for (auto &read : reads) {
        const std::optional<store::StoredTile> stored = co_await read;
        // Relies on TileWorld having stored every tile asked for: the optional is read without a
        // test.
        benchmark::DoNotOptimize(QImage::fromData(stored->bytes));
    }
}

void BM_ReadStoredTiles(benchmark::State &state)
{
    TileWorld &tiles = world();
    for (auto _ : state)
        waitFor(readThousand(tiles.stores, tiles.tiles));
}
// Wall time is needed here: the store's worker runs on another thread, whose work the benchmark
// thread's CPU time would leave out.
BENCHMARK(BM_ReadStoredTiles)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();


// Answers every GET on its connections with the same PNG tile, keeping connections open.
class LoopbackTileServer final : public QObject {
public:
    explicit LoopbackTileServer(QByteArray png) : m_png(std::move(png)) {}
    // Called on the server's thread.
    quint16 listen()
    {
        // Made here rather than in the constructor, because the server object changes threads in
        // between and a socket must be made on the thread that serves it.
        m_server = new QTcpServer(this);
        // No port is given, so the system picks a free one, which serverPort() then reports.
        m_server->listen(QHostAddress::LocalHost);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // One buffer per connection, kept alive by the lambda and freed with the socket's
                // connection.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    qsizetype end;
                    // A read may bring part of a request or several at once. Each blank line ends
                    // one request and earns one reply; an incomplete rest stays in the buffer for
                    // the next read.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        buffer->remove(0, end + 4);
                        // The length tells the client where the tile ends, as the connection stays
                        // open.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                      QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server->serverPort();
    }

private:
    QByteArray m_png;
    QTcpServer *m_server = nullptr;
};

// Counts only the CPU time of the calling thread, so waiting adds nothing. 2 s and 3,500,000 ns
// give 2,003,500 µs.
std::int64_t threadTimeUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The region download with a 5 ms timer on the UI thread; prints the longest stall.
void measureDownloadStall()
{
    QThread serverThread;
    LoopbackTileServer server(tilePng(1, 2));
    server.moveToThread(&serverThread);
    serverThread.start();
    quint16 port = 0;
    // Runs listen() on the server's thread and blocks until it returns, so port is set before the
    // URL is built from it.
    QMetaObject::invokeMethod(&server, [&] { port = server.listen(); }, Qt::BlockingQueuedConnection);

    QTemporaryDir folder;
    store::SqliteTileStore stores(folder.filePath(QStringLiteral("download.sqlite")).toStdString());
    store::MapTileLayer layer;
    layer.urlTemplate = "http://127.0.0.1:" + std::to_string(port) + "/{z}/{x}/{y}.png";
    // About 2,000 tiles over levels 15 to 17 around the centre.
    const map::TileRegion region{meta::LatLngBounds({-37.771, 145.017}, {-37.855, 144.913}), 15, 17};
    map::TileRegionDownload download(stores, "stall", layer, region);

    QTimer timer;
    timer.setInterval(5);
    std::int64_t lastUs = threadTimeUs();
    std::int64_t longestUs = 0;
    // A busy UI thread delays the tick, so the CPU time since the last one shows the stall: ticks
    // at 100,000 and 112,000 µs make 12.0 ms. Several events handled between two ticks count
    // together.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const std::int64_t now = threadTimeUs();
        longestUs = std::max(longestUs, now - lastUs);
        lastUs = now;
    });
    timer.start();
    QElapsedTimer took;
    took.start();
    // The nested event loop keeps the timer ticking while the download runs.
    const map::DownloadProgress end = QCoro::waitFor(download.run());
    timer.stop();
    std::printf("Region download of %lld tiles (%lld stored, %lld failed) in %lld ms: longest UI thread stall %.1f ms of its own "
                "time (goal: at most 50 ms)\n",
                static_cast<long long>(end.total), static_cast<long long>(end.cached), static_cast<long long>(end.failed),
                static_cast<long long>(took.elapsed()), double(longestUs) / 1000);
    // An object can be moved only from the thread it lives on, so this runs there, while that
    // thread's event loop still works. The server and its sockets then belong to the UI thread,
    // which destroys them.
    QMetaObject::invokeMethod(&server, [&] { server.moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must not be destroyed while it runs.
    serverThread.wait();
}

void ratio(const bench_support::TimesReporter &reporter, const char *measured, const char *baseline, double goal)
{
    // Benchmark names end this way because of MinTime(1.0) and UseRealTime(). If a registration
    // changes, the lookup finds nothing and no ratio is printed, as when a filter leaves a
    // benchmark out.
    const std::string suffix = "/min_time:1.000/real_time";
    const auto a = reporter.realTime(measured + suffix);
    const auto b = reporter.realTime(baseline + suffix);
    if (a && b && *b > 0)
        std::printf("%s / %s: %.2fx (goal: at most %.2fx)\n", measured, baseline, *a / *b, goal);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is made, which picks its platform plugin then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    ratio(reporter, "BM_CanvasRepaint", "BM_BareViewRepaint", 1.3);
    ratio(reporter, "BM_CanvasPanStep", "BM_BareViewPanStep", 1.3);
    ratio(reporter, "BM_ReadStoredTiles", "BM_DecodeFromMemory", 1.3);
    measureDownloadStall();
    return 0;
}
