#pragma once

// The application-wide controller the root provides: the drawer lock (kept under
// "isDrawerLocked" in the session store's preferences), a refresh toggle that recreates the
// views keyed by it, and the find query remembered per object.

#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

inline const std::string drawerLockedPreferenceKey = "isDrawerLocked";

class AppController : public QObject {
    Q_OBJECT

public:
    using FindQueries = std::vector<std::pair<miravolt_api::ObjectKey, miravolt_api::FindQuery>>;

    // Starts reading the drawer lock without waiting; the lock is true until it arrives.
    explicit AppController(QObject *parent = nullptr);
    ~AppController() override;

    // The global controller, created on first use.
    static AppController &instance();

    bool drawerLocked() const { return m_drawerLocked; }
    bool refresh() const { return m_refresh; }
    const FindQueries &findQueryByObjectKey() const { return m_findQueries; }
    std::optional<miravolt_api::FindQuery> getFindQueryByObjectKey(const miravolt_api::ObjectKey &key) const;
    // Removes the entry when `query` is none, sets it otherwise.
    void saveFindQueryByObjectKey(const miravolt_api::ObjectKey &key, std::optional<miravolt_api::FindQuery> query);
    void clearAllFindQuery();
    void toggleRefresh();
    // Writes the negated lock, waits for the write, then tells the listeners.
    QCoro::Task<void> toggleDrawerLock();
    // True only in workstation mode while the drawer is locked.
    bool shouldShowLockedDrawer() const;
    // Prints "Dispose App controller", makes a fresh controller the global one and deletes
    // this one later.
    void dispose();

    // Completes once the stored lock has been read (tests).
    QCoro::Task<void> loaded();

Q_SIGNALS:
    void changed();
    void findQueriesChanged();

private:
    QCoro::Task<void> readDrawerLock();

    bool m_drawerLocked = true;
    bool m_refresh = false;
    bool m_loaded = false;
    FindQueries m_findQueries;
};

} // namespace shell
