#pragma once

// The list of map tile stores the Downloads page shows, kept current: the listener follows the
// installed tile stores (store::tileCacheStores()) from startListening, reads their names at once
// and after every change of the stores, and calls its callback with each new list until it is
// disposed. Every tile store operation it runs goes through runWithTileCache: an operation that
// throws runs once more after the stores are set up again (store::initTileCacheStore); a second
// failure goes to the uncaught-error handler and the list stays as it was.

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace store {
class TileCacheStores;
}

namespace jobs {

// Runs `operation` on the installed stores; when it throws, sets the stores up and runs it once
// more, and a second failure raises. Without installed stores, nothing runs.
QCoro::Task<void> runWithTileCache(std::function<QCoro::Task<void>(store::TileCacheStores &stores)> operation);

class TileStoreListener final : public QObject {
    Q_OBJECT

public:
    using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

    // `onUncaught` hears a failure that survives the retry (the application's handler of
    // uncaught errors in the running client); without one it is printed to the console.
    explicit TileStoreListener(UncaughtErrorHandler onUncaught = {}, QObject *parent = nullptr);
    ~TileStoreListener() override;

    // Follows the stores; the first list is read at once.
    void startListening(std::function<void()> onChange);
    // The store names last read.
    std::vector<std::string> stores() const { return m_stores; }
    bool active() const { return m_active; }
    // Later changes and loads change nothing and call nothing.
    void dispose();

private:
    QCoro::Task<void> loadStoreList();

    UncaughtErrorHandler m_onUncaught;
    std::function<void()> m_onChange;
    std::vector<std::string> m_stores;
    bool m_active = true;
    quint64 m_loads = 0;
    QMetaObject::Connection m_watch;
};

} // namespace jobs
