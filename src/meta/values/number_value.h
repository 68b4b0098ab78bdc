#pragma once

#include "meta/values/value_of.h"

namespace meta {

// A double. Doubles coming in are rounded to six fraction digits (ApiDecimal::roundDouble);
// text is read as it is. An integer is not a double and gives nothing.
class NumberValue final : public ValueOf<ScalarPayload<double>> {
public:
    explicit NumberValue(std::optional<double> value = std::nullopt,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const NumberValue> updated(std::optional<double> value) const;

    std::string_view className() const override { return "NumberValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    // The number in plain decimal notation with at most six fraction digits (2.0 shows "2").
    std::string formattedValue() const override;
    // Rounded to six fraction digits, so that a value equals itself whatever its payload.
    Stored normaliseValueForEquality(const Stored &payload) const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
