#pragma once

// What follows a change of a saved filter (created, copied, moved, or its favourite changed):
// the current page closes and the filter builder page opens the filter again.

#include <cstdint>
#include <string>

class QObject;

namespace miravolt_api {
enum FilterType : int;
}

namespace commands {

// Runs the close navigation for `context`, then opens the filter builder page of the filter
// `filterId` for `viewContextName`, with `filterType` and the key {ObjectType_Filter, id}.
void resetFilterAndReopen(QObject *context, std::int32_t filterId, std::string viewContextName,
                          miravolt_api::FilterType filterType);

} // namespace commands
