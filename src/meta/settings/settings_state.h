#pragma once

#include "miravolt_software/api_v4/system.pb.h"

#include <optional>
#include <string>
#include <vector>

namespace meta {

// The client's copy of the organisation's system settings.
struct SettingsState {
    std::vector<miravolt_api::SystemSetting> settings;

    // The Value of the first entry whose Key equals `key`, ignoring case; absent when none.
    std::optional<std::string> operator[](const std::string &key) const;

    // "SettingsState(<n> settings)", for the console.
    std::string toString() const;
};

} // namespace meta
