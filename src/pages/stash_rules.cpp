/*
 * Decides what the stash list shows for an entry and supplies the source it reads from. Three
 * tests on a job's progress and result feed stashIcon and stashErrorText, while the title and
 * subtitle functions work from the entry and, for commands, a caption lookup passed in.
 * stashSource() hands out the installed source if there is one, otherwise a single object built on
 * first use that passes on the signals of the record store and the job monitor. Two settings
 * shared across the file steer this: the installed source pointer and the caption function.
 */
#include "pages/stash_rules.h"

#include "lists/job_monitor_store.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "store/record_store.h"

namespace pages {

using meta::StashItemOperationStatus;
using meta::StashItemStatus;

bool jobCompleted(const miravolt_api::JobState &job)
{
    return job.has_progress() && job.progress().status() == miravolt_api::JobStatus_Completed;
}

bool jobInProgress(const miravolt_api::JobState &job)
{
    // A job without progress passes this test even when its result carries an error, so stashIcon
    // asks jobFailed first.
    return !job.has_progress() || job.progress().status() == miravolt_api::JobStatus_Processing;
}

bool jobFailed(const miravolt_api::JobState &job)
{
    // Both error levels must be set and the text must not be empty: a job whose error has no text
    // does not count as failed.
    return job.has_result() && job.result().has_error() && job.result().error().has_error() &&
           !job.result().error().error().value().empty();
}

StashIcon stashIcon(const store::StashEntryInfo &entry, const std::optional<miravolt_api::JobState> &job)
{
    // The order matters because the tests overlap: a job with an error and no progress passes both
    // jobFailed and jobInProgress, and has to show as failed. A job with some other status passes
    // none of them and falls through to the entry's own state.
    if (job) {
        if (jobFailed(*job))
            return StashIcon::JobFailed;
        if (jobInProgress(*job))
            return StashIcon::JobInProgress;
        if (jobCompleted(*job))
            return StashIcon::JobCompleted;
    }
    if (entry.opStatus)
        return *entry.opStatus == StashItemOperationStatus::Retrieving ? StashIcon::Retrieving : StashIcon::Submitting;
    switch (entry.status) {
    case StashItemStatus::NotStashed: return StashIcon::Editing;
    case StashItemStatus::SavedModifiedForLater: return StashIcon::SavedForLater;
    case StashItemStatus::PendingNetworkConnectivity: return StashIcon::WaitingForNetwork;
    case StashItemStatus::BusinessRuleViolationOrServerFailure: return StashIcon::ServerFailure;
    case StashItemStatus::ChangeConflict: return StashIcon::ChangeConflict;
    default: return StashIcon::None;
    }
}

QString stashEntryTitle(const store::StashEntryInfo &entry,
                        const std::function<std::optional<std::string>(const std::string &id)> &commandCaption)
{
    if (entry.title && !entry.title->empty())
        return QString::fromStdString(*entry.title);
    // For a command the id is the lookup key and also the fallback when no caption is found.
    const std::string &id = entry.recordKey.typeParameter();
    if (entry.recordKey.type() == meta::RecordType::Command && commandCaption)
        if (std::optional<std::string> caption = commandCaption(id))
            return QString::fromStdString(*caption);
    return QString::fromStdString(id);
}

QString stashEntrySubtitle(const store::StashEntryInfo &entry)
{
    const miravolt_api::ObjectKey &key = entry.recordKey.objectKey();
    std::string text = meta::objectTypeName(key.objecttype()) + " " + meta::objectKeyIdString(key).value_or("");
    if (entry.opStatus)
        text += ", " + meta::stashItemOperationStatusName(*entry.opStatus);
    return QString::fromStdString(text);
}

QString stashEntryPageTitle(const store::StashEntryInfo &entry)
{
    if (entry.title)
        return QString::fromStdString(*entry.title);
    return QString::fromStdString(meta::objectKeyString(entry.recordKey.objectKey()));
}

QString stashErrorText(const meta::FailurePtr &stored, const std::optional<miravolt_api::JobState> &job)
{
    if (stored)
        return QString::fromStdString(stored->toString());
    // jobFailed has already checked that each level read here is set and that the text is not
    // empty.
    if (job && jobFailed(*job))
        return QString::fromStdString(job->result().error().error().value());
    return QString::fromLatin1(noStashErrorText);
}

QString stashExplanation()
{
    return QStringLiteral("Your Stash is a place to hold/store things when going about your workday. \n"
                          "        \n"
                          "It contains:\n"
                          "- items you are working on (unsaved changes)\n"
                          "- receipts and tracking information for items that you have sent (items queued or in "
                          "progress)\n"
                          "- items that have been \"returned\" to you (think errors and change conflicts)\n");
}

namespace {

// The record store and the job monitor of the run.
class RunStashSource final : public StashSource {
public:
    RunStashSource()
    {
        // Signal is connected to signal, so a view listens to the source alone and need not know
        // the stores behind it.
        connect(&store::RecordStore::instance(), &meta::StoreBase::changed, this, &StashSource::entriesChanged);
        connect(&lists::jobMonitorStore(), &lists::JobMonitorStore::changed, this, &StashSource::jobsChanged);
    }

    QCoro::Task<std::vector<store::StashEntryInfo>> entries() override
    {
        co_return co_await store::RecordStore::instance().index(true);
    }
    QCoro::Task<meta::FailurePtr> error(meta::RecordKey key) override
    {
        // The key was taken by value, so it lives in the coroutine's frame and does not depend on
        // the caller's copy.
        co_return co_await store::RecordStore::instance().getError(std::move(key));
    }
    void clear(const meta::RecordKey &key) override { store::clearRecordState.dispatch(key); }
    // The job monitor does not tell jobs by record yet.
    std::vector<miravolt_api::JobState> jobsFor(const meta::RecordKey &) const override { return {}; }
    std::optional<std::string> commandCaption(const std::string &id) const override;
};

StashSource *g_installed = nullptr;

StashCommandCaptions &installedCaptions()
{
    // Built at the first call, so captions can be set before or after the run's source exists.
    static StashCommandCaptions captions;
    return captions;
}

std::optional<std::string> RunStashSource::commandCaption(const std::string &id) const
{
    const StashCommandCaptions &captions = installedCaptions();
    // Calling an empty std::function throws, hence the test before the call.
    return captions ? captions(id) : std::nullopt;
}

} // namespace

StashSource &stashSource()
{
    if (g_installed)
        return *g_installed;
    static RunStashSource run;
    return run;
}

void setStashCommandCaptions(StashCommandCaptions captions)
{
    installedCaptions() = std::move(captions);
}

void installStashSource(StashSource *source)
{
    // A view connects to the source in force when it is built but calls stashSource() anew for
    // each read, so install before creating views. As the pointer is not owned, install null
    // before the source is destroyed.
    g_installed = source;
}

} // namespace pages

#include "moc_stash_rules.cpp"
