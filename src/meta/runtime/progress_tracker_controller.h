#pragma once

// The reporting side of the progress tracker: a screen that loads or sends several things at
// once reports each under a text key. Items reach the listeners after the current event-loop
// turn, in the order they were published; after dispose nothing more is published.

#include "meta/runtime/progress_reporter.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace meta {

// "ProgressStatus." followed by the status's name.
std::string progressStatusText(ProgressStatus status);
// Failed or success.
inline bool progressStatusDone(ProgressStatus status)
{
    return status == ProgressStatus::failed || status == ProgressStatus::success;
}

struct ProgressTrackerItem {
    std::string key;
    ProgressStatus status = ProgressStatus::loading;
    // Shown while it is the current item; the key is shown without one.
    std::optional<std::string> message;
    // The item asks the view to show the status strip in place of the content.
    bool modal = false;
};

class ProgressTrackerController final : public QObject, public ProgressReporter {
    Q_OBJECT

public:
    explicit ProgressTrackerController(QObject *parent = nullptr);
    ~ProgressTrackerController() override;

    void setStatus(const std::string &key, ProgressStatus status) override;
    void setStatus(const std::string &key, ProgressStatus status, std::optional<std::string> message, bool modal);
    // Publishes `item`, unless disposed.
    void add(ProgressTrackerItem item);
    // Subscribes `listener` (bound to `context`); disconnect the answer to unsubscribe.
    QMetaObject::Connection listen(const QObject *context, std::function<void(const ProgressTrackerItem &)> listener);

    // While loading: loading without a result yet, refreshing with one; after: failed for a
    // failure, else success. Modal exactly when there is no result.
    void setResult(const std::string &key, bool hasResult, bool isFailure, bool loading);

    // "fetching view" as refreshing (loading without `refresh`), the task awaited, then
    // "fetching view" as success. A failure of the task passes to the caller and leaves the
    // earlier status.
    template <typename T>
    QCoro::Task<T> wrap(QCoro::Task<T> task, bool refresh)
    {
        QPointer<ProgressTrackerController> self(this);
        setStatus(kFetchingView, refresh ? ProgressStatus::refreshing : ProgressStatus::loading);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (self)
                self->setStatus(kFetchingView, ProgressStatus::success);
        } else {
            T value = co_await std::move(task);
            if (self)
                self->setStatus(kFetchingView, ProgressStatus::success);
            co_return value;
        }
    }

    // "filtering" as refreshing, `run` called, "filtering" as success; answers what `run` answers.
    template <typename F>
    auto wrapSync(F &&run) -> decltype(run())
    {
        setStatus(kFiltering, ProgressStatus::refreshing);
        if constexpr (std::is_void_v<decltype(run())>) {
            run();
            setStatus(kFiltering, ProgressStatus::success);
        } else {
            auto value = run();
            setStatus(kFiltering, ProgressStatus::success);
            return value;
        }
    }

    // Closes the stream: nothing more is published.
    void dispose();
    bool disposed() const { return m_disposed; }

    static constexpr const char *kFetchingView = "fetching view";
    static constexpr const char *kFiltering = "filtering";

Q_SIGNALS:
    void published(const meta::ProgressTrackerItem &item);

private:
    void deliver();

    std::vector<ProgressTrackerItem> m_pending;
    bool m_scheduled = false;
    bool m_disposed = false;
};

} // namespace meta
