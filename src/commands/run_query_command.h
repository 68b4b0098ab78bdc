#pragma once

// The filter builder's "Run" (the query's statement run on the server, its rows shown in the
// builder, after a warning when they would be many) and "Load Script", which is listed but
// never offered.

#include "commands/record_command.h"

#include <cstdint>
#include <functional>

namespace commands {

RecordCommandPtr runQueryCommand();
RecordCommandPtr loadSQLScriptCommand();

// What "Run" needs of the screens and the notification store (src/app installs them; the
// defaults print and go on).
struct RunQueryHooks {
    // Removes the unknown-error notifications posted before `timeMs` (ms since the epoch).
    std::function<void(std::int64_t timeMs)> clearUnknownErrorsBefore;
    // The row-limit warning for a query of `rowCount` rows at `context`: true to go on.
    std::function<QCoro::Task<bool>(QObject *context, int rowCount)> confirmRowCount;
};
// Installs `hooks` (members left empty take the defaults) and answers the previous ones.
RunQueryHooks installRunQueryHooks(RunQueryHooks hooks);

} // namespace commands
