#pragma once

// Session models for the bar tests: connected (services profile and token, API session with a
// summary) with chosen production flags, or without a summary.

#include "support/fixture_session.h"

#include "api/session/session_model.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <optional>
#include <string>

namespace widgets_testing {

struct EnvironmentFlags {
    std::optional<std::string> apiVersion = "4.4.3";
    bool productionApplication = true;
    bool productionDatabase = true;
    bool withSummary = true;
};

inline api::SessionModel environmentModel(const EnvironmentFlags &flags = {}, const QUrl &server = QUrl("http://127.0.0.1:9"))
{
    const api::SessionModel base = testing_support::connectedSessionModel(server, QStringLiteral("token"), {});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    if (flags.withSummary) {
        auto summary = std::make_shared<miravolt_api::SessionSummary>();
        if (flags.apiVersion)
            summary->set_apiversion(*flags.apiVersion);
        summary->set_isproductionapplication(flags.productionApplication);
        summary->set_isproductiondatabase(flags.productionDatabase);
        apiFields.summary = std::move(summary);
    } else {
        apiFields.summary = nullptr;
    }
    return testing_support::withServicesProfile(base, apiFields);
}

} // namespace widgets_testing
