#pragma once

// Reading the proto3 JSON form: the canonical JSON mapping of proto3, in which a
// server-extension hook returns a change set. Keys are JSON names or proto names;
// enumeration members are given by exact name or by number; the well-known types take their
// canonical forms (a Timestamp as RFC 3339 text, a wrapper as its bare value, an int64 as a
// string or a number). The client never writes this form.

#include "wire/forms/read_outcome.h"

#include <google/protobuf/message.h>

#include <string_view>

namespace wire {

// Merges a proto3 JSON document into `message`: a key that names no field fails, naming
// the path of keys that leads to it ("Updated.NoSuchField"); an unknown enumeration name or
// number fails; null leaves its field as it was; an object for a message field that is set
// merges into that field's message; text beyond json_limits.h fails. Failing leaves `message` as it was.
ReadOutcome mergeFromProto3Json(std::string_view text, google::protobuf::Message &message);

} // namespace wire
