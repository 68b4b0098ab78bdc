#pragma once

// The value types of AnyValue: which value type a value carries, the member that carries a
// value type, the start value of a criterion, and the reading of a record-set cell.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/descriptor.h>

namespace wire {

// The value type of the member of `value` that is set: the plain and the nullable member of
// a type alike; a dateTimeListValue is ValueType_Date when `valueType` (what the caller
// expects) is ValueType_Date and ValueType_DateTime otherwise; intListValue is Int32 and
// int64ListValue Int64. Every other member (geometries, string and object-key lists, date
// choices, unknownValue) and no member give ValueType_Unknown; nothing gives Duration.
miravolt_api::ValueType anyValueToValueType(const miravolt_api::AnyValue &value,
                                            miravolt_api::ValueType valueType = miravolt_api::ValueType_Unknown);

// The member of AnyValue that carries values of `type`, found by its name: the type's name
// without "ValueType_", first letter in lower case, then "Value" (dateTimeValue); with
// `nullable`, "n", the name and "Value" (nDateTimeValue). ValueType_Style has one member,
// styleValue, both ways; ValueType_Unknown gives unknownValue and has no nullable member.
// Nothing for the types without a member (Duration, FormConfig, AttributeSet, HashMap,
// ExtensionConfiguration).
const google::protobuf::FieldDescriptor *anyValueMember(miravolt_api::ValueType type, bool nullable);

// A new AnyValue whose member for `type` (see anyValueMember) is set to its default: the
// scalar's zero, false or empty text, or an empty message (an empty wrapper when nullable).
// Throws std::invalid_argument for a type without that member.
miravolt_api::AnyValue anyValueFromValueType(miravolt_api::ValueType type, bool nullable);

// The value a new criterion on a field starts with: anyValueFromValueType of the field's
// value type, nullable when the field's attribute is; dates and date-times always start
// with nDateValue and nDateTimeValue. A type without a member starts with no member set.
miravolt_api::AnyValue criterionStartValue(miravolt_api::ValueType type, bool nullable);

// The member of a record-set cell that holds its value as a value of the column's type, or
// nothing when the cell reads as unset: unknownValue true, no member, a member of another
// type, or one of the package's own wrappers without its value.
const google::protobuf::FieldDescriptor *cellValueMember(const miravolt_api::AnyValue &cell,
                                                         miravolt_api::ValueType column);

} // namespace wire
