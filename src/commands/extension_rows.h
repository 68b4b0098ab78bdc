#pragma once

// The registry rows made from the server extensions: one record task per configuration of
// hook type Record_Task, one look-up field command per configuration of hook type
// Lookup_Function.

#include "commands/field_command.h"
#include "commands/record_command.h"

#include <string>

namespace miravolt_api {
class ExtensionConfiguration;
}

namespace commands {

// The hook name in snake case: cut into words at a blank, ".", "/", "_", backslash and "-"
// (which are dropped) and, unless the whole name is in capitals, before every capital A to
// Z; the words lower-cased and joined with "_". "Send Report" gives "send_report",
// "AUDIT" "audit", "MyABC" "my_a_b_c".
std::string hookNameInSnakeCase(const std::string &hookName);

// "hook_type_record_task" followed by the hook name in snake case, captioned the hook name
// (hook_type_record_task_command.h).
RecordCommandPtr hookTypeRecordTaskCommand(const miravolt_api::ExtensionConfiguration &extension);
// The look-up of the configuration: "look_up_command" followed by the hook name in snake case,
// captioned the hook name.
FieldCommand lookUpFieldCommand(const miravolt_api::ExtensionConfiguration &extension);

} // namespace commands
