/*
 * Declares a value that holds a shared, constant wire message and is replaced through updated
 * rather than edited. Coercion has no special input forms here and rests on the common rule.
 */
#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/extension.pb.h"

namespace meta {

// The server-extension configurations, as the wire GetExtensionConfigurations.
class ExtensionConfigurationValue final : public ValueOf<MessagePayload<miravolt_api::GetExtensionConfigurations>> {
public:
    explicit ExtensionConfigurationValue(std::shared_ptr<const miravolt_api::GetExtensionConfigurations> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const ExtensionConfigurationValue> updated(std::shared_ptr<const miravolt_api::GetExtensionConfigurations> value) const;

    std::string_view className() const override { return "ExtensionConfigurationValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    // The virtual counterpart of updated, so code that knows only the base still gets this
    // concrete type.
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
