/*
 * Drives the Import page: start follows the tracker and begins a chain of timer ticks that ask for
 * refreshes, and stop ends both. A tap runs tapImportKind, which shows progress and awaits
 * submitImport to choose and upload a file. A successful tap leaves the progress item refreshing;
 * onTrackerUpdated completes it once the number of tracked jobs changes. The job list itself stays
 * in the tracker and is read from there on demand. The coroutines may outlive the page, so they
 * check a QPointer before using members after a wait.
 */
#include "jobs/import_page_model.h"

#include "jobs/document_import.h"
#include "jobs/import_tracker.h"

#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "meta/results/err.h"
#include "meta/runtime/progress_tracker_controller.h"
#include "meta/runtime/progress_tracker_model.h"
#include "meta/settings/unknown_error_notification.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace jobs {

namespace {

meta::Result<std::string> importCancelled()
{
    // The empty message marks a cancellation with nothing to report. As there is no value,
    // tapImportKind shows the item as failed.
    return meta::Result<std::string>(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, std::string()));
}

} // namespace

std::vector<ImportEntry> importEntries(const std::function<bool(std::string_view)> &atLeast)
{
    std::vector<ImportEntry> entries;
    // The gates are independent and the order of insertion is the order shown. A 4.2.6 server gets
    // the seven fixed kinds followed by "Retire Assets"; from 4.2.8 on, documents come first as
    // well.
    if (atLeast("4.2.8"))
        entries.push_back({QStringLiteral("Import Documents"), QStringLiteral("ImportDocument")});
    entries.insert(entries.end(), {
                                      {QStringLiteral("Import Actions"), QStringLiteral("Action")},
                                      {QStringLiteral("Import Assets"), QStringLiteral("Asset")},
                                      {QStringLiteral("Import Defects"), QStringLiteral("Defect")},
                                      {QStringLiteral("Import Asset Inspections"), QStringLiteral("AssetInspection")},
                                      {QStringLiteral("Import Requests"), QStringLiteral("Request")},
                                      {QStringLiteral("Import Log Books"), QStringLiteral("LogBook")},
                                      {QStringLiteral("Import a GeoPackage"), QStringLiteral("GeoPackageImport")},
                                  });
    if (atLeast("4.2.5"))
        entries.push_back({QStringLiteral("Retire Assets"), QStringLiteral("RetireAssets")});
    return entries;
}

std::vector<ImportEntry> importEntries()
{
    return importEntries([](std::string_view version) { return api::equalOrNewerThanApiVersion(version); });
}

QString importFileExtension(const QString &kind)
{
    if (kind == QStringLiteral("GeoPackageImport"))
        return QStringLiteral(".gpkg");
    if (kind == QStringLiteral("ImportDocument"))
        return QStringLiteral(".zip");
    // Every other kind falls through to CSV, including "RetireAssets".
    return QStringLiteral(".csv");
}

std::shared_ptr<const AddImportParameters> importParametersFor(const QString &kind, const QString &path)
{
    // Null tells submitImport to take the document path, which has its own size check and upload.
    if (kind == QStringLiteral("ImportDocument"))
        return nullptr;
    if (kind == QStringLiteral("GeoPackageImport"))
        return std::make_shared<AddGeoPackageImportParameters>(path);
    if (kind == QStringLiteral("RetireAssets"))
        return std::make_shared<AddRetireAssetsImportParameters>(path);
    // The kind itself is passed on as a parameter of the CSV import, so its spelling matters
    // beyond this page.
    return std::make_shared<AddCsvImportParameters>(kind, path);
}

std::vector<std::string> toggledSelection(const std::vector<std::string> &selected, const std::vector<std::string> &all)
{
    // A partial selection is cleared, not completed: with 2 of 5 jobs selected the first toggle
    // gives none, the next all 5.
    if (!selected.empty())
        return {};
    return all;
}

ImportListKey importListKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only Ctrl is tested, so further modifiers do not prevent a match.
    if (key == Qt::Key_A && modifiers.testFlag(Qt::ControlModifier))
        return ImportListKey::toggleSelection;
    if (key == Qt::Key_Delete)
        return ImportListKey::deleteSelected;
    return ImportListKey::none;
}

ImportPageModel::ImportPageModel(QObject *parent)
    : QObject(parent)
    , m_progressController(std::make_unique<meta::ProgressTrackerController>())
    , m_progressModel(std::make_unique<meta::ProgressTrackerModel>(*m_progressController))
    , m_importCall(addImportCommand)
{
}

ImportPageModel::~ImportPageModel()
{
    // Ticks and tracker updates end before the progress objects go. The progress model is disposed
    // before the controller it was built on.
    stop();
    m_progressModel->dispose();
    m_progressController->dispose();
}

void ImportPageModel::start()
{
    // The flag is never cleared, so a model that was stopped cannot be started again.
    if (m_started)
        return;
    m_started = true;
    // Taken before listening, so jobs already tracked do not look like a newly added import.
    m_count = importStatusModel().states().size();
    m_following = importStatusStoreToken.listen(this, [this] { onTrackerUpdated(); });
    refreshImportJobStates.dispatch();
    m_timer = meta::runAfter(kImportPageTick, this, [this] { tick(); });
}

void ImportPageModel::stop()
{
    // Safe to repeat: the timer may be unset, and disconnecting an unset or already ended
    // connection has no effect.
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    QObject::disconnect(m_following);
}

void ImportPageModel::tick()
{
    refreshImportJobStates.dispatch();
    // Each timer fires once, so the tick arms the next one. It does not wait for the refresh it
    // has just asked for.
    m_timer = meta::runAfter(kImportPageTick, this, [this] { tick(); });
    // Loaded means that the first tick has passed, not that a refresh has finished. Later ticks
    // emit nothing themselves; further signals come from the tracker.
    if (!m_loaded) {
        m_loaded = true;
        Q_EMIT changed();
    }
}

void ImportPageModel::onTrackerUpdated()
{
    const std::size_t count = importStatusModel().states().size();
    // A change of the count, say from 3 to 4, ends the refreshing state that tapImportKind left
    // behind. Updates that only alter existing jobs leave the progress item alone.
    if (count != m_count) {
        m_progressController->setStatus(kSubmitImportKey, meta::ProgressStatus::success);
        m_count = count;
    }
    Q_EMIT changed();
}

std::vector<ImportJobStatePtr> ImportPageModel::states() const
{
    return importStatusModel().states();
}

std::vector<std::string> ImportPageModel::jobIds() const
{
    std::vector<std::string> ids;
    for (const ImportJobStatePtr &state : importStatusModel().states())
        if (std::find(ids.begin(), ids.end(), state->jobId()) == ids.end())
            ids.push_back(state->jobId());
    return ids;
}

QCoro::Task<void> ImportPageModel::tapImportKind(QString kind, FileChoice choose)
{
    QPointer<ImportPageModel> self(this);
    m_progressController->setStatus(kSubmitImportKey, meta::ProgressStatus::refreshing, kImportingTasks, false);
    QCoro::Task<meta::Result<std::string>> submitting = submitImport(std::move(kind), std::move(choose));
    const meta::Result<std::string> outcome = co_await std::move(submitting);
    // The page may have been closed during the file choice or upload, and its progress controller
    // with it.
    if (!self)
        co_return;
    // Having no value covers a cancelled choice, an oversized zip and a failed upload alike.
    if (!outcome.value())
        m_progressController->setStatus(kSubmitImportKey, meta::ProgressStatus::failed, kNoFileSelected, false);
    else
        m_progressController->setStatus(kSubmitImportKey, meta::ProgressStatus::refreshing, kImportAdded, false);
}

QCoro::Task<meta::Result<std::string>> ImportPageModel::submitImport(QString kind, FileChoice choose)
{
    QPointer<ImportPageModel> self(this);
    // Drops the leading dot, as FileChoice expects bare extensions: ".gpkg" becomes "gpkg".
    QString extension = importFileExtension(kind).mid(1);
    QCoro::Task<std::optional<QString>> choosing = choose(QStringList{extension});
    const std::optional<QString> path = co_await std::move(choosing);
    // The model is checked first because the code below reads its members. An empty path counts as
    // no choice.
    if (!self || !path || path->isEmpty())
        co_return importCancelled();
    if (std::shared_ptr<const AddImportParameters> parameters = importParametersFor(kind, *path)) {
        // A local copy keeps the callable alive in the coroutine's frame even if the model is
        // destroyed during the upload. No member is used after that wait, so no second check of
        // self is needed.
        const ImportCall call = m_importCall;
        QCoro::Task<meta::Result<std::string>> uploading = call(std::move(parameters));
        meta::Result<std::string> outcome = co_await std::move(uploading);
        // The progress item only says "no file selected": what went wrong is told as well.
        if (outcome.isFailure() && outcome.error() && !outcome.error()->message().value_or("").empty())
            meta::sendNotification(meta::UnknownErrorNotification::of(outcome.error()));
        co_return outcome;
    }
    // A zip of exactly the limit is still accepted. The check comes before sending, so an
    // oversized file is never uploaded.
    if (QFileInfo(*path).size() > kMaxDocumentZipSize) {
        api::sendInfoNotification({QString::fromUtf8(kZipTooLarge)});
        m_progressController->setStatus(kSubmitImportKey, meta::ProgressStatus::failed);
        co_return importCancelled();
    }
    // The upload may outlast the page, so it gets a guarded pointer that turns null when the
    // controller is destroyed.
    QPointer<meta::ProgressTrackerController> progress(m_progressController.get());
    QCoro::Task<meta::Result<std::string>> sending = sendDataToServer(*path, progress, m_documentCall);
    co_return co_await std::move(sending);
}

void ImportPageModel::deleteJobs(const std::vector<std::string> &jobIds)
{
    for (const std::string &id : jobIds) {
        // Not awaited: the tracker tells its listeners when the server has removed the job.
        QCoro::Task<void> deleting = importStatusModel().deleteImport(id);
        Q_UNUSED(deleting);
    }
    // Emitted once for the whole batch, without waiting for the server's answers.
    Q_EMIT changed();
}

QCoro::Task<void> ImportPageModel::refresh()
{
    QCoro::Task<void> waiting = importStatusModel().waitForRefreshedImportJobStates();
    // No member is touched after the wait, so no guard is needed here.
    co_await std::move(waiting);
}

} // namespace jobs

#include "moc_import_page_model.cpp"
