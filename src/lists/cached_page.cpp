/*
 * Turns one page of a list query into a future value whose fetch moves the decoded answer into
 * shared, read-only memory instead of copying its rows.
 */
#include "lists/cached_page.h"

#include <optional>
#include <utility>

namespace lists {

namespace {

// Takes the query by value, so the coroutine's frame owns a copy for as long as the fetch is
// suspended.
QCoro::Task<meta::Result<CachedPage>> fetchPage(query::ContextQuery query, int pageNo)
{
    meta::Result<miravolt_api::FindResult> fetched = co_await query.fetchView(pageNo);
    if (fetched.isFailure())
        co_return meta::Result<CachedPage>(fetched.error());
    // A successful answer without a value stays an empty result, distinct from a failure.
    if (!fetched.value())
        co_return meta::Result<CachedPage>::empty();
    // The answer is this function's own: its decoded rows move into the shared page.
    auto &answer = const_cast<miravolt_api::FindResult &>(*fetched.value());
    auto page = std::make_shared<miravolt_api::FindResult>(std::move(answer));
    co_return meta::Result<CachedPage>::success(std::move(page));
}

} // namespace

meta::FutureValue<CachedPage> cachedPage(std::string key, query::ContextQuery query, int pageNo)
{
    return meta::FutureValue<CachedPage>(
        std::move(key),
        [query = std::move(query), pageNo](std::optional<CachedPage>) { return fetchPage(query, pageNo); },
        meta::defaultFutureValueMaxAge, meta::PersistValue::InMemory);
}

} // namespace lists
