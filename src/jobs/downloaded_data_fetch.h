#pragma once

// The fetch of a download job's prepared data into the local database: the rule that decides,
// for a download job's state, whether to monitor it or to fetch its data, the list of jobs
// being fetched, and the stream OfflineDataService/GetDownloadedData itself, whose chunks are
// stored one after another in arrival order. A fetch that did not store the whole copy is told
// to the user and held as incomplete (by job id) until a later fetch of the job succeeds.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace jobs {

// The jobs whose data is being fetched, in the order their fetches started. Changed in place;
// only membership by job key is read.
std::vector<miravolt_api::JobKey> &syncJobKeyList();
bool inSyncJobKeyList(const miravolt_api::JobKey &key);

// Whether the data of a download job in this state is to be fetched: SyncPending and
// SyncProcessing, and CompletedWithError once workDone itself is 0.95 or more.
bool isSyncRequired(const miravolt_api::JobState &state);

// The rows a chunk writes into its table (a header or entity list its items, a context list,
// view list or map view one, nothing it does not fill).
int storedRows(const miravolt_api::DownloadOfflineStreamDataResult &chunk);

// What the fetches report: every chunk stored, and the jobs whose copy is incomplete. The one
// of the run is downloadFetches(); the Downloads page, the tests and the benchmark read it.
class DownloadFetches : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isIncomplete(const std::string &jobId) const { return m_incomplete.contains(jobId); }
    // Job id to what was missed, for each incomplete copy.
    const std::map<std::string, std::string> &incomplete() const { return m_incomplete; }

    void markIncomplete(const std::string &jobId, const std::string &reason);
    void markComplete(const std::string &jobId);
    void reportChunk(const std::string &jobId, int number, int rows);
    void reportEnd(const std::string &jobId);

Q_SIGNALS:
    // A chunk of the job's stream is committed: its number in the stream (from 1) and its rows.
    void chunkStored(const QString &jobId, int number, int rows);
    void incompleteChanged();
    // A fetch of the job has ended, its copy marked complete or incomplete.
    void fetchEnded(const QString &jobId);

private:
    std::map<std::string, std::string> m_incomplete;
};

DownloadFetches &downloadFetches();

// With `needToCheckJobKey` (the download tracker's road): a Processing job not monitored yet
// is monitored, and a job monitored or being fetched is left alone. Otherwise a job whose sync
// is required is fetched.
QCoro::Task<void> startToFetchDownloadedData(miravolt_api::JobState state, bool needToCheckJobKey = false);
// Monitors a Processing job for its download's command record; any other status does nothing.
QCoro::Task<void> startJobMonitor(miravolt_api::JobState state);
// Streams the job's data into the local database, each chunk stored before the next is taken;
// completes after the whole stream. The job leaves syncJobKeyList whatever the outcome. The
// failure of the stream, or of a chunk, is answered.
QCoro::Task<meta::Result<>> fetchDownloadedData(std::string jobId);

} // namespace jobs
