/*
 * Decides whether the client works offline. The overload without parameters reads the setting, the
 * network status and the session afresh on each call and leaves the decision to the overload that
 * works on plain values.
 */
#include "api/helpers/offline_mode.h"

#include "api/network/network_status.h"
#include "api/session/session_model.h"
#include "api/session/version_compare.h"
#include "api/signin/session_store.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include "miravolt_software/api_v4/system.pb.h"

namespace api {

bool isOfflineFunctionalityAvailable(const SessionModel &session)
{
    const std::optional<MiravoltApiSession> &apiSession = session.apiSession();
    // A session whose summary is not there yet counts as offering no offline work.
    if (!apiSession || !apiSession->summary())
        return false;
    const bool recentEnough = equalOrNewerThanExpectedVersion("4.3.1", apiSession->apiVersion());
    const bool offlineFeature = apiSession->availableFeatures() && apiSession->availableFeatures()->offline();
    return recentEnough && offlineFeature && session.enableFeaturesInDevelopment();
}

bool offlineModeActive(bool offlineSettingOn, bool networkAvailable, bool offlineFunctionalityAvailable)
{
    // With the setting off, losing the network still switches to offline work where it is
    // available.
    if (!offlineSettingOn && networkAvailable)
        return false;
    return offlineFunctionalityAvailable;
}

bool offlineModeActive()
{
    return offlineModeActive(meta::getSetting(&meta::useAppInOfflineMode).value_or(false),
                             networkStatus().networkAvailable(), isOfflineFunctionalityAvailable(sessionStore().model()));
}

} // namespace api
