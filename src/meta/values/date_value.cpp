/*
 * Supplies the date kind's part of DateValueBase, reading the plain or the nullable date member of
 * an AnyValue.
 */
#include "meta/values/date_value.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

DateValue::DateValue(std::shared_ptr<const google::protobuf::Timestamp> value,
    std::optional<ValueAttributes> attributes)
    : DateValueBase(std::move(value), miravolt_api::ValueType_Date, ValueClass::value, attributes)
{
}

std::shared_ptr<const DateValue> DateValue::updated(std::shared_ptr<const google::protobuf::Timestamp> value) const
{
    return std::make_shared<const DateValue>(std::move(value), attributes());
}

std::optional<DateValue::Stored> DateValue::fromAnyValue(const miravolt_api::AnyValue &any) const
{
    // The payload is copied, so the value does not depend on the message's lifetime.
    if (any.has_datevalue())
        return std::make_shared<const google::protobuf::Timestamp>(any.datevalue());
    if (any.has_ndatevalue())
        return std::make_shared<const google::protobuf::Timestamp>(any.ndatevalue().value());
    // No result means another kind is held, and the base then tries coerceCommon.
    return std::nullopt;
}

} // namespace meta
