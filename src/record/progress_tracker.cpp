/*
 * Keeps one step per name and emits changed() after each accepted report. A new report replaces
 * the whole step in place, and disposing stops further reports while the steps stay readable.
 */
#include "record/progress_tracker.h"

#include "meta/log/console.h"

#include <algorithm>

namespace record {

void ProgressTracker::setResult(const std::string &name, bool hasResult, meta::FailurePtr failure, bool loading)
{
    if (m_disposed)
        return;
    ProgressStep next{name};
    if (loading)
        next.status = hasResult ? ProgressStatus::refreshing : ProgressStatus::loading;
    else
        next.status = failure ? ProgressStatus::failed : ProgressStatus::success;
    // Reloading with a result gives refreshing and not modal; a first load gives loading and
    // modal. An ended step is not modal, even if it failed without a result.
    next.modal = !hasResult && loading;
    next.failure = std::move(failure);
    const auto found = std::find_if(m_steps.begin(), m_steps.end(), [&](const ProgressStep &s) { return s.name == name; });
    if (found == m_steps.end())
        m_steps.push_back(std::move(next));
    else
        *found = std::move(next);
    Q_EMIT changed();
}

std::vector<ProgressStep> ProgressTracker::steps() const
{
    return m_steps;
}

// The pointer leads into m_steps, so a later setResult may overwrite the step or, by adding one,
// invalidate the pointer.
const ProgressStep *ProgressTracker::step(const std::string &name) const
{
    const auto found = std::find_if(m_steps.begin(), m_steps.end(), [&](const ProgressStep &s) { return s.name == name; });
    return found == m_steps.end() ? nullptr : &*found;
}

void ProgressTracker::dispose()
{
    if (m_disposed) {
        meta::consolePrint("ProgressTracker: disposed twice");
        return;
    }
    m_disposed = true;
    Q_EMIT changed();
}

} // namespace record

#include "moc_progress_tracker.cpp"
