#pragma once

// The limits every reader of JSON text holds to, the same as the binary decoding's
// (decoding.h): at most kMaxMessageBytes bytes and at most kMaxNestingDepth levels of
// nesting. In a document a level is an object or an array; in the JSON form of a message
// it is a message, as in the binary form (the message readers count them), and the text
// may then take the JSON levels that many messages need (kMaxMessageJsonDepth). Texts are
// checked before they are parsed, so that no reader builds, copies or walks anything
// deeper than that.

#include "wire/decoding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wire {

// The JSON levels of kMaxNestingDepth messages below the outermost: a message in a map
// entry takes three (the map's array, the entry, the message), and the innermost message
// may hold a list.
inline constexpr int kMaxMessageJsonDepth = 3 * kMaxNestingDepth + 2;

// Why `text` breaks one of the limits ("more than 64 levels of nested objects and arrays",
// "more than 67108864 bytes"); none when it keeps them. Malformed JSON is left to the parser.
std::optional<std::string> jsonLimitError(std::string_view text, int maxDepth = kMaxNestingDepth);

class JsonLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text` parsed; throws JsonLimitError when it breaks a limit and nlohmann's parse_error
// when it is not JSON.
nlohmann::ordered_json parseJson(std::string_view text);
// `text` parsed, or a discarded value (is_discarded()) on any failure.
nlohmann::ordered_json parseJsonOrDiscarded(std::string_view text);

} // namespace wire
