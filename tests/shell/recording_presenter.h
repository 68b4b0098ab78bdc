#pragma once

// A route presenter that keeps every request instead of showing it, installed for its
// lifetime.

#include "shell/models/routes.h"

#include <QStringList>

#include <vector>

namespace shell_testing {

struct RecordingPresenter final : shell::RoutePresenter {
    RecordingPresenter() { shell::setRoutePresenter(this); }
    ~RecordingPresenter() override { shell::setRoutePresenter(nullptr); }
    QCoro::Task<void> present(QWidget *, shell::RouteRequest request) override
    {
        requests.push_back(std::move(request));
        co_return;
    }
    QStringList names() const
    {
        QStringList result;
        for (const shell::RouteRequest &request : requests)
            result << request.name;
        return result;
    }
    std::vector<shell::RouteRequest> requests;
};

} // namespace shell_testing
