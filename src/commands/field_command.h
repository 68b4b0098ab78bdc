#pragma once

// A field command: behaviour bound to the fields of an open form rather than to the record. An
// entry of a field's menu ("Clear", "Undo", "Now", …), a guard asked before a field is edited
// (intentToChange), a reaction after a field has changed (run of the intent-to-change command,
// onCapture with the new value). Made by a factory of its own file from the fields below;
// immutable and cheap to copy. The selection functions find a field's commands in a registry
// (field_command_registry.h), in registry order.

#include "meta/metadata/miravolt_attribute.h"
#include "meta/results/result.h"
#include "meta/values/value.h"

#include "commands/registry.h"

#include "record/controller_seams.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace meta {
class Field;
class FieldState;
} // namespace meta

namespace commands {

using AttributePtr = std::shared_ptr<const meta::MiravoltAttribute>;

// The attribute of every field: object type ObjectType_None, path "_._".
AttributePtr wildcardAttribute();

struct FieldCommandFields {
    std::string id;
    std::string caption;
    // Asked before the field starts editing; false refuses the edit. Its presence makes the
    // command the field's intent-to-change command and keeps it out of the field menu.
    std::function<QCoro::Task<bool>(QObject *context, meta::FieldState &state)> intentToChange;
    // The command's action. An asynchronous action starts its own work and must not use the
    // state after its first wait unless it guards its context (the field's widget).
    std::function<void(QObject *context, meta::FieldState &state)> run;
    // The action of an intent-to-change command that waits for the user or the server: it
    // holds the field's state until it ends. Started, not awaited, in place of run; what
    // escapes it is posted for the record key of the field's record.
    using ReactFunction = std::function<QCoro::Task<void>(QObject *context, std::shared_ptr<meta::FieldState> state)>;
    ReactFunction react;
    // Called with the field's current value after the field has changed.
    std::function<void(const meta::ValuePtr &value)> onCapture;
    std::function<std::string(const meta::FieldState &state)> dynamicCaption;
    // Required.
    std::function<bool(const meta::FieldState &state)> commandAvailable;
    // None: always enabled.
    std::function<bool(const meta::FieldState &state)> commandEnabled;
    // Required; wildcardAttribute() applies to every field.
    std::vector<AttributePtr> applicableAttributes;
};

class FieldCommand {
public:
    // Throws std::invalid_argument without an id, an availability test or attributes.
    explicit FieldCommand(FieldCommandFields fields);
    // A registry row whose command is not built yet: it holds its id and a caption (the id
    // unless given), applies to no field, is never available and is not found by id.
    static FieldCommand placeholder(std::string id, std::string caption = {});
    bool isPlaceholder() const { return m_placeholder; }

    const std::string &id() const;
    const std::string &caption() const;
    const FieldCommandFields &fields() const;
    bool hasIntentToChange() const { return bool(fields().intentToChange); }
    bool hasRun() const { return bool(fields().run) || bool(fields().react); }
    bool hasOnCapture() const { return bool(fields().onCapture); }

    // An attribute applies when it is the wildcard, or when its path and object type are the
    // field attribute's.
    bool appliesTo(const meta::Field &field) const;
    // Applies to the field and the factory's test holds.
    bool commandAvailable(const meta::FieldState &state) const;
    // commandAvailable, then the factory's enablement test when there is one.
    bool commandEnabled(const meta::FieldState &state) const;
    std::string getCaption(const meta::FieldState &state) const;
    // "FieldCommand(<id>, applicableAttributes: <attribute texts joined by ",">)".
    std::string toString() const;

    // The field menu's run: the Err "<caption> is not available" / " is disabled" (status
    // not_found), or "commandAvailable failed, err: " / "commandEnabled failed, err: " with
    // the exception's text (unimplemented) for a throwing test, returned and not posted; else
    // the action is started, not awaited. An action that throws is posted for the record key
    // of the field's record. A waiting action (react) is handed the state without owning it:
    // the caller keeps it while the action runs.
    meta::Result<> run(QObject *context, meta::FieldState &state) const;
    // Starts the action with the state it keeps (the record controller's run after a change).
    void start(QObject *context, std::shared_ptr<meta::FieldState> state) const;

private:
    FieldCommand() = default;

    std::shared_ptr<const FieldCommandFields> m_d;
    bool m_placeholder = false;
};

using FieldCommandRegistry = Registry<FieldCommand>;

// The commands of the registry that apply to the field, in registry order.
std::vector<FieldCommand> selectFieldCommand(const FieldCommandRegistry &registry, const meta::FieldState &state);
// The first of them with intentToChange / with onCapture; none without one.
std::optional<FieldCommand> selectIntentToChangeFieldCommand(const FieldCommandRegistry &registry,
                                                             const meta::FieldState &state);
std::optional<FieldCommand> selectOnCaptureFieldCommand(const FieldCommandRegistry &registry,
                                                        const meta::FieldState &state);
// Whether an input may start editing the field: not a read-only one; any field without an
// intent-to-change command; else only when that command is available and enabled for the
// field, and then its awaited answer. A throwing test reaches the caller.
QCoro::Task<bool> shouldStartEditingRecordField(FieldCommandRegistry registry, QObject *context, meta::FieldState &state);

// What the record controller uses of the command (record::FieldCommandEntry): the raw action
// of an intent-to-change command (run without the availability test, as the controller does
// after a change) and the capture.
record::FieldCommandEntry fieldCommandEntry(const FieldCommand &command);

} // namespace commands
