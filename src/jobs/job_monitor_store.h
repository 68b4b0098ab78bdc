#pragma once

// The client's one monitor of server jobs. Whoever receives a JobKey hands it to monitorJob
// with the record the job runs on behalf of; the store then asks the server for the state of
// every waiting job in one JobsService/GetJobState call, every 2 seconds while jobs wait (at
// most one call in flight), keeps the last state of each job and finishes each job once it has
// ended: the result or the failure on the record's state, notifications, the fetch of
// downloaded offline data, the mail of a work order issued by e-mail, and the record's state
// cleared. It changes through its actions and tells its listeners (changed()) after each.

#include "record/job_monitor.h"

#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jobs {

using record::isEndJobStatus;
using record::isEndState;
using record::JobCompletion;
using record::MonitoredJob;

inline constexpr meta::Duration kPollInterval = std::chrono::seconds(2);
// How long after a successful job its record's state is cleared.
inline constexpr meta::Duration kClearDelay = std::chrono::milliseconds(100);

// What a cancel carries.
struct CancelJob {
    miravolt_api::JobKey jobKey;
    bool clearStashItem = false;
};

// The store's actions; the record store dispatches store::clearJobsForRecord.
extern const meta::Action<MonitoredJob> monitorJobAction;
extern const meta::Action<CancelJob> cancelJobAction;

class JobMonitorStore final : public meta::StoreBase {
    Q_OBJECT

public:
    JobMonitorStore();
    ~JobMonitorStore() override;

    // The store in force: the run's, made at first use, or the one a test installed.
    static JobMonitorStore &instance();

    // The states of the latest job of each record whose key matches `key` (its object, second
    // and parent keys, and its type parameter unless that is empty), first monitored first.
    std::vector<miravolt_api::JobState> forObject(const meta::RecordKey &key) const;
    // The states of the latest job of each record whose job is of `type`, first monitored first.
    std::vector<miravolt_api::JobState> forType(miravolt_api::JobType type) const;
    // The last state of a monitored job.
    std::optional<miravolt_api::JobState> get(const miravolt_api::JobKey &jobKey) const;
    std::optional<meta::RecordKey> recordKeyForJob(const miravolt_api::JobKey &jobKey) const;
    // The monitored job itself.
    std::optional<MonitoredJob> job(const miravolt_api::JobKey &jobKey) const;

    // The keys the next poll asks for, in order (a key may stand twice).
    const std::vector<miravolt_api::JobKey> &queue() const { return m_queue; }
    bool polling() const { return m_polling; }
    bool timerRunning() const { return m_timer != nullptr; }
    // How many ended jobs are being finished (their record's state, notifications, fetch).
    int finishing() const { return m_finishing; }

private:
    struct Entry {
        std::string storageKey;
        MonitoredJob job;
    };

    void onMonitorJob(const MonitoredJob &job);
    bool onCancelJob(const CancelJob &cancel);
    void onClearJobsForRecord(const meta::RecordKey &key);

    // Stores `job` under its key and its record (the record keeps its place); the older job of
    // the same record is no longer monitored.
    void addOrUpdate(const MonitoredJob &job);
    void removeJob(const std::string &jobIdentity);
    void enqueue(const miravolt_api::JobKey &key);
    void startTimer();
    void scheduleTick();
    void stopTimer();
    void tick();
    QCoro::Task<void> poll();
    // The jobs that ended in the answer, in its order.
    std::vector<MonitoredJob> apply(const miravolt_api::GetJobStateResponse &response);
    QCoro::Task<void> finish(MonitoredJob job);

    // Jobs by key identity (equal keys coincide).
    std::vector<std::pair<std::string, MonitoredJob>> m_byKey;
    // The latest job of each record, by the record key's storage key, first monitored first.
    std::vector<Entry> m_byRecord;
    std::vector<miravolt_api::JobKey> m_queue;
    std::shared_ptr<meta::TimerHandle> m_timer;
    bool m_polling = false;
    int m_finishing = 0;

    friend class ScopedJobMonitorStore;
};

inline JobMonitorStore &jobMonitorStore()
{
    return JobMonitorStore::instance();
}

inline constexpr meta::StoreToken<JobMonitorStore> jobMonitorStoreToken{&jobMonitorStore};

// The text under which two equal job keys coincide.
std::string jobIdentity(const miravolt_api::JobKey &key);
bool sameJobKey(const miravolt_api::JobKey &a, const miravolt_api::JobKey &b);

// Starts monitoring `jobKey` for `recordKey`; the completion finishes once the store has
// taken it. With `onCompleted`, the job's end only calls it.
meta::Completion<> monitorJob(
    const miravolt_api::JobKey &jobKey, const meta::RecordKey &recordKey, JobCompletion onCompleted = {});
// Stops monitoring the job; with `clearStashItem` its record's state is cleared as well.
meta::Completion<> cancelJob(const miravolt_api::JobKey &jobKey, bool clearStashItem = false);

// The line logged for each state received: "JOB " + the key's numbered JSON + " -> " + the
// status name + " , " + workDone with its fraction, then " " and the result's numbered JSON
// when there is one.
std::string jobStateLogLine(const miravolt_api::JobState &state);
// A real number as "0.0", "0.5", "12.0", "1e-07": the shortest text that reads back, with a
// fraction when it has neither one nor an exponent.
std::string realNumberText(double value);

// Whether the job is a download of offline data whose data this server lets the client fetch.
bool isDownLoadOfflineDataProcess(const MonitoredJob &job);

// Installs a fresh store for the lifetime of the object (tests).
class ScopedJobMonitorStore {
public:
    ScopedJobMonitorStore();
    ~ScopedJobMonitorStore();
    ScopedJobMonitorStore(const ScopedJobMonitorStore &) = delete;
    ScopedJobMonitorStore &operator=(const ScopedJobMonitorStore &) = delete;

    JobMonitorStore &store() { return *m_store; }

private:
    std::unique_ptr<JobMonitorStore> m_store;
    JobMonitorStore *m_previous;
};

} // namespace jobs
