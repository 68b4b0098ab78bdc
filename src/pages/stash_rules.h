#pragma once

// The rules of the stash list, free of widgets: what an entry's leading icon, title and
// subtitle show, the tests on its server job, the error dialog's text, and the stash
// explanation. Also the source the stash view reads: the record store's entries, errors and
// clearing, and the job monitor's jobs of a record (tests install their own).

#include "meta/keys/record_key.h"
#include "meta/results/failure.h"
#include "store/stash_entry.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pages {

bool jobCompleted(const miravolt_api::JobState &job);
// Processing, or no progress yet.
bool jobInProgress(const miravolt_api::JobState &job);
// Its result names an error.
bool jobFailed(const miravolt_api::JobState &job);

enum class StashIcon {
    None,
    JobFailed,
    JobInProgress,
    JobCompleted,
    Retrieving,
    Submitting,
    Editing,
    SavedForLater,
    WaitingForNetwork,
    ServerFailure,
    ChangeConflict,
};

// The first rule that applies: the job's state (failed, in progress, completed), the
// operation running, then the stash status.
StashIcon stashIcon(const store::StashEntryInfo &entry, const std::optional<miravolt_api::JobState> &job);

// The entry's title; else a command record's registered caption (`commandCaption` of its id);
// else its type parameter.
QString stashEntryTitle(const store::StashEntryInfo &entry,
                        const std::function<std::optional<std::string>(const std::string &id)> &commandCaption);
// "Asset 12", with ", Submitting" or ", Retrieving" while an operation runs.
QString stashEntrySubtitle(const store::StashEntryInfo &entry);
// The object page title of an object record: its title, else the key's text.
QString stashEntryPageTitle(const store::StashEntryInfo &entry);

// The error dialog's text: the stored error's, else the job's error, else "No error recorded".
QString stashErrorText(const meta::FailurePtr &stored, const std::optional<miravolt_api::JobState> &job);
inline constexpr const char *noStashErrorText = "No error recorded";
inline constexpr const char *stashDeleteQuestion = "Delete this item from the stash? Its unsaved changes will be lost.";
inline constexpr const char *emptyStashText = "All work has been saved";

// The help text of the stash page (Markdown).
QString stashExplanation();

// What the stash view reads and changes.
class StashSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // The entries, oldest first, without cleared and unmodified cached ones.
    virtual QCoro::Task<std::vector<store::StashEntryInfo>> entries() = 0;
    virtual QCoro::Task<meta::FailurePtr> error(meta::RecordKey key) = 0;
    virtual void clear(const meta::RecordKey &key) = 0;
    // The monitored jobs of the record.
    virtual std::vector<miravolt_api::JobState> jobsFor(const meta::RecordKey &key) const = 0;
    // A registered record command's caption.
    virtual std::optional<std::string> commandCaption(const std::string &id) const = 0;

Q_SIGNALS:
    void entriesChanged();
    void jobsChanged();
};

// The run's source: the record store in force, the job monitor (its jobs are matched to a
// record by the job's record key; none until the job monitor lands) and the command captions
// installed with setStashCommandCaptions.
StashSource &stashSource();
// The captions of the record commands by id that the run's source answers (the command
// registry's, installed by the client); none installed: no captions.
using StashCommandCaptions = std::function<std::optional<std::string>(const std::string &id)>;
void setStashCommandCaptions(StashCommandCaptions captions);
// Makes `source` (not owned; null: the run's) the source in force.
void installStashSource(StashSource *source);

} // namespace pages
