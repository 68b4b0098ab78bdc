#pragma once

#include "api/http/connection_options.h"
#include "api/http/profile_info.h"
#include "api/session/session_info.h"

#include <QString>

#include <optional>
#include <utility>

namespace api {

// The services-tier session: the OAuth tokens of the identity server and the user's profile.
// Immutable.
class MiravoltServicesSession {
public:
    struct Fields {
        SessionInfo sessionInfo;
        std::optional<ConnectionOptions> connectionOptions = {};
        std::optional<QString> accessToken = {};
        std::optional<QString> refreshToken = {};
        std::optional<QString> authCode = {};
        std::optional<QString> authRedirectUri = {};
        std::optional<ProfileInfo> profile = {};
    };

    explicit MiravoltServicesSession(Fields fields) : m(std::move(fields)) {}
    explicit MiravoltServicesSession(SessionInfo sessionInfo) : m{std::move(sessionInfo)} {}

    const SessionInfo &sessionInfo() const { return m.sessionInfo; }
    const std::optional<ConnectionOptions> &connectionOptions() const { return m.connectionOptions; }
    const std::optional<QString> &accessToken() const { return m.accessToken; }
    const std::optional<QString> &refreshToken() const { return m.refreshToken; }
    const std::optional<QString> &authCode() const { return m.authCode; }
    const std::optional<QString> &authRedirectUri() const { return m.authRedirectUri; }
    const std::optional<ProfileInfo> &profile() const { return m.profile; }
    const Fields &fields() const { return m; }

    // Info, connection options, both tokens and the profile with `picture` as its picture;
    // no authorization code.
    MiravoltServicesSession withProfilePicture(const std::optional<std::string> &picture) const;

private:
    Fields m;
};

// The profile with `picture` as its picture, every other field kept.
ProfileInfo withProfilePicture(ProfileInfo profile, const std::optional<std::string> &picture);

} // namespace api
