// What the user entered last in an inspection's inspector, inspector organisation and
// inspection type: kept for the session, so that the next inspection proposes it.
#include "commands/field_guard_commands.h"
#include "commands/field_command.h"

#include "meta/keys/record_key.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/field.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/settings/session_value.h"
#include "meta/values/value.h"

#include <variant>

namespace commands {

namespace remember_detail {

// The inspection's field `path` of the records that hold an inspection.
std::vector<AttributePtr> inspectionAttributes(const std::string &path)
{
    // The same path is listed once for each kind of record that can carry an inspection. For
    // "Inspection.Inspector" the result is four references, in the order of the types below; a
    // kind left out here would not be among the command's applicable attributes.
    std::vector<AttributePtr> attributes;
    for (const miravolt_api::ObjectType type : {miravolt_api::ObjectType_None, miravolt_api::ObjectType_Asset,
                                                miravolt_api::ObjectType_Defect, miravolt_api::ObjectType_AssetInspection})
        attributes.push_back(std::make_shared<const meta::AttributeReference>(type, path));
    return attributes;
}

// Not read-only, and a code field or a field of a new record.
bool remembers(const meta::FieldState &state)
{
    // A writable code field passes on new and existing records alike. A writable field of another
    // value type passes only while its record is new, so correcting an old record does not replace
    // what was remembered.
    return !state.readOnly() &&
           (state.field().valueType() == miravolt_api::ValueType_Code || meta::isNewItem(state.record().recordKey()));
}

// Builds the shape the three commands share; they differ only in their attributes, in what
// `capture` stores, and in the id.
FieldCommand newRememberOnChangeCommand(std::vector<AttributePtr> attributes, std::function<void(const meta::ValuePtr &)> capture,
                                        std::string id)
{
    FieldCommandFields fields;
    fields.id = std::move(id);
    fields.caption = "change";
    fields.applicableAttributes = std::move(attributes);
    fields.commandAvailable = remembers;
    // Agrees to the change at once, without a question: the command watches what is entered and
    // holds nothing up.
    fields.intentToChange = [](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return true; };
    fields.onCapture = std::move(capture);
    return FieldCommand(std::move(fields));
}

// Yields the text only when the payload is a string; any other payload gives nullopt instead of an
// exception, and the callers hand that nullopt on to the session value.
std::optional<std::string> textOf(const meta::ValuePtr &value)
{
    // A null value is replaced by a default payload, so it is not dereferenced. The payload is
    // kept in a local because get_if returns a pointer into it.
    const meta::LooseValue raw = value ? value->loosePayload() : meta::LooseValue();
    if (const auto *text = std::get_if<std::string>(&raw))
        return *text;
    return std::nullopt;
}

std::optional<int> integerOf(const meta::ValuePtr &value)
{
    const meta::LooseValue raw = value ? value->loosePayload() : meta::LooseValue();
    // Integers arrive as 64 bits and go on as int: an int64 7 becomes 7, while the string "7" is
    // another alternative and gives nullopt.
    if (const auto *number = std::get_if<std::int64_t>(&raw))
        return int(*number);
    return std::nullopt;
}

} // namespace remember_detail

FieldCommand newRememberInspectorOnChangeCommand()
{
    return remember_detail::newRememberOnChangeCommand(
        remember_detail::inspectionAttributes("Inspection.Inspector"),
        [](const meta::ValuePtr &value) { meta::lastEnteredInspector().setValue(remember_detail::textOf(value)); },
        "remember_inspector_on_change");
}

FieldCommand newRememberInspectorOrganisationOnChangeCommand()
{
    return remember_detail::newRememberOnChangeCommand(
        remember_detail::inspectionAttributes("Inspection.InspectorOrganisation"),
        [](const meta::ValuePtr &value) { meta::lastEnteredInspectorOrganisation().setValue(remember_detail::textOf(value)); },
        "remember_inspector_organisation_on_change");
}

FieldCommand newRememberInspectionTypeOnChangeCommand()
{
    // The type is stored as a number, unlike the two texts above, so it is read with integerOf.
    return remember_detail::newRememberOnChangeCommand(
        remember_detail::inspectionAttributes("Inspection.InspectionType"),
        [](const meta::ValuePtr &value) { meta::lastEnteredInspectionType().setValue(remember_detail::integerOf(value)); },
        "remember_inspection_type_on_change");
}

} // namespace commands
