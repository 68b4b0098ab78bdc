#pragma once

// A URL launcher that records what it is asked to open and opens nothing.

#include "platform/url_launcher.h"

#include <vector>

class RecordingLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return able; }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url);
        co_return true;
    }
    bool able = true;
    std::vector<QUrl> launched;
};
