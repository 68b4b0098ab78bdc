/*
 * Implements the form configuration value, whose updated method wraps a new payload with the
 * current attributes and leaves this object untouched.
 */
#include "meta/values/form_config_value.h"

namespace meta {

FormConfigValue::FormConfigValue(std::shared_ptr<const miravolt_api::FormConfig> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_FormConfig, ValueClass::value, attributes)
{
}

std::shared_ptr<const FormConfigValue> FormConfigValue::updated(std::shared_ptr<const miravolt_api::FormConfig> value) const
{
    return std::make_shared<const FormConfigValue>(std::move(value), attributes());
}

} // namespace meta
