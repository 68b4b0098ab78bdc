#pragma once

#include "query/context_query.h"

#include <QString>

namespace query {

// Records the saved filter or map view of `query` as recently viewed, then as the active
// item, under `title`; the filter wins over the map view. A context query pins nothing.
void setQueryAsActive(const QString &title, const ContextQuery &query);

} // namespace query
