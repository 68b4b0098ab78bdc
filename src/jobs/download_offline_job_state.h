#pragma once

// The client's view of one offline-download job over the server's JobState: its title, its
// progress, whether it succeeded or failed, and the file its error list is written to. The
// Downloads page's cards show these; the tracker (download_offline_tracker.h) lists them.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jobs {

// The status description of a download whose data the server has prepared.
inline constexpr const char *downloadCompletedDescription = "Download Completed";

// The folder "Download Offline errors" inside a folder "Miravolt" of the system's temporary
// folder, computed on the first read and kept for the run.
const QString &offlineDownloadErrorSummaryDirectory();

// `text` as one plain file-name component: every separator, every character a file name may
// not hold and every control character becomes "_"; a name of dots only, or none, becomes "_".
std::string plainFileNameComponent(const std::string &text);
// Whether `path`, resolved, lies inside `folder` (not the folder itself).
bool liesInside(const QString &path, const QString &folder);

class DownloadOfflineJobState {
public:
    explicit DownloadOfflineJobState(miravolt_api::JobState jobState);
    virtual ~DownloadOfflineJobState();
    DownloadOfflineJobState(const DownloadOfflineJobState &) = delete;
    DownloadOfflineJobState &operator=(const DownloadOfflineJobState &) = delete;

    // A DownloadOfflineDataJobState for a job of JobType_DownloadOfflineData; throws
    // std::invalid_argument("unsupported") for any other job type.
    static std::shared_ptr<const DownloadOfflineJobState> make(const miravolt_api::JobState &jobState);

    const miravolt_api::JobState &jobState() const { return m_jobState; }

    std::string jobId() const;
    // The progress title + " by " + the creator + " on " + the creation's UTC date
    // ("yyyy-MM-dd").
    std::string title() const;
    std::string subTitle() const;
    bool failed() const;
    // The result's error text when failed; none otherwise.
    std::optional<std::string> error() const;
    bool hasErrorFile() const;
    // Inside offlineDownloadErrorSummaryDirectory: the user file name made a plain file-name
    // component, + ".errors.csv".
    QString errorFilename() const;
    bool hasDownloadedErrorFile() const;
    // 0 when the total work is 0, else the work done over the total work.
    double totalProgress() const;
    // The progress is exactly 1.0 and the status description is "Download Completed".
    bool succeeded() const;
    bool hasEnded() const;
    std::int64_t timestampInSeconds() const;

    virtual std::string userFilename() const = 0;
    // The Material icon the job's card shows.
    virtual std::string objectTypeIcon() const = 0;
    virtual std::string importType() const = 0;
    // Removes the job on the server.
    virtual QCoro::Task<meta::Result<>> deleteJob() const = 0;

private:
    miravolt_api::JobState m_jobState;
};

using DownloadOfflineJobStatePtr = std::shared_ptr<const DownloadOfflineJobState>;

class DownloadOfflineDataJobState final : public DownloadOfflineJobState {
public:
    using DownloadOfflineJobState::DownloadOfflineJobState;

    // The progress title + "_" + the job id.
    std::string userFilename() const override;
    std::string objectTypeIcon() const override { return "download"; }
    std::string importType() const override { return "DownloadOfflineUpdate"; }
    // OfflineDataService/DeleteDownloadOfflineLongProcess with the job id.
    QCoro::Task<meta::Result<>> deleteJob() const override;
};

} // namespace jobs
