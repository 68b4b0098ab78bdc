#pragma once

// Value equality of messages and a hash that agrees with it. Two messages are equal when
// they are of one type, their unknown fields are equal and every field is unset in both,
// set in both to equal values (messages by these rules, lists element by element, maps
// entry by entry whatever their order), or unset in one and an empty list or map in the
// other. A field set to its default differs from the field unset. Kept keys
// (wire/forms/kept_keys.h) take no part. Doubles compare by value, except that NaN equals
// NaN, so that every message equals itself.

#include <google/protobuf/message.h>

#include <cstddef>

namespace wire {

bool messagesEqual(const google::protobuf::Message &a, const google::protobuf::Message &b);
std::size_t messageHash(const google::protobuf::Message &message);

} // namespace wire
