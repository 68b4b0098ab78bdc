#pragma once

#include "meta/metadata/field_accessor.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/miravolt_attribute.h"
#include "meta/metadata/object_attribute.h"

#include <cstdint>

namespace meta {

class Record;

// An extra hiding or read-only rule supplied by code, asked with the form's current record.
using RecordRule = std::function<bool(const Record *record)>;

// The named options of a form attribute.
struct FormAttributeOptions {
    std::optional<FieldAccessor> accessor;
    RecordRule calculateHidden;
    RecordRule calculateReadOnly;
    std::optional<std::int64_t> length;
};

// The options of a form attribute that no document describes.
struct FormAttributeInlineOptions {
    std::optional<FieldAccessor> accessor;
    RecordRule calculateHidden;
    RecordRule calculateReadOnly;
    std::optional<std::string> dataType; // default: the value type's enumeration name
    std::optional<std::string> foreignColumn;
    std::optional<std::string> foreignTable;
    std::optional<bool> hidden;
    std::optional<std::string> inputType;
    std::optional<std::int64_t> length;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::optional<std::string> parameter;
    std::optional<miravolt_api::ObjectAttributeParameterType> parameterType;
    std::optional<bool> readOnly;
    bool required = false;
};

// The attribute of one attribute field of a form: the object attribute it shows and the
// form document's settings for the field.
class FormAttribute final : public MiravoltAttribute {
public:
    FormAttribute(std::shared_ptr<const AttrData> fieldData, std::string formId,
                  std::shared_ptr<const ObjectAttribute> objectAttribute, FormAttributeOptions options = {});

    // A form attribute for a field of a command form or dialog: form id "(no form id)", its
    // object attribute resolving others through the application's metadata registry.
    static std::shared_ptr<const FormAttribute> makeInline(std::string path, miravolt_api::ValueType valueType,
                                                           std::optional<std::string> caption,
                                                           FormAttributeInlineOptions options = {});

    static constexpr const char *noFormId = "(no form id)";

    const std::shared_ptr<const ObjectAttribute> &objectAttribute() const { return m_objectAttribute; }
    const std::string &formId() const { return m_formId; }
    const AttrData &fieldData() const { return *m_fieldData; }
    const std::optional<FieldAccessor> &accessor() const { return m_options.accessor; }
    const std::optional<std::int64_t> &length() const { return m_options.length; }
    bool hasCalculateHidden() const { return static_cast<bool>(m_options.calculateHidden); }
    bool hasCalculateReadOnly() const { return static_cast<bool>(m_options.calculateReadOnly); }

    // The field's caption, else the object attribute's override, else its metadata caption;
    // "<alias> (<type>.<path>)" when that is absent or empty.
    std::string caption() const;
    // The field's alias when present and not empty, else the path.
    std::string alias() const;
    std::optional<std::string> inputType() const;
    // The metadata's or the field's read-only flag.
    bool readOnly() const;
    bool disableChangeIndicator() const { return m_fieldData->disableChangeIndicator; }
    // Whether the server is older than the field's API version (or than "" without one).
    bool checkForApiVersion() const;

    bool calculateHidden(const Record *record) const;
    bool calculateReadOnly(const Record *record) const;

    // A copy with the given object attribute and rules; what is not given is kept.
    std::shared_ptr<const FormAttribute> copyWith(std::shared_ptr<const ObjectAttribute> objectAttribute = {},
                                                  std::optional<RecordRule> calculateHidden = {},
                                                  std::optional<RecordRule> calculateReadOnly = {}) const;

    // "FormAttribute(<form id>.<alias>, <object attribute>)".
    std::string toString() const override;

private:
    const std::shared_ptr<const AttrData> m_fieldData;
    const std::string m_formId;
    const std::shared_ptr<const ObjectAttribute> m_objectAttribute;
    const FormAttributeOptions m_options;
};

} // namespace meta
