#pragma once

// The text form of a message: its default conversion to text, used as a label, a display
// text and a cache key. Set fields in ascending field number under their JSON names, one
// line per value, nested messages in braces indented by two more spaces; then the unknown
// fields and the kept keys. Secret fields (wire/forms/secret_fields.h) show as "***".
//
//     objectType: ObjectType_Asset
//     int32Value: 42
//
// Text values are written as they are, without quotes or escapes, so two different
// messages can share one text form.

#include <google/protobuf/message.h>

#include <string>

namespace wire {

// The text form of `message`; empty for a message with nothing set.
std::string textForm(const google::protobuf::Message &message);

} // namespace wire
