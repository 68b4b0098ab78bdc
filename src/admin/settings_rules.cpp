/*
 * Decides, without widgets, what the settings page lists, shows and stores. settingsRows() filters
 * settings by dependencies and availability and gives each one that passes a row kind; the read
 * functions look a value up in the settings store first and in the setting itself after that.
 * Changes go the other way through storeSetting(), which dispatches an updated setting. The
 * response-time functions at the end stand apart and use only their arguments.
 */
#include "admin/settings_rules.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <algorithm>

namespace admin {

bool dependencyPasses(meta::SettingFactory<bool> dependency)
{
    const meta::SettingPtr<bool> setting = dependency();
    return setting->enabled() && meta::getSetting(dependency).value_or(false);
}

std::vector<SettingsRow> settingsRows(const std::vector<meta::ISettingPtr> &settings)
{
    std::vector<SettingsRow> rows;
    for (const meta::ISettingPtr &setting : settings) {
        const auto &dependencies = setting->dependsOn();
        if (!std::all_of(dependencies.begin(), dependencies.end(), dependencyPasses) || !setting->available())
            continue;
        // The key is tested before the type, so the font size becomes the numeric row whatever
        // type its value has.
        if (setting->key() == fontSizeSettingKey)
            rows.push_back({ SettingsRowKind::Numeric, setting });
        else if (std::holds_alternative<bool>(setting->anyDefaultValue())
            || std::holds_alternative<bool>(setting->anyValue()))
            rows.push_back({ SettingsRowKind::Boolean, setting });
    }
    return rows;
}

std::vector<SettingsRow> currentSettingsRows()
{
    return settingsRows(meta::settingsStore().settings());
}

std::optional<bool> readBoolSetting(const meta::ISetting &setting)
{
    // The store's settings list carries the held value, else the default; a setting with a
    // setter reads back through its default function.
    const meta::ISettingPtr &held = meta::settingsStore().state().find(setting.id());
    // The first source that holds a bool wins; one holding another type is passed over, not
    // treated as false.
    for (const meta::SettingValue &value :
        { held ? held->anyValue() : meta::SettingValue(), setting.anyValue(), setting.anyDefaultValue() })
        if (const bool *flag = std::get_if<bool>(&value))
            return *flag;
    return std::nullopt;
}

bool switchValue(const meta::ISetting &setting)
{
    return readBoolSetting(setting).value_or(false);
}

void storeSetting(const meta::ISetting &setting, const meta::SettingValue &value)
{
    meta::setSetting.dispatch(setting.updateAny(value));
}

// Where switchValue() shows an unreadable value as off, this returns none, so no new value is made
// up from it.
std::optional<bool> rowTapValue(const meta::ISetting &setting)
{
    if (!setting.enabled())
        return std::nullopt;
    const std::optional<bool> value = readBoolSetting(setting);
    if (!value)
        return std::nullopt;
    return !*value;
}

bool material2Look()
{
    return meta::getSetting(&meta::showMaterial2UI).value_or(false);
}

// A whole number held as int counts too, so 14 reads as 14.0. The value is not limited to the
// range here; nextFontSize() does that for the value to be stored.
double currentFontSize(const meta::ISetting &setting)
{
    const meta::ISettingPtr &held = meta::settingsStore().state().find(setting.id());
    for (const meta::SettingValue &value :
        { held ? held->anyValue() : meta::SettingValue(), setting.anyValue(), setting.anyDefaultValue() }) {
        if (const double *number = std::get_if<double>(&value))
            return *number;
        if (const int *number = std::get_if<int>(&value))
            return *number;
    }
    return fontSizeMin;
}

// Emptied steps down just like Down. With the default range, Up from 24 gives 25 and is clamped to
// 24, and Typed with 3 gives 8. min must not exceed max, as std::clamp requires.
double nextFontSize(double current, FontSizeStep step, int typed, double min, double max)
{
    double next = current;
    switch (step) {
    case FontSizeStep::Up:
        next = current + 1;
        break;
    case FontSizeStep::Down:
    case FontSizeStep::Emptied:
        next = current - 1;
        break;
    case FontSizeStep::Typed:
        next = typed;
        break;
    }
    return std::clamp(next, min, max);
}

QColor responseTimeColor(ResponseTimeResult result)
{
    switch (result) {
    case ResponseTimeResult::fast:
        return QColor::fromRgba(0xFF4CAF50);
    case ResponseTimeResult::average:
        return QColor::fromRgba(0xFFFFAB40);
    case ResponseTimeResult::slow:
        return QColor::fromRgba(0xFFFF5252);
    }
    return {};
}

QString responseTimeResultText(ResponseTimeResult result)
{
    switch (result) {
    case ResponseTimeResult::fast:
        return QStringLiteral("ResponseTimeResult.fast");
    case ResponseTimeResult::average:
        return QStringLiteral("ResponseTimeResult.average");
    case ResponseTimeResult::slow:
        return QStringLiteral("ResponseTimeResult.slow");
    }
    return {};
}

// The bounds are exclusive and the worse time decides: 10000 and 0 give average, 5000 and 5000
// give fast, 200 and 10001 give slow.
ResponseTimeResult responseTimeResult(double apiMilliseconds, double sqlMilliseconds)
{
    if (apiMilliseconds > 10000 || sqlMilliseconds > 10000)
        return ResponseTimeResult::slow;
    if (apiMilliseconds > 5000 || sqlMilliseconds > 5000)
        return ResponseTimeResult::average;
    return ResponseTimeResult::fast;
}

} // namespace admin
