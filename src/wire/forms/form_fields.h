#pragma once

// The fields that the numbered JSON form and the text form write for a message.

#include <google/protobuf/message.h>

#include <vector>

namespace wire {

// The set fields of `message` in ascending field number (ListFields). For the well-known
// types, whose files are proto3 and keep no presence for scalars, every singular scalar
// field counts as set: a present Int32Value holding 0 is {"1":0}, a Timestamp converted
// from a date-time {"1":"<seconds>","2":0}, as for every other message of the package.
void formFields(const google::protobuf::Message &message, std::vector<const google::protobuf::FieldDescriptor *> &fields);

} // namespace wire
