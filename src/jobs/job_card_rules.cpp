/*
 * Turns a job state into a JobCard snapshot and derives from it what the card shows and what its
 * buttons do. The two jobCardOf overloads fill the card, and the rules for colours, progress,
 * label and actions then read the card alone, without going back to the tracker. removeJob and
 * viewErrorFile are the coroutines behind the buttons; they pass the work to the import or the
 * offline download tracker, depending on the card. The storage permission request is the one piece
 * of state kept here, shared by all cards.
 */
#include "jobs/job_card_rules.h"

#include "jobs/download_offline_job_state.h"
#include "jobs/download_offline_tracker.h"
#include "jobs/import_tracker.h"

#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/url_launcher.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace jobs {

namespace {

StoragePermissionRequest &storagePermission()
{
    // Starts as an empty function, which viewErrorFile takes as permission granted.
    static StoragePermissionRequest request;
    return request;
}

bool isSyncing(miravolt_api::JobStatus status)
{
    return status == miravolt_api::JobStatus_SyncPending || status == miravolt_api::JobStatus_SyncProcessing;
}

JobCardKind kindOf(const ImportJobState &state)
{
    switch (state.jobState().job_key().job_type()) {
    case miravolt_api::JobType_GeoPackageImport:
        return JobCardKind::GeoPackageImport;
    case miravolt_api::JobType_GeoUpdate:
        return JobCardKind::GeoUpdate;
    case miravolt_api::JobType_RetireAssets:
        return JobCardKind::RetireAssets;
    case miravolt_api::JobType_ImportDocuments:
        return JobCardKind::ImportDocument;
    // Besides CSV imports, a job type without a case of its own also ends up here.
    default:
        return JobCardKind::CsvImport;
    }
}

// Fills what both kinds of job state answer alike.
template <typename State>
JobCard commonCard(const State &state)
{
    // Leaves kind and icon at their defaults; the jobCardOf overloads set them. The values are
    // copied, so a card does not change when the tracker later replaces its list.
    JobCard card;
    card.jobId = state.jobId();
    card.title = state.title();
    card.importType = state.importType();
    card.hasEnded = state.hasEnded();
    card.totalProgress = state.totalProgress();
    card.status = state.jobState().progress().status();
    card.statusDescription = state.jobState().progress().status_description();
    card.error = state.error();
    card.hasErrorFile = state.hasErrorFile();
    card.errorFilename = state.errorFilename();
    card.jobState = state.jobState();
    return card;
}

// Tells the user of a failure of the error summary, where he pressed its button.
void tellErrorSummaryFailure(meta::ErrStatusCode status, const std::string &text)
{
    meta::UnknownErrorNotification told =
        meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(status, text));
    told.alwaysShow = true;
    meta::sendNotification(told);
}

// Opens the file with the system's default application; a failure is logged at debug level
// and told, with the file's place, so that the user can open it himself.
QCoro::Task<bool> openFile(QString path)
{
    platform::UrlLauncher &launcher = platform::urlLauncher();
    // fromLocalFile keeps characters such as "#" as part of the path; parsed as a URL, the text
    // after "#" would become a fragment.
    const bool opened = co_await launcher.launch(QUrl::fromLocalFile(path));
    if (!opened) {
        meta::debugLog().debug("Could not open " + path.toStdString());
        tellErrorSummaryFailure(meta::ErrStatusCode::unhandled, "No application opened the error summary. It was saved as " + path.toStdString() + ".");
    }
    co_return opened;
}

} // namespace

JobCard jobCardOf(const ImportJobState &state)
{
    JobCard card = commonCard(state);
    card.kind = kindOf(state);
    card.icon = state.objectTypeIcon();
    return card;
}

JobCard jobCardOf(const DownloadOfflineJobState &state)
{
    JobCard card = commonCard(state);
    card.kind = JobCardKind::DownloadOfflineData;
    // A download fills materialIcon and leaves icon at its default; an import does the reverse.
    card.materialIcon = state.objectTypeIcon();
    return card;
}

std::string jobStatusName(miravolt_api::JobStatus status)
{
    const std::string name = miravolt_api::JobStatus_Name(status);
    // Protobuf returns an empty name for a number its enum does not know, as a newer server may
    // send; an unknown 99 is then shown as "99".
    if (name.empty())
        return std::to_string(int(status));
    const std::string prefix = "JobStatus_";
    return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

CardColour progressBackground(miravolt_api::JobStatus status)
{
    switch (status) {
    case miravolt_api::JobStatus_Paused:
        return CardColour::OrangeAccent;
    case miravolt_api::JobStatus_Queued:
        return CardColour::LightBlueAccent;
    case miravolt_api::JobStatus_Invalid:
        return CardColour::Red;
    default:
        return CardColour::Grey;
    }
}

CardColour progressValueColour(const JobCard &card)
{
    if (card.kind == JobCardKind::DownloadOfflineData) {
        // The error is tested first: an InterruptedWithError download that carries an error text
        // is RedAccent, and DeepOrangeAccent without one. An import skips this block and stays
        // green even with an error.
        if (card.error)
            return CardColour::RedAccent;
        if (card.status == miravolt_api::JobStatus_Interrupted || card.status == miravolt_api::JobStatus_InterruptedWithError)
            return CardColour::DeepOrangeAccent;
    }
    return CardColour::Green;
}

CardColour cardBackground(bool selected)
{
    return selected ? CardColour::LightBlueAccent : CardColour::Transparent;
}

double cardProgress(const JobCard &card)
{
    double value = card.totalProgress;
    if (card.hasEnded && card.error) {
        const miravolt_api::JobProgressInfo &progress = card.jobState.progress();
        // The test for zero work avoids a division by zero when a job failed before it had any
        // work to count.
        value = progress.total_work() == 0 ? 0 : progress.work_done() / progress.total_work();
    }
    // Finiteness is tested first because std::clamp passes NaN through. NaN and infinity both give
    // 0, while 1.2 gives 1.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

ProgressLabel progressLabel(const JobCard &card)
{
    // Syncing goes before the percentage, so a card in either sync status shows no number.
    // Otherwise 0.1234 becomes 12.34 and is shown as "12.3%".
    if (isSyncing(card.status))
        return {true, QStringLiteral("Syncing Data...")};
    return {false, QString::number(cardProgress(card) * 100, 'f', 1) + QLatin1Char('%')};
}

bool showsPrepareImport(const JobCard &card)
{
    return card.kind == JobCardKind::GeoPackageImport && card.status == miravolt_api::JobStatus_Paused;
}

RemoveAction removeActionFor(const JobCard &card)
{
    // Tested before hasEnded, since an ended download would otherwise be sent to the import
    // tracker. The importType text decides here, not the card's kind.
    if (card.importType == "DownloadOfflineUpdate")
        return RemoveAction::DeleteDownloadOffline;
    if (card.hasEnded || card.importType == "GeoPackageImport")
        return RemoveAction::DeleteImport;
    return RemoveAction::None;
}

QCoro::Task<void> removeJob(JobCard card)
{
    const std::string jobId = card.jobId;
    // The action is worked out again from the card, so a call for a running import that may not be
    // removed does nothing.
    switch (removeActionFor(card)) {
    case RemoveAction::DeleteDownloadOffline: {
        QCoro::Task<void> deleting = downloadOfflineStatusModel().deleteDownloadOffline(jobId);
        co_await std::move(deleting);
        break;
    }
    case RemoveAction::DeleteImport: {
        QCoro::Task<void> deleting = importStatusModel().deleteImport(jobId);
        co_await std::move(deleting);
        break;
    }
    case RemoveAction::None:
        break;
    }
}

ErrorButton errorButtonFor(const JobCard &card)
{
    if (card.hasErrorFile)
        return {CardColour::RedAccent, true};
    return {CardColour::Grey, false};
}

StoragePermissionRequest setStoragePermissionRequest(StoragePermissionRequest request)
{
    // After the swap the parameter holds the former request, which is returned so that the caller
    // can put it back later.
    std::swap(storagePermission(), request);
    return request;
}

// The order of the steps matters: permission comes before any access to the disk, and the folder
// check before both the existence test and the download. A file already on disk is opened as it
// is, without asking the server again.
QCoro::Task<ErrorFileOutcome> viewErrorFile(JobCard card)
{
    if (!card.hasErrorFile)
        co_return ErrorFileOutcome::NoErrorFile;
    // A copy, kept alive across the await: the installed request may be exchanged while the user
    // is still being asked, and a coroutine lambda reads its captures from the function object
    // that holds it.
    if (const StoragePermissionRequest request = storagePermission()) {
        const bool granted = co_await request();
        if (!granted)
            co_return ErrorFileOutcome::PermissionRefused;
    }
    const bool download = card.kind == JobCardKind::DownloadOfflineData;
    const QString &folder = download ? offlineDownloadErrorSummaryDirectory() : importErrorSummaryDirectory();
    // Checked here as well as on writing, because a file that already exists is opened without
    // passing through downloadErrorFile.
    if (!liesInside(card.errorFilename, folder)) {
        meta::debugLog().debug("The error summary " + card.errorFilename.toStdString() + " lies outside its folder");
        co_return ErrorFileOutcome::OpenFailed;
    }
    if (!QFileInfo::exists(card.errorFilename)) {
        meta::Result<QString> written = meta::Result<QString>::empty();
        if (download) {
            QCoro::Task<meta::Result<QString>> writing =
                downloadOfflineStatusModel().downloadErrorFile(card.jobId, card.errorFilename);
            written = co_await std::move(writing);
        } else {
            QCoro::Task<meta::Result<QString>> writing = importStatusModel().downloadErrorFile(card.jobId, card.errorFilename);
            written = co_await std::move(writing);
        }
        // A Result without a value is no failure but means that nothing was written, so there is
        // nothing to open either.
        if (written.isFailure() || !written.value()) {
            meta::debugLog().debug("The error summary of job " + card.jobId + " could not be downloaded");
            // written.error() is null when the Result was merely empty, hence the test before its
            // message is read.
            const std::optional<std::string> why = written.error() ? written.error()->message() : std::nullopt;
            // With the reason "gone", job 7 gives "The error summary of job 7 could not be
            // downloaded: gone."; without a reason the sentence ends after "downloaded".
            tellErrorSummaryFailure(meta::ErrStatusCode::not_found, "The error summary of job " + card.jobId + " could not be downloaded" +
                                    (why && !why->empty() ? ": " + *why : std::string()) + ".");
            co_return ErrorFileOutcome::OpenFailed;
        }
    }
    QCoro::Task<bool> opening = openFile(card.errorFilename);
    const bool opened = co_await std::move(opening);
    co_return opened ? ErrorFileOutcome::Opened : ErrorFileOutcome::OpenFailed;
}

} // namespace jobs
