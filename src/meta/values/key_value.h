#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A reference to an object, as its wire ObjectKey. Unset when it holds nothing or the root key of its type.
class KeyValue final : public ValueOf<MessagePayload<miravolt_api::ObjectKey>> {
public:
    explicit KeyValue(std::shared_ptr<const miravolt_api::ObjectKey> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const KeyValue> updated(std::shared_ptr<const miravolt_api::ObjectKey> value) const;

    std::string_view className() const override { return "KeyValue"; }
    // From an AnyValue: the key inside nObjectKeyValue, else objectKeyValue.
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    bool isUnset() const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

// The key an AnyValue input carries: inside nObjectKeyValue, else objectKeyValue; null for
// any other input. hierarchyValue and nHierarchyValue are not read.
std::shared_ptr<const miravolt_api::ObjectKey> objectKeyOfAnyValue(const LooseValue &input);

} // namespace meta
