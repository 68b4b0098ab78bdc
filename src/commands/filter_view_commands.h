#pragma once

// The saved-filter (view) commands of a list page and the filter builder: "Delete" asks, then
// deletes the page's filter and tidies the cached trees, its tabs and its pin; "Edit View"
// opens the page's filter in the filter builder.

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr deleteFilterViewCommand();
RecordCommandPtr editFilterViewCommand();

} // namespace commands
