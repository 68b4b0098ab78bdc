#pragma once

// Kept keys: the keys of a numbered JSON document that name no field of the message it was
// read into, kept with their values so that writing the message again gives them back.
//
// A message holds its kept keys in one reserved unknown field (kKeptKeysField, length-
// delimited, the compact JSON text of an object of the keys in the order read). Being an
// unknown field of the message itself, they travel with it: copies and merges carry them,
// and a nested message copied out of its parent keeps its own. They must not reach the
// server, and they do not take part in equality, hash or the unknown-field lines of the
// text form: encodeForWire, messagesEqual, messageHash and textForm skip the field.

#include <google/protobuf/message.h>

#include <nlohmann/json.hpp>

#include <string>

namespace wire {

// The highest field number protobuf allows; the package's numbers end at 1000.
inline constexpr int kKeptKeysField = 536'870'911;

// The kept keys of `message` itself (not those of the messages inside it) as one JSON
// object in the order read; a key kept twice (after a merge) keeps its first place and
// its later value. An empty object when it keeps none.
nlohmann::ordered_json keptKeys(const google::protobuf::Message &message);
bool hasKeptKeys(const google::protobuf::Message &message);

// Adds `keys` (a JSON object) to the kept keys of `message`: a key it keeps already takes
// the new value in its place, the others follow in their order.
void keepKeys(google::protobuf::Message &message, const nlohmann::ordered_json &keys);

// Removes the kept keys of `message` and of every message inside it.
void dropKeptKeys(google::protobuf::Message &message);

// The binary encoding of `message` as it goes to the server: that of the message without
// its kept keys, at any depth. Messages that keep none encode as SerializeAsString does.
std::string encodeForWire(const google::protobuf::Message &message);

} // namespace wire
