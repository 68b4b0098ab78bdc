#pragma once

// The job monitor of one record, declared apart from the other controller seams: its state
// is a job message, whose header pulls in most of the offline data messages.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QObject>

#include <optional>

namespace record {

// The server job of one record that has not finished yet, or none. The jobs library
// implements it over its monitor store; the default never sees a job.
class JobMonitor : public QObject {
    Q_OBJECT

public:
    explicit JobMonitor(meta::RecordKey recordKey, QObject *parent = nullptr);
    ~JobMonitor() override;

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    const std::optional<miravolt_api::JobState> &value() const { return m_value; }
    // Stops following the monitor store; later changes are not reported.
    virtual void dispose();
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

protected:
    // Emits changed() unless disposed.
    void setValue(std::optional<miravolt_api::JobState> value);

private:
    meta::RecordKey m_recordKey;
    std::optional<miravolt_api::JobState> m_value;
    bool m_disposed = false;
};

} // namespace record
