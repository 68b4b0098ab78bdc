#pragma once

// The device's key-value preference stores, values kept as JSON text: the plain one and the
// encrypted one that holds what must not lie on disk in clear (the saved session). The
// preference files (src/store) provide them; until one is installed, an in-memory store
// stands in for each.

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace meta {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The JSON stored under `key`; absent when nothing is stored or it cannot be read (a
    // diagnostic is printed, never the value). Never throws.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) = 0;
    // Stores `value` under `key`, replacing the previous text. Failures are printed (never
    // the value) and not raised.
    virtual QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) = 0;
    // Deletes what is stored under `key`, if anything. Failures are printed and not raised.
    virtual QCoro::Task<void> remove(std::string key) = 0;
};

// The plain preference store in force.
PreferenceStore &preferencesStore();
// Installs `store` (not owned; null for the in-memory stand-in) and returns the previous one.
PreferenceStore *setPreferencesStore(PreferenceStore *store);

// The encrypted preference store in force.
PreferenceStore &securePreferencesStore();
// Installs `store` (not owned; null for the in-memory stand-in) and returns the previous one.
PreferenceStore *setSecurePreferencesStore(PreferenceStore *store);

} // namespace meta
