#pragma once

// The pieces of the stash form that object and command states share.

#include "meta/records/record_state.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace record::state_json {

using Json = nlohmann::ordered_json;

// The member `key` of `json`; throws std::invalid_argument naming the key when it is missing.
const Json &required(const Json &json, const char *key);
// A member that may be missing: null then.
const Json &member(const Json &json, const char *key);

// "i": an integer, else std::invalid_argument.
std::int64_t counterFromJson(const Json &json);
// "status": one of the eight names, else std::invalid_argument.
meta::StashItemStatus statusFromJson(const Json &json);

Json timestampJson(const meta::TimestampPtr &timestamp);
meta::TimestampPtr timestampFromJson(const Json &json);

Json opJson(const std::optional<meta::OpState> &op);
std::optional<meta::OpState> opFromJson(const Json &json);

// A result is written as its wrapped Result JSON, so that a failure comes back on reading
// ({"errorType", "error"}; a bare failure object is accepted too). A success reads as none.
Json resultJson(const std::optional<meta::StateResult> &result);
std::optional<meta::StateResult> resultFromJson(const Json &json);

// A wire message in its numbered JSON form, or null.
Json messageJson(const google::protobuf::Message *message);
// `json` merged into `message`; std::invalid_argument when it cannot be read.
void mergeMessage(const Json &json, google::protobuf::Message &message);

Json titleJson(const std::optional<std::string> &title);
std::optional<std::string> titleFromJson(const Json &json);

// The current time of the clock in force.
meta::TimestampPtr currentTimestamp();

// The failure of a result, or none: what the console forms show.
std::string failureText(const std::optional<meta::StateResult> &result);

} // namespace record::state_json
