#pragma once

// The JSON form of values, in which stored records and stashed edits keep their fields:
//   {"runtimeType": <message type name, only for a message payload>,
//    "valueType": <ValueType number>, "value": <payload>}
// A message payload is written in the message JSON form; attributes and the value class are
// never written. A RecordValue adds "key" after "value", its field map written as an object
// of value JSON per field.

#include "meta/values/object_value.h"
#include "meta/values/record_field_map.h"
#include "meta/values/record_value.h"
#include "meta/values/value.h"

#include <google/protobuf/descriptor.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace meta {

// Makes an ObjectValue of one message type from the message JSON form of its message.
using ObjectValueFactory = std::function<std::shared_ptr<const ObjectValue>(const nlohmann::ordered_json &)>;

nlohmann::ordered_json valueToJson(const Value &value);
nlohmann::ordered_json recordValueToJson(const RecordValue &value);
nlohmann::ordered_json recordFieldMapToJson(const RecordFieldMap &fields);

// Rebuilds a value. A "runtimeType" with a registered factory goes to the factory, whose
// "value" must then be a JSON object (std::invalid_argument otherwise); its value is taken
// when `wanted` is null or names its message type. Else the value type's empty value,
// coerced from the decoded "value" where the type has a decoder; content that does not
// decode gives the empty value. JSON that is no object raises std::invalid_argument.
ValuePtr valueFromJson(const nlohmann::ordered_json &json, const google::protobuf::Descriptor *wanted = nullptr);

// "key" must be a text and "value" an object; std::invalid_argument otherwise.
std::shared_ptr<const RecordValue> recordValueFromJson(const nlohmann::ordered_json &json);

// The value of a field map member or a stashed update: a record value's JSON (value type
// unknown, no "runtimeType", "key" a text and "value" an object) gives a RecordValue, any
// other JSON valueFromJson's value. So nested record values read back as themselves.
ValuePtr fieldValueFromJson(const nlohmann::ordered_json &json);

// Reads each member with fieldValueFromJson, in order. Null members are left out; a member that
// fails to read is printed and left out. JSON that is no object raises std::invalid_argument.
RecordFieldMap recordFieldMapFromJson(const nlohmann::ordered_json &json);

// The empty value of a value type; a BadValue "Value for <type name> is not supported" for
// the types no value kind holds.
ValuePtr makeValue(miravolt_api::ValueType type);

// The ValueType whose number is the "valueType" member; ValueType_Unknown when it is missing,
// no integer or no member of ValueType.
miravolt_api::ValueType valueTypeOfJson(const nlohmann::ordered_json &json);

// Calls the factory once with {} and files it under the message type name of the value it
// makes, replacing an earlier factory of that name.
void registerObjectValueFactory(ObjectValueFactory factory);
// The names filed so far, in the order they were first filed.
std::vector<std::string> objectValueFactoryNames();
// Forgets every factory (tests).
void clearObjectValueFactories();

// The JSON indented by two spaces, for diagnostics. JSON that cannot be encoded (a text that
// is not UTF-8) posts an UnknownErrorNotification and gives "?" and its plain form.
std::string encodeOrReport(const nlohmann::ordered_json &json);

} // namespace meta
