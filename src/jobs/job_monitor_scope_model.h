#pragma once

// The state of the job banner of one record or command screen (JobMonitorScope) and of the
// condition recalculation strip (StartConditionRecalculation), widget-free: the screens in
// jobs/pages show what these hold and redraw on changed().

#include "jobs/job_status_rules.h"

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace jobs {

class JobMonitor;

// Follows the job of its job key when it has one, else the running jobs of its record key,
// and chooses the job the banner shows each time the monitor's value changes.
class JobMonitorScopeModel final : public QObject {
    Q_OBJECT

public:
    JobMonitorScopeModel(std::optional<meta::RecordKey> recordKey, std::optional<miravolt_api::JobKey> jobKey,
                         QObject *parent = nullptr);
    ~JobMonitorScopeModel() override;

    // The job shown; none hides the banner.
    const std::optional<miravolt_api::JobState> &shown() const { return m_shown; }
    bool bannerVisible() const { return jobs::bannerVisible(m_shown); }
    // The banner's text; empty while it is hidden.
    std::string text() const;
    // "View" stands at the end of the banner (a download of offline data).
    bool offersView() const;
    JobMonitor &monitor() const { return *m_monitor; }

Q_SIGNALS:
    void changed();

private:
    void onJobStateChanged();

    std::unique_ptr<JobMonitor> m_monitor;
    bool m_forJobKey = false;
    int m_listener = 0;
    std::optional<miravolt_api::JobState> m_shown;
};

// Whether a condition recalculation is processing on the server, and how far it has come;
// follows the job monitor store from construction.
class ConditionRecalculationModel final : public QObject {
    Q_OBJECT

public:
    explicit ConditionRecalculationModel(QObject *parent = nullptr);

    bool recalculating() const { return m_progress.recalculating; }
    double fraction() const { return m_progress.fraction; }
    // The progress bar's semantic label: the fraction as a real number ("0.375").
    std::string semanticLabel() const;

Q_SIGNALS:
    void changed();

private:
    void update();

    ConditionRecalculation m_progress;
};

} // namespace jobs
