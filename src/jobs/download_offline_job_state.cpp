/*
 * Reads one offline-download job out of the server's JobState and works out where its error list
 * belongs on disk. make() picks the class by job type, and the answers are computed from the
 * stored state on each call, so a newer server state needs a new object. The end of a job and its
 * error file both rest on failed(). The two path helpers serve the error files: one makes a job's
 * name fit for a file, the other tells whether a path stays in a folder.
 */
#include "jobs/download_offline_job_state.h"

#include "api/client/miravolt_api_client.h"
#include "api/offline_data_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/text/timestamp_format.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace jobs {

const QString &offlineDownloadErrorSummaryDirectory()
{
    static const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Miravolt/Download Offline errors"));
    return folder;
}

std::string plainFileNameComponent(const std::string &text)
{
    static const std::string forbidden = "/\\:*?\"<>|";
    std::string plain = text;
    for (char &c : plain) {
        // The cast matters where char is signed: the bytes of a UTF-8 "é" would be negative there
        // and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || forbidden.find(c) != std::string::npos)
            c = '_';
    }
    // all_of is true for an empty range, so an empty text becomes "_" just as ".." does.
    if (std::all_of(plain.begin(), plain.end(), [](char c) { return c == '.'; }))
        return "_";
    return plain;
}

bool liesInside(const QString &path, const QString &folder)
{
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString resolved = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling with the same beginning out: "/tmp/ab" does not lie inside
    // "/tmp/a".
    return resolved.startsWith(base + QLatin1Char('/')) && resolved.size() > base.size() + 1;
}

DownloadOfflineJobState::DownloadOfflineJobState(miravolt_api::JobState jobState)
    : m_jobState(std::move(jobState))
{
}

DownloadOfflineJobState::~DownloadOfflineJobState() = default;

std::shared_ptr<const DownloadOfflineJobState> DownloadOfflineJobState::make(const miravolt_api::JobState &jobState)
{
    if (jobState.job_key().job_type() != miravolt_api::JobType_DownloadOfflineData)
        throw std::invalid_argument("unsupported");
    return std::make_shared<const DownloadOfflineDataJobState>(jobState);
}

std::string DownloadOfflineJobState::jobId() const
{
    return m_jobState.job_key().job_id();
}

std::string DownloadOfflineJobState::title() const
{
    return m_jobState.progress().title() + " by " + m_jobState.creation_details().created_by() + " on " +
           meta::formatTimestamp(m_jobState.creation_details().created()).toStdString();
}

std::string DownloadOfflineJobState::subTitle() const
{
    return m_jobState.progress().status_description();
}

bool DownloadOfflineJobState::failed() const
{
    // Both tests are needed: a result may be present without an error.
    return m_jobState.has_result() && m_jobState.result().has_error();
}

std::optional<std::string> DownloadOfflineJobState::error() const
{
    if (!failed())
        return std::nullopt;
    return m_jobState.result().error().error().value();
}

bool DownloadOfflineJobState::hasErrorFile() const
{
    return error().has_value();
}

QString DownloadOfflineJobState::errorFilename() const
{
    // Cleaned after title and id are joined: the title "Site A/B" and the id "42" give "Site
    // A_B_42.errors.csv".
    const std::string name = plainFileNameComponent(userFilename()) + ".errors.csv";
    return QDir(offlineDownloadErrorSummaryDirectory()).filePath(QString::fromStdString(name));
}

bool DownloadOfflineJobState::hasDownloadedErrorFile() const
{
    // Looks at the disk on each call, so a file saved or removed meanwhile is noticed. A job that
    // has not failed answers false whatever the folder holds.
    return hasErrorFile() && QFileInfo::exists(errorFilename());
}

double DownloadOfflineJobState::totalProgress() const
{
    // Held as a double so that the division keeps its fraction: 3 of 4 gives 0.75.
    const double total = m_jobState.progress().total_work();
    if (total == 0)
        return 0;
    return m_jobState.progress().work_done() / total;
}

bool DownloadOfflineJobState::succeeded() const
{
    // Full work alone is not enough: until the description matches, such a job has not ended
    // unless it failed.
    return totalProgress() == 1.0 && m_jobState.progress().status_description() == downloadCompletedDescription;
}

bool DownloadOfflineJobState::hasEnded() const
{
    return succeeded() || failed();
}

std::int64_t DownloadOfflineJobState::timestampInSeconds() const
{
    // A creation time that is not set reads as 0.
    return m_jobState.creation_details().created().seconds();
}

std::string DownloadOfflineDataJobState::userFilename() const
{
    return jobState().progress().title() + "_" + jobId();
}

QCoro::Task<meta::Result<>> DownloadOfflineDataJobState::deleteJob() const
{
    miravolt_api::OfflineJobIDCommand command;
    command.set_jobid(jobId());
    QCoro::Task<meta::Result<google::protobuf::Empty>> calling = api::currentApiClient().call(
        [command](const api::Api &api) { return api.offLineData().deleteDownloadOfflineLongProcess(command); });
    const meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
    if (result.isFailure())
        co_return meta::Result<>(result.error());
    co_return meta::Result<>::empty();
}

} // namespace jobs
