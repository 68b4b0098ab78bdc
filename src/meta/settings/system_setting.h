#pragma once

// A setting held by the organisation's server. Its value always comes from the shared
// system-settings cache and is never kept in the setting itself.

#include "meta/settings/setting.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/settings_store.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace meta {

std::vector<std::string> systemSettingKeys();

template <SettingValueType T>
class SystemSetting final : public Setting<T> {
public:
    // Decode functions receive a non-empty text; an encode function makes the setting write
    // its value back to the server.
    using Decode = std::optional<T> (*)(const std::string &);
    using Encode = std::string (*)(const std::optional<T> &);

    SystemSetting(std::string title, Decode decode, std::string key, Encode encode = nullptr)
        : Setting<T>(definition(std::move(title), decode, std::move(key), encode))
    {
    }

    // Loads the setting's value (bypassing the cache's age when asked), hands the loaded
    // setting to the settings store without waiting, and answers it.
    static QCoro::Task<SettingPtr<T>> load(SettingPtr<T> setting, bool bypassCache)
    {
        SettingPtr<T> loaded = co_await Setting<T>::load(std::move(setting), bypassCache);
        setSetting.dispatch(ISettingPtr(loaded));
        co_return loaded;
    }

private:
    static SettingDefinition<T> definition(std::string title, Decode decode, std::string key, Encode encode)
    {
        SettingDefinition<T> d;
        d.kind = SettingKind::SystemDatabasePreference;
        d.key = key;
        d.title = std::move(title);
        d.defaultFunction = [key, decode] { return SettingsService::currentValue<T>(key, decode); };
        d.loader = [key, decode](const Setting<T> &, bool bypassCache) { return loadValue(key, decode, bypassCache); };
        if (encode) {
            d.setter = [key, encode](const std::optional<T> &value) {
                miravolt_api::SystemSetting entry;
                entry.set_key(key);
                entry.set_value(encode(value));
                SettingsService::writeBack(std::move(entry));
            };
        } else {
            // Every system setting has a setter, so that its value is always read from the cache.
            d.setter = [](const std::optional<T> &) {};
        }
        return d;
    }

    static QCoro::Task<std::optional<T>> loadValue(std::string key, Decode decode, bool bypassCache)
    {
        FutureValue<SettingsState> cache = SettingsService::futureValue(systemSettingKeys()).notCached(bypassCache);
        FutureValueStatePtr<SettingsState> state = co_await cache.nextState();
        if (!state->value())
            co_return std::nullopt;
        co_return SettingsService::decode<T>(*state->value(), key, decode);
    }
};

} // namespace meta
