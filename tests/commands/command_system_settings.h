#pragma once

// The system settings the commands' tests put in place: the settings service's state holds
// exactly these server keys and values.

#include "meta/settings/settings_service.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace command_testing {

inline void systemSettings(const std::vector<std::pair<std::string, std::string>> &entries)
{
    meta::SettingsService::futureValue({}).replaceState([&](const std::optional<meta::SettingsState> &) {
        meta::SettingsState state;
        for (const auto &[key, value] : entries) {
            miravolt_api::SystemSetting entry;
            entry.set_key(key);
            entry.set_value(value);
            state.settings.push_back(entry);
        }
        return std::optional<meta::SettingsState>(state);
    });
}

} // namespace command_testing
