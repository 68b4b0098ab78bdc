/*
 * Stands in for the parts around a document that would otherwise reach jobs or the system. While a
 * FakeJobMonitors lives, code that asks for a record's job monitor gets a fake one, and the test
 * feeds it through `last` with states built by jobState(). It therefore has to exist before the
 * code under test asks for a monitor. The two recorders write to a list the test owns, which has
 * to outlive them.
 */
#pragma once

// What the document tests share: a job monitor the test feeds, the job states it emits, and
// recorders of what opening a document reaches.

#include "../document_files/transfer_test_support.h"

#include "documents/document_actions.h"

#include "platform/file_opener.h"
#include "platform/url_launcher.h"
#include "record/controller_seams.h"
#include "record/job_monitor.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <memory>
#include <string>
#include <vector>

namespace documents_testing {

using namespace document_files_testing;

// A record's job monitor whose states the test sets.
class FakeJobMonitor final : public record::JobMonitor {
public:
    using record::JobMonitor::JobMonitor;
    // Uses the base class's own setter, so the states take the ordinary path to whoever follows
    // the monitor.
    void emitStates(std::vector<miravolt_api::JobState> states) { setJobStates(std::move(states)); }
};

// Installs a factory of fake monitors, each starting with `initial`; keeps the last one made.
class FakeJobMonitors {
public:
    // Both installed functions hold `this`, so the object has to stay where it is until its
    // destructor has put the previous ones back.
    explicit FakeJobMonitors(std::vector<miravolt_api::JobState> initial = {})
        : m_previous(record::installJobMonitorFactory([this, initial](const meta::RecordKey &key) {
              auto monitor = std::make_unique<FakeJobMonitor>(key);
              // The states are set before the monitor is handed over, so its new owner finds them
              // already there.
              monitor->emitStates(initial);
              last = monitor.get();
              keys.push_back(key);
              return std::unique_ptr<record::JobMonitor>(std::move(monitor));
          })),
          m_previousStarter(record::installMonitorJob(
              [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                  // Only noted: no job runs, and the completion is not called.
                  started.emplace_back(job, key);
              }))
    {
    }
    ~FakeJobMonitors()
    {
        record::installJobMonitorFactory(std::move(m_previous));
        record::installMonitorJob(std::move(m_previousStarter));
    }

    // Not owned. It is valid only as long as the owner of that monitor keeps it.
    FakeJobMonitor *last = nullptr;
    std::vector<meta::RecordKey> keys;
    std::vector<std::pair<miravolt_api::JobKey, meta::RecordKey>> started;

private:
    record::JobMonitorFactory m_previous;
    record::JobStarter m_previousStarter;
};

// Without a status the progress message stays unset, which differs from a progress of 0 of 0. The
// result is set only for a non-empty error, whatever the status is.
inline miravolt_api::JobState jobState(miravolt_api::JobType type, std::optional<miravolt_api::JobStatus> status,
                                       double done = 0, double total = 0, const std::string &description = {},
                                       const std::string &error = {})
{
    miravolt_api::JobState state;
    state.mutable_job_key()->set_job_id("job-1");
    state.mutable_job_key()->set_job_type(type);
    if (status) {
        state.mutable_progress()->set_status(*status);
        state.mutable_progress()->set_work_done(done);
        state.mutable_progress()->set_total_work(total);
        state.mutable_progress()->set_status_description(description);
    }
    if (!error.empty())
        state.mutable_result()->mutable_error()->mutable_error()->set_value(error);
    return state;
}

class RecordingUrlLauncher final : public platform::UrlLauncher {
public:
    std::vector<std::string> *calls;
    explicit RecordingUrlLauncher(std::vector<std::string> *c) : calls(c) {}
    // Accepts any address that has a scheme.
    QCoro::Task<bool> canLaunch(QUrl url) override { co_return !url.scheme().isEmpty(); }
    QCoro::Task<bool> launch(QUrl url) override
    {
        calls->push_back("launch " + url.toString().toStdString());
        co_return true;
    }
};

class RecordingFileOpener final : public platform::FileOpener {
public:
    std::vector<std::string> *calls;
    QString answer = QStringLiteral("done");
    explicit RecordingFileOpener(std::vector<std::string> *c) : calls(c) {}
    QCoro::Task<QString> open(QString path, QString mimeType) override
    {
        calls->push_back("open " + path.toStdString() + " as " + mimeType.toStdString());
        co_return answer;
    }
};

} // namespace documents_testing
