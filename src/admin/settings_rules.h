#pragma once

// The rules of the device settings page, widget-free: which rows it lists, what a boolean row
// shows and stores, the font size row's steps, and the colour class of the response-time box.

#include "meta/settings/setting.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace admin {

enum class SettingsRowKind { Boolean, Numeric };

struct SettingsRow {
    SettingsRowKind kind = SettingsRowKind::Boolean;
    meta::ISettingPtr setting;
};

// The id of the font size setting, the one numeric row.
inline constexpr const char *fontSizeSettingKey = "explorer_font_size";
inline constexpr double fontSizeMin = 8;
inline constexpr double fontSizeMax = 24;

// A dependency passes when its setting (made afresh) is enabled and reads true.
bool dependencyPasses(meta::SettingFactory<bool> dependency);
// The rows of `settings` (the store's device settings, in order): each setting that is
// available and whose dependencies pass; the font size as the numeric row, other boolean
// settings as boolean rows, anything else left out.
std::vector<SettingsRow> settingsRows(const std::vector<meta::ISettingPtr> &settings);
// The rows of the settings store in force.
std::vector<SettingsRow> currentSettingsRows();

// What the switch of a boolean row shows: the value read for the setting is true.
bool switchValue(const meta::ISetting &setting);
// The setting's value read through the store (the held value, else the registry's default);
// none when nothing reads or it is no boolean.
std::optional<bool> readBoolSetting(const meta::ISetting &setting);
// Stores `value` for the setting: setSetting with the setting updated.
void storeSetting(const meta::ISetting &setting, const meta::SettingValue &value);
// A tap on a boolean row without the material 2 look: the negation of the value read, when
// the setting is enabled and has one; none otherwise.
std::optional<bool> rowTapValue(const meta::ISetting &setting);
// The material 2 look: the setting "show_material_2_ui" reads true.
bool material2Look();

// One step of the font size row.
enum class FontSizeStep { Up, Down, Emptied, Typed };
// The font size shown: the value read, else the setting's default, else 8.
double currentFontSize(const meta::ISetting &setting);
// The value to store for a step from `current` (`typed` for Typed), limited to min to max.
double nextFontSize(
    double current, FontSizeStep step, int typed = 0, double min = fontSizeMin, double max = fontSizeMax);

enum class ResponseTimeResult { fast, average, slow };

// The box's fill: green, the orange accent, the red accent.
QColor responseTimeColor(ResponseTimeResult result);
// "ResponseTimeResult." followed by the value's name.
QString responseTimeResultText(ResponseTimeResult result);
// slow when either time is above 10000 ms, else average when either is above 5000, else fast.
ResponseTimeResult responseTimeResult(double apiMilliseconds, double sqlMilliseconds);

} // namespace admin
