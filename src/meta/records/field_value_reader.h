#pragma once

// Reading a field's value out of a wire message.

#include "meta/metadata/field.h"
#include "meta/records/proto_data.h"
#include "meta/values/value.h"

#include <google/protobuf/message.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace meta {

// The field's value in `message`, by the form attribute's accessor, else by the alias (form
// attributes) or path; a member that is not part of the message is looked for in the
// message's nested "Record". Never throws: what cannot be read is a BadValue with the
// reason.
ValuePtr getValueFromMessage(const std::shared_ptr<const google::protobuf::Message> &message, const Field &field);

// A value of the field's value type from raw data: for key fields the data becomes an
// ObjectKey of the foreign type (an integer or Int32Value its id, a text or StringValue its
// string value); an unknown type holds a message as an ObjectValue; anything else is the
// empty value coerced from the data (a failed coercion is printed).
ValuePtr createValueGivenFieldInfo(const ProtoData &raw, const Field &field);

// The members under which a message may nest another one whose fields it inherits.
std::vector<std::string> inheritFromPaths(const google::protobuf::Message &message);

// The raw data an accessor's getter gives, as ProtoData: ProtoData itself, or one of its
// alternatives (bool, integers, double, text, ObjectKey, a message pointer). Anything else
// is none.
ProtoData protoDataFromAny(const std::any &value);

} // namespace meta
