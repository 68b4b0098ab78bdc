#pragma once

// The fixed rows of the record command lists and of the field command list, for the registry
// functions (record_command_registry.h, field_command_registry.h) and their tests.

#include "commands/field_command.h"
#include "commands/record_command.h"

#include <functional>
#include <string>
#include <vector>

namespace commands::tables {

struct RecordCommandRow {
    std::string id;
    // None: the row is a placeholder of its id.
    std::function<RecordCommandPtr()> factory;
};

struct FieldCommandRow {
    std::string id;
    std::function<FieldCommand()> factory;
};

// The online list's places 1 to 131, before the server extensions' record tasks.
const std::vector<RecordCommandRow> &onlineRowsBeforeExtensions();
// Its places 133 to 152, after them.
const std::vector<RecordCommandRow> &onlineRowsAfterExtensions();
// The offline list: places in the online list, in the offline list's order.
const std::vector<int> &offlinePlaces();

// The field commands before the server extensions' look-ups, and after them.
const std::vector<FieldCommandRow> &fieldRowsBeforeExtensions();
const std::vector<FieldCommandRow> &fieldRowsAfterExtensions();

} // namespace commands::tables
