#pragma once

// Whether the client works offline: only where offline work is available (server API 4.3.1
// or newer, the server's offline feature and the session's flag for features in development),
// and then when the user asked for it or the network is down.

namespace api {

class SessionModel;

bool isOfflineFunctionalityAvailable(const SessionModel &session);

// The rule on its inputs.
bool offlineModeActive(bool offlineSettingOn, bool networkAvailable, bool offlineFunctionalityAvailable);

// The rule on the device setting, the network status and the session store in force.
bool offlineModeActive();

} // namespace api
