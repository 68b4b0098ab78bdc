#pragma once

#include "meta/values/exact_decimal.h"
#include "meta/values/record_field_map.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QDateTime>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace miravolt_api {
class TimestampValue;
}

namespace meta {

// A member of a wire enumeration.
struct WireEnumValue {
    const google::protobuf::EnumValueDescriptor *descriptor = nullptr;
    int number() const { return descriptor ? descriptor->number() : 0; }
};

// Wire payloads are shared and never changed once made.
using WireMessage = std::shared_ptr<const google::protobuf::Message>;

// The payload of a HashMapValue: text to a time stamp wrapper or nothing (null).
using HashMapPayload = std::map<std::string, std::shared_ptr<const miravolt_api::TimestampValue>>;

// Loosely typed input of Value::coerceOrNull, and the payload of any value. An integer and a
// double are distinct alternatives.
using LooseValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, ExactDecimal,
    QDateTime, WireEnumValue, WireMessage, HashMapPayload, RecordFieldMap>;

} // namespace meta
