#pragma once

// Where a record model reports the progress of its named steps. The jobs' progress view
// shows it.

#include "meta/results/failure.h"

#include <QObject>

#include <map>
#include <string>
#include <vector>

namespace record {

enum class ProgressStatus { loading, refreshing, failed, success };

struct ProgressStep {
    std::string name;
    ProgressStatus status = ProgressStatus::loading;
    // The step is shown modal while it has no result.
    bool modal = true;
    meta::FailurePtr failure;
};

class ProgressTracker : public QObject {
    Q_OBJECT

public:
    explicit ProgressTracker(QObject *parent = nullptr) : QObject(parent) {}

    // While loading: "loading" without a previous result, "refreshing" with one; when done:
    // "failed" for a failure, else "success". A step that has not ended stays modal while
    // it has no result.
    void setResult(const std::string &step, bool hasResult, meta::FailurePtr failure, bool loading);

    // The steps in the order they were first reported.
    std::vector<ProgressStep> steps() const;
    const ProgressStep *step(const std::string &name) const;

    // Ends the tracker: later reports are ignored; a second call only prints a warning.
    void dispose();
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    std::vector<ProgressStep> m_steps;
    bool m_disposed = false;
};

} // namespace record
