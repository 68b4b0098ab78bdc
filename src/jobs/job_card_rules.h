#pragma once

// What a job card shows and does, for the import jobs of the Import page and the offline
// downloads of the Downloads page, which share the card's header, its remove and error-summary
// buttons and its progress bar: widget-free, over a snapshot of either kind of job state.

#include "jobs/import_job_state.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace jobs {

class DownloadOfflineJobState;

// The class of the job state a card was made from.
enum class JobCardKind { CsvImport, GeoPackageImport, GeoUpdate, RetireAssets, ImportDocument, DownloadOfflineData };

// What a card reads of its job state, taken when the card's row is made.
struct JobCard {
    JobCardKind kind = JobCardKind::CsvImport;
    JobCardIcon icon;
    // The Material icon name of an offline download's header (its icon is none otherwise).
    std::string materialIcon;
    std::string jobId;
    std::string title;
    std::string importType;
    bool hasEnded = false;
    double totalProgress = 0;
    miravolt_api::JobStatus status = miravolt_api::JobStatus_Unknown;
    std::string statusDescription;
    std::optional<std::string> error;
    bool hasErrorFile = false;
    QString errorFilename;
    miravolt_api::JobState jobState;
};

JobCard jobCardOf(const ImportJobState &state);
JobCard jobCardOf(const DownloadOfflineJobState &state);

// The part of the status's name after "JobStatus_" ("Completed", "SyncPending"); the number
// for a value without a name.
std::string jobStatusName(miravolt_api::JobStatus status);

// The colours of the card's parts, as the theme names them.
enum class CardColour { Transparent, LightBlueAccent, OrangeAccent, Red, RedAccent, DeepOrangeAccent, Grey, Green, Black };

// The bar's background: Paused orange, Queued light blue, Invalid red, any other grey.
CardColour progressBackground(miravolt_api::JobStatus status);
// The bar's value: an offline download's with an error red, interrupted deep orange; else green.
CardColour progressValueColour(const JobCard &card);
// The card's background: light blue while its job is selected.
CardColour cardBackground(bool selected);

// How full the bar is, 0 to 1: the job's progress; a job that ended with an error (rows
// rejected, or stopped part way) counts as nothing done, so its card shows instead the share
// of its work the server got through (workDone / totalWork; 0 without any work).
double cardProgress(const JobCard &card);

// The text centred on the bar: "Syncing Data..." with a spinner while the data syncs, else the
// bar's progress in percent with one decimal ("12.3%").
struct ProgressLabel {
    bool spinner = false;
    QString text;
    friend bool operator==(const ProgressLabel &, const ProgressLabel &) = default;
};
ProgressLabel progressLabel(const JobCard &card);

// A paused GeoPackage import shows "Prepare import" in place of its bar.
bool showsPrepareImport(const JobCard &card);
inline constexpr const char *prepareImportText = "Prepare import";

// What the card's "Remove" does: an offline download deletes its download, an ended import or
// any GeoPackage import deletes its import, a running import nothing.
enum class RemoveAction { None, DeleteImport, DeleteDownloadOffline };
RemoveAction removeActionFor(const JobCard &card);
QCoro::Task<void> removeJob(JobCard card);

// The "Open error summary" button: red and active with an error file, grey and inert without.
struct ErrorButton {
    CardColour colour = CardColour::Grey;
    bool active = false;
    friend bool operator==(const ErrorButton &, const ErrorButton &) = default;
};
ErrorButton errorButtonFor(const JobCard &card);

// The storage permission asked before an error file is written or opened; granted until a
// request is installed (as on a desktop).
using StoragePermissionRequest = std::function<QCoro::Task<bool>()>;
StoragePermissionRequest setStoragePermissionRequest(StoragePermissionRequest request);

enum class ErrorFileOutcome { NoErrorFile, PermissionRefused, Opened, OpenFailed };
// The button's press: with the permission granted, the error file is opened with the system's
// default application, fetched and written first when it is not on disk yet. A file that could
// not be fetched, or a path outside its folder, is not opened; a failed open is logged at
// debug level.
QCoro::Task<ErrorFileOutcome> viewErrorFile(JobCard card);

} // namespace jobs
