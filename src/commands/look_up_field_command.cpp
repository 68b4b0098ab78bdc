/*
 * Creates a field menu command from an extension's configuration and writes the value chosen in
 * its look-up dialog into the field. The command is registered for the wildcard attribute, so
 * `extensionAppliesToField` does the real matching: first object type and path, then the record's
 * category or type. The same match is checked for availability and again when the command runs. A
 * locked record disables the command through a separate test.
 */
#include "commands/extension_rows.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"
#include "meta/values/api_version_gate.h"
#include "record/header_service.h"
#include "record/lock_helper.h"
#include "record/record_store_access.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QObject>
#include <QPointer>

namespace commands {

namespace {

// An id of 0 or below counts as not set, as does a key holding another kind of value.
bool hasId(const miravolt_api::ObjectKey &key)
{
    return key.key_value_case() == miravolt_api::ObjectKey::kInt32Value && key.int32value() >= 1;
}

// The stored `name` equals `key`, or, with copy-down, a different stored one lies below it:
// its header's code value starts with the configuration's code value and a point.
bool classifiedBy(const meta::FieldState &state, const std::string &name, const miravolt_api::ObjectKey &key,
    const miravolt_api::ExtensionConfiguration &extension)
{
    // Compares with the original value, so an unsaved change of category or type does not affect
    // the match.
    const std::optional<miravolt_api::ObjectKey> stored = field_menu::objectKeyOf(state.record().originalValue(name));
    if (!stored)
        return false;
    if (google::protobuf::util::MessageDifferencer::Equals(*stored, key))
        return true;
    if (!extension.copydown())
        return false;
    const std::optional<miravolt_api::ObjectHeader> header = record::HeaderService::getHeader(*stored);
    // The added point keeps the match on whole levels: code value "12" gives the prefix "12.",
    // which accepts "12.3" but not "123".
    const std::string prefix = extension.codevalue() + ".";
    return header && header->codevalue().starts_with(prefix);
}

bool unlocked(const meta::FieldState &state)
{
    // A record that is not in the store has no lock to respect and counts as unlocked.
    const meta::RecordStatePtr stored = record::recordStoreAccess().get(state.record().recordKey());
    return !stored || !record::LockHelper(stored->lock()).locked();
}

QCoro::Task<void> openLookUpDialog(
    QObject *context, meta::FieldState &state, miravolt_api::ExtensionConfiguration extension)
{
    if (!extensionAppliesToField(state, extension))
        co_return;
    QPointer<QObject> guard(context);
    const std::optional<std::string> chosen
        = co_await FieldCommandDependencies::current().lookUpDialog(context, extension, state);
    // An empty answer means nothing was chosen. The guard turns null if the context is destroyed
    // while the dialog is open; a context that was null from the start does not stop the update.
    if (!chosen || (context && !guard))
        co_return;
    field_menu::updateFieldWith(state, *chosen);
}

} // namespace

// An extension that names neither a category nor a type applies to every record with the matching
// field. If it names both, one match is enough.
bool extensionAppliesToField(const meta::FieldState &state, const miravolt_api::ExtensionConfiguration &extension)
{
    const auto &attribute = *state.field().attribute();
    if (attribute.objectType() != extension.objecttype() || attribute.path() != extension.fieldname())
        return false;
    const bool byCategory = extension.has_actioncategory() && hasId(extension.actioncategory());
    const bool byType = extension.has_assettype() && hasId(extension.assettype());
    if (!byCategory && !byType)
        return true;
    return (byCategory && classifiedBy(state, "CategoryID", extension.actioncategory(), extension))
        || (byType && classifiedBy(state, "TypeID", extension.assettype(), extension));
}

FieldCommand lookUpFieldCommandFor(const miravolt_api::ExtensionConfiguration &extension)
{
    FieldCommandFields fields;
    fields.id = "look_up_command" + hookNameInSnakeCase(extension.hookname());
    fields.caption = extension.hookname();
    fields.dynamicCaption = [name = extension.hookname()](const meta::FieldState &) { return name; };
    fields.applicableAttributes = { wildcardAttribute() };
    // The closures keep their own copy of `extension`, since the command outlives the reference
    // passed in.
    fields.commandAvailable = [extension](const meta::FieldState &state) {
        return meta::apiVersionAtLeast("4.3.4") && extensionAppliesToField(state, extension);
    };
    fields.commandEnabled = unlocked;
    fields.run = [extension](QObject *context, meta::FieldState &state) {
        FieldCommandDependencies::current().clearFocus();
        // The menu does not wait for the dialog: a QCoro task starts at once and runs on after its
        // handle is dropped. The coroutine takes `extension` by value for that reason.
        static_cast<void>(openLookUpDialog(context, state, extension));
    };
    return FieldCommand(std::move(fields));
}

} // namespace commands
