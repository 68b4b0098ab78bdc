/*
 * Keeps notifications in a plain vector and installs itself as the current feed for as long as it
 * lives. Posting and the delayed part of a dismissal change that vector and then run the
 * listeners, while the queries filter it afresh on each call, so there is no derived state to keep
 * in step.
 */
#pragma once

// A notification feed the scope tests fill by hand; dismissals land on the event loop.

#include "widgets/notification_feed.h"

#include "meta/runtime/async.h"
#include "wire/forms/message_equality.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace widgets_testing {

// The constructor remembers the feed it displaces and the destructor puts that one back, so nested
// instances must be destroyed in the reverse order of their creation.
class FakeNotificationFeed final : public widgets::NotificationFeed {
public:
    FakeNotificationFeed() : m_previous(widgets::setNotificationFeed(this)) {}
    ~FakeNotificationFeed() override { widgets::setNotificationFeed(m_previous); }

    // Stores the notification; the listeners hear of it unless `quietly` (a batch ends with
    // notify()).
    meta::OpNotificationPtr post(meta::OpNotification notification, bool quietly = false)
    {
        auto stored = std::make_shared<const meta::OpNotification>(std::move(notification));
        items.push_back(stored);
        if (!quietly)
            notify();
        return stored;
    }

    std::vector<meta::OpNotificationPtr> notifications() const override { return items; }
    // Keeps the posting order and skips notifications that have no record key, which is why the
    // key is tested before it is read.
    std::vector<meta::OpNotificationPtr> byRecord(const meta::RecordKey::ObjectKey &objectKey) const override
    {
        std::vector<meta::OpNotificationPtr> out;
        for (const auto &n : items) {
            const auto key = meta::recordKeyOf(*n);
            if (key && wire::messagesEqual(key->objectKey(), objectKey))
                out.push_back(n);
        }
        return out;
    }
    // Unknown errors qualify whether or not they have a record key; information qualifies only
    // without one.
    std::vector<meta::OpNotificationPtr> unknown() const override
    {
        std::vector<meta::OpNotificationPtr> out;
        for (const auto &n : items)
            if (std::holds_alternative<meta::UnknownErrorNotification>(*n) ||
                (std::holds_alternative<meta::InfoNotification>(*n) && !meta::recordKeyOf(*n)))
                out.push_back(n);
        return out;
    }
    // The dismissal is recorded at once but the item is removed later, so until then the
    // notification is in both lists. Removal compares pointers: pass the one that post() returned,
    // as an equal copy would not match.
    void dismissNotification(const meta::OpNotificationPtr &notification) override
    {
        dismissed.push_back(notification);
        meta::afterFrame(&m_context, [this, notification] {
            items.erase(std::remove(items.begin(), items.end(), notification), items.end());
            notify();
        });
    }
    // The returned connection is empty, so disconnecting it has no effect. A listener falls silent
    // only when its context is destroyed, and one registered with a null context is never called.
    QMetaObject::Connection listen(const QObject *context, std::function<void()> listener) override
    {
        m_listeners.push_back({QPointer<const QObject>(context), std::move(listener)});
        return {};
    }

    void notify()
    {
        // Works on a copy because a listener may call listen() and grow the vector during the
        // loop. The copied pointers still turn null if an earlier listener destroys a later one's
        // context.
        const auto listeners = m_listeners;
        for (const auto &[context, listener] : listeners)
            if (context)
                listener();
    }

    std::vector<meta::OpNotificationPtr> items;
    std::vector<meta::OpNotificationPtr> dismissed;

private:
    widgets::NotificationFeed *m_previous;
    QObject m_context;
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> m_listeners;
};

} // namespace widgets_testing
