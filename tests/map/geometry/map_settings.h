#pragma once

// Fresh settings for a map test: the device settings in memory and the organisation's
// system settings answered by a fake of the system service.

#include "meta/future/future_value_store.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_settings_api.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace map_testing {

// Answers every query with the entry of the default map extent, when it is set, and the
// further entries of `values`.
class FakeMapSystemSettings final : public meta::SystemSettingsApi {
public:
    std::optional<std::string> extentJson;
    // Server key to value text.
    std::map<std::string, std::string> values;

    QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
    getSystemSettings(miravolt_api::GetSystemSettingsQuery) override
    {
        miravolt_api::GetSystemSettingsResult result;
        if (extentJson) {
            miravolt_api::SystemSetting &entry = *result.add_settings();
            entry.set_key("MapDefaultLatLngExtent");
            entry.set_value(*extentJson);
        }
        for (const auto &[key, value] : values) {
            miravolt_api::SystemSetting &entry = *result.add_settings();
            entry.set_key(key);
            entry.set_value(value);
        }
        co_return meta::Result<miravolt_api::GetSystemSettingsResult>::success(result);
    }

    QCoro::Task<meta::Result<std::monostate>> updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand) override
    {
        co_return meta::Result<std::monostate>::empty();
    }
};

class MapSettingsFixture : public ::testing::Test {
protected:
    MapSettingsFixture() : m_previousApi(meta::setSystemSettingsApi(&systemSettings)) {}
    ~MapSettingsFixture() override
    {
        testing_support::processPendingEvents();
        meta::setSystemSettingsApi(m_previousApi);
    }

    void setStylus(bool on)
    {
        meta::setSetting.dispatch(meta::ISettingPtr(meta::enableSelectObjectWithStylus()->update(on)));
        testing_support::processPendingEvents();
    }

    // Loads the system settings with the given extent (numbered JSON of a LatLngBounds).
    void loadExtent(std::optional<std::string> json)
    {
        systemSettings.extentJson = std::move(json);
        testing_support::runTask(meta::SystemSetting<miravolt_api::LatLngBounds>::load(
            meta::SystemPreference::mapDefaultLatLngExtent(), true));
        testing_support::processPendingEvents();
    }

    // Loads the system settings with `value` as the text of the boolean setting (unset for
    // none).
    void loadFlag(meta::SettingPtr<bool> setting, std::optional<std::string> value)
    {
        if (value)
            systemSettings.values[setting->key()] = *value;
        else
            systemSettings.values.erase(setting->key());
        testing_support::runTask(meta::SystemSetting<bool>::load(std::move(setting), true));
        testing_support::processPendingEvents();
    }

    FakeMapSystemSettings systemSettings;

private:
    meta::SystemSettingsApi *m_previousApi;
    meta::InMemoryPreferenceStore m_preferences;
    meta::ScopedFutureValueStore m_futureValues;
    meta::ScopedSettingsStore m_settings{m_preferences};
};

} // namespace map_testing
