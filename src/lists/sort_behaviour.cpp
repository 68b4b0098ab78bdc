/*
 * Keeps a data source's sort order in step with the user's stored preference. A sort with
 * parameters adopts them; one without looks up the preference under the key of the order in force
 * and keeps that order when nothing usable is stored. Either way the resulting order is written
 * back first and then applied to the rows.
 */
#include "lists/sort_behaviour.h"

#include "lists/record_data_source.h"
#include "query/context_query.h"
#include "lists/user_preferences_store.h"
#include "meta/log/logging_client.h"
#include "meta/results/err.h"

namespace lists {

std::optional<SortParameters> SortBehaviour::sortParameters() const
{
    if (m_stored)
        return m_stored;
    if (const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(m_owner.objectType()))
        return SortParameters{*context, "", false};
    return std::nullopt;
}

QCoro::Task<void> SortBehaviour::sort(std::optional<SortParameters> parameters)
{
    const bool given = parameters.has_value();
    // Set before the first wait, so sortParameters() already answers the new order while the write
    // is under way.
    if (given)
        m_stored = std::move(parameters);

    UserPreferencesStore &store = userPreferencesStore();
    if (!given) {
        if (const std::optional<SortParameters> current = sortParameters()) {
            const std::string key = current->storageKey();
            if (const std::optional<ProfileSession> entry = co_await store.read(key)) {
                if (const std::optional<nlohmann::ordered_json> json = UserPreferencesStore::jsonDecodeValue(*entry)) {
                    if (std::optional<SortParameters> saved = SortParameters::fromJson(*json))
                        m_stored = std::move(saved);
                    else
                        meta::debugLog()(meta::Result<>(meta::Err(
                            meta::ErrStatusCode::not_found,
                            "could not read user preference '" + key +
                                "'. The value is no object with a text context and column.")));
                }
            }
        }
    }

    // Asked again because the preference may have replaced the order; with nothing stored this is
    // the default, which is then written too.
    const std::optional<SortParameters> current = sortParameters();
    if (!current)
        co_return;
    co_await store.write(current->storageKey(), current->toJson());
    m_owner.sortRowsBy(*current);
}

} // namespace lists
