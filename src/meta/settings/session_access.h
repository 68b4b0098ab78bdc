#pragma once

// What the settings read from and write to the signed-in session. The session store and
// model (src/api) provide it; until one is installed, there is no session.

#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <optional>
#include <string>
#include <string_view>

namespace meta {

class SessionAccess {
public:
    virtual ~SessionAccess() = default;

    virtual bool hasApiSession() const = 0;
    // The API session's HTTP/2 flag; false without an API session.
    virtual bool http2Enabled() const = 0;
    // The API session's available features; absent without an API session or features.
    virtual std::optional<miravolt_api::AvailableFeatures> availableFeatures() const = 0;
    // Replaces the API session's available features by `features` (a changed copy).
    virtual void setAvailableFeatures(const miravolt_api::AvailableFeatures &features) = 0;
    // The API session's summary; absent without an API session or summary.
    virtual std::optional<miravolt_api::SessionSummary> sessionSummary() const = 0;
    // The organisation name of the services session's profile; absent without either.
    virtual std::optional<std::string> profileOrganisationName() const = 0;
    virtual bool isMiravoltStaff() const = 0;
    // Staff with the session's features-in-development flag set.
    virtual bool showFeaturesInDevelopment() const = 0;
    virtual void enableHttp2(bool enabled) = 0;
    virtual void enableFeaturesInDevelopment(bool enabled) = 0;

    // Whether the server's dotted API version is `version` or newer; false without an API
    // session.
    virtual bool equalOrNewerThanApiVersion(std::string_view version) const = 0;
    // API 4.3.1 or newer and the server's offline feature flag.
    virtual bool apiVersionCheckForOfflineFunctionality() const = 0;
};

// The session in force: the installed one, else one without any session.
SessionAccess &sessionAccess();
// Installs `access` (not owned; null for none) and returns the previous one.
SessionAccess *setSessionAccess(SessionAccess *access);

} // namespace meta
