/*
 * Turns wire messages and loose input into truth values and shows them as text. coerceOrNull tries
 * the message types it knows first and hands the rest to coerceCommon; a match goes through
 * updated, which keeps the attributes.
 */
#include "meta/values/boolean_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/wrappers.pb.h>

namespace meta {

BooleanValue::BooleanValue(std::optional<bool> value, std::optional<ValueAttributes> attributes)
    : ValueOf(value, miravolt_api::ValueType_Boolean, ValueClass::value, attributes)
{
}

std::shared_ptr<const BooleanValue> BooleanValue::updated(std::optional<bool> value) const
{
    return std::make_shared<const BooleanValue>(value.value_or(false), attributes());
}

ValuePtr BooleanValue::coerceOrNull(const LooseValue &input) const
{
    if (const auto *wrapper = wireMessageOf<google::protobuf::BoolValue>(input))
        return updated(wrapper->value());
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        // An AnyValue holding another kind passes both tests and falls through to coerceCommon.
        if (any->has_booleanvalue())
            return updated(any->booleanvalue());
        if (any->has_nbooleanvalue())
            return updated(any->nbooleanvalue().value());
    }
    return coerceCommon(input);
}

std::string BooleanValue::formattedValue() const
{
    // A missing value shows as empty text, while false shows as "No".
    if (!value())
        return {};
    return *value() ? "Yes" : "No";
}

} // namespace meta
