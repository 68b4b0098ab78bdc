#pragma once

// What a record controller needs of the libraries above it: the object's job monitor, the
// field commands that react to changed fields, the selection of a list page and the screen
// it was built on. Each is declared here and filled in by the library that owns it; the
// defaults do nothing.

#include "meta/keys/record_key.h"
#include "meta/metadata/field.h"
#include "meta/values/value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meta {
class FieldState;
}

namespace miravolt_api {
class FindQuery;
class RecordSet;
}

namespace record {

// The server job of one record that has not finished yet (record/job_monitor.h).
class JobMonitor;

using JobMonitorFactory = std::function<std::unique_ptr<JobMonitor>(const meta::RecordKey &key)>;
// The monitor of `key`: the installed factory's, else one that never sees a job.
std::unique_ptr<JobMonitor> makeJobMonitor(const meta::RecordKey &key);
// Returns the previous factory; an empty one restores the default.
JobMonitorFactory installJobMonitorFactory(JobMonitorFactory factory);

// One job the monitor follows, as its completion callback receives it (record/job_monitor.h).
struct MonitoredJob;
// Called once with the job when it has ended; it then takes the place of everything else the
// monitor does at a job's end (no result stored, no notification, no clearing).
using JobCompletion = std::function<void(const MonitoredJob &job)>;

// Starts following a server job for the record it was started for (an object record or a
// command form), optionally with a completion callback. The jobs library installs the real
// monitor; the default prints the job.
using JobStarter =
    std::function<void(const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, JobCompletion onCompleted)>;
void monitorJob(const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, JobCompletion onCompleted = {});
// Returns the previous starter; an empty one restores the default.
JobStarter installMonitorJob(JobStarter starter);

class UiContext;

// Runs the send-e-mail command for a saved action or request in the screen it was saved
// from; started, not awaited. The default starts api::sendEmailForActionOrRequestOrReport
// (the record command "send_email"); tests install a recorder.
using EmailSender = std::function<void(const miravolt_api::ObjectKey &key, UiContext *context)>;
void sendEmailForActionOrRequest(const miravolt_api::ObjectKey &key, UiContext *context);
// Returns the previous sender; an empty one restores the default.
EmailSender installEmailSender(EmailSender sender);

// One attribute a field command applies to; object type ObjectType_None with path "_._"
// stands for every field.
struct FieldCommandAttribute {
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::string path;

    static FieldCommandAttribute wildcard() { return {miravolt_api::ObjectType_None, "_._"}; }
    bool isWildcard() const { return objectType == miravolt_api::ObjectType_None && path == "_._"; }
};

// What a record controller uses of one field command.
struct FieldCommandEntry {
    std::string id;
    std::vector<FieldCommandAttribute> attributes;
    // The command asks before an input starts editing the field.
    bool hasIntentToChange = false;
    // Runs the command for a changed field; may be empty. It is started, not awaited.
    std::function<void(UiContext *context, std::shared_ptr<meta::FieldState> field)> run;
    // Receives the changed field's current value; may be empty.
    std::function<void(const meta::ValuePtr &value)> capture;
};

// The field commands in registry order; copies share the list until one of them is changed.
class FieldCommandRegistry {
public:
    FieldCommandRegistry() = default;
    explicit FieldCommandRegistry(std::shared_ptr<const std::vector<FieldCommandEntry>> entries)
        : m_entries(std::move(entries))
    {
    }

    const std::vector<FieldCommandEntry> &entries() const;
    void add(FieldCommandEntry entry) &;
    void clear() & { m_entries.reset(); }

private:
    std::shared_ptr<const std::vector<FieldCommandEntry>> m_entries;
};

// The field commands of the run, asked anew at every changed field: the installed provider's
// (the command framework's registry, which follows the server extensions); none installed: no
// commands.
using FieldCommandRegistryProvider = std::function<FieldCommandRegistry()>;
FieldCommandRegistry fieldCommandRegistry();
// Installs `provider` (none: no commands) and answers the previous one.
FieldCommandRegistryProvider setFieldCommandRegistryProvider(FieldCommandRegistryProvider provider);

// Whether `command` applies to `field`: it names the wildcard, or an attribute of the field
// attribute's path and object type.
bool selectFieldCommand(const FieldCommandEntry &command, const meta::Field &field);
// The first applicable command, in registry order, with an intent-to-change test; null
// without one.
const FieldCommandEntry *selectIntentToChangeFieldCommand(const FieldCommandRegistry &registry, const meta::Field &field);
// The first applicable command, in registry order, with a capture function; null without one.
const FieldCommandEntry *selectOnCaptureFieldCommand(const FieldCommandRegistry &registry, const meta::Field &field);

// The selection of a list page, as the task panel of a multiple selection uses it. The lists
// library provides its selection controller under this type.
class SelectionSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The type the selected keys are taken as.
    virtual miravolt_api::ObjectType initializeObjectType() const = 0;
    // The selected ids as "[12, 57]".
    virtual std::string stringContainingSelectedObjectIDs() const = 0;
    // The type of the rows the page shows (a record's sub-tab, a list); ObjectType_None
    // when it shows no list.
    virtual miravolt_api::ObjectType currentPageObjectType() const { return miravolt_api::ObjectType_None; }
    virtual bool hasSelectedKeys() const { return false; }
    // The page's current filter; none without one.
    virtual std::optional<miravolt_api::Filter> currentFilter() const { return std::nullopt; }
    // The ticked keys, in the order they were ticked.
    virtual std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const { return {}; }
    // The key a command sends for each ticked key (a row's server key), in the same order.
    virtual std::vector<miravolt_api::ObjectKey> apiKeysForSelection() const { return selectedObjectKeys(); }
    // Unticks every key (a command done on the selection).
    virtual void clearSelection() {}
    // Reloads the list that shows the selection, with its refresh indicator; nothing when the
    // selection knows no list.
    virtual void refreshList() {}
    // The record set of the list's current page; null until it is loaded.
    virtual std::shared_ptr<const miravolt_api::RecordSet> recordSet() const { return nullptr; }
    // Drops the record set of the list's current page and goes back to page 1 (a new run of
    // the list's query); answers the page number.
    virtual int restartPaging() { return 1; }
    // The find query of the list's current page; null without one.
    virtual std::shared_ptr<const miravolt_api::FindQuery> currentFindQuery() const { return nullptr; }

Q_SIGNALS:
    // At every change of the selection, the page's type or its filter.
    void selectionChanged();
};

// The place on screen a record controller was created in: a QObject in the page's tree,
// where the controller finds what the page provides (meta::find). Screens implement the
// operations; the defaults print what they were asked and do nothing.
class UiContext : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the object page of `key` titled `title`, in place of the current page when
    // `replace` is set.
    virtual void showObject(const std::string &title, const meta::RecordKey &key, bool replace);
    // Closes the tab of the page navigation the context is in.
    virtual void closeCurrentTab();
    // A message with one button per action, in order; completes when the dialog closes.
    // A button closes the dialog first, then runs its action.
    using DialogAction = std::pair<std::string, std::function<void()>>;
    virtual QCoro::Task<void> displayOptions(std::string message, std::vector<DialogAction> actions = {},
                                             bool barrierDismissible = true);
};

} // namespace record
