/*
 * Keeps the list of offline-download jobs, refreshed from the server by a timer, by an action or
 * on request. Each way leads to refreshJobStates, which lets one refresh run at a time and has
 * later callers share its result; refresh() asks the server, starts the data fetch of each
 * accepted job and publishes the sorted list. Callers waiting for fresh states are released when a
 * refresh ends, even a failed one. Code after a server call must allow for a changed list, and the
 * refresh also for a tracker that is gone.
 */
#include "jobs/download_offline_tracker.h"

#include <QPointer>

#include "jobs/download_csv_errors_file_command.h"
#include "jobs/downloaded_data_fetch.h"
#include "jobs/job_monitor_store.h"

#include "api/client/miravolt_api_client.h"
#include "api/jobs_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "record/offline_data.h"
#include "store/offline_shared.h"
#include "store/record_store.h"
#include "wire/forms/numbered_json.h"


#include <algorithm>
#include <exception>

namespace jobs {

const meta::Action<std::optional<bool>> refreshDownloadOfflineJobStates{"refreshDownloadOfflineJobStates"};

namespace {

// What instance() answers: the tracker it made itself or the one a ScopedDownloadOfflineTracker
// put in its place.
DownloadOfflineTracker *g_installedTracker = nullptr;

// Starts what the state asks for and lets it run; what goes wrong is printed.
void startFetch(miravolt_api::JobState state)
{
    // The state is passed as a parameter, not captured: a coroutine keeps its parameters, while
    // the captures would go with the temporary lambda at the first suspension.
    [](miravolt_api::JobState s) -> QCoro::Task<void> {
        QCoro::Task<void> fetching = startToFetchDownloadedData(std::move(s), true);
        // Nobody awaits the outer task, so an exception has to be caught here to be seen.
        try {
            co_await std::move(fetching);
        } catch (const std::exception &e) {
            meta::consolePrint(std::string("startToFetchDownloadedData: ") + e.what());
        }
    }(std::move(state));
}

} // namespace

std::string downloadJobLogLine(const miravolt_api::JobState &state)
{
    std::string status = miravolt_api::JobStatus_Name(state.progress().status());
    // Protobuf gives an empty name for a value this build's enum does not know; the number is
    // logged instead.
    if (status.empty())
        status = std::to_string(int(state.progress().status()));
    return "JOB From Page " + wire::toNumberedJson(state.job_key()) + " -> " + status + " , " +
           realNumberText(state.progress().work_done());
}

DownloadOfflineTracker::DownloadOfflineTracker()
{
    // The jobs belong to the session, so the list is emptied with its cache.
    on(meta::clearSessionCache, [this] { publish({}); });
    on(refreshDownloadOfflineJobStates, [this](const std::optional<bool> &) -> QCoro::Task<void> {
        QCoro::Task<bool> refreshing = refreshJobStates();
        co_await std::move(refreshing);
    });
}

DownloadOfflineTracker::~DownloadOfflineTracker()
{
    dispose();
}

DownloadOfflineTracker &DownloadOfflineTracker::instance()
{
    if (!g_installedTracker)
        g_installedTracker = new DownloadOfflineTracker();
    return *g_installedTracker;
}

void DownloadOfflineTracker::startPeriodicRefresh()
{
    // Stops a timer already running, so that a second start does not leave two chains of ticks.
    dispose();
    scheduleTick();
}

void DownloadOfflineTracker::scheduleTick()
{
    // The timer fires once and each tick arms the next. The tick does not wait for its refresh; if
    // that takes longer than the interval, the next one joins it in refreshJobStates.
    m_timer = meta::runAfter(kDownloadRefreshInterval, this, [this] {
        refreshDownloadOfflineJobStates.dispatch(std::nullopt);
        scheduleTick();
    });
}

void DownloadOfflineTracker::dispose()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void DownloadOfflineTracker::trigger()
{
    Q_EMIT changed();
}

void DownloadOfflineTracker::publish(std::vector<DownloadOfflineJobStatePtr> states)
{
    // The list is replaced before the signal, so that a slot reading it sees the new states.
    m_states = std::move(states);
    Q_EMIT statesPublished();
}

QCoro::Task<bool> DownloadOfflineTracker::refreshJobStates()
{
    if (m_running) {
        // Copied, because the member is reset before the running refresh completes it.
        const meta::Completion<bool> running = *m_running;
        co_return co_await running;
    }
    meta::Completion<bool> running;
    m_running = running;
    bool refreshed = false;
    // A tracker can go while the server is asked (a test's, a scope's); its refresh then ends
    // with it, and those waiting on it, its own coroutines, stay waiting.
    const QPointer<DownloadOfflineTracker> self(this);
    try {
        QCoro::Task<bool> refreshing = refresh();
        refreshed = co_await std::move(refreshing);
    } catch (const std::exception &e) {
        // An exception counts as a refresh that failed, and the code below still releases those
        // who wait.
        meta::consolePrint(std::string("refreshJobStates: ") + e.what());
    }
    if (!self)
        co_return false;
    // Reset before completing, so that a coroutine resumed by the completion can start a new
    // refresh instead of joining the finished one. The same order holds for m_waiting below.
    m_running.reset();
    running.complete(refreshed);
    if (m_waiting) {
        meta::Completion<> waiting = *m_waiting;
        m_waiting.reset();
        waiting.complete();
    }
    co_return refreshed;
}

QCoro::Task<bool> DownloadOfflineTracker::refresh()
{
    if (record::offlineModeActive()) {
        m_states.clear();
        co_return true;
    }
    miravolt_api::GetJobStateQuery query;
    query.add_job_types(miravolt_api::JobType_DownloadOfflineData);
    QCoro::Task<meta::Result<miravolt_api::GetJobStateResponse>> calling =
        api::currentApiClient().call([query](const api::Api &api) { return api.jobs().getJobState(query); });
    const QPointer<DownloadOfflineTracker> self(this);
    const meta::Result<miravolt_api::GetJobStateResponse> answer = co_await std::move(calling);
    if (!self || answer.isFailure() || !answer.value())
        co_return false;
    std::vector<DownloadOfflineJobStatePtr> states;
    for (const miravolt_api::JobState &state : answer.value()->states()) {
        // Caught for each job, so that one of an unsupported type, for which make() throws, is
        // left out while the others stay. Its fetch is not started either, since make() comes
        // first.
        try {
            states.push_back(DownloadOfflineJobState::make(state));
            startFetch(state);
            meta::debugLog().info(downloadJobLogLine(state));
        } catch (const std::exception &e) {
            meta::consolePrint(std::string("JOB From Page ") + wire::toNumberedJson(state.job_key()) + ": " + e.what());
        }
    }
    // Newest first, with equal times in the server's order: 300, 100, 300 becomes the two 300s as
    // they came, then 100.
    std::stable_sort(states.begin(), states.end(), [](const DownloadOfflineJobStatePtr &a, const DownloadOfflineJobStatePtr &b) {
        return a->timestampInSeconds() > b->timestampInSeconds();
    });
    publish(std::move(states));
    co_return true;
}

QCoro::Task<void> DownloadOfflineTracker::waitForRefreshedDownloadOfflineJobStates()
{
    // Must exist before the refresh starts, since refreshJobStates completes it at the end.
    // Callers that arrive meanwhile share it.
    if (!m_waiting)
        m_waiting.emplace();
    const meta::Completion<> waiting = *m_waiting;
    if (!refreshing()) {
        QCoro::Task<bool> refreshing = refreshJobStates();
        co_await std::move(refreshing);
        trigger();
    }
    // After a refresh started here this is already completed and passes at once; otherwise it
    // waits for the refresh under way.
    co_await waiting;
    trigger();
}

QCoro::Task<void> DownloadOfflineTracker::deleteDownloadOffline(std::string jobId)
{
    const auto listed = std::find_if(m_states.begin(), m_states.end(),
                                     [&](const DownloadOfflineJobStatePtr &s) { return s->jobId() == jobId; });
    if (listed == m_states.end())
        co_return;
    // The shared pointer keeps the state alive during the server call, when a refresh may replace
    // the list and leave the iterator dangling.
    const DownloadOfflineJobStatePtr state = *listed;
    QCoro::Task<meta::Result<>> deleting = state->deleteJob();
    const meta::Result<> deleted = co_await std::move(deleting);
    if (deleted.isFailure()) {
        meta::consolePrint("deleteDownloadOffline " + jobId + ": " + deleted.error()->toString());
        Q_EMIT deletionFailed(QString::fromStdString(jobId), QString::fromStdString(deleted.error()->toString()));
        co_return;
    }
    // Removed by id from the list as it is now, for the same reason. A failed deletion returns
    // above and leaves the job listed.
    std::erase_if(m_states, [&](const DownloadOfflineJobStatePtr &s) { return s->jobId() == jobId; });
    Q_EMIT statesPublished();
    const meta::Completion<> cleared = store::clearRecordState.dispatch(store::createRecordKeyFromJobState(state->jobState()));
    // The change is announced only once the job's record state has been cleared, so that listeners
    // do not read the old one.
    co_await cleared;
    trigger();
}

QCoro::Task<meta::Result<QString>> DownloadOfflineTracker::downloadErrorFile(std::string jobId, QString fileName)
{
    return writeErrorListInside(std::move(jobId), std::move(fileName), offlineDownloadErrorSummaryDirectory());
}

ScopedDownloadOfflineTracker::ScopedDownloadOfflineTracker()
    : m_tracker(std::make_unique<DownloadOfflineTracker>())
    , m_previous(g_installedTracker)
{
    // The tracker replaced here was noted in m_previous first. Nested scopes must therefore end in
    // the reverse order of their making.
    g_installedTracker = m_tracker.get();
}

ScopedDownloadOfflineTracker::~ScopedDownloadOfflineTracker()
{
    // Runs before the members are destroyed, so instance() does not answer a tracker that is
    // already gone.
    g_installedTracker = m_previous;
}

} // namespace jobs

#include "moc_download_offline_tracker.cpp"
