/*
 * Connects record controllers to services that other libraries install at run time: job monitors,
 * job following, e-mail sending and field commands. Each service has one process-wide slot; a call
 * uses what is installed there and otherwise a default. Installing returns the previous occupant,
 * so a caller can put it back later. The rest decides when a job has ended, which record it
 * belongs to and which field command applies to a field, and gives UiContext its printing
 * defaults.
 */
#include "record/controller_seams.h"
#include "record/job_monitor.h"

#include "api/helpers/send_email_command.h"
#include "meta/log/console.h"
#include "wire/forms/message_equality.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace record {

JobMonitor::JobMonitor(meta::RecordKey recordKey, QObject *parent) : QObject(parent), m_recordKey(std::move(recordKey))
{
}

JobMonitor::~JobMonitor() = default;

void JobMonitor::dispose()
{
    // From here on the setters neither store nor signal, so a late job update changes nothing; the
    // last values stay readable.
    m_disposed = true;
}

void JobMonitor::setValue(std::optional<miravolt_api::JobState> value)
{
    if (m_disposed)
        return;
    m_value = std::move(value);
    Q_EMIT changed();
}

void JobMonitor::setJobStates(std::vector<miravolt_api::JobState> states)
{
    if (m_disposed)
        return;
    m_jobStates = std::move(states);
    Q_EMIT changed();
}

void JobMonitor::setValueAndJobStates(std::optional<miravolt_api::JobState> value,
                                      std::vector<miravolt_api::JobState> states)
{
    if (m_disposed)
        return;
    // Both members are stored before the one signal, so a listener never sees the new value beside
    // the old list, as it could with setValue followed by setJobStates.
    m_value = std::move(value);
    m_jobStates = std::move(states);
    Q_EMIT changed();
}

bool isEndJobStatus(miravolt_api::JobStatus status)
{
    // Defined by exclusion: a status outside these three counts as ended, SyncPending included.
    return status != miravolt_api::JobStatus_Scheduled && status != miravolt_api::JobStatus_Queued &&
           status != miravolt_api::JobStatus_Processing;
}

bool isEndState(const miravolt_api::JobState &state)
{
    // A result ends the job whatever its progress says. Without a progress message, protobuf
    // answers the default instance, whose status is the enum's default.
    return state.has_result() || isEndJobStatus(state.progress().status());
}

MonitoredJob MonitoredJob::started(miravolt_api::JobKey jobKey, meta::RecordKey recordKey, JobCompletion onCompleted)
{
    // The key is copied into the state before it is moved into the job below; the order matters.
    miravolt_api::JobState state;
    *state.mutable_job_key() = jobKey;
    return MonitoredJob{std::move(jobKey), std::move(recordKey), std::move(state), std::move(onCompleted)};
}

MonitoredJob MonitoredJob::withState(miravolt_api::JobState received) const
{
    return MonitoredJob{jobKey, recordKey, std::move(received), onCompleted};
}

// Ended is not the same as succeeded: a state with a result but status Processing has ended, yet
// gives false here. Status Completed gives true even without a result.
bool MonitoredJob::ok() const
{
    const miravolt_api::JobStatus status = state.progress().status();
    return isEndState(state) &&
           (status == miravolt_api::JobStatus_Completed || status == miravolt_api::JobStatus_SyncPending);
}

namespace {

bool sameOptionalKey(const std::optional<miravolt_api::ObjectKey> &a, const std::optional<miravolt_api::ObjectKey> &b)
{
    // Two absent keys are equal, one absent key is a mismatch; past this check both can be
    // dereferenced.
    if (!a || !b)
        return !a && !b;
    return wire::messagesEqual(*a, *b);
}

} // namespace

// An empty typeParameter argument matches any job, but not the reverse: asking for "a" does not
// match a job whose own parameter is empty.
bool MonitoredJob::matchesRecord(const miravolt_api::ObjectKey &objectKey, const std::string &typeParameter,
                                 const std::optional<miravolt_api::ObjectKey> &objectKey2,
                                 const std::optional<miravolt_api::ObjectKey> &parentObjectKey) const
{
    return wire::messagesEqual(recordKey.objectKey(), objectKey) && sameOptionalKey(recordKey.objectKey2(), objectKey2) &&
           sameOptionalKey(recordKey.parentObjectKey(), parentObjectKey) &&
           (typeParameter.empty() || typeParameter == recordKey.typeParameter());
}

bool MonitoredJob::matchesRecord(const meta::RecordKey &key) const
{
    return matchesRecord(key.objectKey(), key.typeParameter(), key.objectKey2(), key.parentObjectKey());
}

namespace {

JobMonitorFactory &installedJobMonitorFactory()
{
    // Created at first use, so a factory can be installed even during static initialization of
    // another source file. The other slots work the same way.
    static JobMonitorFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<JobMonitor> makeJobMonitor(const meta::RecordKey &key)
{
    if (const auto &factory = installedJobMonitorFactory())
        return factory(key);
    return std::make_unique<JobMonitor>(key);
}

JobMonitorFactory installJobMonitorFactory(JobMonitorFactory factory)
{
    JobMonitorFactory previous = std::move(installedJobMonitorFactory());
    // A moved-from std::function has an unspecified value, so the slot must be assigned again at
    // once, even with an empty factory.
    installedJobMonitorFactory() = std::move(factory);
    return previous;
}

namespace {

JobStarter &installedJobStarter()
{
    static JobStarter starter;
    return starter;
}

EmailSender &installedEmailSender()
{
    static EmailSender sender;
    return sender;
}

} // namespace

void monitorJob(const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, JobCompletion onCompleted)
{
    if (const auto &starter = installedJobStarter()) {
        starter(job, recordKey, std::move(onCompleted));
        return;
    }
    // With no starter installed, onCompleted is dropped without being called.
    meta::consolePrint("monitorJob(" + job.job_id() + ", " + recordKey.toString() + ") has no job monitor here");
}

JobStarter installMonitorJob(JobStarter starter)
{
    JobStarter previous = std::move(installedJobStarter());
    installedJobStarter() = std::move(starter);
    return previous;
}

void sendEmailForActionOrRequest(const miravolt_api::ObjectKey &key, UiContext *context)
{
    if (const auto &sender = installedEmailSender()) {
        sender(key, context);
        return;
    }
    // The send-e-mail record command, started and not awaited.
    api::sendEmailForActionOrRequestOrReport(key, context);
}

EmailSender installEmailSender(EmailSender sender)
{
    EmailSender previous = std::move(installedEmailSender());
    installedEmailSender() = std::move(sender);
    return previous;
}

namespace {

FieldCommandRegistryProvider &installedFieldCommandProvider()
{
    static FieldCommandRegistryProvider provider;
    return provider;
}

} // namespace

const std::vector<FieldCommandEntry> &FieldCommandRegistry::entries() const
{
    static const std::vector<FieldCommandEntry> none;
    return m_entries ? *m_entries : none;
}

// Copies the list before appending, since other registries may share it. If A holds two entries
// and B is a copy, adding to B gives B three and leaves A with two.
void FieldCommandRegistry::add(FieldCommandEntry entry) &
{
    auto next = m_entries ? std::make_shared<std::vector<FieldCommandEntry>>(*m_entries)
                          : std::make_shared<std::vector<FieldCommandEntry>>();
    next->push_back(std::move(entry));
    m_entries = std::move(next);
}

// Returned by value: keep the registry in a variable while using its entries or a pointer selected
// from them.
FieldCommandRegistry fieldCommandRegistry()
{
    const FieldCommandRegistryProvider &provider = installedFieldCommandProvider();
    return provider ? provider() : FieldCommandRegistry();
}

FieldCommandRegistryProvider setFieldCommandRegistryProvider(FieldCommandRegistryProvider provider)
{
    return std::exchange(installedFieldCommandProvider(), std::move(provider));
}

bool selectFieldCommand(const FieldCommandEntry &command, const meta::Field &field)
{
    const auto &attribute = *field.attribute();
    for (const FieldCommandAttribute &a : command.attributes) {
        // Path and object type must both match; the same path on another type does not count. A
        // command without attributes applies to no field.
        if (a.isWildcard() || (a.path == attribute.path() && a.objectType == attribute.objectType()))
            return true;
    }
    return false;
}

const FieldCommandEntry *selectIntentToChangeFieldCommand(const FieldCommandRegistry &registry, const meta::Field &field)
{
    for (const FieldCommandEntry &command : registry.entries()) {
        if (command.hasIntentToChange && selectFieldCommand(command, field))
            return &command;
    }
    return nullptr;
}

const FieldCommandEntry *selectOnCaptureFieldCommand(const FieldCommandRegistry &registry, const meta::Field &field)
{
    for (const FieldCommandEntry &command : registry.entries()) {
        if (command.capture && selectFieldCommand(command, field))
            return &command;
    }
    return nullptr;
}

void UiContext::showObject(const std::string &title, const meta::RecordKey &key, bool replace)
{
    meta::consolePrint("showObject(" + title + ", " + key.toString() + (replace ? ", replace" : "") +
                       ") has no page navigation here");
}

void UiContext::closeCurrentTab()
{
    meta::consolePrint("closeCurrentTab() has no page navigation here");
}

QCoro::Task<void> UiContext::displayOptions(std::string message, std::vector<DialogAction> actions, bool barrierDismissible)
{
    (void)actions;
    (void)barrierDismissible;
    meta::consolePrint("displayOptions(" + message + ") has no dialog here");
    // Completes without running an action, so an awaiting caller goes on as if no button had been
    // chosen.
    co_return;
}

} // namespace record

#include "moc_controller_seams.cpp"

#include "moc_job_monitor.cpp"
