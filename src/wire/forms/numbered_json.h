#pragma once

// The numbered JSON form of a message: the form in which the client keeps messages inside
// its own JSON documents, preference files and database rows. Keys are field numbers in
// ascending order; int64 values are strings, doubles whole numbers as integers, bytes
// Base64, enumerations numbers, maps arrays of {"1": key, "2": value} entries sorted by key;
// keys that name no field of the message are kept (wire/forms/kept_keys.h) and written back
// after the fields.

#include "wire/forms/read_outcome.h"

#include <google/protobuf/message.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace wire {

// The compact numbered JSON text of `message`; "{}" for a message with nothing set.
std::string toNumberedJson(const google::protobuf::Message &message);

// Reads numbered JSON text into `message`, merging: fields whose keys are absent keep their
// values, repeated fields gain the elements read, a nested object replaces the field's
// message, a map entry replaces the entry with the same key. Text that holds no JSON
// object fails with "Does not parse to a JSON object.", text beyond json_limits.h's too.
ReadOutcome mergeFromNumberedJson(std::string_view text, google::protobuf::Message &message);
// The same for a JSON value already parsed (a message inside one of the client's documents).
ReadOutcome mergeFromNumberedJsonValue(const nlohmann::ordered_json &json, google::protobuf::Message &message);

// A new message read from numbered JSON text, or nothing when the read fails.
template <typename Message>
std::optional<Message> fromJson(std::string_view text)
{
    std::optional<Message> message(std::in_place);
    if (!mergeFromNumberedJson(text, *message))
        return std::nullopt;
    return message;
}

} // namespace wire
