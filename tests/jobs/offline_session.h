#pragma once

// A session on the fixture server where offline work is available, for the job monitor's
// tests and the headless fetch they kill.

#include "support/fixture_session.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <memory>
#include <string>
#include <utility>

namespace jobs_testing {

// Connected to `server` with `token` as the demo user, on a server of `apiVersion`, with the
// server's offline feature and the session's features in development as given.
inline api::SessionModel offlineSession(const QUrl &server, const QString &token, std::string apiVersion = "4.4.3",
    bool offlineFeature = true, bool featuresInDevelopment = true)
{
    testing_support::SessionOptions options;
    options.apiVersion = std::move(apiVersion);
    const api::SessionModel base = testing_support::connectedSessionModel(server, token, options);
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    if (offlineFeature)
        features->set_offline(true);
    apiFields.availableFeatures = features;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(std::move(apiFields));
    fields.enableFeaturesInDevelopment = featuresInDevelopment;
    return api::SessionModel(std::move(fields));
}

} // namespace jobs_testing
