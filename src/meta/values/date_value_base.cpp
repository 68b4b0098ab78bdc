/*
 * Coerces input to a time stamp and shows it as text for both date kinds. The derived class takes
 * part through updatedStored, fromAnyValue and readsUtcMidnightAsDay.
 */
#include "meta/values/date_value_base.h"

#include "meta/values/date_format.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

ValuePtr DateValueBase::coerceOrNull(const LooseValue &input) const
{
    if (const auto *wrapper = wireMessageOf<miravolt_api::TimestampValue>(input))
        return updatedStored(wrapper->has_value() ? std::make_shared<const google::protobuf::Timestamp>(wrapper->value())
                                                  : nullptr);
    if (const auto *instant = std::get_if<QDateTime>(&input)) {
        // An invalid instant becomes a null payload, not a failed coercion.
        if (!instant->isValid())
            return updatedStored(nullptr);
        return updatedStored(std::make_shared<const google::protobuf::Timestamp>(dateTimeToTimestamp(*instant)));
    }
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (auto payload = fromAnyValue(*any))
            return updatedStored(*payload);
    }
    return coerceCommon(input);
}

bool DateValueBase::isUnset() const { return !value() || value()->seconds() == 0; }

std::string DateValueBase::formattedValue() const
{
    if (isUnset())
        return {};
    // 1709596800 is a multiple of 86400, so it shows as "Tue, Mar 5 2024" even where local time is
    // still March 4.
    if (readsUtcMidnightAsDay() && value()->seconds() % 86400 == 0 && value()->nanos() == 0) {
        static const DateFormat utcDay(dateFormat().pattern(), DateFormat::Zone::utc);
        return utcDay.format(*value()).toStdString();
    }
    return dateFormat().format(*value()).toStdString();
}

std::string DateValueBase::toString() const
{
    std::string text(className());
    text += "(" + payloadText() + ")";
    // Tests for a payload rather than isUnset, so a stamp of 0 seconds is still printed.
    if (value())
        text += " = " + timestampFormat().format(*value()).toStdString();
    return text;
}

} // namespace meta
