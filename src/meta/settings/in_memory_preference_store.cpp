/*
 * Keeps preferences as serialized JSON text, so a read parses a fresh value rather than sharing
 * the one written. The accessors below hand out the installed store or, while none is set, a
 * fallback held in memory, with ordinary and secure preferences kept apart.
 */
#include "meta/settings/in_memory_preference_store.h"
#include "wire/json_text.h"

#include "meta/log/console.h"

#include <utility>

namespace meta {

QCoro::Task<std::optional<nlohmann::ordered_json>> InMemoryPreferenceStore::read(std::string key)
{
    auto it = m_texts.find(key);
    if (it == m_texts.end())
        co_return std::nullopt;
    // Text that does not parse, which setText can put in, reads like a missing key; the entry
    // stays until it is overwritten or removed.
    try {
        co_return wire::parseJsonText(it->second);
    } catch (const std::exception &) {
        consolePrint("preferences: the value under " + key + " is not readable JSON");
        co_return std::nullopt;
    }
}

QCoro::Task<void> InMemoryPreferenceStore::write(std::string key, nlohmann::ordered_json value)
{
    m_texts[key] = value.dump();
    ++m_writes;
    consolePrint("preferences: wrote " + key);
    co_return;
}

QCoro::Task<void> InMemoryPreferenceStore::remove(std::string key)
{
    m_texts.erase(key);
    co_return;
}

std::optional<std::string> InMemoryPreferenceStore::text(const std::string &key) const
{
    auto it = m_texts.find(key);
    if (it == m_texts.end())
        return std::nullopt;
    return it->second;
}

namespace {

PreferenceStore *g_store = nullptr;
PreferenceStore *g_secureStore = nullptr;

} // namespace

PreferenceStore &preferencesStore()
{
    static InMemoryPreferenceStore standIn;
    // Installing null brings the fallback back with whatever was written to it before.
    return g_store ? *g_store : standIn;
}

PreferenceStore *setPreferencesStore(PreferenceStore *store)
{
    // The previous pointer is returned so a caller can put it back; ownership is not taken.
    return std::exchange(g_store, store);
}

PreferenceStore &securePreferencesStore()
{
    static InMemoryPreferenceStore standIn;
    return g_secureStore ? *g_secureStore : standIn;
}

PreferenceStore *setSecurePreferencesStore(PreferenceStore *store)
{
    return std::exchange(g_secureStore, store);
}

} // namespace meta
