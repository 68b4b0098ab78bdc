#pragma once

// The queries of the financial utilities' lists.

#include "query/context_query.h"

#include <string>

namespace query {

// The batch transactions that can be rolled back.
ContextQuery buildContextQueryForBatchRollBack();
// The saved filters of `type`'s list context, listed in the server context `context`.
ContextQuery buildContextQueryForFinancialUtilsObjectType(miravolt_api::ObjectType type, std::string context);

} // namespace query
