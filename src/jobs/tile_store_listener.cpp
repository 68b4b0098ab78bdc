/*
 * Reads the tile store names and keeps the latest answer in m_stores. startListening() and each
 * change signal start a loadStoreList(), so loads can overlap; m_loads numbers them, and only the
 * newest may store its list and run the callback. dispose() clears m_active, which nothing here
 * sets again, so a disposed listener takes no further list.
 */
#include "jobs/tile_store_listener.h"

#include "meta/log/console.h"
#include "store/offline_shared.h"
#include "store/tile_cache_stores.h"

#include <QPointer>

#include <memory>

namespace jobs {

QCoro::Task<void> runWithTileCache(std::function<QCoro::Task<void>(store::TileCacheStores &stores)> operation)
{
    store::TileCacheStores *stores = store::tileCacheStores();
    if (!stores)
        co_return;
    // C++ forbids co_await inside a catch block, so the handler only sets a flag and the retry
    // runs after it.
    bool failed = false;
    try {
        co_await operation(*stores);
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return;
    co_await store::initTileCacheStore();
    // Fetched again, because the set-up may have changed which stores are installed.
    stores = store::tileCacheStores();
    if (stores)
        co_await operation(*stores);
}

TileStoreListener::TileStoreListener(UncaughtErrorHandler onUncaught, QObject *parent)
    : QObject(parent)
    , m_onUncaught(std::move(onUncaught))
{
}

TileStoreListener::~TileStoreListener() = default;

void TileStoreListener::startListening(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    // Without this a second startListening() would leave two connections, and one change would
    // load twice.
    disconnect(m_watch);
    if (store::TileCacheStores *stores = store::tileCacheStores()) {
        m_watch = connect(stores, &store::TileCacheStores::changed, this, [this] {
            if (m_active)
                loadStoreList();
        });
    }
    // The first notification comes at once.
    loadStoreList();
}

void TileStoreListener::dispose()
{
    m_active = false;
    disconnect(m_watch);
}

QCoro::Task<void> TileStoreListener::loadStoreList()
{
    QPointer<TileStoreListener> self(this);
    // If load 1 ends after load 2 has begun, 1 differs from m_loads = 2 and its list is dropped.
    const quint64 load = ++m_loads;
    auto names = std::make_shared<std::vector<std::string>>();
    // Stays false when no stores are installed, so m_stores is then kept rather than emptied.
    bool read = false;
    try {
        QCoro::Task<void> listing = runWithTileCache([names, &read](store::TileCacheStores &stores) -> QCoro::Task<void> {
            *names = co_await stores.storeNames();
            read = true;
        });
        co_await std::move(listing);
    } catch (...) {
        if (!self)
            co_return;
        if (m_onUncaught)
            m_onUncaught(std::current_exception());
        else
            meta::consolePrint("The tile stores could not be listed");
        co_return;
    }
    // A list read by an older load than the latest is out of date.
    if (!self || !m_active || !read || load != m_loads)
        co_return;
    m_stores = std::move(*names);
    if (m_onChange)
        m_onChange();
}

} // namespace jobs

#include "moc_tile_store_listener.cpp"
