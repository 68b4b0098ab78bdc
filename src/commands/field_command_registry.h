#pragma once

// The field command registry: the fixed field commands with one look-up per server extension
// of hook type Lookup_Function after the first 27, asked anew by every field menu, edit guard
// and changed field. Each call reads the extension configurations
// (record::extensionConfigurations()) anew; the fixed rows are built once and reused, the
// extension rows built by each registry. A row whose command is not built yet is a placeholder
// that applies to no field.

#include "commands/field_command.h"

#include <functional>
#include <vector>

namespace record {
class FieldCommandRegistry;
}

namespace commands {

using FieldCommandFactory = std::function<FieldCommand()>;

// The field command list, made anew at each call: the 27 fixed rows, one factory per
// configuration of hook type Lookup_Function in the configurations' order (it takes its
// configuration from the list by position when it is called), then the last two fixed rows.
std::vector<FieldCommandFactory> fieldCommandList();

// A new registry over the field command list (or over the source a test installed).
FieldCommandRegistry fieldCommandRegistry();
// The registry as the record controller uses it (the provider installFieldCommandSeams puts
// behind record::fieldCommandRegistry()).
record::FieldCommandRegistry fieldCommandEntries();

// A source a test puts in place of the list (none: the list); answers the previous one.
using FieldCommandSource = std::function<FieldCommandRegistry()>;
FieldCommandSource setFieldCommandSource(FieldCommandSource source);

} // namespace commands
