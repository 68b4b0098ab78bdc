#pragma once

// The values a setting may hold, and their JSON form in the persisted settings map.

#include "miravolt_software/api_v4/value.pb.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

namespace meta {

// A setting's value of whatever type; monostate is null.
using SettingValue = std::variant<std::monostate, bool, double, int, std::string, miravolt_api::LatLngBounds>;

template <typename T>
concept SettingValueType = std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
                           std::is_same_v<T, std::string> || std::is_same_v<T, miravolt_api::LatLngBounds>;

// A value of the wrong type for a setting. Its text names the types and the setting, never
// the value.
class SettingTypeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

template <SettingValueType T>
std::string settingTypeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else
        return "LatLngBounds";
}

std::string settingValueTypeName(const SettingValue &value);
std::string jsonTypeName(const nlohmann::ordered_json &json);

nlohmann::ordered_json latLngBoundsJson(const miravolt_api::LatLngBounds &bounds);
// Throws for JSON that is not the numbered form of a LatLngBounds.
miravolt_api::LatLngBounds latLngBoundsFromJson(const nlohmann::ordered_json &json);

// The JSON of a value: null, a boolean, a number (a double always with its fraction), a text
// or the numbered form of a LatLngBounds.
template <SettingValueType T>
nlohmann::ordered_json settingValueJson(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, miravolt_api::LatLngBounds>)
        return latLngBoundsJson(*value);
    else
        return *value;
}

// The value of type T that `json` holds; SettingTypeError for JSON of another type. A
// stored integer does not read as a double (doubles are written with their fraction).
template <SettingValueType T>
std::optional<T> settingValueFromJson(const nlohmann::ordered_json &json, const std::string &id)
{
    if (json.is_null())
        return std::nullopt;
    auto mismatch = [&] {
        return SettingTypeError("a " + jsonTypeName(json) + " is not a value of type " + settingTypeName<T>() +
                                " of " + id);
    };
    if constexpr (std::is_same_v<T, bool>) {
        if (json.is_boolean())
            return json.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (json.is_number_float())
            return json.get<double>();
    } else if constexpr (std::is_same_v<T, int>) {
        if (json.is_number_integer())
            return json.get<int>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (json.is_string())
            return json.get<std::string>();
    } else {
        if (json.is_object())
            return latLngBoundsFromJson(json);
    }
    throw mismatch();
}

// The value of type T that `value` holds; SettingTypeError for another type.
template <SettingValueType T>
std::optional<T> settingValueAs(const SettingValue &value, const std::string &id)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const T *typed = std::get_if<T>(&value))
        return *typed;
    throw SettingTypeError("a value of type " + settingValueTypeName(value) + " is not of type " +
                           settingTypeName<T>() + " of " + id);
}

template <SettingValueType T>
SettingValue toSettingValue(const std::optional<T> &value)
{
    if (!value)
        return std::monostate{};
    return *value;
}

// The text of a value as settings show it: 14.0 for a double, true/false, the text itself.
std::string settingValueText(const SettingValue &value);

} // namespace meta
