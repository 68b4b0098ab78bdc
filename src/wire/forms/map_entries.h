#pragma once

// The entries of a map field in one order. protobuf keeps a map's entries in no fixed
// order, so the forms that must give one text per message sort them by key.

#include <google/protobuf/message.h>

#include <vector>

namespace wire {

// The entries of the map field `field` of `message`, sorted by key. Of several entries with
// one key (possible in the list form of a map), only the last is given, as the map keeps it.
std::vector<const google::protobuf::Message *> sortedMapEntries(const google::protobuf::Message &message,
                                                                const google::protobuf::FieldDescriptor *field);

// Whether two entries of one map type have the same key.
bool sameMapKey(const google::protobuf::Message &a, const google::protobuf::Message &b);

} // namespace wire
