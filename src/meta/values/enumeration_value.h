#pragma once

#include "meta/values/integer_value.h"

namespace meta {

// The number of an enumeration member; 0 is a value. Also takes a wire enumeration member.
class EnumerationValue final : public IntegerValue {
public:
    explicit EnumerationValue(std::optional<std::int64_t> value = 0,
        std::optional<ValueAttributes> attributes = std::nullopt);

    // The number; 0 for nothing. The new value carries no attributes.
    std::shared_ptr<const EnumerationValue> updated(std::optional<std::int64_t> value) const;

    std::string_view className() const override { return "EnumerationValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
