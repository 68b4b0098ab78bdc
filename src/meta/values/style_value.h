#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A display style; always holds the valid copy of the style it is given.
class StyleValue final : public ValueOf<MessagePayload<miravolt_api::Style>> {
public:
    explicit StyleValue(std::shared_ptr<const miravolt_api::Style> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const StyleValue> updated(std::shared_ptr<const miravolt_api::Style> value) const;

    std::string_view className() const override { return "StyleValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
