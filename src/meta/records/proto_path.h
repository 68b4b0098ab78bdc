#pragma once

// Reading and setting a field of any wire message through a dotted path of field names, as
// the .proto files declare them ("Record.AssetDescription").

#include "meta/records/proto_data.h"
#include "meta/results/result.h"

#include <google/protobuf/message.h>

#include <string_view>

namespace meta {

// What a path read finds: `found` and the value read (a scalar, or a message). Not found
// carries no value.
struct ProtoValue {
    bool found = false;
    ProtoData value;
};

// Walks the path from `message`. A part that names no field, or follows a part that read a
// scalar, is not found. An unset field reads as its default (0, "", false, the field
// message's empty instance, an empty list); so a path through an unset sub-message is
// found with the sub-field's default. Never throws: read errors are printed and not found.
// A message read keeps `message` alive.
ProtoValue protoValueForTagName(const std::shared_ptr<const google::protobuf::Message> &message,
                                std::string_view path);

// Sets the field at `path` to `value` (std::monostate clears it); see proto_path.cpp for
// how each kind of field takes a value. Never throws; every failure is an Err with status
// invalid_argument:
//   "'<path>' field not found in '<Type>': missing tag '<part>' for attribute '[<parts>]'"
//   "'<path>' field not found in '<Type>': missing attribute '[<parts>]'"
//   "field value '<v>' for field <path> could not be set in <Holder>, err: <reason>"
// The first two texts contain "missing": the path is not part of the message. A path never
// reaches into a sub-message that is not set (could-not-be-set error), and an unexpected
// error is returned as Err::coerce.
Result<> trySetProtoValueForTagName(google::protobuf::Message &message, std::string_view path, const ProtoData &value);

} // namespace meta
