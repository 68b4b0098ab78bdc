#pragma once

// The client's one list of the server's offline-download jobs, for the Downloads page: each
// refresh asks JobsService/GetJobState for the jobs of JobType_DownloadOfflineData, lists them
// newest first and starts, for each, what its state asks for (monitoring a running job,
// fetching the data of a prepared one) without waiting for it. One refresh runs at a time: a
// refresh asked for while one runs takes that one's outcome. Offline, a refresh empties the
// list. The tracker also deletes download jobs and writes their error lists.

#include "jobs/download_offline_job_state.h"

#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include "meta/results/result.h"

#include <optional>
#include <string>
#include <vector>

namespace jobs {

// Refreshes the tracker's list (the payload is not read).
extern const meta::Action<std::optional<bool>> refreshDownloadOfflineJobStates;

inline constexpr meta::Duration kDownloadRefreshInterval = std::chrono::seconds(2);

// "JOB From Page " + the key's numbered JSON + " -> " + the status name + " , " + workDone.
std::string downloadJobLogLine(const miravolt_api::JobState &state);

class DownloadOfflineTracker final : public meta::StoreBase {
    Q_OBJECT

public:
    DownloadOfflineTracker();
    ~DownloadOfflineTracker() override;

    // The tracker in force: the run's, made at first use, or the one a test installed.
    static DownloadOfflineTracker &instance();

    // The listed jobs, newest first (a copy).
    std::vector<DownloadOfflineJobStatePtr> states() const { return m_states; }

    // Dispatches refreshDownloadOfflineJobStates every 2 s until dispose.
    void startPeriodicRefresh();
    // Stops the periodic refresh.
    void dispose();
    bool periodicRefreshRunning() const { return m_timer != nullptr; }
    bool refreshing() const { return m_running.has_value(); }

    // One refresh, or the one running; false when the server could not be asked (the list
    // stays as it was). Completes the waiters of waitForRefreshedDownloadOfflineJobStates.
    QCoro::Task<bool> refreshJobStates();
    // Completes after the next refresh to finish (this one's own, or the periodic one's).
    QCoro::Task<void> waitForRefreshedDownloadOfflineJobStates();
    // Deletes the listed job on the server; on success it leaves the list and its command
    // record is cleared. A job not listed sends nothing.
    QCoro::Task<void> deleteDownloadOffline(std::string jobId);
    // Fetches the job's error list and writes it as UTF-8 to `fileName` (joined to the error
    // folder unless absolute); the written path, or none when nothing was fetched or the path
    // does not lie inside the error folder.
    QCoro::Task<meta::Result<QString>> downloadErrorFile(std::string jobId, QString fileName);

Q_SIGNALS:
    // The list was replaced (a refresh, offline mode, the session cache cleared).
    void statesPublished();
    // The server refused to delete the job; it stays listed.
    void deletionFailed(const QString &jobId, const QString &error);

private:
    QCoro::Task<bool> refresh();
    void publish(std::vector<DownloadOfflineJobStatePtr> states);
    void scheduleTick();
    void trigger();

    std::vector<DownloadOfflineJobStatePtr> m_states;
    std::optional<meta::Completion<bool>> m_running;
    std::optional<meta::Completion<>> m_waiting;
    meta::Timer m_timer;

    friend class ScopedDownloadOfflineTracker;
};

inline DownloadOfflineTracker &downloadOfflineStatusModel()
{
    return DownloadOfflineTracker::instance();
}

inline constexpr meta::StoreToken<DownloadOfflineTracker> downloadOfflineStatusStoreToken{&downloadOfflineStatusModel};

// Installs a fresh tracker for the lifetime of the object (tests).
class ScopedDownloadOfflineTracker {
public:
    ScopedDownloadOfflineTracker();
    ~ScopedDownloadOfflineTracker();
    ScopedDownloadOfflineTracker(const ScopedDownloadOfflineTracker &) = delete;
    ScopedDownloadOfflineTracker &operator=(const ScopedDownloadOfflineTracker &) = delete;

    DownloadOfflineTracker &tracker() { return *m_tracker; }

private:
    std::unique_ptr<DownloadOfflineTracker> m_tracker;
    DownloadOfflineTracker *m_previous;
};

} // namespace jobs
