// Opening a map data source over map view 8 of the fixture server (10,000 generated assets,
// both layers selected) on a 1920 × 1080 canvas, each rebuild stacked on the canvas: the
// longest stall of a 5 ms timer on the UI thread, in the UI thread's own time, from the first
// request until every layer is drawn (a large build runs in steps, a large layer is painted
// over several paints: the bench waits until both are through).
#include "map/canvas/core/map_controller.h"
#include "map/canvas/layers/map_layer_stack.h"
#include "map/canvas/layers/polygon_layer_item.h"
#include "map/canvas/layers/polyline_layer_item.h"
#include "map/canvas/map_canvas.h"
#include "map/data/map_base_layer_data_source.h"
#include "map/data/map_view_data_source.h"
#include "map/data/mapped_items_store.h"
#include "map/layers/map_data_source.h"
#include "query/context_query_storage.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <ctime>

namespace {

std::int64_t threadTimeUs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The events the UI thread handles at the top of its loop, each timed in the thread's own time,
// so that a stall names what took it: the receiver's class and the event's type.
struct HandledEvent {
    std::int64_t us = 0;
    const char *receiver = "";
    int type = 0;
};

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        thread_local int depth = 0;
        if (depth > 0 || QThread::currentThread() != thread()) {
            ++depth;
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        // The receiver may be gone once the event is handled.
        const HandledEvent what{0, receiver->metaObject()->className(), int(event->type())};
        const std::int64_t start = threadTimeUs();
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        HandledEvent timed = what;
        timed.us = threadTimeUs() - start;
        sinceTick.push_back(timed);
        return handled;
    }

    // Since the last tick of the bench's timer.
    std::vector<HandledEvent> sinceTick;
};

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    testing_support::TempAppData appData;
    testing_support::runTask(query::ContextQueryStorage::initData());
    const std::unique_ptr<testing_support::FixtureServer> server
        = testing_support::FixtureServer::startWithAssets(10000);
    testing_support::FixtureSession session(*server);
    const query::ContextQuery generated({ .mapViewID = 8 });
    query::ContextQueryStorage::save(generated, nlohmann::ordered_json { { "value", { 12, 40 } } },
        query::ContextQueryStorage::Field::selected_layers);
    const meta::LatLngBounds all({ -36.79, 174.69 }, { -36.90, 174.80 });

    map::MapOptions options;
    options.initialCenter = all.center();
    options.initialZoom = 17;
    map::MapCanvas canvas(options);
    canvas.resize(1920, 1080);
    canvas.show();
    testing_support::waitFor([&] { return canvas.controller().isDrawn(); });
    map::MapLayerStack stack(canvas);

    map::MapViewDataSource view(generated);
    map::MapDataSource source(&view);
    int drawnBuilds = 0;
    std::int64_t stackUs = 0;
    std::int64_t paintUs = 0;
    std::vector<QString> stackedIds;
    QObject::connect(&source, &map::MapDataSource::changed, &canvas, [&] {
        stackedIds.clear();
        const std::int64_t start = threadTimeUs();
        std::vector<map::StackedLayer> layers = map::stackedLayers(source);
        for (const auto &layer : layers)
            stackedIds.push_back(layer.id);
        stack.setLayers(std::move(layers));
        const std::int64_t stacked = threadTimeUs();
        canvas.viewport()->repaint();
        stackUs = std::max(stackUs, stacked - start);
        paintUs = std::max(paintUs, threadTimeUs() - stacked);
        ++drawnBuilds;
    });
    source.setPosition(map::MapPosition { all.center(), all, 17.0 }, true);

    QTimer timer;
    timer.setInterval(5);
    std::int64_t lastUs = threadTimeUs();
    std::int64_t longestUs = 0;
    std::vector<HandledEvent> longest;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const std::int64_t now = threadTimeUs();
        if (now - lastUs > longestUs) {
            longestUs = now - lastUs;
            longest = app.sinceTick;
        }
        app.sinceTick.clear();
        lastUs = now;
    });
    timer.start();
    QElapsedTimer took;
    took.start();
    testing_support::runTask(source.loadAll(false));
    // A large build runs in steps, and a large layer is drawn over several paints.
    const auto everyLayerDrawn = [&] {
        if (source.isBuildingLayers() || source.allMappedItems().empty())
            return false;
        for (const QString &id : stackedIds) {
            QGraphicsItem *item = stack.item(id);
            if (auto *polygons = dynamic_cast<map::PolygonLayerItem *>(item); polygons && !polygons->drawingDone())
                return false;
            if (auto *lines = dynamic_cast<map::PolylineLayerItem *>(item); lines && !lines->drawingDone())
                return false;
        }
        return true;
    };
    testing_support::waitFor(everyLayerDrawn);
    testing_support::processPendingEvents();
    timer.stop();
    std::printf("Opening a map of %zu objects took %lld ms over %d drawn builds: longest UI thread stall %.1f ms "
                "of its own time (goal: at most 50 ms)\n",
        source.allMappedItems().size(), static_cast<long long>(took.elapsed()), drawnBuilds, double(longestUs) / 1000);
    std::printf("Of one drawn build at the most: %.1f ms stacking the layers, %.1f ms painting them\n",
        double(stackUs) / 1000, double(paintUs) / 1000);
    std::sort(longest.begin(), longest.end(), [](const HandledEvent &a, const HandledEvent &b) { return a.us > b.us; });
    std::printf("The longest stall: %zu events", longest.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(longest.size(), 4); ++i)
        std::printf(", %.1f ms %s (event type %d)", double(longest[i].us) / 1000, longest[i].receiver, longest[i].type);
    std::printf("\n");
    source.dispose();
    map::MappedItemsStore::waitForFileWork();
    return 0;
}
