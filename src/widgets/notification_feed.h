#pragma once

// What the notification scope reads of the notification store. The store lives in a library
// above this one (src/shell), which implements this interface and installs it at start-up.

#include "meta/settings/notifications.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <vector>

namespace widgets {

class NotificationFeed {
public:
    virtual ~NotificationFeed() = default;

    // Every stored notification, in the order of acceptance.
    virtual std::vector<meta::OpNotificationPtr> notifications() const = 0;
    // The error notifications of records, and the informations with a record key, whose
    // record's object key is `objectKey`.
    virtual std::vector<meta::OpNotificationPtr> byRecord(const meta::RecordKey::ObjectKey &objectKey) const = 0;
    // The unknown-error notifications and the informations without a record key.
    virtual std::vector<meta::OpNotificationPtr> unknown() const = 0;
    // Removes `notification` (later, on the event loop).
    virtual void dismissNotification(const meta::OpNotificationPtr &notification) = 0;
    // Calls `listener` after every change of the stored notifications, for `context`'s life.
    virtual QMetaObject::Connection listen(const QObject *context, std::function<void()> listener) = 0;
};

namespace detail {
inline NotificationFeed *&installedNotificationFeed()
{
    static NotificationFeed *feed = nullptr;
    return feed;
}
} // namespace detail

// The feed in force; null until the start-up installs one.
inline NotificationFeed *notificationFeed()
{
    return detail::installedNotificationFeed();
}

// Installs `feed` (not owned) and returns the previous one.
inline NotificationFeed *setNotificationFeed(NotificationFeed *feed)
{
    NotificationFeed *previous = detail::installedNotificationFeed();
    detail::installedNotificationFeed() = feed;
    return previous;
}

} // namespace widgets
