#pragma once

#include "meta/values/value_of.h"

#include <google/protobuf/timestamp.pb.h>

namespace miravolt_api {
class AnyValue;
}

namespace meta {

// The shared part of the date and date-time kinds: a wire Timestamp, unset at the instant
// 1970-01-01 00:00:00 UTC (whatever its nanoseconds), shown as the local date.
class DateValueBase : public ValueOf<MessagePayload<google::protobuf::Timestamp>> {
public:
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    bool isUnset() const override;
    // The local date with dateFormat ("Tue, Mar 5 2024"), no time of day. A date stored as
    // 00:00:00 UTC of its day (as the date pickers store it) shows that day in every zone.
    std::string formattedValue() const override;
    // "<class>(<payload>)", then " = " and the instant in UTC with timestampFormat when set.
    std::string toString() const override;

protected:
    using ValueOf::ValueOf;
    // Whether an instant at exactly 00:00:00 UTC is read as that UTC calendar day.
    virtual bool readsUtcMidnightAsDay() const { return false; }

    // The AnyValue member this kind reads, and its nullable wrapper.
    virtual std::optional<Stored> fromAnyValue(const miravolt_api::AnyValue &any) const = 0;
};

} // namespace meta
