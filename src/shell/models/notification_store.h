#pragma once

// The one store of the notifications shown to the user. It keeps informations always and
// errors only when they are business-rule errors (not found, bad request, permission
// denied) or marked to be shown always; it drops loading errors once the API server is
// reachable again. The notification scope of each screen shows and dismisses them.

#include "meta/runtime/store.h"
#include "meta/settings/notifications.h"
#include "widgets/notification_feed.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shell {

using NotificationList = std::vector<meta::OpNotificationPtr>;
using NotificationPredicate = std::function<bool(const meta::OpNotification &)>;

// Accepted or dropped by the rules above; an accepted one is appended.
extern const meta::Action<meta::OpNotificationPtr> sendNotification;
// Removes that very notification (told apart by identity).
extern const meta::Action<meta::OpNotificationPtr> dismissNotification;
// Removes every notification for which the predicate holds; none does nothing.
extern const meta::Action<std::optional<NotificationPredicate>> clearNotifications;

// Posts `notification`.
void post(meta::OpNotification notification);
// Posts a RecordErrorNotification of `recordKey` and `error`, not shown always.
void sendRecordError(const meta::RecordKey &recordKey, meta::FailurePtr error);
// Clears every UnknownErrorNotification whose timestamp is strictly less than `timeMs`.
void clearUnknownNotificationsBefore(std::int64_t timeMs);

class OpNotificationStore final : public meta::Store<NotificationList>, public widgets::NotificationFeed {
    Q_OBJECT

public:
    // A store that follows the network status in force at its creation.
    OpNotificationStore();
    ~OpNotificationStore() override;

    // The store in force: the one of the run, created on first use, or one a test installed.
    static OpNotificationStore &instance();

    std::vector<meta::OpNotificationPtr> notifications() const override { return state(); }
    std::vector<meta::OpNotificationPtr> byRecord(const meta::RecordKey::ObjectKey &objectKey) const override;
    std::vector<meta::OpNotificationPtr> unknown() const override;
    std::vector<meta::OpNotificationPtr> where(const NotificationPredicate &predicate) const;
    void dismissNotification(const meta::OpNotificationPtr &notification) override;
    QMetaObject::Connection listen(const QObject *context, std::function<void()> listener) override;

    // Whether the acceptance rule keeps `notification`.
    static bool accepts(const meta::OpNotification &notification);

private:
    bool isInstalled() const;
    bool accept(const meta::OpNotificationPtr &notification);
    bool dismiss(const meta::OpNotificationPtr &notification);
    bool clear(const std::optional<NotificationPredicate> &predicate);
    void onNetworkStatusChanged();

    friend class ScopedNotificationStore;
};

// The store in force (OpNotificationStore::instance()).
inline OpNotificationStore &opNotificationStore()
{
    return OpNotificationStore::instance();
}

inline constexpr meta::StoreToken<OpNotificationStore> opNotificationStoreToken{&opNotificationStore};

// Installs a fresh store for the lifetime of the object (tests); it follows the network
// status in force when it is made.
class ScopedNotificationStore {
public:
    ScopedNotificationStore();
    ~ScopedNotificationStore();
    ScopedNotificationStore(const ScopedNotificationStore &) = delete;
    ScopedNotificationStore &operator=(const ScopedNotificationStore &) = delete;

    OpNotificationStore &store() { return *m_store; }

private:
    std::unique_ptr<OpNotificationStore> m_store;
    OpNotificationStore *m_previous;
};

} // namespace shell
