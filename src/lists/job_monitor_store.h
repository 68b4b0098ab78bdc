#pragma once

// The server jobs the client follows, as far as the lists need them: the jobs of one type and
// a change signal. The program installs the job monitor's jobs behind it (app/job_wiring.h);
// elsewhere (tests) an in-memory store stands in.

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QObject>

#include <optional>
#include <vector>

namespace lists {

class JobMonitorStore : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual std::vector<miravolt_api::JobState> forType(miravolt_api::JobType type) const = 0;

Q_SIGNALS:
    void changed();
};

class InMemoryJobMonitorStore final : public JobMonitorStore {
    Q_OBJECT

public:
    using JobMonitorStore::JobMonitorStore;
    std::vector<miravolt_api::JobState> forType(miravolt_api::JobType type) const override;
    // Replaces every job and tells the listeners.
    void setJobs(std::vector<miravolt_api::JobState> jobs);

private:
    std::vector<miravolt_api::JobState> m_jobs;
};

// The store in force: the installed one, else the in-memory stand-in.
JobMonitorStore &jobMonitorStore();
// Makes `store` (not owned; null: the stand-in) the store in force.
void installJobMonitorStore(JobMonitorStore *store);

// The first download of offline data for the saved filter `filterId` that is still running
// (no result yet, or processing); none without one.
std::optional<miravolt_api::JobKey> followedDownloadJob(const JobMonitorStore &store, int filterId);

} // namespace lists
