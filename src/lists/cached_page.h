#pragma once

// A page of a list query as the future-value cache keeps it under the query's key: one decoded
// answer, shared read-only by the cached state, its waiters and the lists that show it, so a
// page of thousands of rows is never copied on its way from the answer to the list.

#include "meta/future/future_value.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <memory>
#include <string>

namespace lists {

using CachedPage = std::shared_ptr<const miravolt_api::FindResult>;

// The page `pageNo` of `query`, cached in memory under `key`.
meta::FutureValue<CachedPage> cachedPage(std::string key, query::ContextQuery query, int pageNo = 1);

} // namespace lists
