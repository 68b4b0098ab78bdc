/*
 * Builds the protobuf messages and shared payloads that the value tests pass to constructors,
 * updates and coercions.
 */
#pragma once

#include "meta/values/loose_value.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <QDateTime>
#include <QTimeZone>

#include <memory>

namespace values_testing {

// Returns the general WireMessage type that loose input takes, while shared keeps the concrete
// message type that the value constructors need.
template <typename M>
meta::WireMessage wireMessage(M message)
{
    return std::make_shared<const M>(std::move(message));
}

template <typename M>
std::shared_ptr<const M> shared(M message)
{
    return std::make_shared<const M>(std::move(message));
}

// The sign of signPow is the sign of the number, and its size is one more than the count of
// fraction digits: 5 with -2 is -0.5.
inline miravolt_api::Decimal decimalOf(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal d;
    d.set_numerator(numerator);
    d.set_signpow(signPow);
    return d;
}

inline google::protobuf::Timestamp stamp(std::int64_t seconds, std::int32_t nanos = 0)
{
    google::protobuf::Timestamp t;
    t.set_seconds(seconds);
    t.set_nanos(nanos);
    return t;
}

inline google::protobuf::Timestamp utcStamp(int year, int month, int day, int hour, int minute)
{
    const QDateTime instant(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    return stamp(instant.toSecsSinceEpoch());
}

inline miravolt_api::ObjectKey objectKey(miravolt_api::ObjectType type, std::int32_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

} // namespace values_testing
