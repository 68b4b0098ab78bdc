/*
 * Answers questions about one attribute from its document entry: its caption, its value type and
 * the attribute it refers to. The constructor works out once whether the foreign table and column
 * name an object, while the referred attribute itself is looked up again at each request. The
 * fields stay fixed after construction, so a variant is a new object that copyWith sends through
 * the same constructor.
 */
#include "meta/metadata/object_attribute.h"

#include "meta/metadata/foreign_tables.h"
#include "meta/metadata/object_type_names.h"
#include "meta/metadata/value_type_names.h"

namespace meta {

ObjectAttribute::ObjectAttribute(AttributeLookup lookup, ObjectAttributeData metadata,
                                 miravolt_api::ObjectType objectType, std::optional<std::string> captionOverride)
    : MiravoltAttribute(objectType, metadata.path, metadata.parameter), m_lookup(std::move(lookup)),
      m_metadata(std::move(metadata)), m_captionOverride(std::move(captionOverride))
{
    // Reads `m_metadata` because the parameter has been moved from by now; the base took its path
    // and parameter before that move.
    const std::optional<miravolt_api::ObjectType> type =
        m_metadata.foreignTable ? objectTypeOfForeignTable(*m_metadata.foreignTable) : std::nullopt;
    const bool hasPath = m_metadata.foreignColumn && !m_metadata.foreignColumn->empty();
    // All three must hold: a table that maps to a type, a type other than ObjectType_None, and a
    // column text that is not empty. Otherwise the foreign type and path keep their defaults.
    m_canHaveForeignObject = type && *type != miravolt_api::ObjectType_None && hasPath;
    if (m_canHaveForeignObject) {
        m_foreignObjectType = *type;
        m_foreignObjectPath = m_metadata.foreignColumn;
    }
}

std::optional<std::string> ObjectAttribute::caption() const
{
    // Presence decides, not content: an override that is an empty string still hides the metadata
    // caption.
    return m_captionOverride ? m_captionOverride : m_metadata.caption;
}

miravolt_api::ValueType ObjectAttribute::valueType() const
{
    if (!m_metadata.dataType)
        return miravolt_api::ValueType_Unknown;
    if (*m_metadata.dataType == "Currency")
        return miravolt_api::ValueType_Decimal;
    return parseValueType(*m_metadata.dataType);
}

std::shared_ptr<const ObjectAttribute> ObjectAttribute::foreignObjectAttribute() const
{
    if (!m_canHaveForeignObject || !m_lookup)
        return nullptr;
    return m_lookup(m_foreignObjectType, *m_foreignObjectPath);
}

bool ObjectAttribute::hasForeignObject() const
{
    // True means the look-up found the attribute, which is stricter than canHaveForeignObject()
    // and costs a look-up per call.
    return foreignObjectAttribute() != nullptr;
}

std::shared_ptr<const ObjectAttribute> ObjectAttribute::copyWith(
    std::optional<std::string> caption, std::optional<std::string> parameter,
    std::optional<miravolt_api::ObjectAttributeParameterType> parameterType) const
{
    const ObjectAttributeData &m = m_metadata;
    ObjectAttributeData metadata{
        .path = m.path,
        .dataType = m.dataType,
        .parameter = parameter ? parameter : m.parameter,
        .parameterType = parameterType
                             ? std::optional<std::string>(miravolt_api::ObjectAttributeParameterType_Name(*parameterType))
                             : std::nullopt,
        .required = m.required,
        .caption = m.caption,
        .decimalPlaces = m.decimalPlaces,
        .length = m.length,
        .inputType = m.inputType,
        .primaryKey = m.primaryKey,
        .foreignTable = m.foreignTable,
        .readOnly = m.readOnly,
        .isNullable = m.isNullable,
        .isHierarchyField = m.isHierarchyField,
        .foreignColumn = m.foreignColumn,
    };
    // The old override is not carried over: copying without a caption brings back the metadata
    // caption.
    return std::make_shared<ObjectAttribute>(m_lookup, std::move(metadata), objectType(), std::move(caption));
}

std::string ObjectAttribute::toString() const
{
    return "ObjectAttribute(" + objectTypeName(objectType()) + "." + path() + ", "
           + miravolt_api::ValueType_Name(valueType()) + ")";
}

} // namespace meta
