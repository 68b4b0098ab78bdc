/*
 * Reads and writes single preference entries through the profile service, as coroutines that make
 * a fresh client from the factory for each call. A read fetches the user's whole preference list
 * and picks one entry out of it; the entry's text is decoded in a separate step, so a caller runs
 * the two in turn. Read failures and undecodable values both end as an empty optional plus a debug
 * log line. The application-wide instance can be swapped for a scope through a file-level pointer.
 */
#include "lists/user_preferences_store.h"

#include "api/profile_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"
#include "wire/json_limits.h"

#include "miravolt_software/api_v4/profile.pb.h"

namespace lists {

namespace {

// Not owned; null means that the built-in store answers.
UserPreferencesStore *installedStore = nullptr;

std::string failureText(const meta::Failure &failure)
{
    return failure.message().value_or(failure.errorCode());
}

void logUnreadable(const std::string &key, const std::string &reason)
{
    meta::debugLog()(meta::Result<>(meta::Err(meta::ErrStatusCode::not_found,
                                              "could not read user preference '" + key + "'. " + reason)));
}

} // namespace

UserPreferencesStore::UserPreferencesStore(ClientFactory client)
    : m_client(client ? std::move(client) : ClientFactory(&api::currentApiClient))
{
}

QCoro::Task<std::optional<ProfileSession>> UserPreferencesStore::read(std::string key) const
{
    const api::MiravoltApiClient client = m_client();
    // The client is a local of the coroutine, so it lives in the frame until the awaited call is
    // done.
    const meta::Result<miravolt_api::GetUserPreferencesResult> result = co_await client.call([](const api::Api &api) {
        return api.profile().getUserPreferences(miravolt_api::GetUserPreferencesQuery());
    });
    if (result.isFailure()) {
        logUnreadable(key, failureText(*result.error()));
        co_return std::nullopt;
    }
    // A successful call may still carry no value, which counts as having no entry.
    if (!result.value())
        co_return std::nullopt;
    for (const miravolt_api::UserPreference &preference : result.value()->preferences()) {
        if (preference.key() == key)
            co_return ProfileSession{preference.key(), preference.value()};
    }
    co_return std::nullopt;
}

QCoro::Task<void> UserPreferencesStore::write(std::string key, nlohmann::ordered_json value) const
{
    // The command stays in the coroutine frame across the await, so the lambda may hold it by
    // reference.
    miravolt_api::UpdateUserPreferencesCommand command;
    miravolt_api::UserPreference *preference = command.add_preferences();
    preference->set_key(std::move(key));
    preference->set_value(value.dump());
    const api::MiravoltApiClient client = m_client();
    co_await client.call([&command](const api::Api &api) { return api.profile().updateUserPreferences(command); });
}

std::optional<nlohmann::ordered_json> UserPreferencesStore::jsonDecodeValue(const ProfileSession &entry)
{
    try {
        return wire::parseJson(entry.value);
    } catch (const wire::JsonLimitError &e) {
        logUnreadable(entry.key, std::string("The value is not read: ") + e.what() + ".");
        return std::nullopt;
    } catch (const nlohmann::json::exception &e) {
        // Only the error's number is logged, because the library's message can quote part of the
        // text being parsed.
        logUnreadable(entry.key, "The value is not JSON (error " + std::to_string(e.id) + ").");
        return std::nullopt;
    }
}

UserPreferencesStore &userPreferencesStore()
{
    if (installedStore)
        return *installedStore;
    static UserPreferencesStore store;
    return store;
}

ScopedUserPreferencesStore::ScopedUserPreferencesStore(UserPreferencesStore &store) : m_previous(installedStore)
{
    // The previous pointer is kept, so nested scopes work as long as they end in reverse order.
    installedStore = &store;
}

ScopedUserPreferencesStore::~ScopedUserPreferencesStore()
{
    installedStore = m_previous;
}

} // namespace lists
