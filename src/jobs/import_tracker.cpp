/*
 * Keeps the list of import jobs in step with the server. A refresh starts from the action or from
 * waitForRefreshedImportJobStates; both go through runRefresh, which marks itself in m_pending,
 * calls fetch to replace the list and holds the mark for the minimum time. Each coroutine that
 * uses the tracker after an await checks a QPointer first, because the tracker may be destroyed
 * meanwhile. instance() hands out the tracker in the global pointer, which ScopedImportTracker
 * swaps for its lifetime.
 */
#include "jobs/import_tracker.h"

#include "jobs/download_csv_errors_file_command.h"

#include "api/client/miravolt_api_client.h"
#include "api/jobs_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/console.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace jobs {

const meta::Action<> refreshImportJobStates{"refreshImportJobStates"};

namespace {

ImportTracker *g_installedImportTracker = nullptr;

} // namespace

ImportTracker::ImportTracker()
{
    on(meta::clearSessionCache, [this] { m_states.clear(); });
    onConditional(refreshImportJobStates, [this]() -> QCoro::Task<bool> {
        // A refresh asked for while one runs ends at once with false; it does not wait for the
        // running one.
        if (m_pending)
            co_return false;
        QCoro::Task<bool> refreshing = runRefresh();
        co_return co_await std::move(refreshing);
    });
}

ImportTracker::~ImportTracker() = default;

ImportTracker &ImportTracker::instance()
{
    if (!g_installedImportTracker)
        g_installedImportTracker = new ImportTracker();
    return *g_installedImportTracker;
}

QCoro::Task<bool> ImportTracker::runRefresh()
{
    meta::Completion<bool> pending;
    // Set before the first co_await, so that a call arriving while this one is suspended finds the
    // refresh running.
    m_pending = pending;
    // The 2 s start before the call, so a slow answer does not add to them.
    meta::Completion<> minimum;
    const meta::Timer timer = meta::runAfter(kImportRefreshMinimum, this, [minimum]() mutable { minimum.complete(); });
    // A tracker may go while its call runs (a scoped one ends): nothing of it is touched after.
    const QPointer<ImportTracker> self(this);
    bool replaced = false;
    try {
        QCoro::Task<bool> fetching = fetch();
        replaced = co_await std::move(fetching);
    } catch (const std::exception &e) {
        // The exception ends here so that the steps below still run; otherwise m_pending would
        // stay set and later refreshes would be turned away.
        meta::consolePrint(std::string("refreshImportJobStates: ") + e.what());
    }
    // An answer after 0.5 s waits another 1.5 s here; one after 3 s finds the minimum already
    // complete.
    if (self)
        co_await minimum;
    // Reset before completing, so that a waiter that resumes finds no refresh running and can
    // start its own.
    if (self)
        m_pending.reset();
    pending.complete(replaced);
    co_return replaced;
}

QCoro::Task<bool> ImportTracker::fetch()
{
    miravolt_api::GetJobStateQuery query;
    for (const miravolt_api::JobType type : {miravolt_api::JobType_CsvImport, miravolt_api::JobType_GeoPackageImport,
                                             miravolt_api::JobType_GeoUpdate, miravolt_api::JobType_RetireAssets,
                                             miravolt_api::JobType_ImportDocuments})
        query.add_job_types(type);
    QCoro::Task<meta::Result<miravolt_api::GetJobStateResponse>> calling =
        api::currentApiClient().call([query](const api::Api &api) { return api.jobs().getJobState(query); });
    const QPointer<ImportTracker> self(this);
    const meta::Result<miravolt_api::GetJobStateResponse> answer = co_await std::move(calling);
    // False leaves the old list standing, so a failed call does not empty the page.
    if (!self || answer.isFailure() || !answer.value())
        co_return false;
    std::vector<ImportJobStatePtr> states;
    for (const miravolt_api::JobState &state : answer.value()->states()) {
        try {
            states.push_back(ImportJobState::make(state));
        } catch (const std::exception &) {
            // A job of another kind is no import: it is left out.
        }
    }
    // Stable, so jobs with equal timestamps keep the server's order: 5, 9, 5 becomes 9, then the
    // two 5s as they came.
    std::stable_sort(states.begin(), states.end(), [](const ImportJobStatePtr &a, const ImportJobStatePtr &b) {
        return a->timestampInSeconds() > b->timestampInSeconds();
    });
    m_states = std::move(states);
    co_return true;
}

QCoro::Task<void> ImportTracker::waitForRefreshedImportJobStates()
{
    if (m_pending) {
        // Copied because runRefresh resets m_pending before it completes; a reference into the
        // optional would dangle.
        const meta::Completion<bool> pending = *m_pending;
        co_await pending;
        co_return;
    }
    const QPointer<ImportTracker> self(this);
    QCoro::Task<bool> refreshing = runRefresh();
    co_await std::move(refreshing);
    // runRefresh was called directly, not through the action, so the listeners have to be told
    // here.
    if (self)
        Q_EMIT changed();
}

QCoro::Task<void> ImportTracker::deleteImport(std::string jobId)
{
    const auto listed =
        std::find_if(m_states.begin(), m_states.end(), [&](const ImportJobStatePtr &s) { return s->jobId() == jobId; });
    if (listed == m_states.end())
        co_return;
    // Holds the state alive during the deletion, since a refresh may replace m_states meanwhile.
    const ImportJobStatePtr state = *listed;
    const QPointer<ImportTracker> self(this);
    QCoro::Task<meta::Result<>> deleting = state->deleteJob();
    const meta::Result<> deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    if (deleted.isFailure()) {
        meta::consolePrint("deleteImport " + jobId + ": " + deleted.error()->toString());
        co_return;
    }
    // Searches again by id: the iterator found above may no longer be valid after the await.
    std::erase_if(m_states, [&](const ImportJobStatePtr &s) { return s->jobId() == jobId; });
    Q_EMIT changed();
}

QCoro::Task<meta::Result<QString>> ImportTracker::downloadErrorFile(std::string jobId, QString fileName)
{
    return writeErrorListInside(std::move(jobId), std::move(fileName), importErrorSummaryDirectory());
}

ScopedImportTracker::ScopedImportTracker()
    : m_tracker(std::make_unique<ImportTracker>())
    , m_previous(g_installedImportTracker)
{
    // m_previous took the old pointer in the initialiser list, before it is overwritten here.
    g_installedImportTracker = m_tracker.get();
}

ScopedImportTracker::~ScopedImportTracker()
{
    // Runs before m_tracker is destroyed, so instance() does not return a dead tracker. Nested
    // objects must end in reverse order for the right pointer to come back.
    g_installedImportTracker = m_previous;
}

} // namespace jobs

#include "moc_import_tracker.cpp"
