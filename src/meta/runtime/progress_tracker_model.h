#pragma once

// The observing side of the progress tracker: the latest item of every key a controller has
// published (keys are never removed), and what the status view derives from them.

#include "meta/runtime/progress_tracker_controller.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// Whether the session's API host counts as connected; the api library installs the test
// (none installed: connected).
using ApiHostConnectedTest = std::function<bool()>;
ApiHostConnectedTest setApiHostConnectedTest(ApiHostConnectedTest test);
bool apiHostConnected();

class ProgressTrackerModel final : public QObject {
    Q_OBJECT

public:
    // Subscribes to `controller` at once.
    explicit ProgressTrackerModel(ProgressTrackerController &controller, QObject *parent = nullptr);
    ~ProgressTrackerModel() override;

    // In the order their keys were first reported.
    const std::vector<ProgressTrackerItem> &items() const { return m_items; }
    const ProgressTrackerItem *item(const std::string &key) const;

    int total() const { return int(m_items.size()); }
    // The number of done items.
    int progress() const;
    bool completed() const { return progress() == total(); }
    bool failed() const;
    bool loading() const;
    // Some item is modal or loading.
    bool modal() const;
    // Failed while the API host counts as connected.
    bool failureIsAmbiguous() const;
    // "Something went wrong." or "offline" for a failure; with one key its current message and
    // " ..."; else "done/total message..." (the count alone once every item is done).
    std::string status() const;

    using Listener = std::function<void()>;
    int addListener(Listener listener);
    void removeListener(int id);
    // Ends the subscription; a later call only prints a warning.
    void dispose();
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    void receive(const ProgressTrackerItem &item);
    std::optional<std::string> currentMessage() const;
    void warnDisposed(const char *operation) const;

    std::vector<ProgressTrackerItem> m_items;
    QMetaObject::Connection m_subscription;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextId = 1;
    bool m_disposed = false;
};

} // namespace meta
