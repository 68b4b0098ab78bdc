#pragma once

// The observable views of the job monitor store that screens bind to: the running job of one
// record (JobMonitorForObject) and one job by its key (JobMonitorForJobKey). A monitor follows
// the store from its first listener until its last listener goes or it is disposed; while it
// does not follow, its value stays as it was.

#include "record/job_monitor.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QMetaObject>

#include <functional>
#include <optional>
#include <vector>

namespace jobs {

class JobMonitorStore;

// The value to show among `jobs` (every job of a record, running or ended): none when no job
// runs; else the running job with the key of `current` (the job shown keeps being shown while
// it runs), else the first running job.
std::optional<miravolt_api::JobState> chooseRunningJob(
    const std::vector<miravolt_api::JobState> &jobs, const std::optional<miravolt_api::JobState> &current);

class JobMonitor : public record::JobMonitor {
    Q_OBJECT

public:
    using Listener = std::function<void()>;

    explicit JobMonitor(meta::RecordKey recordKey, QObject *parent = nullptr);
    ~JobMonitor() override;

    // Adds a listener, called whenever the value changes (equal states are the same value).
    // The first listener subscribes to the store and evaluates at once, so the value is current
    // before the call returns. Answers the listener's id.
    int addListener(Listener listener);
    // Removes a listener; once none is left the subscription ends and the value stays.
    void removeListener(int id);
    bool following() const { return bool(m_subscription); }
    int listenerCount() const { return int(m_listeners.size()); }

    void dispose() override;

    // Evaluates the monitor against the store.
    virtual void onJobsUpdated(const JobMonitorStore &store) = 0;

protected:
    // Takes the new value and jobs; the listeners hear of a changed value, changed() of any change.
    void publish(std::optional<miravolt_api::JobState> value, std::vector<miravolt_api::JobState> jobs);

private:
    void subscribe();
    void unsubscribe();

    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextId = 1;
    QMetaObject::Connection m_subscription;
};

// Follows the running job of one record key (and of the command forms on its object).
class JobMonitorForObject final : public JobMonitor {
    Q_OBJECT

public:
    explicit JobMonitorForObject(meta::RecordKey recordKey, QObject *parent = nullptr);
    void onJobsUpdated(const JobMonitorStore &store) override;
};

// Follows one job: its value is the store's last state of it, none once the store dropped it.
class JobMonitorForJobKey final : public JobMonitor {
    Q_OBJECT

public:
    explicit JobMonitorForJobKey(miravolt_api::JobKey jobKey, QObject *parent = nullptr);
    const miravolt_api::JobKey &jobKey() const { return m_jobKey; }
    void onJobsUpdated(const JobMonitorStore &store) override;

private:
    miravolt_api::JobKey m_jobKey;
};

} // namespace jobs
