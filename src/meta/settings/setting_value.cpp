/*
 * Gives setting kinds, values and JSON their text names, and turns a LatLngBounds into numbered
 * JSON and back. Functions on a SettingValue visit the variant and pick a branch per type at
 * compile time. The two bounds functions mirror each other: a field left out when writing stays
 * unset when read back.
 */
#include "meta/settings/setting_value.h"

#include "meta/settings/setting_kind.h"

#include <cmath>
#include <sstream>

namespace meta {

// The result is the first part of ISetting::id(), so a changed spelling changes the id of every
// setting of that kind.
std::string qualifiedText(SettingKind kind)
{
    switch (kind) {
    case SettingKind::ApplicationFeature:
        return "SettingKind.ApplicationFeature";
    case SettingKind::DevicePreference:
        return "SettingKind.DevicePreference";
    case SettingKind::SystemDatabasePreference:
        return "SettingKind.SystemDatabasePreference";
    case SettingKind::UserDatabasePreference:
        return "SettingKind.UserDatabasePreference";
    }
    return "SettingKind.unknown";
}

std::string settingValueTypeName(const SettingValue &value)
{
    return std::visit(
        [](const auto &v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            // settingTypeName accepts only the setting types, so the null alternative needs its
            // own branch.
            if constexpr (std::is_same_v<V, std::monostate>)
                return "Null";
            else
                return settingTypeName<V>();
        },
        value);
}

std::string jsonTypeName(const nlohmann::ordered_json &json)
{
    // Floats are tested first because is_number() is true for them too: 14.0 gives "double", 14
    // gives "int", and true falls through to "boolean".
    if (json.is_number_float())
        return "double";
    if (json.is_number())
        return "int";
    return json.type_name();
}

std::string settingValueText(const SettingValue &value)
{
    return std::visit(
        [](const auto &v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, double>)
                return nlohmann::ordered_json(v).dump(); // 14.0, not 14
            else if constexpr (std::is_same_v<V, int>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<V, std::string>)
                return v;
            else
                return latLngBoundsJson(v).dump();
        },
        value);
}

// The numbered JSON form of a LatLngBounds: "1" lat1, "2" lng1, "3" lat2, "4" lng2, fields
// that are not set left out.
nlohmann::ordered_json latLngBoundsJson(const miravolt_api::LatLngBounds &bounds)
{
    // Starting from an object makes bounds without fields "{}". A default JSON value would be
    // null, which settingValueFromJson reads as no value at all.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (bounds.has_lat1())
        json["1"] = bounds.lat1();
    if (bounds.has_lng1())
        json["2"] = bounds.lng1();
    if (bounds.has_lat2())
        json["3"] = bounds.lat2();
    if (bounds.has_lng2())
        json["4"] = bounds.lng2();
    return json;
}

miravolt_api::LatLngBounds latLngBoundsFromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a LatLngBounds is a JSON object, not a " + std::string(json.type_name()));
    miravolt_api::LatLngBounds bounds;
    // A missing field and a null one both count as not set. Whole numbers are accepted here, so 51
    // reads as 51.0, unlike a setting of type double.
    auto number = [&](const char *field) -> std::optional<double> {
        auto it = json.find(field);
        if (it == json.end() || it->is_null())
            return std::nullopt;
        if (!it->is_number())
            throw std::invalid_argument(std::string("field ") + field + " of a LatLngBounds is not a number");
        return it->get<double>();
    };
    if (auto v = number("1"))
        bounds.set_lat1(*v);
    if (auto v = number("2"))
        bounds.set_lng1(*v);
    if (auto v = number("3"))
        bounds.set_lat2(*v);
    if (auto v = number("4"))
        bounds.set_lng2(*v);
    return bounds;
}

} // namespace meta
