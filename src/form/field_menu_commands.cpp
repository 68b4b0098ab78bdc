/*
 * Selects, tests and runs the commands of a record field's menu. One installed source, shared by
 * the whole process, supplies the list; commandsAvailable narrows it to a field, commandEnabled
 * checks a single command again before its own enablement test, and runFieldCommand executes it. A
 * std::exception thrown by a test or by the command itself ends up on the console instead of
 * reaching the caller.
 */
#include "form/field_menu_commands.h"

#include "meta/log/console.h"

#include <memory>
#include <vector>

namespace form {

namespace {

FieldMenuCommandSource &source()
{
    static FieldMenuCommandSource installed;
    return installed;
}

bool checked(const std::function<bool(const meta::FieldState &)> &test, const FieldMenuCommand &command,
             const meta::FieldState &state, const char *what)
{
    try {
        return test(state);
    } catch (const std::exception &error) {
        meta::consolePrint("field command " + command.id + ": " + what + " failed: " + error.what());
        return false;
    }
}

} // namespace

bool FieldMenuCommand::appliesTo(const meta::Field &field) const
{
    const auto &attribute = *field.attribute();
    for (const auto &own : attributes) {
        if (!own)
            continue;
        // An attribute matches as the wildcard or by object type and path together; a command
        // without attributes matches no field.
        if ((own->objectType() == miravolt_api::ObjectType_None && own->path() == "_._") ||
            (own->objectType() == attribute.objectType() && own->path() == attribute.path()))
            return true;
    }
    return false;
}

FieldMenuCommandSource setFieldMenuCommands(FieldMenuCommandSource next)
{
    return std::exchange(source(), std::move(next));
}

FieldMenuCommands fieldMenuCommands()
{
    static const FieldMenuCommands none = std::make_shared<const std::vector<FieldMenuCommand>>();
    // Neither a missing source nor one that answers null reaches callers: both give the same
    // shared empty list.
    FieldMenuCommands commands = source() ? source()() : nullptr;
    return commands ? commands : none;
}

std::vector<FieldMenuCommand> commandsAvailable(const meta::FieldState &state)
{
    std::vector<FieldMenuCommand> available;
    // Holding the shared pointer keeps the list alive through the loop, even if a test installs
    // another source.
    const FieldMenuCommands commands = fieldMenuCommands();
    for (const FieldMenuCommand &command : *commands) {
        if (command.hasIntentToChange || !command.appliesTo(state.field()))
            continue;
        if (command.commandAvailable && !checked(command.commandAvailable, command, state, "availability test"))
            continue;
        available.push_back(command);
    }
    return available;
}

bool commandEnabled(const FieldMenuCommand &command, const meta::FieldState &state)
{
    if (!command.appliesTo(state.field()))
        return false;
    // A missing test counts as passed, here and for the enablement test below.
    if (command.commandAvailable && !checked(command.commandAvailable, command, state, "availability test"))
        return false;
    return !command.commandEnabled || checked(command.commandEnabled, command, state, "enablement test");
}

void runFieldCommand(const FieldMenuCommand &command, QWidget *context, meta::FieldState &state)
{
    if (!command.run)
        return;
    try {
        command.run(context, state);
    } catch (const std::exception &error) {
        meta::consolePrint("field command " + command.id + " failed: " + error.what());
    }
}

} // namespace form
