#pragma once

#include "meta/settings/session_access.h"

namespace api {

// The settings' view of the session, read from and written to the session store in force.
// The store installs it when it is created (and a test's scoped store while it lives).
meta::SessionAccess &sessionStoreAccess();

} // namespace api
