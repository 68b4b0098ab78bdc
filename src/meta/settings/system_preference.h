#pragma once

// The 30 system settings the client knows, each built by a factory of SystemPreference.

#include "meta/settings/system_setting.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meta {

class SystemPreference {
public:
    static SettingPtr<double> minCode();
    static SettingPtr<double> maxCode();
    static SettingPtr<double> fleetForecastPeriod();
    static SettingPtr<double> fleetForecastUsage();
    static SettingPtr<std::string> fleetForecastDriverNameField();
    static SettingPtr<std::string> fleetForecastDriverEmailField();
    static SettingPtr<bool> fleetForecastUseOrgEmail();
    static SettingPtr<bool> hideNewRequestTask();
    static SettingPtr<miravolt_api::LatLngBounds> mapDefaultLatLngExtent();
    static SettingPtr<bool> showCompletionDetailsTab();
    static SettingPtr<bool> autoSendEmail();
    static SettingPtr<std::string> sendEmailWhenActionIsCreated();
    static SettingPtr<std::string> sendEmailWhenActionIsCreatedFromNewDefect();
    static SettingPtr<bool> allowOutlookWhenAvailable();
    static SettingPtr<bool> UseLatestCmpDateOfRelatedActionsForRequest();
    static SettingPtr<int> minimumZoomLevelForOffline();
    static SettingPtr<bool> completedRequestEditing();
    static SettingPtr<int> masterActionAsset();
    static SettingPtr<bool> forceStdAction();
    static SettingPtr<std::string> LocationUserField1();
    static SettingPtr<std::string> LocationUserField2();
    static SettingPtr<std::string> FunctionUserField1();
    static SettingPtr<std::string> FunctionUserField2();
    static SettingPtr<std::string> OBSUserField1();
    static SettingPtr<std::string> OBSUserField2();
    static SettingPtr<bool> attachRequestReport();
    static SettingPtr<bool> allowDeleteRequestForAdmin();
    static SettingPtr<bool> RequestAssignedToOrganisationUnit();
    static SettingPtr<int> QueryRows();
    static SettingPtr<bool> disableAssignDialog();

    // Every system setting by server key, in the order above; built once.
    static const std::vector<std::pair<std::string, ISettingPtr>> &settings();
    // The server keys of settings(), in order: what a load asks for.
    static const std::vector<std::string> &keys();

    // The decode functions; each receives a non-empty text.
    static std::optional<bool> isTrue(const std::string &text);
    static std::optional<int> parseInteger(const std::string &text);
    static std::optional<double> parseNumber(const std::string &text);
    static std::optional<std::string> returnString(const std::string &text);
    static std::optional<miravolt_api::LatLngBounds> decodeLatLngBounds(const std::string &text);
    // The numbered JSON text of the bounds; empty for null.
    static std::string encodeLatLngBounds(const std::optional<miravolt_api::LatLngBounds> &bounds);
};

} // namespace meta
