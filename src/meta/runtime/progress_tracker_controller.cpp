/*
 * Queues progress items and emits them in batches from the event loop. The setStatus forms and
 * setResult each build an item for add(), which schedules one deliver() for a batch; deliver()
 * then emits published for each item in it. Items are not merged, so two statuses of one key in
 * the same turn both reach the listeners.
 */
#include "meta/runtime/progress_tracker_controller.h"

#include "meta/runtime/async.h"

namespace meta {

std::string progressStatusText(ProgressStatus status)
{
    return std::string("ProgressStatus.") + progressStatusName(status);
}

ProgressTrackerController::ProgressTrackerController(QObject *parent) : QObject(parent) {}

ProgressTrackerController::~ProgressTrackerController() = default;

void ProgressTrackerController::setStatus(const std::string &key, ProgressStatus status)
{
    add(ProgressTrackerItem{key, status, std::nullopt, false});
}

void ProgressTrackerController::setStatus(const std::string &key, ProgressStatus status,
                                          std::optional<std::string> message, bool modal)
{
    add(ProgressTrackerItem{key, status, std::move(message), modal});
}

void ProgressTrackerController::add(ProgressTrackerItem item)
{
    if (m_disposed)
        return;
    m_pending.push_back(std::move(item));
    if (m_scheduled)
        return;
    m_scheduled = true;
    afterFrame(this, [this] { deliver(); });
}

void ProgressTrackerController::deliver()
{
    // Reset before emitting, so that an item added by a listener schedules its own delivery; reset
    // afterwards, that item would sit in the queue until some later add().
    m_scheduled = false;
    // Items published while these are delivered wait for the next turn.
    std::vector<ProgressTrackerItem> items = std::move(m_pending);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before listeners
    // can add to it.
    m_pending.clear();
    for (const ProgressTrackerItem &item : items)
        Q_EMIT published(item);
}

QMetaObject::Connection ProgressTrackerController::listen(const QObject *context,
                                                          std::function<void(const ProgressTrackerItem &)> listener)
{
    // The connection also ends by itself when `context` is destroyed.
    return connect(this, &ProgressTrackerController::published, context, std::move(listener));
}

void ProgressTrackerController::setResult(const std::string &key, bool hasResult, bool isFailure, bool loading)
{
    ProgressStatus status;
    // While loading, isFailure is ignored: reloading over a failed result reports refreshing, not
    // failed.
    if (loading)
        status = hasResult ? ProgressStatus::refreshing : ProgressStatus::loading;
    else
        status = hasResult && isFailure ? ProgressStatus::failed : ProgressStatus::success;
    add(ProgressTrackerItem{key, status, std::nullopt, !hasResult});
}

void ProgressTrackerController::dispose()
{
    m_disposed = true;
}

} // namespace meta

#include "moc_progress_tracker_controller.cpp"
