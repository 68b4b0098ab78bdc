#pragma once

#include "meta/values/value_of.h"

namespace meta {

// Stands in for a value that could not be made: the text says why. Always read-only and
// not required.
class BadValue final : public ValueOf<ScalarPayload<std::string>> {
public:
    explicit BadValue(std::optional<std::string> reason = std::nullopt);

    // The text; "bad value" for nothing.
    std::shared_ptr<const BadValue> updated(std::optional<std::string> reason) const;

    std::string_view className() const override { return "BadValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
