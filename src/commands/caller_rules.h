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

// The integer of an enumeration or integer value; none for any other value or none.
std::optional<int> integerOf(const meta::LooseValue &value);

// The caller's value `name` of an action: the record's field when it has one, else the
// field of that name of the action message the record was read from (its entity, then the
// entity's Record), for the entity fields no form shows ("CanComplete", "CanReverseCompletion").
meta::LooseValue actionCallerValue(const meta::Record &record, const std::string &name);
// The same of an asset, through the asset message: the permissions of what hangs under it
// ("ActionPermission", "DefectPermission", "AssetInspectionPermission").
meta::LooseValue assetCallerValue(const meta::Record &record, const std::string &name);

} // namespace commands
