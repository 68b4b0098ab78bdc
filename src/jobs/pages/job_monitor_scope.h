#pragma once

// The banner at the bottom of a record or command screen that tells what the job started
// from that screen is doing ("Issuing ...", "Downloading Data ...", "Completed"). It lays
// itself over the bottom edge of the child it wraps; its rules are jobs::JobMonitorScopeModel's.

#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace jobs {
class JobMonitorScopeModel;
}

namespace jobs_pages {

class JobMonitorScope final : public QWidget {
    Q_OBJECT

public:
    // Wraps the child `child` makes in it; follows `jobKey` when given, else the jobs of
    // `recordKey`.
    JobMonitorScope(const std::function<QWidget *(QWidget *parent)> &child, std::optional<meta::RecordKey> recordKey,
                    std::optional<miravolt_api::JobKey> jobKey, QWidget *parent = nullptr);
    ~JobMonitorScope() override;

    QWidget *child() const { return m_child; }
    // The banner; hidden while no job shows.
    QWidget *banner() const { return m_banner; }
    QLabel *statusLabel() const { return m_text; }
    // "View"; null-free, hidden unless a download shows.
    QPushButton *viewButton() const { return m_view; }
    const jobs::JobMonitorScopeModel &model() const { return *m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeBanner();

    QWidget *m_child;
    jobs::JobMonitorScopeModel *m_model;
    QWidget *m_banner;
    QLabel *m_text;
    QPushButton *m_view;
};

} // namespace jobs_pages
