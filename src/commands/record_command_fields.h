#pragma once

// The shared fields of a record command, for the files that implement it.

#include "commands/record_command.h"

#include <google/protobuf/message.h>

namespace commands {

struct RecordCommand::Fields {
    RecordCommandFields f;
    bool placeholder = false;
};

} // namespace commands
