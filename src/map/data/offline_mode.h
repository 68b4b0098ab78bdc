#pragma once

// Whether the map's data sources read the offline copy: offline mode as the session layer's
// dependencies report it (never when none is installed).

#include "api/session/session_dependencies.h"

namespace map {

inline bool mapOfflineModeActive()
{
    const auto &active = api::SessionDependencies::current().offlineModeActive;
    return active && active();
}

} // namespace map
