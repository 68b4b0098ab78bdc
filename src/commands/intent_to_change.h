#pragma once

// What the intent-to-change field commands share: the save-first guard asked before a guarded
// field starts editing, and the availability tests of the fields they guard.

#include "commands/field_command.h"

#include <QCoroTask>

#include <functional>
#include <string>

class QObject;

namespace meta {
class FieldState;
} // namespace meta

namespace commands::intent_to_change {

// Editing may start when the field already holds a pending change, or when the record holds
// none; otherwise `message` shows with its one "Ok" button and, once it is closed, the answer
// is no.
QCoro::Task<bool> saveFirst(QObject *context, meta::FieldState &state, std::string message);

// The field's current value is a hierarchy value and the field is not read-only.
bool hierarchyFieldEditable(const meta::FieldState &state);
// The field's current value is a key value and the field is not read-only.
bool keyFieldEditable(const meta::FieldState &state);
// A hierarchy field editable by maker staff with the features in development on only.
bool staffHierarchyFieldEditable(const meta::FieldState &state);

// Switches the open record to the attribute set of `type` named by the field's current value
// (none when cleared): the next build of the record loads that set's form first.
void switchAttributeSet(meta::FieldState &state, miravolt_api::ObjectType type);

// The fields of a command guarding the field `path` of `type` records: available by
// `available`, asking `saveFirst` with `message` before the field is edited.
FieldCommandFields guardFields(std::string id, std::string caption, miravolt_api::ObjectType type, std::string path,
                               std::function<bool(const meta::FieldState &)> available, std::string message);

// The fields of a command that keeps the record consistent after the field changes, available
// by `available` and never refusing an edit; `react` runs after each change.
FieldCommandFields reactionFields(std::string id, std::string caption, std::vector<AttributePtr> attributes,
                                  std::function<bool(const meta::FieldState &)> available, FieldCommandFields::ReactFunction react);

} // namespace commands::intent_to_change
