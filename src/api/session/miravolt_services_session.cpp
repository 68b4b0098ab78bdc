/*
 * Makes changed copies of a services session and its profile, leaving the originals as they were.
 */
#include "api/session/miravolt_services_session.h"

namespace api {

ProfileInfo withProfilePicture(ProfileInfo profile, const std::optional<std::string> &picture)
{
    profile.profilePicture = picture;
    return profile;
}

MiravoltServicesSession MiravoltServicesSession::withProfilePicture(const std::optional<std::string> &picture) const
{
    std::optional<ProfileInfo> profile = m.profile;
    // A session without a profile stays without one, and the picture is dropped. The api:: prefix
    // is needed because the member function hides the free one of the same name.
    if (profile)
        profile = api::withProfilePicture(*profile, picture);
    return MiravoltServicesSession(Fields{
        .sessionInfo = m.sessionInfo,
        .connectionOptions = m.connectionOptions,
        .accessToken = m.accessToken,
        .refreshToken = m.refreshToken,
        .profile = std::move(profile),
    });
}

} // namespace api
