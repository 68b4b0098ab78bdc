#pragma once

// The commands of a record field's menu: Clear and Undo with the fields that go with the one
// acted on, Me, Now, Scan, Open, Calculator, Insert Field, the View commands and the look-ups
// of the server extensions. Each factory builds its command anew; the tests below are the
// commands' availability rules, open to tests.

#include "commands/field_command.h"

#include "meta/records/change_map.h"

#include <string>

namespace miravolt_api {
class ExtensionConfiguration;
}

namespace commands {

FieldCommand newClearFieldCommand();
FieldCommand newUndoFieldCommand();
FieldCommand newSetMeFieldCommand();
FieldCommand newSetNowTimestampFieldCommand();
FieldCommand newScanBarcodeCommand();
FieldCommand newOpenLinkFieldCommand();
FieldCommand newViewCalculator();
FieldCommand newInsertFieldCommand();
FieldCommand newViewAssetCommand();
FieldCommand newViewMasterActionCommand();
FieldCommand newViewPreviousActionCommand();
FieldCommand newViewAssetInspectionCommand();
// The look-up of one extension of hook type Lookup_Function.
FieldCommand lookUpFieldCommandFor(const miravolt_api::ExtensionConfiguration &extension);

// Whether Clear is offered on the field.
bool canClearField(const meta::FieldState &state);
// The change of "KeyParameterChanges" that drops the entry `name`: a NoChange when no entry
// remains or the record holds no map, else an update with the remaining entries.
meta::ChangePtr handleKeyParameterUpdate(const std::string &name, const meta::FieldState &state);
// Whether Open is offered: the field's stored text is an https address or a deep link to an
// object.
bool canOpenLink(const meta::FieldState &state);
// Whether the extension's look-up applies to the field (getExtensionConfigurationForField).
bool extensionAppliesToField(const meta::FieldState &state, const miravolt_api::ExtensionConfiguration &extension);

} // namespace commands
