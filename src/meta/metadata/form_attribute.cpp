/*
 * Lays a form's settings for one field over the object attribute the field shows. Type, path and
 * parameter are taken from the object attribute at construction, so the two agree. Captions and
 * input types come from the field data first and then from the metadata, while read-only flags add
 * up. calculateHidden and calculateReadOnly check the fixed settings before they ask a rule
 * supplied by code, and hiding also depends on the installed API version answer.
 */
#include "meta/metadata/form_attribute.h"

#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/meta_error.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/object_type_names.h"

namespace meta {

namespace {

const ObjectAttribute &required(const std::shared_ptr<const ObjectAttribute> &attribute)
{
    if (!attribute)
        throw MetaError("a form attribute needs an object attribute");
    return *attribute;
}

} // namespace

FormAttribute::FormAttribute(std::shared_ptr<const AttrData> fieldData, std::string formId,
                             std::shared_ptr<const ObjectAttribute> objectAttribute, FormAttributeOptions options)
    : MiravoltAttribute(required(objectAttribute).objectType(), objectAttribute->path(),
                        objectAttribute->parameter()),
      m_fieldData(std::move(fieldData)), m_formId(std::move(formId)), m_objectAttribute(std::move(objectAttribute)),
      m_options(std::move(options))
{
    // fieldData() and the methods below dereference the pointer without a test, so a missing one
    // is refused here.
    if (!m_fieldData)
        throw MetaError("a form attribute needs its field data");
}

std::shared_ptr<const FormAttribute> FormAttribute::makeInline(std::string path, miravolt_api::ValueType valueType,
                                                               std::optional<std::string> caption,
                                                               FormAttributeInlineOptions options)
{
    const bool readOnly = options.readOnly.value_or(false);
    const bool hidden = options.hidden.value_or(false);
    // path is copied here because the field data below still needs it and takes it by move;
    // caption is not needed again and is moved at once.
    ObjectAttributeData metadata{
        .path = path,
        .dataType = options.dataType ? options.dataType : miravolt_api::ValueType_Name(valueType),
        .parameter = options.parameter,
        .parameterType = options.parameterType ? std::optional<std::string>(
                                                     miravolt_api::ObjectAttributeParameterType_Name(*options.parameterType))
                                               : std::nullopt,
        .required = options.required,
        .caption = std::move(caption),
        .decimalPlaces = std::nullopt,
        .length = options.length,
        .inputType = options.inputType,
        .primaryKey = false,
        .foreignTable = options.foreignTable,
        .readOnly = readOnly,
        .isNullable = false,
        .isHierarchyField = false,
        .foreignColumn = options.foreignColumn,
    };
    // The lookup function itself is passed, not its result, so building the attribute here does
    // not call the registry.
    auto objectAttribute = std::make_shared<ObjectAttribute>(&MetadataRegistry::applicationLookup,
                                                             std::move(metadata), options.objectType);
    // readOnly goes into both the metadata and the field data, whereas hidden exists only in the
    // field data.
    auto fieldData = std::make_shared<AttrData>(objectTypeName(options.objectType), std::move(path), std::nullopt,
                                                std::nullopt, readOnly, hidden);
    return std::make_shared<FormAttribute>(
        std::move(fieldData), noFormId, std::move(objectAttribute),
        FormAttributeOptions{std::move(options.accessor), std::move(options.calculateHidden),
                std::move(options.calculateReadOnly), options.length});
}

std::string FormAttribute::caption() const
{
    // The fallbacks test for presence, not for text: a field caption of "" stops the search and
    // leads to the generated caption, even if the metadata has one. With alias "Code" and path
    // "AssetID" of an asset that is "Code (Asset.AssetID)".
    std::optional<std::string> caption = m_fieldData->caption;
    if (!caption)
        caption = m_objectAttribute->captionOverride();
    if (!caption)
        caption = m_objectAttribute->metadata().caption;
    if (caption && !caption->empty())
        return *caption;
    return alias() + " (" + objectTypeName(objectType()) + "." + path() + ")";
}

std::string FormAttribute::alias() const
{
    const std::optional<std::string> &alias = m_fieldData->alias;
    return alias && !alias->empty() ? *alias : path();
}

std::optional<std::string> FormAttribute::inputType() const
{
    // An input type that is present but empty still wins over the metadata, unlike an empty alias,
    // which gives way to the path.
    return m_fieldData->inputType ? m_fieldData->inputType : m_objectAttribute->metadata().inputType;
}

bool FormAttribute::readOnly() const
{
    return m_objectAttribute->metadata().readOnly || m_fieldData->readOnly;
}

bool FormAttribute::checkForApiVersion() const
{
    // A field without a version asks about the empty text, and the installed answer decides what
    // that means. While none is installed the result is true.
    return olderThanApiVersion(m_fieldData->apiVersion.value_or(std::string()));
}

bool FormAttribute::calculateHidden(const Record *record) const
{
    if (m_fieldData->hidden)
        return true;
    // The rule gets the record pointer as it came, so a rule must cope with null if callers pass
    // it.
    if (m_options.calculateHidden && m_options.calculateHidden(record))
        return true;
    // Without an installed version answer this is true, so every form attribute counts as hidden
    // until a session sets one.
    return checkForApiVersion();
}

bool FormAttribute::calculateReadOnly(const Record *record) const
{
    if (readOnly())
        return true;
    // A value read through an accessor without a setter has no way to be written back, so the
    // field is read-only whatever the flags and the rule say.
    if (m_options.accessor && !m_options.accessor->setter())
        return true;
    return m_options.calculateReadOnly && m_options.calculateReadOnly(record);
}

std::shared_ptr<const FormAttribute> FormAttribute::copyWith(std::shared_ptr<const ObjectAttribute> objectAttribute,
                                                             std::optional<RecordRule> calculateHidden,
                                                             std::optional<RecordRule> calculateReadOnly) const
{
    // An absent rule keeps the present one, but an optional holding an empty RecordRule replaces
    // it and so removes the rule. Field data, form id, accessor and length are carried over; type
    // and path follow the object attribute that is used.
    return std::make_shared<FormAttribute>(
        m_fieldData, m_formId, objectAttribute ? std::move(objectAttribute) : m_objectAttribute,
        FormAttributeOptions{m_options.accessor, calculateHidden ? std::move(*calculateHidden) : m_options.calculateHidden,
                calculateReadOnly ? std::move(*calculateReadOnly) : m_options.calculateReadOnly, m_options.length});
}

std::string FormAttribute::toString() const
{
    return "FormAttribute(" + m_formId + "." + alias() + ", " + m_objectAttribute->toString() + ")";
}

} // namespace meta
