/*
 * Maps related-list contexts to shared preference keys and reads or writes one boolean under the
 * key. The groups are the single source, and the lookup by context is derived from them. Since a
 * key belongs to a whole group, a flag stored for "SubActions" is also the one read for
 * "PrecedingActions".
 */
#include "lists/grouped_context_keys.h"

#include "meta/log/console.h"
#include "meta/settings/preference_store.h"

#include <exception>

namespace lists {

const std::map<std::string, std::vector<std::string>> &groupedContextKeys()
{
    static const std::map<std::string, std::vector<std::string>> groups = {
        {"ShowCompletedDefects",
         {"DefectsRelatedToAsset", "DefectsRelatedToAction", "DefectsWhichCanBeRelatedToAnAction",
          "DefectsDetailsRelatedToAction"}},
        {"ShowCompletedActions",
         {"ActionsRelatedToAsset", "ActionsRelatedToDefect", "ActionsRelatedToRequest", "SubActions",
          "SucceedingActions", "PrecedingActions"}},
        {"ShowDisposedAssets", {"ChildAssets"}},
        {"ShowCompletedRequests", {"RequestsRelatedToAction", "RequestsRelatedToAssetInspection"}},
    };
    return groups;
}

const std::map<std::string, std::string> &contextKeyMap()
{
    // Inverts the groups once, on first use: "ChildAssets" leads to "ShowDisposedAssets". A
    // context must stay in one group, because emplace keeps the first key it meets and ignores
    // later ones.
    static const std::map<std::string, std::string> keys = [] {
        std::map<std::string, std::string> out;
        for (const auto &[key, contexts] : groupedContextKeys())
            for (const std::string &context : contexts)
                out.emplace(context, key);
        return out;
    }();
    return keys;
}

std::optional<std::string> preferenceKeyForContext(const std::string &context)
{
    const auto it = contextKeyMap().find(context);
    if (it == contextKeyMap().end())
        return std::nullopt;
    return it->second;
}

// The context is taken by value because a coroutine can outlive its caller's string while it is
// suspended.
QCoro::Task<bool> checkUserSettingsForFilter(std::string context)
{
    const std::string key = preferenceKeyForContext(context).value_or("");
    try {
        const std::optional<nlohmann::ordered_json> stored = co_await meta::preferencesStore().read(key);
        // The type is checked before the conversion, as get<bool> throws on a value of another
        // type.
        co_return stored && stored->is_boolean() && stored->get<bool>();
    } catch (const std::exception &e) {
        meta::consolePrint(std::string("Error reading from preferences: ") + e.what());
        co_return false;
    }
}

QCoro::Task<void> storeUserSettingsForFilter(std::string context, bool withoutDefaultCriteria)
{
    if (const std::optional<std::string> key = preferenceKeyForContext(context))
        co_await meta::preferencesStore().write(*key, nlohmann::ordered_json(withoutDefaultCriteria));
}

} // namespace lists
