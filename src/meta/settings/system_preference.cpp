/*
 * Builds the settings that the organisation's server holds, each from a title, the server's key
 * and a function that turns the stored text into a typed value. The public factories go through
 * one template, most by way of a helper per plain value type, and each call makes a new object;
 * the value itself stays in the shared cache, so objects with the same key read the same value.
 * settings() calls the factories once and keeps the results with their keys, and keys() is derived
 * from that list.
 */
#include "meta/settings/system_preference.h"

#include "wire/json_limits.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <nlohmann/json.hpp>

namespace meta {

namespace {

// T must be named at each call, because it appears here only inside nested types, from which the
// compiler cannot deduce it. With `encode` left null the setting gets a setter that does nothing,
// so setting a value sends nothing to the server.
template <typename T>
SettingPtr<T> systemSetting(const char *title, typename SystemSetting<T>::Decode decode, const char *key,
                            typename SystemSetting<T>::Encode encode = nullptr)
{
    return std::make_shared<const SystemSetting<T>>(title, decode, key, encode);
}

SettingPtr<bool> flag(const char *title, const char *key)
{
    return systemSetting<bool>(title, &SystemPreference::isTrue, key);
}

SettingPtr<std::string> text(const char *title, const char *key)
{
    return systemSetting<std::string>(title, &SystemPreference::returnString, key);
}

SettingPtr<double> number(const char *title, const char *key)
{
    return systemSetting<double>(title, &SystemPreference::parseNumber, key);
}

SettingPtr<int> integer(const char *title, const char *key)
{
    return systemSetting<int>(title, &SystemPreference::parseInteger, key);
}

} // namespace

// Declared in system_setting.h, which lets the SystemSetting template ask for the keys without
// including the header of SystemPreference; that header itself includes system_setting.h.
std::vector<std::string> systemSettingKeys()
{
    return SystemPreference::keys();
}

// clang-format off
SettingPtr<double> SystemPreference::minCode() { return number("Minimum Code Point Value", "MinCode"); }
SettingPtr<double> SystemPreference::maxCode() { return number("Maximum Code Point Value", "MaxCode"); }
SettingPtr<double> SystemPreference::fleetForecastPeriod() { return number("Fleet Forecast Period", "FleetForecastPeriod"); }
SettingPtr<double> SystemPreference::fleetForecastUsage() { return number("Fleet Forecast Usage", "FleetForecastUsage"); }
SettingPtr<std::string> SystemPreference::fleetForecastDriverNameField() { return text("Fleet Forecast Driver Name", "FleetForecastDriverNameField"); }
SettingPtr<std::string> SystemPreference::fleetForecastDriverEmailField() { return text("Fleet Forecast Driver Email", "FleetForecastDriverEmailField"); }
SettingPtr<bool> SystemPreference::fleetForecastUseOrgEmail() { return flag("Use Organization Email", "FleetForecastUseOrgEmail"); }
SettingPtr<bool> SystemPreference::hideNewRequestTask() { return flag("Hide New Request Task", "HideNewRequestTask"); }
// The one setting here with an encode function: setting it sends the bounds to the server through
// SettingsService::writeBack, which the others never do.
SettingPtr<miravolt_api::LatLngBounds> SystemPreference::mapDefaultLatLngExtent()
{
    return systemSetting<miravolt_api::LatLngBounds>("Default map latitude longitude extent", &decodeLatLngBounds,
                                                     "MapDefaultLatLngExtent", &encodeLatLngBounds);
}
// The key is what the server is asked for, and it need not resemble the method or the title;
// changing it makes the setting look for a different entry.
SettingPtr<bool> SystemPreference::showCompletionDetailsTab() { return flag("Show Completion details tab on action", "ShowActComplete"); }
SettingPtr<bool> SystemPreference::autoSendEmail() { return flag("Auto Send Email", "AutoSend"); }
SettingPtr<std::string> SystemPreference::sendEmailWhenActionIsCreated() { return text("Send Email when Action is created", "SendEmailWhenActionCreated"); }
SettingPtr<std::string> SystemPreference::sendEmailWhenActionIsCreatedFromNewDefect() { return text("Send Email when Action is created from new Defect", "SendEmailWhenActionCreatedFromNewDefect"); }
SettingPtr<bool> SystemPreference::allowOutlookWhenAvailable() { return flag("Allow Outlook Email, when available", "AllowOutlookWhenAvailable"); }
SettingPtr<bool> SystemPreference::UseLatestCmpDateOfRelatedActionsForRequest() { return flag("Use latest Completion Date of related Actions for Request", "UseLatestCmpDateOfRelatedActionsForRequest"); }
SettingPtr<int> SystemPreference::minimumZoomLevelForOffline() { return integer("Minimum zoom level for Offline", "MinimumZoomLevelForOffline"); }
SettingPtr<bool> SystemPreference::completedRequestEditing() { return flag("Completed Request Editing", "CompletedRequestEditing"); }
SettingPtr<int> SystemPreference::masterActionAsset() { return integer("Master Action Asset", "MasterActionAsset"); }
SettingPtr<bool> SystemPreference::forceStdAction() { return flag("Disable 'Insert Action' menu", "ForceStdAction"); }
SettingPtr<std::string> SystemPreference::LocationUserField1() { return text("Location User Field 1", "tblLocationUserField1"); }
SettingPtr<std::string> SystemPreference::LocationUserField2() { return text("Location User Field 2", "tblLocationUserField2"); }
SettingPtr<std::string> SystemPreference::FunctionUserField1() { return text("Function User Field 1", "tblFunctionUserField1"); }
SettingPtr<std::string> SystemPreference::FunctionUserField2() { return text("Function User Field 2", "tblFunctionUserField2"); }
SettingPtr<std::string> SystemPreference::OBSUserField1() { return text("OBS User Field 1", "tblOBSUserField1"); }
SettingPtr<std::string> SystemPreference::OBSUserField2() { return text("OBS User Field 2", "tblOBSUserField2"); }
SettingPtr<bool> SystemPreference::attachRequestReport() { return flag("Attach Request Report", "AttachRequestReport"); }
SettingPtr<bool> SystemPreference::allowDeleteRequestForAdmin() { return flag("Allow only an Administrator to Delete Requests", "DeleteRequestForAdministrator"); }
SettingPtr<bool> SystemPreference::RequestAssignedToOrganisationUnit() { return flag("Request must be assigned to an Organisation Unit", "RequestAssigned"); }
SettingPtr<int> SystemPreference::QueryRows() { return integer("Query Rows", "QueryRows"); }
SettingPtr<bool> SystemPreference::disableAssignDialog() { return flag("Disable 'Assign To' notes dialog", "DisableAssignDialog"); }
// clang-format on

const std::vector<std::pair<std::string, ISettingPtr>> &SystemPreference::settings()
{
    // Runs once, at the first call, and later calls return the same objects. Nothing called while
    // it runs may call settings() or keys(), since re-entering the initialisation of a local
    // static is undefined behaviour.
    static const std::vector<std::pair<std::string, ISettingPtr>> built = [] {
        // A new factory must be added here as well: a key missing from this list is not among
        // those loadValue asks the cache for. The order here is the order of keys(), and a
        // repeated key would be kept twice, as nothing checks for it.
        const std::vector<ISettingPtr> products = {
            minCode(), maxCode(), fleetForecastPeriod(), fleetForecastUsage(), fleetForecastDriverNameField(),
            fleetForecastDriverEmailField(), fleetForecastUseOrgEmail(), hideNewRequestTask(),
            mapDefaultLatLngExtent(), showCompletionDetailsTab(), autoSendEmail(), sendEmailWhenActionIsCreated(),
            sendEmailWhenActionIsCreatedFromNewDefect(), allowOutlookWhenAvailable(),
            UseLatestCmpDateOfRelatedActionsForRequest(), minimumZoomLevelForOffline(), completedRequestEditing(),
            masterActionAsset(), forceStdAction(), LocationUserField1(), LocationUserField2(), FunctionUserField1(),
            FunctionUserField2(), OBSUserField1(), OBSUserField2(), attachRequestReport(),
            allowDeleteRequestForAdmin(), RequestAssignedToOrganisationUnit(), QueryRows(), disableAssignDialog(),
        };
        std::vector<std::pair<std::string, ISettingPtr>> byKey;
        for (const ISettingPtr &setting : products)
            byKey.emplace_back(setting->key(), setting);
        return byKey;
    }();
    return built;
}

const std::vector<std::string> &SystemPreference::keys()
{
    // Copies the keys out of settings(), which is built by this call if it does not exist yet, so
    // the two lists have the same length and order.
    static const std::vector<std::string> built = [] {
        std::vector<std::string> out;
        for (const auto &[key, setting] : settings())
            out.push_back(key);
        return out;
    }();
    return built;
}

// Compares without regard to case: "TRUE", "1" and "Yes" give true, everything else false. The
// result is never nullopt, and blanks are not removed, so " 1" is false.
std::optional<bool> SystemPreference::isTrue(const std::string &text)
{
    const QString lower = QString::fromStdString(text).toLower();
    return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
}

std::optional<int> SystemPreference::parseInteger(const std::string &text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    bool ok = false;
    // toInt also reports failure through `ok` for a value outside the range of int, so
    // "3000000000" gives nothing and not a wrapped number.
    const int value = trimmed.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> SystemPreference::parseNumber(const std::string &text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<std::string> SystemPreference::returnString(const std::string &text)
{
    return text;
}

std::optional<miravolt_api::LatLngBounds> SystemPreference::decodeLatLngBounds(const std::string &text)
{
    return latLngBoundsFromJson(wire::parseJson(text));
}

std::string SystemPreference::encodeLatLngBounds(const std::optional<miravolt_api::LatLngBounds> &bounds)
{
    // Absent bounds are written as an empty value. Decode functions are not given empty text, so
    // this does not reach decodeLatLngBounds as JSON to parse.
    if (!bounds)
        return "";
    return latLngBoundsJson(*bounds).dump();
}

} // namespace meta
