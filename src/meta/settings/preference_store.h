#pragma once

// The device's plain key-value preference store, values kept as JSON text. The preference
// files (src/store) provide it; until one is installed, an in-memory store stands in.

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
};

// The plain preference store in force.
PreferenceStore &preferencesStore();
// Installs `store` (not owned; null for the in-memory stand-in) and returns the previous one.
PreferenceStore *setPreferencesStore(PreferenceStore *store);

} // namespace meta
