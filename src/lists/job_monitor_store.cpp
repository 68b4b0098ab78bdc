/*
 * Answers which jobs of a given type are known, and which running download belongs to a saved
 * filter. Callers go through jobMonitorStore(), which picks the installed store or the in-memory
 * one at each call, so a reference kept from before an install may name a different store.
 */
#include "lists/job_monitor_store.h"

#include <QPointer>

namespace lists {

std::vector<miravolt_api::JobState> InMemoryJobMonitorStore::forType(miravolt_api::JobType type) const
{
    std::vector<miravolt_api::JobState> jobs;
    for (const miravolt_api::JobState &job : m_jobs)
        if (job.job_key().job_type() == type)
            jobs.push_back(job);
    return jobs;
}

void InMemoryJobMonitorStore::setJobs(std::vector<miravolt_api::JobState> jobs)
{
    // The jobs are replaced before the signal, so a listener that calls forType from its slot
    // already gets the new ones.
    m_jobs = std::move(jobs);
    Q_EMIT changed();
}

namespace {

QPointer<JobMonitorStore> &installedJobMonitorStore()
{
    static QPointer<JobMonitorStore> store;
    return store;
}

} // namespace

JobMonitorStore &jobMonitorStore()
{
    static InMemoryJobMonitorStore standIn;
    if (JobMonitorStore *store = installedJobMonitorStore().data())
        return *store;
    return standIn;
}

void installJobMonitorStore(JobMonitorStore *store)
{
    installedJobMonitorStore() = store;
}

std::optional<miravolt_api::JobKey> followedDownloadJob(const JobMonitorStore &store, int filterId)
{
    for (const miravolt_api::JobState &job : store.forType(miravolt_api::JobType_DownloadOfflineData)) {
        const bool running = !job.has_result() || job.progress().status() == miravolt_api::JobStatus_Processing;
        // An unset protobuf message reads as its default instance, so taking this reference is
        // harmless before the presence check below.
        const auto &command = job.creation_details().download_offline_data_command();
        if (running && job.creation_details().has_download_offline_data_command() && command.has_viewfilterid() &&
            command.viewfilterid() == filterId)
            return job.job_key();
    }
    return std::nullopt;
}

} // namespace lists

#include "moc_job_monitor_store.cpp"
