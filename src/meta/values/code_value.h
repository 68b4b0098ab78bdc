#pragma once

#include "meta/values/integer_value.h"

namespace meta {

// The id of a code; 0 means no code and is unset.
class CodeValue final : public IntegerValue {
public:
    explicit CodeValue(std::optional<std::int64_t> value = 0,
        std::optional<ValueAttributes> attributes = std::nullopt);

    // The number; 0 for nothing. The new value carries no attributes.
    std::shared_ptr<const CodeValue> updated(std::optional<std::int64_t> value) const;

    std::string_view className() const override { return "CodeValue"; }
    bool isUnset() const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
