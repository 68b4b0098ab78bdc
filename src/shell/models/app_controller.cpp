/*
 * Keeps the drawer lock, the refresh flag and the find queries remembered per object key, and
 * signals views when they change. Construction starts a detached read of the stored lock; until it
 * ends the drawer counts as locked, and loaded() lets a caller wait for it. One global pointer
 * holds the current controller, which instance() makes on demand and dispose() replaces.
 */
#include "shell/models/app_controller.h"

#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "shell/start_up.h"
#include "widgets/observable_values.h"

#include <QCoroSignal>

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <stdexcept>

namespace shell {

namespace {

AppController *&global()
{
    static AppController *controller = nullptr;
    return controller;
}

bool sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

} // namespace

AppController::AppController(QObject *parent) : QObject(parent)
{
    runDetached(readDrawerLock());
}

AppController::~AppController()
{
    if (global() == this)
        global() = nullptr;
}

AppController &AppController::instance()
{
    if (!global())
        global() = new AppController();
    return *global();
}

QCoro::Task<void> AppController::readDrawerLock()
{
    const std::optional<nlohmann::ordered_json> stored =
        co_await api::sessionStore().getPreference<nlohmann::ordered_json>(drawerLockedPreferenceKey);
    // Set ahead of every exit, and followed by changed() even when the value is not a bool, so a
    // caller waiting in loaded() wakes before the throw.
    m_loaded = true;
    if (!stored) {
        m_drawerLocked = true;
        Q_EMIT changed();
        co_return;
    }
    if (!stored->is_boolean()) {
        Q_EMIT changed();
        throw std::runtime_error("The preference " + drawerLockedPreferenceKey + " is not a bool");
    }
    m_drawerLocked = stored->get<bool>();
    Q_EMIT changed();
}

QCoro::Task<void> AppController::loaded()
{
    // changed() also reports toggles, so the flag, not the signal, decides when the wait ends.
    while (!m_loaded)
        co_await qCoro(this, &AppController::changed);
}

std::optional<miravolt_api::FindQuery> AppController::getFindQueryByObjectKey(const miravolt_api::ObjectKey &key) const
{
    for (const auto &[k, query] : m_findQueries) {
        if (sameKey(k, key))
            return query;
    }
    return std::nullopt;
}

void AppController::saveFindQueryByObjectKey(const miravolt_api::ObjectKey &key,
                                             std::optional<miravolt_api::FindQuery> query)
{
    FindQueries next = m_findQueries;
    // Dropping the old entry first keeps at most one query per key; a replaced query moves to the
    // end of the list.
    std::erase_if(next, [&](const auto &entry) { return sameKey(entry.first, key); });
    if (query)
        next.emplace_back(key, std::move(*query));
    m_findQueries = std::move(next);
    Q_EMIT findQueriesChanged();
}

void AppController::clearAllFindQuery()
{
    m_findQueries.clear();
    Q_EMIT findQueriesChanged();
}

void AppController::toggleRefresh()
{
    m_refresh = !m_refresh;
    Q_EMIT changed();
}

QCoro::Task<void> AppController::toggleDrawerLock()
{
    m_drawerLocked = !m_drawerLocked;
    co_await api::sessionStore().setPreference(drawerLockedPreferenceKey, m_drawerLocked);
    Q_EMIT changed();
}

bool AppController::shouldShowLockedDrawer() const
{
    return widgets::workstationMode().value() && m_drawerLocked;
}

void AppController::dispose()
{
    meta::consolePrint("Dispose App controller");
    if (global() == this)
        global() = nullptr;
    // The successor is in place before this object is deleted, so the destructor finds another
    // global and leaves it alone.
    global() = new AppController();
    deleteLater();
}

} // namespace shell

#include "moc_app_controller.cpp"
