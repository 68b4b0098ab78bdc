/*
 * Loads the organisation's system settings from the server and writes single changes back.
 * futureValue makes query the loader of the shared cache entry, so a reload also sees the state
 * held before. writeBack changes the cached state first and then hands the entry to sendUpdate,
 * which reports a failure but leaves the cached change in place.
 */
#include "meta/settings/settings_service.h"

#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/settings/system_settings_api.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/results/stack_trace.h"

#include <algorithm>
#include <unordered_set>

namespace meta {

namespace {

QCoro::Task<Result<SettingsState>> query(std::vector<std::string> requested, std::optional<SettingsState> previous)
{
    // The requested keys, then every key held before: the cache never loses a key.
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    // Keeps the first occurrence of each key, comparing case: {A, B} requested with {B, C} held
    // gives A, B, C.
    auto add = [&](const std::string &key) {
        if (seen.insert(key).second)
            keys.push_back(key);
    };
    for (const std::string &key : requested)
        add(key);
    if (previous) {
        for (const miravolt_api::SystemSetting &entry : previous->settings)
            add(entry.key());
    }

    miravolt_api::GetSystemSettingsQuery request;
    for (const std::string &key : keys)
        request.add_keys(key);
    Result<miravolt_api::GetSystemSettingsResult> reply = co_await systemSettingsApi().getSystemSettings(request);
    if (reply.isFailure())
        co_return reply.castError<SettingsState>();
    SettingsState state;
    // A success without a payload gives an empty state, not an error.
    if (reply.value())
        state.settings.assign(reply.value()->settings().begin(), reply.value()->settings().end());
    co_return Result<SettingsState>::success(std::move(state));
}

// Takes `entry` by value, so the coroutine owns it while the request is under way and writeBack
// can return.
QCoro::Task<void> sendUpdate(miravolt_api::SystemSetting entry)
{
    miravolt_api::UpdateSystemSettingsCommand command;
    *command.add_settings() = entry;
    Result<std::monostate> result = co_await systemSettingsApi().updateSystemSettings(command);
    if (result.isFailure()) {
        debugLog()(result);
        sendNotification(UnknownErrorNotification::of(result.error()));
    }
}

} // namespace

FutureValue<SettingsState> SettingsService::futureValue(std::vector<std::string> keys)
{
    // query receives its own copy of the keys, so a running load does not depend on this lambda
    // staying alive.
    return FutureValue<SettingsState>(
        cacheKey,
        [keys = std::move(keys)](std::optional<SettingsState> previous) { return query(keys, std::move(previous)); },
        defaultFutureValueMaxAge, PersistValue::InMemory);
}

void SettingsService::writeBack(miravolt_api::SystemSetting entry)
{
    // Has to run before the std::move below, because the lambda reads `entry` by reference. With
    // [A=1, B=2] held, writing A=3 leaves [B=2, A=3]; with nothing held, the state becomes that
    // one entry.
    futureValue({}).replaceState([&entry](std::optional<SettingsState> previous) {
        SettingsState next = previous.value_or(SettingsState{});
        std::erase_if(next.settings,
                      [&](const miravolt_api::SystemSetting &held) { return held.key() == entry.key(); });
        next.settings.push_back(entry);
        return std::optional<SettingsState>(std::move(next));
    });
    // Awaited in the background, so that a refused write reaches the user.
    sendUpdate(std::move(entry));
}

void SettingsService::printDecodeFailure(const std::exception &e)
{
    std::optional<StackTrace> trace = StackTrace::current();
    consolePrint(std::string(e.what()) + " " + (trace ? trace->text() : std::string()));
}

} // namespace meta
