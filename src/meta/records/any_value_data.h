#pragma once

// Building an AnyValue from a value type and raw data, and the small wire wrappers.

#include "meta/records/proto_data.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <cstdint>
#include <string>

namespace meta {

// Absent data, and every type without a member of its own here (Unknown, Duration,
// AttributeSet, FormConfig, HashMap, ExtensionConfiguration), give unknownValue true. Else
// the data goes into the type's plain member: String a text; Int32, Code, Enumeration and
// CodeList an integer (an enumeration also takes its member); Int64 an integer; Boolean a
// boolean; Number a double; Hierarchy and ObjectKey an ObjectKey; Date and DateTime a
// Timestamp; Decimal a Decimal; Style, GeographyData and GeometryData their messages.
// Data of another kind throws std::invalid_argument ("type error: ...").
miravolt_api::AnyValue valueTypeToAnyValueWithData(miravolt_api::ValueType type, const ProtoData &data);

// A TimestampValue holding a copy of the time stamp.
miravolt_api::TimestampValue toValue(const google::protobuf::Timestamp &timestamp);
// An Int32Value holding the integer.
google::protobuf::Int32Value toValue(std::int32_t value);
// A StringValue holding the text.
google::protobuf::StringValue toValue(const std::string &text);

} // namespace meta
