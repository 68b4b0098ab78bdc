/*
 * Binds the wire extension configurations to their value type; updated builds a new object around
 * the given payload and carries the current attributes over, leaving the existing object as it
 * was.
 */
#include "meta/values/extension_configuration_value.h"

namespace meta {

ExtensionConfigurationValue::ExtensionConfigurationValue(std::shared_ptr<const miravolt_api::GetExtensionConfigurations> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_ExtensionConfiguration, ValueClass::value, attributes)
{
}

std::shared_ptr<const ExtensionConfigurationValue> ExtensionConfigurationValue::updated(std::shared_ptr<const miravolt_api::GetExtensionConfigurations> value) const
{
    return std::make_shared<const ExtensionConfigurationValue>(std::move(value), attributes());
}

} // namespace meta
