#pragma once

#include <string>

namespace meta {

// What a setting is; the value names are written verbatim into every setting id.
enum class SettingKind {
    // Computed from the session and the server's API version; never persisted.
    ApplicationFeature,
    // Chosen on this device; shown on the settings page and persisted.
    DevicePreference,
    // Held by the organisation's server.
    SystemDatabasePreference,
    // No setting has this kind; cleared together with the system settings.
    UserDatabasePreference,
};

// "SettingKind." followed by the value's name.
std::string qualifiedText(SettingKind kind);

} // namespace meta
