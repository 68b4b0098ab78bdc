/*
 * Adds a "Me" entry that writes the user's display name into the inspector fields and a request's
 * RequestorName, with a condition that refuses read-only fields. The inspector path is listed once
 * for each object type it applies to, ObjectType_None included.
 */
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"

#include "record/value_extractors.h"

namespace commands {

FieldCommand newSetMeFieldCommand()
{
    using namespace field_menu;
    return field_menu::menuCommand(
        "set_me", "Me",
        { attributeOf(miravolt_api::ObjectType_None, "Inspection.Inspector"),
            attributeOf(miravolt_api::ObjectType_Request, "RequestorName"),
            attributeOf(miravolt_api::ObjectType_Asset, "Inspection.Inspector"),
            attributeOf(miravolt_api::ObjectType_Defect, "Inspection.Inspector"),
            attributeOf(miravolt_api::ObjectType_AssetInspection, "Inspection.Inspector") },
        [](const meta::FieldState &state) { return !state.readOnly(); },
        [](QObject *, meta::FieldState &state) { updateFieldWith(state, record::userDisplayName()); });
}

} // namespace commands
