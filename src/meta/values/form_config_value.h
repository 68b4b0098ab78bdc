/*
 * Declares a value around a shared, constant FormConfig message. A change means a new object from
 * updated, and loose input is coerced by the common rule alone.
 */
#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

namespace meta {

// The configuration of a form, as the wire FormConfig.
class FormConfigValue final : public ValueOf<MessagePayload<miravolt_api::FormConfig>> {
public:
    explicit FormConfigValue(std::shared_ptr<const miravolt_api::FormConfig> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const FormConfigValue> updated(std::shared_ptr<const miravolt_api::FormConfig> value) const;

    std::string_view className() const override { return "FormConfigValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    // Lets code holding only the base type rebuild a value of this class.
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
