#pragma once

// The job monitor of one record, declared apart from the other controller seams: its state
// is a job message, whose header pulls in most of the offline data messages.

#include "record/controller_seams.h"

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QObject>

#include <optional>
#include <vector>

namespace record {

// Whether a job in this status has ended: every status but Scheduled, Queued and Processing
// (a progress without status reads Unknown, which has ended).
bool isEndJobStatus(miravolt_api::JobStatus status);
// Whether the job has ended: it carries a result, else its progress status has ended.
bool isEndState(const miravolt_api::JobState &state);

// One job the monitor follows: the job, the record it runs on behalf of, the last state the
// server reported (until the first answer, a state holding only the job key) and the optional
// completion callback. Immutable: every answer replaces it.
struct MonitoredJob {
    miravolt_api::JobKey jobKey;
    meta::RecordKey recordKey;
    miravolt_api::JobState state;
    JobCompletion onCompleted;

    // The first state of a job: only its key.
    static MonitoredJob started(miravolt_api::JobKey jobKey, meta::RecordKey recordKey, JobCompletion onCompleted = {});
    // The same job with the state received.
    MonitoredJob withState(miravolt_api::JobState received) const;

    // Ended with success: Completed or SyncPending.
    bool ok() const;
    // Whether the job's record key has these object, second and parent keys (absent matching
    // absent) and, unless `typeParameter` is empty, this type parameter. The record type is
    // not compared: an object record's key matches the command forms on the same object.
    bool matchesRecord(const miravolt_api::ObjectKey &objectKey, const std::string &typeParameter,
                       const std::optional<miravolt_api::ObjectKey> &objectKey2,
                       const std::optional<miravolt_api::ObjectKey> &parentObjectKey) const;
    bool matchesRecord(const meta::RecordKey &key) const;
};

// The server job of one record that has not finished yet, or none. The jobs library
// implements it over its monitor store; the default never sees a job.
class JobMonitor : public QObject {
    Q_OBJECT

public:
    explicit JobMonitor(meta::RecordKey recordKey, QObject *parent = nullptr);
    ~JobMonitor() override;

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    const std::optional<miravolt_api::JobState> &value() const { return m_value; }
    // Every job state the monitor holds for the record, in the order they were first
    // monitored; none by default.
    const std::vector<miravolt_api::JobState> &jobStates() const { return m_jobStates; }
    // Stops following the monitor store; later changes are not reported.
    virtual void dispose();
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

protected:
    // Emits changed() unless disposed.
    void setValue(std::optional<miravolt_api::JobState> value);
    // Emits changed() unless disposed.
    void setJobStates(std::vector<miravolt_api::JobState> states);
    // Takes both; emits changed() once unless disposed.
    void setValueAndJobStates(std::optional<miravolt_api::JobState> value, std::vector<miravolt_api::JobState> states);

private:
    meta::RecordKey m_recordKey;
    std::optional<miravolt_api::JobState> m_value;
    std::vector<miravolt_api::JobState> m_jobStates;
    bool m_disposed = false;
};

} // namespace record
