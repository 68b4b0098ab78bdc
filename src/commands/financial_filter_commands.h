#pragma once

// The filter commands of the financial tools' forms: a new filter (or query) for the tool, and
// a copy, an edit in the filter builder and the deletion of the filter the tool has chosen
// (its field "FilterObjectKey").

#include "commands/record_command.h"

namespace commands {

RecordCommandPtr newFilterForFinancialTools();
RecordCommandPtr copyFilterForFinancialUtilitiesCommand();
RecordCommandPtr editFilterForFinancialUtilitiesCommand();
RecordCommandPtr deleteFilterForFinancialUtilitiesCommand();

} // namespace commands
