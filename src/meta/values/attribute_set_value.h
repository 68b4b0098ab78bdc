/*
 * Wraps a shared attribute-set message as a value that leaves coercion wholly to coerceCommon,
 * with updatedStored leading back to updated.
 */
#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

namespace meta {

// An attribute set, as its wire message.
class AttributeSetValue final : public ValueOf<MessagePayload<miravolt_api::AttributeSet>> {
public:
    // The default is a null pointer, which is no message at all rather than an empty one.
    explicit AttributeSetValue(std::shared_ptr<const miravolt_api::AttributeSet> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const AttributeSetValue> updated(std::shared_ptr<const miravolt_api::AttributeSet> value) const;

    std::string_view className() const override { return "AttributeSetValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    // Gives code that holds only the stored payload a virtual route to updated.
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
