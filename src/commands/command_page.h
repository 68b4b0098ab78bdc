#pragma once

// The prepare step of a command that opens a page of its own (as a rule the command form
// page): the page is built by the screen library that owns it, through a builder the command's
// factory takes from CommandDependencies.

#include "commands/record_command.h"

#include <functional>
#include <string>

class QWidget;

namespace commands {

// Builds the command's page in `context` (the route's parent) for the form; `send` is the
// recording send, which the page calls when the user submits.
using CommandPageBuilder = std::function<QWidget *(QWidget *context, FormState form, SendFunction send)>;

// A prepareCommand that opens the route "/command_" + the form key's type parameter, titled
// `caption`, on the form's key without its parent key (its text the route's label), and
// completes at once: the page sends when the user submits. Writes "This is caption : " and the
// caption to the console.
PrepareCommand buildViewPrepareRecordCommand(std::string caption, CommandPageBuilder builder);
// Whether `prepare` is one buildViewPrepareRecordCommand made.
bool opensOnlyItsPage(const PrepareCommand &prepare);

} // namespace commands
