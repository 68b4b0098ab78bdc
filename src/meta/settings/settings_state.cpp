/*
 * Looks up system settings by key in a linear scan and gives a short text for the console.
 */
#include "meta/settings/settings_state.h"

#include <QString>

namespace meta {

std::optional<std::string> SettingsState::operator[](const std::string &key) const
{
    // Converted once, before the loop; QString offers the case-insensitive comparison that
    // std::string lacks.
    const QString wanted = QString::fromStdString(key);
    for (const miravolt_api::SystemSetting &entry : settings) {
        if (QString::fromStdString(entry.key()).compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.value();
    }
    return std::nullopt;
}

std::string SettingsState::toString() const
{
    return "SettingsState(" + std::to_string(settings.size()) + " settings)";
}

} // namespace meta
