/*
 * Polls the server for the states of monitored jobs and settles the jobs that have ended.
 * monitorJob dispatches an action whose handler stores the job by key and by record and queues its
 * key; the first key starts a timer whose ticks run poll. poll takes the whole queue, asks once
 * and passes the answer to apply, which stores the new states, queues running jobs again and
 * returns the ended ones. Those go to their completion callback or, after changed(), to finishJob.
 * m_polling keeps a second poll out while one awaits its answer.
 */
#include "jobs/job_monitor_store.h"

#include "jobs/job_finishing.h"

#include "api/client/miravolt_api_client.h"
#include "api/jobs_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/settings/session_access.h"
#include "store/record_store.h"
#include "wire/forms/numbered_json.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace jobs {

const meta::Action<MonitoredJob> monitorJobAction("_monitorJob");
const meta::Action<CancelJob> cancelJobAction("_cancelJob");

namespace {

JobMonitorStore *g_installed = nullptr;

} // namespace

bool sameJobKey(const miravolt_api::JobKey &a, const miravolt_api::JobKey &b)
{
    return a.job_type() == b.job_type() && a.job_id() == b.job_id();
}

std::string jobIdentity(const miravolt_api::JobKey &key)
{
    // The type is a plain number, so the first colon ends it even when the id holds colons: type 3
    // with id "a:b" gives "3:a:b".
    return std::to_string(int(key.job_type())) + ":" + key.job_id();
}

std::string realNumberText(double value)
{
    // Handled first because to_chars writes "nan" and "inf", which would get ".0" appended below.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    // 12 is written as "12" and becomes "12.0"; 0.375 has a point and 1e-07 an exponent, so both
    // stay as they are.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string jobStateLogLine(const miravolt_api::JobState &state)
{
    const miravolt_api::JobStatus status = state.progress().status();
    std::string statusName = miravolt_api::JobStatus_Name(status);
    // A status number unknown to the generated enum has no name, so the number itself is logged.
    if (statusName.empty())
        statusName = std::to_string(int(status));
    std::string line = "JOB " + wire::toNumberedJson(state.job_key()) + " -> " + statusName + " , "
        + realNumberText(state.progress().work_done());
    if (state.has_result())
        line += " " + wire::toNumberedJson(state.result());
    return line;
}

bool isDownLoadOfflineDataProcess(const MonitoredJob &job)
{
    return job.jobKey.job_type() == miravolt_api::JobType_DownloadOfflineData
        && meta::sessionAccess().apiVersionCheckForOfflineFunctionality();
}

JobMonitorStore::JobMonitorStore()
{
    on(monitorJobAction, [this](const MonitoredJob &job) { onMonitorJob(job); });
    onConditional(cancelJobAction, [this](const CancelJob &cancel) { return onCancelJob(cancel); });
    on(store::clearJobsForRecord, [this](const meta::RecordKey &key) { onClearJobsForRecord(key); });
}

JobMonitorStore::~JobMonitorStore()
{
    stopTimer();
    // A scoped store has already given way to its predecessor here, so only a store that is still
    // installed clears the pointer.
    if (g_installed == this)
        g_installed = nullptr;
}

JobMonitorStore &JobMonitorStore::instance()
{
    if (!g_installed)
        g_installed = new JobMonitorStore();
    return *g_installed;
}

std::vector<miravolt_api::JobState> JobMonitorStore::forObject(const meta::RecordKey &key) const
{
    std::vector<miravolt_api::JobState> states;
    for (const Entry &entry : m_byRecord) {
        // A job key with all fields at their defaults serializes to zero bytes; such an entry is
        // left out.
        if (entry.job.matchesRecord(key) && entry.job.jobKey.ByteSizeLong() > 0)
            states.push_back(entry.job.state);
    }
    return states;
}

std::vector<miravolt_api::JobState> JobMonitorStore::forType(miravolt_api::JobType type) const
{
    std::vector<miravolt_api::JobState> states;
    for (const Entry &entry : m_byRecord) {
        if (entry.job.jobKey.job_type() == type && entry.job.jobKey.ByteSizeLong() > 0)
            states.push_back(entry.job.state);
    }
    return states;
}

std::optional<MonitoredJob> JobMonitorStore::job(const miravolt_api::JobKey &jobKey) const
{
    const std::string identity = jobIdentity(jobKey);
    for (const auto &[key, job] : m_byKey) {
        if (key == identity)
            return job;
    }
    return std::nullopt;
}

std::optional<miravolt_api::JobState> JobMonitorStore::get(const miravolt_api::JobKey &jobKey) const
{
    if (std::optional<MonitoredJob> found = job(jobKey))
        return found->state;
    return std::nullopt;
}

std::optional<meta::RecordKey> JobMonitorStore::recordKeyForJob(const miravolt_api::JobKey &jobKey) const
{
    if (std::optional<MonitoredJob> found = job(jobKey))
        return found->recordKey;
    return std::nullopt;
}

void JobMonitorStore::addOrUpdate(const MonitoredJob &job)
{
    const std::string storageKey = job.recordKey.storageKey();
    const auto byRecord = std::find_if(
        m_byRecord.begin(), m_byRecord.end(), [&](const Entry &entry) { return entry.storageKey == storageKey; });
    if (byRecord != m_byRecord.end()) {
        // The record's older job is no longer monitored; its state is ignored when it comes.
        const std::string older = jobIdentity(byRecord->job.jobKey);
        std::erase_if(m_byKey, [&](const auto &entry) { return entry.first == older; });
        byRecord->job = job;
    } else {
        m_byRecord.push_back({storageKey, job});
    }
    // An update of a job already held for this record passes here too: its key entry was erased
    // above and is appended anew, so m_byKey changes order while m_byRecord does not.
    const std::string identity = jobIdentity(job.jobKey);
    const auto byKey
        = std::find_if(m_byKey.begin(), m_byKey.end(), [&](const auto &entry) { return entry.first == identity; });
    if (byKey != m_byKey.end())
        byKey->second = job;
    else
        m_byKey.emplace_back(identity, job);
}

void JobMonitorStore::removeJob(const std::string &identity)
{
    // The key may still wait in m_queue; apply then ignores its state, as the job is no longer
    // held.
    std::erase_if(m_byKey, [&](const auto &entry) { return entry.first == identity; });
    std::erase_if(m_byRecord, [&](const Entry &entry) { return jobIdentity(entry.job.jobKey) == identity; });
}

void JobMonitorStore::enqueue(const miravolt_api::JobKey &key)
{
    m_queue.push_back(key);
    if (!m_timer)
        startTimer();
}

void JobMonitorStore::startTimer()
{
    // The timer is set before the first tick because a poll that leaves the queue empty cancels
    // it; set afterwards, it would start again with nothing to ask.
    scheduleTick();
    tick();
}

void JobMonitorStore::scheduleTick()
{
    m_timer = meta::runAfter(kPollInterval, this, [this] {
        // The next tick is due 2 s after this one, however long this one's poll takes.
        scheduleTick();
        tick();
    });
}

void JobMonitorStore::stopTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void JobMonitorStore::tick()
{
    // Not awaited: the poll ends by itself, and a tick during it is skipped.
    poll();
}

QCoro::Task<void> JobMonitorStore::poll()
{
    if (m_polling)
        co_return;
    if (m_queue.empty()) {
        stopTimer();
        m_polling = false;
        co_return;
    }
    m_polling = true;
    std::vector<miravolt_api::JobKey> batch;
    // The swap leaves m_queue empty for keys that arrive while the call is out.
    batch.swap(m_queue);
    miravolt_api::GetJobStateQuery query;
    for (const miravolt_api::JobKey &key : batch) {
        // Monitoring one job twice queues its key twice; the server is still asked for it once.
        const bool sent = std::any_of(query.job_keys().begin(), query.job_keys().end(),
            [&](const miravolt_api::JobKey &other) { return sameJobKey(other, key); });
        if (!sent)
            *query.add_job_keys() = key;
    }
    // The store may be destroyed while the answer is awaited; after that no member may be touched.
    const QPointer<JobMonitorStore> self(this);
    const auto call = [query](const api::Api &api) { return api.jobs().getJobState(query); };
    QCoro::Task<meta::Result<miravolt_api::GetJobStateResponse>> asking = api::currentApiClient().call(call);
    const meta::Result<miravolt_api::GetJobStateResponse> answer = co_await std::move(asking);
    if (!self)
        co_return;
    // A success without a message is handled like a failure: its keys are asked for again.
    if (answer.isSuccess() && answer.value()) {
        const std::vector<MonitoredJob> ended = apply(*answer.value());
        // A completion callback runs before the listeners are told; the rest of a job's end
        // after, each job on its own, not awaited.
        for (const MonitoredJob &job : ended) {
            if (job.onCompleted)
                job.onCompleted(job);
        }
        Q_EMIT changed();
        for (const MonitoredJob &job : ended) {
            if (!job.onCompleted)
                finish(job);
        }
    } else {
        meta::consolePrint(
            "GetJobState failed: " + (answer.error() ? answer.error()->toString() : std::string("no answer")));
        // The batch goes first, then the keys queued meanwhile; the next tick asks again.
        batch.insert(batch.end(), m_queue.begin(), m_queue.end());
        m_queue = std::move(batch);
    }
    // Looked at after the callbacks and listeners, which may have queued new jobs; with keys
    // waiting, the timer goes on.
    if (m_queue.empty())
        stopTimer();
    m_polling = false;
}

QCoro::Task<void> JobMonitorStore::finish(MonitoredJob job)
{
    // finishJob gets its own job and may outlast the store, so the count is lowered only while the
    // store still exists.
    const QPointer<JobMonitorStore> self(this);
    ++m_finishing;
    QCoro::Task<void> finishing = detail::finishJob(std::move(job));
    co_await std::move(finishing);
    if (self)
        --self->m_finishing;
}

std::vector<MonitoredJob> JobMonitorStore::apply(const miravolt_api::GetJobStateResponse &response)
{
    std::set<std::string> seen;
    std::vector<MonitoredJob> ended;
    for (const miravolt_api::JobState &state : response.states()) {
        const std::string identity = jobIdentity(state.job_key());
        seen.insert(identity);
        const std::optional<MonitoredJob> monitored = job(state.job_key());
        // The job was cancelled or replaced while the call was out: its state is dropped and its
        // key not queued again.
        if (!monitored)
            continue;
        const MonitoredJob next = monitored->withState(state);
        meta::debugLog().info(jobStateLogLine(state));
        addOrUpdate(next);
        // An ended job is not queued again but stays readable through get until a later answer
        // omits it.
        if (isEndState(state))
            ended.push_back(next);
        else
            m_queue.push_back(next.jobKey);
    }
    // Jobs no state mentioned (ended at an earlier poll, or no longer known to the server) go,
    // unless they were monitored while the call was out and wait in the queue.
    std::vector<std::string> gone;
    for (const auto &[identity, job] : m_byKey) {
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
            [&](const miravolt_api::JobKey &key) { return jobIdentity(key) == identity; });
        if (!seen.contains(identity) && !queued)
            gone.push_back(identity);
    }
    for (const std::string &identity : gone)
        removeJob(identity);
    return ended;
}

void JobMonitorStore::onMonitorJob(const MonitoredJob &job)
{
    // Stored before it is queued: queueing may poll at once, and apply ignores the states of jobs
    // not held.
    addOrUpdate(job);
    enqueue(job.jobKey);
}

bool JobMonitorStore::onCancelJob(const CancelJob &cancel)
{
    const std::optional<MonitoredJob> found = job(cancel.jobKey);
    if (!found)
        return false;
    // `found` is a copy, so its record key is still there for the dispatch after the removal.
    removeJob(jobIdentity(cancel.jobKey));
    if (cancel.clearStashItem)
        store::clearRecordState.dispatch(found->recordKey);
    return true;
}

void JobMonitorStore::onClearJobsForRecord(const meta::RecordKey &key)
{
    // Gathered first, because removeJob erases from the list being walked.
    std::vector<std::string> matching;
    for (const auto &[identity, job] : m_byKey) {
        if (job.matchesRecord(key))
            matching.push_back(identity);
    }
    for (const std::string &identity : matching)
        removeJob(identity);
}

meta::Completion<> monitorJob(
    const miravolt_api::JobKey &jobKey, const meta::RecordKey &recordKey, JobCompletion onCompleted)
{
    // Made first: the store registers its handlers when it is created.
    jobMonitorStore();
    return monitorJobAction.dispatch(MonitoredJob::started(jobKey, recordKey, std::move(onCompleted)));
}

meta::Completion<> cancelJob(const miravolt_api::JobKey &jobKey, bool clearStashItem)
{
    // A cancel may come before anything was monitored; the store must exist for its handler to be
    // registered.
    jobMonitorStore();
    return cancelJobAction.dispatch(CancelJob{jobKey, clearStashItem});
}

ScopedJobMonitorStore::ScopedJobMonitorStore()
    : m_store(std::make_unique<JobMonitorStore>())
    , m_previous(g_installed)
{
    g_installed = m_store.get();
}

ScopedJobMonitorStore::~ScopedJobMonitorStore()
{
    // Put back before m_store is destroyed, so the store's destructor finds another pointer and
    // leaves it alone. Nested scopes must end in reverse order, or a pointer to a destroyed store
    // could be put back.
    g_installed = m_previous;
}

} // namespace jobs

#include "moc_job_monitor_store.cpp"
