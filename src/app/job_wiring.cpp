#include "app/job_wiring.h"

#include "explorers/code_editor_page.h"
#include "jobs/pages/start_condition_recalculation.h"

#include "jobs/download_csv_errors_file_command.h"
#include "jobs/job_monitor.h"
#include "jobs/pages/job_monitor_scope.h"
#include "jobs/job_monitor_store.h"
#include "jobs/pending_download_jobs.h"
#include "lists/job_monitor_store.h"
#include "admin/settings_page.h"
#include "api/network/network_status.h"
#include "pages/stash_rules.h"
#include "record/controller_seams.h"
#include "shell/views/shell_hooks.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/scaffold/response_time_indicator_hook.h"

namespace app {

namespace {

// The lists' view of the monitor: the jobs of a type.
class ListedJobs final : public lists::JobMonitorStore {
public:
    ListedJobs()
    {
        connect(&jobs::jobMonitorStore(), &meta::StoreBase::changed, this, &lists::JobMonitorStore::changed);
    }
    std::vector<miravolt_api::JobState> forType(miravolt_api::JobType type) const override
    {
        return jobs::jobMonitorStore().forType(type);
    }
};

// The stash page's source in force, with the monitor's jobs of each record.
class StashWithJobs final : public pages::StashSource {
public:
    explicit StashWithJobs(pages::StashSource &inner)
        : m_inner(inner)
    {
        connect(&inner, &pages::StashSource::entriesChanged, this, &pages::StashSource::entriesChanged);
        connect(&jobs::jobMonitorStore(), &meta::StoreBase::changed, this, &pages::StashSource::jobsChanged);
    }
    QCoro::Task<std::vector<store::StashEntryInfo>> entries() override { return m_inner.entries(); }
    QCoro::Task<meta::FailurePtr> error(meta::RecordKey key) override { return m_inner.error(std::move(key)); }
    void clear(const meta::RecordKey &key) override { m_inner.clear(key); }
    std::vector<miravolt_api::JobState> jobsFor(const meta::RecordKey &key) const override
    {
        return jobs::jobMonitorStore().forObject(key);
    }
    std::optional<std::string> commandCaption(const std::string &id) const override
    {
        return m_inner.commandCaption(id);
    }

private:
    pages::StashSource &m_inner;
};

} // namespace

void installJobMonitor()
{
    record::installMonitorJob(
        [](const miravolt_api::JobKey &job, const meta::RecordKey &recordKey, record::JobCompletion onCompleted) {
            jobs::monitorJob(job, recordKey, std::move(onCompleted));
        });
    static ListedJobs listed;
    lists::installJobMonitorStore(&listed);
    static StashWithJobs stash(pages::stashSource());
    pages::installStashSource(&stash);
    // The search page's pass over the download jobs left from an earlier run.
    shell::ShellHooks hooks = shell::ShellHooks::current();
    hooks.checkPendingOfflineJobs = jobs::getSyncPendingJobProcess;
    shell::ShellHooks::install(std::move(hooks));
    // Every record controller and document tile follows the running job of its record from its
    // creation until it is disposed (the listener below keeps the monitor on the store).
    record::installJobMonitorFactory([](const meta::RecordKey &key) -> std::unique_ptr<record::JobMonitor> {
        auto monitor = std::make_unique<jobs::JobMonitorForObject>(key);
        monitor->addListener([] {});
        return monitor;
    });
    // A notification scope with a record or a job shows the job's banner over its content.
    widgets::setJobMonitorWrapper([](QWidget *parent, const widgets::ScopeContent &content,
                                     const std::optional<meta::RecordKey> &recordKey,
                                     const std::optional<miravolt_api::JobKey> &jobKey) -> QWidget * {
        if (!recordKey && !jobKey)
            return content(parent);
        return new jobs_pages::JobMonitorScope(content, recordKey, jobKey, parent);
    });
    // The status strips start with the response-time indicator; failures read "offline" while
    // the API host is unreachable.
    widgets::setResponseTimeIndicatorFactory([](QWidget *parent) { return admin::responseTimeIndicator(parent); });
    api::installApiHostConnectedTest();
    // "View Error" of a job's error dialog fetches the job's rejected rows.
    widgets::setJobErrorsDownloader(
        [](miravolt_api::JobKey key) { return jobs::downloadCsvErrorsFileCommand(key.job_id()); });
    // A scope's job that ended well has no error list: later errors there offer no "View Error".
    widgets::setJobEndWatcher(
        [](QObject *context, const miravolt_api::JobKey &key, std::function<void()> endedWell) {
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = jobs::jobMonitorStoreToken.listen(context, [key, endedWell, connection] {
                const std::optional<jobs::MonitoredJob> job = jobs::jobMonitorStore().job(key);
                if (job && job->ok() && job->state.progress().status() == miravolt_api::JobStatus_Completed) {
                    QObject::disconnect(*connection);
                    endedWell();
                }
            });
        });
    // The code editor shows "Re-Calculating Condition..." while a recalculation processes.
    explorers::setConditionRecalculationStrip(
        [](QWidget *parent) -> QWidget * { return new jobs_pages::StartConditionRecalculation(parent); });
}

} // namespace app
