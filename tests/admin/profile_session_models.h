/*
 * Makes the session model a profile test starts from. The support fixture supplies a connected
 * base; the options then replace parts of its API tier (summary, features, database) and after
 * that of its services tier (address, profile). The API fields come first because
 * withServicesProfile takes them together with the base and returns the model whose services
 * session is then taken apart, changed and put back.
 */
#pragma once

// Session models for the profile tests: signed in to both tiers with a chosen summary, services
// address and profile.

#include "support/fixture_session.h"

#include "api/session/session_model.h"

#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <memory>
#include <optional>
#include <string>

namespace profile_testing {

struct ProfileModelOptions {
    bool withSummary = true;
    bool productionDatabase = true;
    bool productionApplication = true;
    std::string apiVersion = "4.4.3.20240115123045";
    std::string applicationDatabase = "harbourside_prod";
    std::string applicationUsername = "jdoe";
    bool isAdmin = false;
    // Null: the session has no AvailableFeatures.
    std::optional<bool> databaseUpToDate;
    // Empty: the default services address of the configuration.
    QString servicesAddress;
    bool supportUser = false;
    std::optional<std::string> profilePicture;
    bool switchEnvironmentRequested = false;
    bool withProfile = true;
    bool withDatabase = true;
};

inline api::SessionModel profileModel(const ProfileModelOptions &options = {},
                                      const QUrl &server = QUrl(QStringLiteral("https://api.harbourside.test/")))
{
    const api::SessionModel base = testing_support::connectedSessionModel(server, QStringLiteral("token"), {});
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    if (options.withSummary) {
        auto summary = std::make_shared<miravolt_api::SessionSummary>();
        summary->set_apiversion(options.apiVersion);
        summary->set_isproductionapplication(options.productionApplication);
        summary->set_isproductiondatabase(options.productionDatabase);
        summary->set_applicationdatabase(options.applicationDatabase);
        summary->set_applicationusername(options.applicationUsername);
        summary->set_isadmin(options.isAdmin);
        apiFields.summary = std::move(summary);
    } else {
        // Assigned and not just skipped, so that no summary carried by the base can stay in the
        // model.
        apiFields.summary = nullptr;
    }
    // Tests whether a value is present, not the value itself: false still builds an
    // AvailableFeatures with its flag off, and an empty optional adds none.
    if (options.databaseUpToDate) {
        auto features = std::make_shared<miravolt_api::AvailableFeatures>();
        features->set_databaseuptodate(*options.databaseUpToDate);
        apiFields.availableFeatures = std::move(features);
    }
    if (!options.withDatabase)
        apiFields.database.reset();
    api::SessionModel::Fields fields = testing_support::withServicesProfile(base, apiFields).fields();
    // A copy to edit. withServicesProfile has to have put a profile there, even when withProfile
    // is false and the copy is dropped below.
    api::ProfileInfo profile = *fields.servicesSession->profile();
    profile.firstName = "Jane";
    profile.lastName = "Doe";
    profile.supportUser = options.supportUser;
    profile.profilePicture = options.profilePicture;
    api::MiravoltServicesSession::Fields services = fields.servicesSession->fields();
    if (!options.servicesAddress.isEmpty()) {
        // Refers to the object about to be replaced. The new SessionInfo is built in full before
        // the assignment, so the five values kept are still the old ones.
        const api::SessionInfo &info = services.sessionInfo;
        services.sessionInfo = api::SessionInfo(QUrl(options.servicesAddress), info.signInAddress(), info.deviceID(),
                                                info.username(), info.databaseID(), info.applicationID());
    }
    services.profile = options.withProfile ? std::optional(profile) : std::nullopt;
    fields.servicesSession = api::MiravoltServicesSession(services);
    fields.switchEnvironmentRequested = options.switchEnvironmentRequested;
    return api::SessionModel(std::move(fields));
}

} // namespace profile_testing
