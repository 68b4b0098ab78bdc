#pragma once

#include "meta/metadata/miravolt_attribute.h"
#include "meta/metadata/object_meta_data.h"

#include <cstdint>

namespace meta {

// One attribute of an object type, as its object document describes it.
class ObjectAttribute final : public MiravoltAttribute {
public:
    ObjectAttribute(AttributeLookup lookup, ObjectAttributeData metadata, miravolt_api::ObjectType objectType,
                    std::optional<std::string> captionOverride = {});

    const ObjectAttributeData &metadata() const { return m_metadata; }
    const AttributeLookup &lookup() const { return m_lookup; }
    const std::optional<std::string> &captionOverride() const { return m_captionOverride; }

    // The override when present, else the metadata caption.
    std::optional<std::string> caption() const;
    std::optional<std::int64_t> length() const { return m_metadata.length; }
    // "Currency" is a decimal; any other data type goes through parseValueType.
    miravolt_api::ValueType valueType() const;

    // The object the attribute refers to, from the metadata's foreign table and column:
    // ObjectType_None and no path when it refers to none.
    miravolt_api::ObjectType foreignObjectType() const { return m_foreignObjectType; }
    const std::optional<std::string> &foreignObjectPath() const { return m_foreignObjectPath; }
    bool canHaveForeignObject() const { return m_canHaveForeignObject; }
    // The referred attribute through the look-up; none when there is no foreign object.
    std::shared_ptr<const ObjectAttribute> foreignObjectAttribute() const;
    bool hasForeignObject() const;

    // A copy with `caption` as override and, in the metadata, `parameter` (the old one when
    // none is given) and the name of `parameterType` (absent when none is given).
    std::shared_ptr<const ObjectAttribute> copyWith(
        std::optional<std::string> caption, std::optional<std::string> parameter = {},
        std::optional<miravolt_api::ObjectAttributeParameterType> parameterType = {}) const;

    // "ObjectAttribute(Asset.AssetID, ValueType_Int32)".
    std::string toString() const override;

private:
    const AttributeLookup m_lookup;
    const ObjectAttributeData m_metadata;
    const std::optional<std::string> m_captionOverride;
    miravolt_api::ObjectType m_foreignObjectType = miravolt_api::ObjectType_None;
    std::optional<std::string> m_foreignObjectPath;
    bool m_canHaveForeignObject = false;
};

} // namespace meta
