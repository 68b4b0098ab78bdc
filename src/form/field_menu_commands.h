#pragma once

// The field commands a record field's menu offers. The commands library installs them at
// start-up; until then no field has a menu.

#include "meta/metadata/field.h"
#include "meta/metadata/miravolt_attribute.h"
#include "meta/records/field_state.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace form {

struct FieldMenuCommand {
    std::string id;
    // The wildcard (ObjectType_None, "_._") applies to every field.
    std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes;
    // Commands that react to an edit are not offered in the menu.
    bool hasIntentToChange = false;
    std::function<QString(const meta::FieldState &state)> getCaption;
    std::function<bool(const meta::FieldState &state)> commandAvailable;
    // Optional; a command without one is always enabled.
    std::function<bool(const meta::FieldState &state)> commandEnabled;
    std::function<void(QWidget *context, meta::FieldState &state)> run;

    bool appliesTo(const meta::Field &field) const;
};

using FieldMenuCommands = std::shared_ptr<const std::vector<FieldMenuCommand>>;
// Every row of a form asks for the commands each time it is drawn again, so a source answers
// a list it keeps while the registry stays the same rather than building one for each call.
using FieldMenuCommandSource = std::function<FieldMenuCommands()>;
// Installs the registry's commands (in registry order) and returns the previous source.
FieldMenuCommandSource setFieldMenuCommands(FieldMenuCommandSource source);
// The installed source's commands; never null.
FieldMenuCommands fieldMenuCommands();

// The commands that apply to the field, are available and have no intent-to-change hook,
// in registry order. A test that throws counts as false and is printed.
std::vector<FieldMenuCommand> commandsAvailable(const meta::FieldState &state);
bool commandEnabled(const FieldMenuCommand &command, const meta::FieldState &state);
// Runs the command; a failure is printed, never thrown into the event loop.
void runFieldCommand(const FieldMenuCommand &command, QWidget *context, meta::FieldState &state);

} // namespace form
