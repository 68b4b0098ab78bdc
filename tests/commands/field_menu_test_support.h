/*
 * Turns a plain FieldSpec into a live meta::FieldState over a fake controller, so that a test can
 * run a command on one field and then read the record it left behind. fieldOf makes the metadata
 * from the spec; OpenField puts the stored values and pending changes into a record and hands that
 * to the controller, and its readers ask the controller, not the field state. ScopedApiVersion
 * swaps the installed version gate, so it has to be alive while a command asks about versions.
 */
#pragma once

// An open record with one field for the field menu commands' tests: the field's metadata, the
// stored values and the pending changes, the updates it publishes fed back into its controller.

#include "meta/json/value_json.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/string_value.h"
#include "support/fake_record_controller.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <memory>
#include <optional>
#include <string>

namespace field_menu_testing {

struct FieldSpec {
    std::string path;
    std::string dataType = "String";
    miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset;
    meta::RecordFieldMap stored;
    meta::ChangeMap changes;
    std::optional<std::string> foreignTable;
    std::optional<std::string> foreignColumn;
    bool nullable = false;
    bool readOnly = false;
    // The open record's key; by default asset 3.
    std::optional<miravolt_api::ObjectKey> recordKey;
};

inline miravolt_api::ObjectKey keyOf(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

inline meta::Field fieldOf(const FieldSpec &spec)
{
    // The enum's name carries a prefix of 11 characters, so ObjectType_Asset becomes Asset. A
    // number without a name gives an empty string, and substr then throws std::out_of_range.
    const std::string typeName = miravolt_api::ObjectType_Name(spec.type).substr(std::string("ObjectType_").size());
    auto data = std::make_shared<const meta::AttrData>(typeName, spec.path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(meta::AttributeLookup(),
        meta::ObjectAttributeData { .path = spec.path,
            .dataType = spec.dataType,
            .foreignTable = spec.foreignTable,
            .isNullable = spec.nullable,
            .foreignColumn = spec.foreignColumn },
        spec.type);
    return meta::Field(
        std::make_shared<meta::FormAttribute>(data, "details", attribute, meta::FormAttributeOptions {}));
}

struct OpenField {
    explicit OpenField(const FieldSpec &spec)
        : controller(std::make_shared<testing_support::FakeRecordController>())
        , feed(controller, false)
        , state(fieldOf(spec), controller)
    {
        auto recordState = std::make_shared<testing_support::TestRecordState>();
        // The key does not follow spec.type: a spec for an action's field without a recordKey
        // still opens asset 3, so a test that needs both to agree sets both.
        recordState->record = meta::Record(meta::RecordKey(meta::RecordType::Object,
                                               spec.recordKey.value_or(keyOf(miravolt_api::ObjectType_Asset, 3))),
            std::make_shared<const meta::RecordValue>(spec.stored, ""), meta::Revision(), spec.changes);
        controller->state = std::move(recordState);
        state.setForcedReadOnly(spec.readOnly);
    }

    const meta::Record &record() const { return controller->state->objectRecord(); }
    // The pending change of `name`'s type, none when there is none.
    std::optional<meta::ChangeType> changeOf(const std::string &name) const
    {
        const meta::ChangePtr change = record().changes()[name];
        return change ? std::optional(change->type()) : std::nullopt;
    }
    // An absent value and one that formats to nothing both give an empty string, so this can't
    // tell them apart.
    std::string currentText(const std::string &name) const
    {
        const meta::ValuePtr value = record().currentValue(name);
        return value ? value->formattedValue() : "";
    }

    // Comes first because members are built in the order of declaration, and feed and state both
    // take the controller.
    std::shared_ptr<testing_support::FakeRecordController> controller;
    testing_support::ScopedRecordStateFeed feed;
    meta::FieldState state;
};

// Answers every API version question with `newer` while it lives.
class ScopedApiVersion {
public:
    // The gate ignores the version it is asked about. Nested scopes have to end in reverse order,
    // as each puts back the gate it found.
    explicit ScopedApiVersion(bool newer)
        : m_previous(meta::setApiVersionGate([newer](std::string_view) { return newer; }))
    { }
    ~ScopedApiVersion() { meta::setApiVersionGate(std::move(m_previous)); }

private:
    meta::ApiVersionGate m_previous;
};

inline meta::ValuePtr text(const std::string &value)
{
    return std::make_shared<const meta::StringValue>(value);
}

inline meta::ValuePtr hierarchyOf(const miravolt_api::ObjectKey &key)
{
    return std::make_shared<const meta::HierarchyValue>(std::make_shared<const miravolt_api::ObjectKey>(key));
}

inline meta::ValuePtr valueOf(miravolt_api::ValueType type, const meta::LooseValue &payload)
{
    return meta::makeValue(type)->coerceOrNull(payload);
}

} // namespace field_menu_testing
