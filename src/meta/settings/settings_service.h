#pragma once

// The organisation's system settings, fetched in one request for every known key and kept
// in one shared future value, "SystemSettings", for the whole client.

#include "meta/future/future_value.h"
#include "meta/settings/settings_state.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace meta {

class SettingsService {
public:
    static inline const std::string cacheKey = "SystemSettings";

    // The shared cache, whose loader asks for `keys` and every key held before.
    static FutureValue<SettingsState> futureValue(std::vector<std::string> keys);

    // Puts `entry` in place of every cached entry with exactly its key at once, then sends
    // it to the server. A refused write is logged and posted as a notification.
    static void writeBack(miravolt_api::SystemSetting entry);

    // Decodes the text of `key` in `state`; null for a missing or empty text, and for a text
    // the decode function rejects (an exception is printed).
    template <typename T, typename Decode>
    static std::optional<T> decode(const SettingsState &state, const std::string &key, Decode decodeText)
    {
        std::optional<std::string> text = state[key];
        if (!text || text->empty())
            return std::nullopt;
        try {
            return decodeText(*text);
        } catch (const std::exception &e) {
            printDecodeFailure(e);
            return std::nullopt;
        }
    }

    // The value of `key` in the cache's current state, without starting a load.
    template <typename T, typename Decode>
    static std::optional<T> currentValue(const std::string &key, Decode decodeText)
    {
        FutureValueStatePtr<SettingsState> state = futureValue({}).currentState();
        if (!state->value())
            return std::nullopt;
        return decode<T>(*state->value(), key, decodeText);
    }

private:
    static void printDecodeFailure(const std::exception &e);
};

} // namespace meta
