#pragma once

// The device's preference stores over key-value storages: every value kept as its JSON text.
// Console reports name the store, the storage and the key, never a value.

#include "store/key_value_storage.h"

#include "meta/settings/preference_store.h"

#include <google/protobuf/message.h>

#include <memory>
#include <string>

namespace store {

class StoragePreferenceStore final : public meta::PreferenceStore {
public:
    // `name` names the store in reports ("preferences", "secure preferences").
    StoragePreferenceStore(std::string name, std::unique_ptr<KeyValueStorage> storage);

    // A stored null reads as absent.
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) override;
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) override;
    QCoro::Task<void> remove(std::string key) override;

    KeyValueStorage &storage() { return *m_storage; }

private:
    std::string prefix() const;

    std::string m_name;
    std::unique_ptr<KeyValueStorage> m_storage;
};

// The preference value of a wire message: a JSON string holding its numbered JSON.
nlohmann::ordered_json messagePreference(const google::protobuf::Message &message);

// The two file stores of the program: "preferences.db" and, encrypted under the deployment's
// secure preferences key, "todo_preferences.db". Installed over the in-memory stand-ins by
// installPreferenceStores, before the settings store and the session store are first used.
struct PreferenceFiles {
    std::unique_ptr<StoragePreferenceStore> plain;
    std::unique_ptr<StoragePreferenceStore> secure;
};
// `secureKey` is the UTF-8 form of the configured key (32 ASCII characters).
PreferenceFiles makePreferenceFiles(const QByteArray &secureKey);
// Makes the files' stores the ones in force; they live until the process ends.
void installPreferenceStores(const QByteArray &secureKey);

} // namespace store
