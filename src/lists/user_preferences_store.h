#pragma once

// The per-user preferences kept on the server through the profile service. Other parts of the
// client keep their own entries under their own keys; the store neither lists nor checks keys
// and keeps nothing itself: every read goes to the server.

#include "api/client/miravolt_api_client.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace lists {

// One server entry: its key and its value, a JSON text.
struct ProfileSession {
    std::string key;
    std::string value;
};

class UserPreferencesStore {
public:
    using ClientFactory = std::function<api::MiravoltApiClient()>;

    // Calls through the client the factory makes at each call; by default the client on the
    // session store in force.
    explicit UserPreferencesStore(ClientFactory client = {});

    // The entry under `key`, from all of the user's preferences; none when the server has no
    // such entry or the read failed (which is logged).
    QCoro::Task<std::optional<ProfileSession>> read(std::string key) const;
    // Replaces the entry under `key` with the JSON text of `value`. A failure is not reported.
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) const;
    // The entry's value decoded from JSON; none (logged with the key and the kind of error,
    // never the value) when it is not JSON or breaks the limits of wire/json_limits.h.
    static std::optional<nlohmann::ordered_json> jsonDecodeValue(const ProfileSession &entry);

private:
    ClientFactory m_client;
};

// The application's one store.
UserPreferencesStore &userPreferencesStore();

// Replaces the application's store for the lifetime of the object (tests).
class ScopedUserPreferencesStore {
public:
    explicit ScopedUserPreferencesStore(UserPreferencesStore &store);
    ~ScopedUserPreferencesStore();
    ScopedUserPreferencesStore(const ScopedUserPreferencesStore &) = delete;
    ScopedUserPreferencesStore &operator=(const ScopedUserPreferencesStore &) = delete;

private:
    UserPreferencesStore *m_previous;
};

} // namespace lists
