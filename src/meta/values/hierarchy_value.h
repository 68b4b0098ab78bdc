#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A reference to a hierarchy node, as its wire ObjectKey.
class HierarchyValue final : public ValueOf<MessagePayload<miravolt_api::ObjectKey>> {
public:
    explicit HierarchyValue(std::shared_ptr<const miravolt_api::ObjectKey> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const HierarchyValue> updated(std::shared_ptr<const miravolt_api::ObjectKey> value) const;

    std::string_view className() const override { return "HierarchyValue"; }
    // From an AnyValue: the key inside nObjectKeyValue, else objectKeyValue.
    ValuePtr coerceOrNull(const LooseValue &input) const override;


protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
