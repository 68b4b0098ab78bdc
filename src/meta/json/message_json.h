#pragma once

// The message JSON form: how wire messages are kept inside the client's own JSON documents
// (values, records, record keys). It is the numbered JSON form of the wire library.

#include <google/protobuf/message.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace meta {

// The message as a JSON object keyed by field numbers.
nlohmann::ordered_json messageToJson(const google::protobuf::Message &message);

// Merges a JSON object of that form into `message`. Anything else, or content the message
// cannot take, raises std::invalid_argument with the reader's error.
void mergeMessageFromJson(const nlohmann::ordered_json &json, google::protobuf::Message &message);
// The same for the text of such an object (a record's raw source), held to the limits of
// wire/json_limits.h before it is parsed.
void mergeMessageFromJsonText(std::string_view text, google::protobuf::Message &message);

} // namespace meta
