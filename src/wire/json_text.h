#pragma once

// JSON text parsed by one compiled copy of nlohmann's parser. The parser is a template that
// every translation unit calling `parse` or `accept` compiles again, about a second each, so
// the project's code and tests parse through these. Text from outside (a server's answer, a
// file) goes through parseJson (json_limits.h), which holds it to the limits first.

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace wire {

// `text` parsed; throws nlohmann's parse_error when it is not JSON.
nlohmann::ordered_json parseJsonText(std::string_view text);
// `text` parsed, or a discarded value (is_discarded()) when it is not JSON.
nlohmann::ordered_json parseJsonTextOrDiscarded(std::string_view text);

// The same into nlohmann::json, whose objects keep their members sorted by name.
nlohmann::json parseSortedJsonText(std::string_view text);
nlohmann::json parseSortedJsonTextOrDiscarded(std::string_view text);

// Whether `text` is one JSON value.
bool isJsonText(std::string_view text);

} // namespace wire
