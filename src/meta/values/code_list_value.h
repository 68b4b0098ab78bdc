#pragma once

#include "meta/values/integer_value.h"

namespace meta {

// The id of a code list; 0 is a value.
class CodeListValue final : public IntegerValue {
public:
    explicit CodeListValue(std::optional<std::int64_t> value = 0,
        std::optional<ValueAttributes> attributes = std::nullopt);

    // The number; 0 for nothing. The new value carries no attributes.
    std::shared_ptr<const CodeListValue> updated(std::optional<std::int64_t> value) const;

    std::string_view className() const override { return "CodeListValue"; }


protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
