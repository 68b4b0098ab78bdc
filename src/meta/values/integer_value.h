#pragma once

#include "meta/values/value_of.h"

#include <cstdint>

namespace meta {

// A whole number, typed ValueType_Int32 or ValueType_Int64 at creation; the base of the code,
// code list and enumeration kinds. 0 is a value.
class IntegerValue : public ValueOf<ScalarPayload<std::int64_t>> {
public:
    // valueType must be ValueType_Int32 or ValueType_Int64.
    explicit IntegerValue(std::optional<std::int64_t> value = std::nullopt,
        miravolt_api::ValueType valueType = miravolt_api::ValueType_Int32,
        std::optional<ValueAttributes> attributes = std::nullopt);

    // Keeps this value's own Int32 or Int64 type.
    std::shared_ptr<const IntegerValue> updated(std::optional<std::int64_t> value) const;

    std::string_view className() const override { return "IntegerValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;

protected:
    struct KindTag {};
    IntegerValue(KindTag, std::optional<std::int64_t> value, miravolt_api::ValueType valueType,
        std::optional<ValueAttributes> attributes);

    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
