// Applying a streamed answer of 10,000 objects (map view 8 of the fixture server over 10,000
// generated assets, both layers selected) with the view data source: the longest stall of a
// 5 ms timer on the UI thread, in the UI thread's own time, while it loads.
#include "map/data/map_view_data_source.h"
#include "map/data/mapped_items_store.h"
#include "query/context_query_storage.h"

#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

std::int64_t threadTimeUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing_support::TempAppData appData;
    testing_support::runTask(query::ContextQueryStorage::initData());
    const std::unique_ptr<testing_support::FixtureServer> server = testing_support::FixtureServer::startWithAssets(10000);
    testing_support::FixtureSession session(*server);
    const query::ContextQuery generated({.mapViewID = 8});
    query::ContextQueryStorage::save(generated, nlohmann::ordered_json{{"value", {12, 40}}},
                                     query::ContextQueryStorage::Field::selected_layers);
    const meta::LatLngBounds all({-36.79, 174.69}, {-36.90, 174.80});

    map::MapViewDataSource source(generated);
    QTimer timer;
    timer.setInterval(5);
    std::int64_t lastUs = threadTimeUs();
    std::int64_t longestUs = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const std::int64_t now = threadTimeUs();
        longestUs = std::max(longestUs, now - lastUs);
        lastUs = now;
    });
    timer.start();
    QElapsedTimer took;
    took.start();
    testing_support::runTask(source.load(false, false, map::MapPosition{all.center(), all, 16.0}));
    timer.stop();
    std::printf("Applying %zu streamed objects took %lld ms: longest UI thread stall %.1f ms of its own time "
                "(goal: at most 50 ms)\n",
                source.itemsStore() ? source.itemsStore()->size() : 0, static_cast<long long>(took.elapsed()),
                double(longestUs) / 1000);
    map::MappedItemsStore::waitForFileWork();
    return 0;
}
