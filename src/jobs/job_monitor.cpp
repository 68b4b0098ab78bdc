/*
 * Keeps a monitor's value and job list in step with the job monitor store and tells the monitor's
 * listeners. The first listener connects the monitor to the store's changed signal; from then on
 * each signal runs the subclass's onJobsUpdated, which queries the store and hands what it finds
 * to publish. publish compares that with what is held and calls the listeners when the value
 * differs. The connection ends with the last listener, on dispose or on destruction.
 */
#include "jobs/job_monitor.h"

#include "jobs/job_monitor_store.h"

#include "wire/forms/message_equality.h"

#include <algorithm>

namespace jobs {

namespace {

bool sameValue(const std::optional<miravolt_api::JobState> &a, const std::optional<miravolt_api::JobState> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || wire::messagesEqual(*a, *b);
}

bool sameJobs(const std::vector<miravolt_api::JobState> &a, const std::vector<miravolt_api::JobState> &b)
{
    // The four-iterator form compares lengths too, so a longer list with an equal start differs.
    // Order counts as well.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const miravolt_api::JobState &x, const miravolt_api::JobState &y) {
                          return wire::messagesEqual(x, y);
                      });
}

} // namespace

std::optional<miravolt_api::JobState> chooseRunningJob(
    const std::vector<miravolt_api::JobState> &jobs, const std::optional<miravolt_api::JobState> &current)
{
    std::vector<const miravolt_api::JobState *> running;
    for (const miravolt_api::JobState &job : jobs) {
        if (!isEndState(job))
            running.push_back(&job);
    }
    if (running.empty())
        return std::nullopt;
    // With A ended and B and C running, a current C is kept, while a current A gives B. The answer
    // is the job's new state, not the one in `current`.
    if (current) {
        for (const miravolt_api::JobState *job : running) {
            if (sameJobKey(job->job_key(), current->job_key()))
                return *job;
        }
    }
    return *running.front();
}

JobMonitor::JobMonitor(meta::RecordKey recordKey, QObject *parent) : record::JobMonitor(std::move(recordKey), parent) {}

JobMonitor::~JobMonitor()
{
    unsubscribe();
}

int JobMonitor::addListener(Listener listener)
{
    const int id = m_nextId++;
    m_listeners.emplace_back(id, std::move(listener));
    // The listener is already in the list when the store is evaluated, so it may be called before
    // its id is returned. A disposed monitor hands out an id but does not subscribe.
    if (!m_subscription && !disposed()) {
        subscribe();
        onJobsUpdated(jobMonitorStore());
    }
    return id;
}

void JobMonitor::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
    if (m_listeners.empty())
        unsubscribe();
}

void JobMonitor::dispose()
{
    unsubscribe();
    m_listeners.clear();
    record::JobMonitor::dispose();
}

void JobMonitor::publish(std::optional<miravolt_api::JobState> value, std::vector<miravolt_api::JobState> jobs)
{
    if (disposed())
        return;
    // Compared before the new value is stored; afterwards the two would be equal.
    const bool valueChanged = !sameValue(value, this->value());
    if (!valueChanged && sameJobs(jobs, jobStates()))
        return;
    setValueAndJobStates(std::move(value), std::move(jobs));
    if (!valueChanged)
        return;
    // A listener may remove itself (or another) while the listeners are told.
    const std::vector<std::pair<int, Listener>> listeners = m_listeners;
    for (const auto &[id, listener] : listeners) {
        // Looks in the live list, not the copy: a listener removed by an earlier one is skipped,
        // and one added meanwhile waits for the next change.
        const bool stillListening = std::any_of(m_listeners.begin(), m_listeners.end(),
                                                [id = id](const auto &entry) { return entry.first == id; });
        if (stillListening && listener)
            listener();
    }
}

void JobMonitor::subscribe()
{
    JobMonitorStore &store = jobMonitorStore();
    // `this` as context ends the connection when the monitor is destroyed. The store is the one in
    // force now; one installed later is not followed until the monitor subscribes again.
    m_subscription = connect(&store, &meta::StoreBase::changed, this, [this, &store] { onJobsUpdated(store); });
}

void JobMonitor::unsubscribe()
{
    if (m_subscription)
        disconnect(m_subscription);
    m_subscription = {};
}

JobMonitorForObject::JobMonitorForObject(meta::RecordKey recordKey, QObject *parent)
    : JobMonitor(std::move(recordKey), parent)
{
}

void JobMonitorForObject::onJobsUpdated(const JobMonitorStore &store)
{
    std::vector<miravolt_api::JobState> jobs = store.forObject(recordKey());
    std::optional<miravolt_api::JobState> next = chooseRunningJob(jobs, value());
    publish(std::move(next), std::move(jobs));
}

namespace {

meta::RecordKey noRecord()
{
    return meta::RecordKey(meta::RecordType::Object, miravolt_api::ObjectKey());
}

} // namespace

JobMonitorForJobKey::JobMonitorForJobKey(miravolt_api::JobKey jobKey, QObject *parent)
    : JobMonitor(noRecord(), parent), m_jobKey(std::move(jobKey))
{
}

void JobMonitorForJobKey::onJobsUpdated(const JobMonitorStore &store)
{
    // Unlike the monitor for a record, this one publishes an ended state too and keeps it until
    // the store drops the job.
    std::optional<miravolt_api::JobState> job = store.get(m_jobKey);
    std::vector<miravolt_api::JobState> jobs;
    if (job)
        jobs.push_back(*job);
    publish(std::move(job), std::move(jobs));
}

} // namespace jobs

#include "moc_job_monitor.cpp"
