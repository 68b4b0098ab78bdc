#pragma once

#include "meta/metadata/miravolt_attribute.h"

namespace meta {

// Names an attribute by object type and path, for code that only needs to say which one.
class AttributeReference final : public MiravoltAttribute {
public:
    AttributeReference(miravolt_api::ObjectType objectType, std::string path)
        : MiravoltAttribute(objectType, std::move(path))
    {
    }

    // "AttributeReference(Asset,AssetID)".
    std::string toString() const override;
};

} // namespace meta
