/*
 * Supplies the date-time kind's part of DateValueBase: which AnyValue members it reads and how
 * payloads are made comparable. Every update makes a new object with the same attributes.
 */
#include "meta/values/date_time_value.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

DateTimeValue::DateTimeValue(std::shared_ptr<const google::protobuf::Timestamp> value,
    std::optional<ValueAttributes> attributes)
    : DateValueBase(std::move(value), miravolt_api::ValueType_DateTime, ValueClass::value, attributes)
{
}

std::shared_ptr<const DateTimeValue> DateTimeValue::updated(std::shared_ptr<const google::protobuf::Timestamp> value) const
{
    return std::make_shared<const DateTimeValue>(std::move(value), attributes());
}

std::optional<DateTimeValue::Stored> DateTimeValue::fromAnyValue(const miravolt_api::AnyValue &any) const
{
    if (any.has_datetimevalue())
        return std::make_shared<const google::protobuf::Timestamp>(any.datetimevalue());
    // A wrapper without an inner value yields the default Timestamp, whose 0 seconds isUnset
    // reports as unset.
    if (any.has_ndatetimevalue())
        return std::make_shared<const google::protobuf::Timestamp>(any.ndatetimevalue().value());
    return std::nullopt;
}

DateTimeValue::Stored DateTimeValue::normaliseValueForEquality(const Stored &payload) const
{
    if (!payload)
        return nullptr;
    // Works on a fresh stamp because the payload is shared and constant; 10.2 s and 10.9 s both
    // become 10 s.
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    stamp->set_seconds(payload->seconds());
    return stamp;
}

} // namespace meta
