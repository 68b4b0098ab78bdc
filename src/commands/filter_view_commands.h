#pragma once

// The saved-filter (view) commands of a list page and the filter builder: "Delete" asks, then
// deletes the page's filter and tidies the cached trees, its tabs and its pin; "Edit View"
// opens the page's filter in the filter builder; "Copy" copies it to the user's own views (an
// administrator picks a user or group), "Move" / "Assign" gives it to a user or group, and
// "Create Query" makes a query of a view. After a copy, a move or a new query the page closes
// and the filter builder opens on the resulting filter.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr deleteFilterViewCommand();
RecordCommandPtr editFilterViewCommand();
RecordCommandPtr copyFilterViewCommand();
RecordCommandPtr moveFilterViewCommand();
RecordCommandPtr createQueryFilterCommand();

} // namespace commands
