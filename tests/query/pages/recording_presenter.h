#pragma once

// A route presenter that writes down every request instead of showing it, in force for its
// lifetime.

#include "shell/models/routes.h"

#include <vector>

namespace query_pages_testing {

class RecordingPresenter final : public shell::RoutePresenter {
public:
    RecordingPresenter() { shell::setRoutePresenter(this); }
    ~RecordingPresenter() override { shell::setRoutePresenter(nullptr); }
    QCoro::Task<void> present(QWidget *, shell::RouteRequest request) override
    {
        requests.push_back(std::move(request));
        co_return;
    }
    std::vector<shell::RouteRequest> requests;
};

} // namespace query_pages_testing
