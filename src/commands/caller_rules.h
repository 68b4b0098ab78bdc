#pragma once

// The tests of the caller's record that several commands share: the record's fields read by
// name, the edit permission, and the rule for requests that are completed.

#include "commands/record_command.h"

#include <optional>
#include <string>

namespace commands {

// The record field `name` is the integer 11 (Permission_Edit); a missing value fails.
bool fieldIsEditPermission(const meta::Record &record, const std::string &name = "Permission");
// The edit permission of commands: the caller's record field "Permission" is Permission_Edit,
// or the record holds no such field (the records of actions and defects carry none).
bool hasEditPermission(const CallerParameters &caller);
// The record field `name` has no value.
bool fieldIsNull(const meta::Record &record, const std::string &name);
// The record field `name` as text; none when it holds no text.
std::optional<std::string> fieldText(const meta::Record &record, const std::string &name);

// The caller's active object state has no lock with the status "Completed"; with that status
// only while the system preference CompletedRequestEditing is on and the signed-in user's
// request permission is Edit.
bool completedRequestRule(const CallerParameters &caller);

} // namespace commands
