/*
 * Decides what a download job's state calls for and carries a prepared job's data from the
 * server's stream to the store. startToFetchDownloadedData chooses between monitoring, fetching
 * and doing nothing; fetchDownloadedData opens the stream and passes its chunks to storeChunk,
 * which waits for the store's answer. A failed chunk leaves its text in a table by job id,
 * fetchDownloadedData folds that text into its result, and startToFetchDownloadedData turns the
 * result into a complete or incomplete mark, a notification and the end signal. The key list, the
 * failure table and the DownloadFetches object are shared by all fetches, so a job's key has to be
 * listed before its fetch first waits.
 */
#include "jobs/downloaded_data_fetch.h"

#include "jobs/job_monitor_store.h"

#include "api/client/miravolt_api_client.h"
#include "api/offline_data_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "store/offline_check_in.h"
#include "store/offline_shared.h"
#include "store/record_store.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace jobs {

namespace {

using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

// A chunk whose transaction was rolled back: the stream goes on, the fetch is incomplete.
class ChunkNotStored : public std::runtime_error {
public:
    // The failure is dereferenced here, so it must not be null. Its text and the chunk number go
    // into what(), the string that chunkFailures keeps.
    ChunkNotStored(int number, const meta::FailurePtr &failure)
        : std::runtime_error("chunk " + std::to_string(number) + " was not stored: " + failure->toString())
    {}
};

// The first chunk failure of each running fetch, by job id.
std::map<std::string, std::string> &chunkFailures()
{
    // An entry lives from the first failed chunk until fetchDownloadedData takes it out after the
    // stream has ended.
    static std::map<std::string, std::string> failures;
    return failures;
}

// The job id is held by value because it is needed after the wait. The chunk is a reference whose
// content is moved away by the dispatch, so nothing after that may read it.
QCoro::Task<void> storeChunk(std::string jobId, Chunk &received, int number)
{
    // Counted before the move below, since a moved-from chunk no longer has dependable sizes.
    const int rows = storedRows(received);
    // The stream's message is dropped once this is done: the store takes its content over.
    const meta::Completion<meta::FailurePtr> stored;
    store::writeDownloadedData.dispatch(
        store::DownloadedChunkWrite{std::make_shared<Chunk>(std::move(received)), stored});
    // The write carries the completion along, and its answer is the outcome: a null failure means
    // the chunk was stored.
    const meta::FailurePtr failed = co_await stored;
    if (failed) {
        const ChunkNotStored error(number, failed);
        // emplace leaves an existing entry alone, so when chunks 3 and 7 both fail, the text of
        // chunk 3 stays.
        chunkFailures().emplace(jobId, error.what());
        throw error;
    }
    // Reached only after a successful write, so chunkStored is not emitted for a failed chunk.
    downloadFetches().reportChunk(jobId, number, rows);
}

std::string jobTitle(const miravolt_api::JobState &state)
{
    const std::string &title = state.progress().title();
    // A job without a title is named by its id in the notifications.
    return title.empty() ? state.job_key().job_id() : title;
}

// The job's own text of what went wrong.
std::string jobErrorText(const miravolt_api::JobState &state)
{
    // The result's error is used only when it is present and has text. The status description used
    // otherwise may itself be empty, which the caller allows for when it builds its message.
    if (state.has_result() && state.result().has_error() && !state.result().error().error().value().empty())
        return state.result().error().error().value();
    return state.progress().status_description();
}

void tell(const std::string &message)
{
    // The notification is built from an error object, so the plain message is wrapped in one
    // first.
    meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, message));
    notification.alwaysShow = true;
    meta::sendNotification(notification);
}

} // namespace

std::vector<miravolt_api::JobKey> &syncJobKeyList()
{
    static std::vector<miravolt_api::JobKey> keys;
    return keys;
}

bool inSyncJobKeyList(const miravolt_api::JobKey &key)
{
    const auto &keys = syncJobKeyList();
    return std::any_of(keys.begin(), keys.end(), [&](const miravolt_api::JobKey &k) { return sameJobKey(k, key); });
}

bool isSyncRequired(const miravolt_api::JobState &state)
{
    switch (state.progress().status()) {
    case miravolt_api::JobStatus_SyncPending:
    case miravolt_api::JobStatus_SyncProcessing:
        return true;
    case miravolt_api::JobStatus_CompletedWithError:
        // A job that ended with errors is still fetched when nearly all its work was done: 0.97
        // qualifies, 0.5 does not.
        return state.progress().work_done() >= 0.95;
    default:
        return false;
    }
}

int storedRows(const Chunk &chunk)
{
    using store::DownloadDataType;
    switch (store::downloadDataType(chunk)) {
    case DownloadDataType::listAssetTypeEntityStreamData:
        return chunk.listassettypeentitystreamdata().assettypeentitydata_size();
    case DownloadDataType::listFiltersResultData:
        // Counted as one record whatever it holds: 12 results give 1, an empty list gives 0. The
        // contractor and master action lists below follow the same rule.
        return chunk.listfiltersstreamdata().listfiltersresultdata_size() > 0 ? 1 : 0;
    case DownloadDataType::functionListHeadersStream:
        return chunk.functionlistheadersstream().functionlistheaders_size();
    case DownloadDataType::orgUnitListHeaders:
        return chunk.orgunitlistheaders().orgunitlistheaders_size();
    case DownloadDataType::locationListHeaders:
        return chunk.locationlistheaders().locationlistheaders_size();
    case DownloadDataType::actionCategoryListHeaders:
        return chunk.actioncategorylistheaders().actioncategorylistheaders_size();
    case DownloadDataType::objectHeaderList:
        return chunk.objectheaderlist().objectheaderlist_size();
    case DownloadDataType::resourceListHeaders:
        return chunk.resourcelistheaders().resourcelistheaders_size();
    case DownloadDataType::codeListsResult:
        return chunk.codelistsresult().lists_size();
    case DownloadDataType::attributeSetFieldNamesList:
        return chunk.attributesetfieldnameslist().fieldnames_size();
    case DownloadDataType::contractorListData:
        return chunk.contractorlistdata().recordset().rows_size() > 0 ? 1 : 0;
    case DownloadDataType::masterActionListData:
        return chunk.masteractionlistdata().recordset().rows_size() > 0 ? 1 : 0;
    case DownloadDataType::viewListFindResultData:
    case DownloadDataType::mapObjectsResultData:
        return 1;
    case DownloadDataType::mapData:
        // A map view id of 0 marks a chunk without a map view, which counts as no row.
        return chunk.mapdata().mapviewentitydata().mapviewid() != 0 ? 1 : 0;
    case DownloadDataType::listAssetsEntityData:
        return chunk.listassetsentitydata().listassetsentitydata_size();
    case DownloadDataType::listActionsEntityData:
        return chunk.listactionsentitydata().listactionsentitydata_size();
    case DownloadDataType::listDefectsEntityData:
        return chunk.listdefectsentitydata().listdefectsentitydata_size();
    case DownloadDataType::listRequestsEntityData:
        return chunk.listrequestsentitydata().listrequestsentitydata_size();
    case DownloadDataType::listAttributeSetData:
        return chunk.listattributesetdata().attributesetdata_size();
    case DownloadDataType::enumerationListData:
        return chunk.listallenumerationtypesetdata().enumerationitemlist_size() > 0 ? 1 : 0;
    // With no default case, a compiler that checks switches over enums can point out a data type
    // added without a count.
    case DownloadDataType::unKnown:
        break;
    }
    return 0;
}

void DownloadFetches::markIncomplete(const std::string &jobId, const std::string &reason)
{
    // A later reason replaces the earlier one, and the signal goes out even when the text is the
    // same.
    m_incomplete[jobId] = reason;
    Q_EMIT incompleteChanged();
}

void DownloadFetches::markComplete(const std::string &jobId)
{
    // Completing a job that was not marked incomplete emits nothing, so ordinary successful
    // fetches cause no needless updates.
    if (m_incomplete.erase(jobId) > 0)
        Q_EMIT incompleteChanged();
}

void DownloadFetches::reportChunk(const std::string &jobId, int number, int rows)
{
    Q_EMIT chunkStored(QString::fromStdString(jobId), number, rows);
}

void DownloadFetches::reportEnd(const std::string &jobId)
{
    Q_EMIT fetchEnded(QString::fromStdString(jobId));
}

DownloadFetches &downloadFetches()
{
    // Made at first use and not destroyed, so the reference stays valid even while other static
    // objects are torn down at exit.
    static DownloadFetches *fetches = new DownloadFetches();
    return *fetches;
}

QCoro::Task<void> startJobMonitor(miravolt_api::JobState state)
{
    if (state.progress().status() != miravolt_api::JobStatus_Processing)
        co_return;
    const meta::RecordKey key = store::createRecordKeyFromJobState(state);
    co_await monitorJob(state.job_key(), key);
}

QCoro::Task<void> startToFetchDownloadedData(miravolt_api::JobState state, bool needToCheckJobKey)
{
    const miravolt_api::JobKey key = state.job_key();
    // Read once, before any wait, and used by both checks below.
    const bool monitored = jobMonitorStore().get(key).has_value();
    // With the check on, an unmonitored Processing job ends here. A monitored one falls through
    // and returns at the next test, because Processing does not require a sync.
    if (needToCheckJobKey && state.progress().status() == miravolt_api::JobStatus_Processing && !monitored) {
        co_await startJobMonitor(state);
        co_return;
    }
    if (!isSyncRequired(state))
        co_return;
    // Without the check, the fetch goes ahead even when the job is monitored or already listed.
    if (needToCheckJobKey && (monitored || inSyncJobKeyList(key)))
        co_return;
    // Listed before the first wait, with no suspension since the membership test. Otherwise a
    // refresh arriving during the stream could start a second fetch of the same job.
    syncJobKeyList().push_back(key);
    QCoro::Task<meta::Result<>> fetching = fetchDownloadedData(key.job_id());
    const meta::Result<> fetched = co_await std::move(fetching);
    const std::string &jobId = key.job_id();
    if (fetched.isFailure()) {
        const std::string reason = fetched.error()->toString();
        downloadFetches().markIncomplete(jobId, reason);
        tell("The download \"" + jobTitle(state) + "\" is incomplete: " + reason);
    } else if (state.progress().status() == miravolt_api::JobStatus_CompletedWithError) {
        const std::string reason = jobErrorText(state);
        downloadFetches().markIncomplete(jobId, reason);
        tell("The download \"" + jobTitle(state) + "\" finished with errors" + (reason.empty() ? "" : ": " + reason));
    } else {
        downloadFetches().markComplete(jobId);
    }
    // Comes after the mark, so a listener of fetchEnded already finds the final state in
    // isIncomplete. The early returns above do not emit it.
    downloadFetches().reportEnd(jobId);
}

QCoro::Task<meta::Result<>> fetchDownloadedData(std::string jobId)
{
    miravolt_api::OfflineJobIDCommand command;
    command.set_jobid(jobId);
    const auto open = [command](const api::Api &api) { return api.offLineData().getDownloadedData(command); };
    const auto onChunk = [jobId](Chunk &chunk, int number) { return storeChunk(jobId, chunk, number); };
    // Clears what an earlier fetch of this job may have left, so that an old failure cannot be
    // charged to this one.
    chunkFailures().erase(jobId);
    QCoro::Task<meta::Result<>> streaming = api::currentApiClient().callServerStreamData(open, onChunk);
    meta::Result<> result = co_await std::move(streaming);
    // Runs for success and failure alike, before the result is examined; a key left behind would
    // keep the checked path from fetching this job again. Every entry with this job id goes, even
    // if it was listed more than once.
    std::erase_if(syncJobKeyList(), [&](const miravolt_api::JobKey &key) { return key.job_id() == jobId; });
    const auto failed = chunkFailures().find(jobId);
    // A recorded chunk failure makes the result a failure whatever the stream itself answered.
    if (failed != chunkFailures().end()) {
        // The stream's own count of failed chunks, with the first one's reason.
        const std::string first = failed->second;
        // The text was copied above because erasing the entry destroys the original.
        chunkFailures().erase(failed);
        // The error is null when the stream reported success, and then the first chunk's text
        // stands alone. Otherwise both are joined, as in "stream text (chunk 3 was not stored:
        // reason)".
        const std::string counted = result.error() ? result.error()->toString() : std::string();
        result = meta::Result<>(std::make_shared<const meta::Err>(
            meta::ErrStatusCode::unhandled, counted.empty() ? first : counted + " (" + first + ")"));
    }
    if (result.isFailure())
        meta::consolePrint("GetDownloadedData " + jobId + " failed: " + result.error()->toString());
    co_return result;
}

} // namespace jobs

#include "moc_downloaded_data_fetch.cpp"
