#pragma once

// The current settings of this client. Each setting the user changed, or that was restored
// from the device, is held under its id; getSetting answers every read and falls back to
// the registry's default. The store saves everything it holds, as one JSON map, under
// "session_settings" in the device's plain preference store.

#include "meta/settings/preference_store.h"
#include "meta/settings/setting.h"
#include "meta/settings/settings_registry.h"
#include "meta/runtime/store.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace meta {

inline const std::string sessionSettingsKey = "session_settings";

// The settings held, in insertion order, indexed by id.
class SettingsMap {
public:
    // The setting held under `id`; null when none.
    const ISettingPtr &find(const std::string &id) const
    {
        static const ISettingPtr none;
        auto it = m_index.find(id);
        return it == m_index.end() ? none : m_items[it->second];
    }
    // Puts `setting` under its id, in the place of a previous entry.
    void put(ISettingPtr setting);
    template <typename Test>
    void removeIf(Test &&test)
    {
        std::erase_if(m_items, [&](const ISettingPtr &s) { return test(*s); });
        reindex();
    }
    void clear()
    {
        m_items.clear();
        m_index.clear();
    }
    const std::vector<ISettingPtr> &items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }

private:
    void reindex();

    std::vector<ISettingPtr> m_items;
    std::unordered_map<std::string, std::size_t> m_index;
};

extern const Action<ISettingPtr> setSetting;
extern const Action<> clearSettings;
extern const Action<> clearSystemSettings;

namespace detail {

// What a factory's setting is known by: its id and the registry's setting of that id (null
// when the registry has none). The same factory always gives the same id and the registry
// never changes, so both are found once per factory.
struct FactoryHandle {
    std::string id;
    ISettingPtr registered;
};
const FactoryHandle &factoryHandle(std::uintptr_t factory, ISettingPtr (*make)(std::uintptr_t));

template <SettingValueType T>
ISettingPtr callFactory(std::uintptr_t factory)
{
    return reinterpret_cast<SettingFactory<T>>(factory)();
}

} // namespace detail

class SettingsStore final : public Store<SettingsMap> {
public:
    // Keeps the settings in the preference store in force at each read and write, so that
    // installing the preference files again never leaves it holding the ones replaced.
    SettingsStore();
    // Keeps the settings in `preferences`.
    explicit SettingsStore(PreferenceStore &preferences);
    ~SettingsStore() override;

    // The store in force: the one of the run, created at first use, or one a test installed.
    static SettingsStore &instance();

    // The value of the factory's setting: the held setting's value, else the registry
    // setting's default; SettingTypeError when it is not of type T.
    template <SettingValueType T>
    std::optional<T> get(SettingFactory<T> factory) const
    {
        const detail::FactoryHandle &handle =
            detail::factoryHandle(reinterpret_cast<std::uintptr_t>(factory), &detail::callFactory<T>);
        if (const ISettingPtr &held = state().find(handle.id)) {
            SettingValue value = held->anyValue();
            if (!std::holds_alternative<std::monostate>(value))
                return settingValueAs<T>(value, handle.id);
        }
        if (!handle.registered)
            return std::nullopt;
        return settingValueAs<T>(handle.registered->anyDefaultValue(), handle.id);
    }

    // The device settings the settings page shows, in registry order: the held one, else
    // the registry's setting updated with its own default.
    std::vector<ISettingPtr> settings() const;
    // The registry's device preferences, in registry order.
    std::vector<ISettingPtr> handledSettings() const;

    // Puts back the device settings saved under "session_settings". Awaited once at start-up;
    // dispatches nothing and tells no one.
    QCoro::Task<void> loadSessionSettings();

    // Writes the persisted form; completes once a write holding the current map has landed.
    // Writes never overlap: a save asked for during a write follows it with the latest map.
    QCoro::Task<void> saveSettings();

    // The persisted form of the map held now.
    nlohmann::ordered_json persistedForm() const;

private:
    bool isInstalled() const;
    QCoro::Task<void> writeUntilCurrent();

    friend class ScopedSettingsStore;

    PreferenceStore &preferences() const;

    // None: the preference store in force.
    PreferenceStore *m_preferences = nullptr;
    bool m_writing = false;
    std::uint64_t m_requested = 0;
    std::uint64_t m_written = 0;
    std::vector<std::pair<std::uint64_t, Completion<>>> m_pendingSaves;
};

// The store in force (SettingsStore::instance()).
inline SettingsStore &settingsStore()
{
    return SettingsStore::instance();
}

// The token by which screens reach the settings store and follow its changes.
inline constexpr StoreToken<SettingsStore> settingsStoreToken{&settingsStore};

// Installs a fresh, empty store on `preferences` for the lifetime of the object (tests).
class ScopedSettingsStore {
public:
    explicit ScopedSettingsStore(PreferenceStore &preferences);
    ~ScopedSettingsStore();
    ScopedSettingsStore(const ScopedSettingsStore &) = delete;
    ScopedSettingsStore &operator=(const ScopedSettingsStore &) = delete;

    SettingsStore &store() { return *m_store; }

private:
    std::unique_ptr<SettingsStore> m_store;
    SettingsStore *m_previous;
};

// The one read path of every setting.
template <SettingValueType T>
std::optional<T> getSetting(SettingFactory<T> factory)
{
    return SettingsStore::instance().get(factory);
}

} // namespace meta
