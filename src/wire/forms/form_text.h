#pragma once

// Pieces of text shared by the numbered JSON form and the text form of a message: JSON
// strings, Base64 and the two ways of writing a double.

#include <optional>
#include <string>
#include <string_view>

namespace wire::form_text {

// Appends `text` as a JSON string (quotes included). Each invalid UTF-8 sequence becomes
// U+FFFD, so the result is always valid JSON.
void appendJsonString(std::string &out, std::string_view text);

// Appends the standard Base64 encoding of `bytes` (RFC 4648 alphabet, with padding).
void appendBase64(std::string &out, std::string_view bytes);
// The bytes of Base64 text, with or without padding; nothing when the text is no Base64.
std::optional<std::string> decodeBase64(std::string_view text);

// Appends a double as the numbered JSON form writes it: a whole number as integer digits
// (2.0 gives 2, 1e300 gives its 301 digits), any other finite number as the shortest text
// that reads back the same, and NaN and the infinities as the strings "NaN", "Infinity" and
// "-Infinity".
void appendJsonDouble(std::string &out, double value);

// Appends a double as the text form writes it: the shortest text that reads back the same,
// whole numbers with ".0", magnitudes from 1e21 up and below 1e-6 in exponent form (1e+21,
// 1e-7), and "NaN", "Infinity", "-Infinity".
void appendTextDouble(std::string &out, double value);

} // namespace wire::form_text
