#pragma once

#include "meta/values/value_of.h"

namespace meta {

// Text. Nothing and the empty text are both unset and equal each other.
class StringValue final : public ValueOf<ScalarPayload<std::string>> {
public:
    explicit StringValue(std::optional<std::string> value = std::string(),
        std::optional<ValueAttributes> attributes = std::nullopt);

    // The text; the empty text for nothing.
    std::shared_ptr<const StringValue> updated(std::optional<std::string> value) const;

    std::string_view className() const override { return "StringValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    bool equalsValue(const LooseValue &other) const override;
    bool isUnset() const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
