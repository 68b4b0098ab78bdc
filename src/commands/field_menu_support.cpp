/*
 * Reads field states for the menu commands and makes the simple changes they share. The path and
 * object-type tests only look at the state, while updateFieldWith changes it at once; changesOf
 * merely builds a map and leaves applying it to the caller. menuCommand turns a caption, an
 * availability test and a run function into a command.
 */
#include "commands/field_menu_support.h"

#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/field.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/api_version_gate.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace commands::field_menu {

const std::string &pathOf(const meta::FieldState &state)
{
    return state.field().attribute()->path();
}

bool pathContains(const meta::FieldState &state, std::string_view text)
{
    return pathOf(state).find(text) != std::string::npos;
}

miravolt_api::ObjectType ownerType(const meta::FieldState &state)
{
    // The owner key's own type wins. The cast gives null both for no owner and for a key that is
    // no ObjectKey, and the attribute's type then stands in.
    if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(state.field().owner().get()))
        return key->objecttype();
    return state.field().attribute()->objectType();
}

miravolt_api::ObjectType openRecordType(const meta::FieldState &state)
{
    return state.record().recordKey().objectKey().objecttype();
}

bool olderThan434()
{
    return !meta::apiVersionAtLeast("4.3.4");
}

FieldCommand menuCommand(std::string id, std::string caption, std::vector<AttributePtr> attributes,
    std::function<bool(const meta::FieldState &)> available, std::function<void(QObject *, meta::FieldState &)> run)
{
    FieldCommandFields fields;
    fields.id = std::move(id);
    fields.caption = std::move(caption);
    fields.applicableAttributes = std::move(attributes);
    fields.commandAvailable = std::move(available);
    fields.run = std::move(run);
    return FieldCommand(std::move(fields));
}

std::shared_ptr<const meta::MiravoltAttribute> attributeOf(miravolt_api::ObjectType type, std::string path)
{
    return std::make_shared<const meta::AttributeReference>(type, std::move(path));
}

std::optional<miravolt_api::ObjectKey> objectKeyOf(const meta::ValuePtr &value)
{
    if (!value || value->isUnset())
        return std::nullopt;
    // The payload stays in a local because `message` and `key` point into it; the answer is a copy
    // of the key, so it outlives both.
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    const auto *key = message ? dynamic_cast<const miravolt_api::ObjectKey *>(message->get()) : nullptr;
    return key ? std::optional(*key) : std::nullopt;
}

void updateFieldWith(meta::FieldState &state, const meta::LooseValue &payload)
{
    // The current value does the coercion, so its type decides what the payload becomes. The state
    // must have a current value, which is dereferenced unchecked.
    state.performUpdate(meta::makeUpdate(state.currentValue()->coerceOrNull(payload)));
}

meta::ChangeMap changesOf(
    const meta::FieldState &state, const meta::ChangePtr &change, const std::vector<const char *> &others)
{
    meta::ChangeMap changes;
    changes.set(state.field().name(), change);
    for (const char *name : others)
        changes.set(name, change);
    return changes;
}

} // namespace commands::field_menu
