#pragma once

#include "meta/values/value_of.h"

namespace meta {

// A truth value; shown as "Yes" or "No". Texts are not parsed.
class BooleanValue final : public ValueOf<ScalarPayload<bool>> {
public:
    explicit BooleanValue(std::optional<bool> value = false,
        std::optional<ValueAttributes> attributes = std::nullopt);

    // The truth value; false for nothing.
    std::shared_ptr<const BooleanValue> updated(std::optional<bool> value) const;

    std::string_view className() const override { return "BooleanValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    std::string formattedValue() const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
