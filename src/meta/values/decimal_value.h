#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// An exact decimal amount as the wire Decimal. Unset when it holds nothing or an empty
// Decimal; compared at six fraction digits.
class DecimalValue final : public ValueOf<MessagePayload<miravolt_api::Decimal>> {
public:
    explicit DecimalValue(std::shared_ptr<const miravolt_api::Decimal> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const DecimalValue> updated(std::shared_ptr<const miravolt_api::Decimal> value) const;

    std::string_view className() const override { return "DecimalValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    bool equalsValue(const LooseValue &other) const override;
    bool isUnset() const override;
    std::string formattedValue() const override;
    // toDouble then fromDouble; an empty Decimal normalises to nothing, one too large for a
    // double round trip stays as it is.
    Stored normaliseValueForEquality(const Stored &payload) const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }

private:
    Stored coercedPayload(const LooseValue &input) const;
};

} // namespace meta
