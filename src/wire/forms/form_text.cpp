/*
 * Writes and reads the small pieces of text that message forms are made of. The append functions
 * add to the end of the caller's string and keep what it already holds, so a form can grow piece
 * by piece in one buffer. Strings are copied with escapes and checked UTF-8, bytes go through
 * Base64 in groups of three, and doubles first pass a shared test for NaN and the infinities
 * before std::to_chars formats them. No state is kept between calls.
 */
#include "wire/forms/form_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace wire::form_text {

namespace {

// U+FFFD encoded as UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The length of the valid UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t validSequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // These bounds apply to the second byte alone; some lead bytes narrow them below, while later
    // bytes may take the full range 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        // ASCII lands here too, so a caller must handle bytes below 0x80 before asking.
        return 0;
    }
    // Has to precede the reads below: a sequence cut off by the end of the text, such as E2 82,
    // counts as invalid.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// Inverts kBase64Alphabet by character range. Padding '=' gives -1 like any foreign character, so
// decodeBase64 strips it first.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Drops the leading zeros of the exponent that std::to_chars writes ("1e-07" gives "1e-7").
void appendWithoutExponentZeros(std::string &out, std::string_view text)
{
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.append(text.substr(0, e + 2)); // mantissa, "e" and the sign
    std::size_t digits = e + 2;
    // For "1e-07" the text up to the sign is already out and the scan steps over '0' to leave "7".
    // The bound keeps at least one digit, and "1e+21" passes unchanged.
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    out.append(text.substr(digits));
}

// A false result means the value is finite and `out` is untouched, so the caller goes on to format
// it.
bool appendNonFinite(std::string &out, double value, bool quoted)
{
    std::string_view name;
    if (std::isnan(value))
        name = "NaN";
    else if (value == INFINITY)
        name = "Infinity";
    else if (value == -INFINITY)
        name = "-Infinity";
    else
        return false;
    if (quoted)
        out.push_back('"');
    out.append(name);
    if (quoted)
        out.push_back('"');
    return true;
}

} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            ++i;
            continue;
        }
        const std::size_t length = validSequenceLength(text, i);
        // Only one byte is consumed, so decoding resumes at the very next byte and valid text
        // after a bad byte survives. A trailing E2 82 thus gives two replacement characters.
        if (length == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out.push_back('"');
}

void appendBase64(std::string &out, std::string_view bytes)
{
    std::size_t i = 0;
    // The step through unsigned char stops bytes from 0x80 up from being sign-extended into the
    // other bits of the group.
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" packs to 0x4D616E, whose six-bit groups 19, 22, 5 and 46 give "TWFu".
        const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // Leftover bytes fill the top of the 24-bit group with zeros below: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    if (rest == 1) {
        const std::uint32_t v = at(i) << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    std::size_t end = text.size();
    // Padding is accepted only where it completes a group of four; in "TQ=" the '=' stays and
    // fails as a digit. The length test also keeps the index valid for empty text, which decodes
    // to an empty string.
    if (end % 4 == 0 && end >= 4) {
        if (text[end - 1] == '=')
            --end;
        if (text[end - 1] == '=')
            --end;
    }
    // A single digit left over carries six bits, too few for a byte.
    if (end % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(end / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int digit = base64Digit(text[i]);
        if (digit < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xFF));
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
            out.push_back(static_cast<char>(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    // Two digits hold 12 bits, of which the top eight are the byte: "TQ" is 19 and 16, so 1232 >>
    // 4 gives 77, 'M'. Three digits hold 18 bits, two bytes and two spare bits.
    if (count == 2) {
        out.push_back(static_cast<char>((bits >> 4) & 0xFF));
    } else if (count == 3) {
        out.push_back(static_cast<char>((bits >> 10) & 0xFF));
        out.push_back(static_cast<char>((bits >> 2) & 0xFF));
    }
    return out;
}

void appendJsonDouble(std::string &out, double value)
{
    // Infinity equals its own truncation, so it must be caught before the whole-number test below.
    if (appendNonFinite(out, value, true))
        return;
    // A whole double has at most 309 integer digits.
    std::array<char, 400> buffer;
    char *const first = buffer.data();
    char *const last = first + buffer.size();
    const auto result = std::trunc(value) == value ? std::to_chars(first, last, value, std::chars_format::fixed)
                                                   : std::to_chars(first, last, value);
    out.append(first, static_cast<std::size_t>(result.ptr - first));
}

void appendTextDouble(std::string &out, double value)
{
    if (appendNonFinite(out, value, false))
        return;
    std::array<char, 400> buffer;
    const double magnitude = std::fabs(value);
    // Zero is excluded by hand, as it would otherwise fall under the 1e-6 limit and be written
    // with an exponent.
    const bool exponent = magnitude >= 1e21 || (magnitude != 0 && magnitude < 1e-6);
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            exponent ? std::chars_format::scientific : std::chars_format::fixed);
    (void)error;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (exponent) {
        appendWithoutExponentZeros(out, text);
        return;
    }
    out.append(text);
    // Reached only for fixed notation, so 2 becomes "2.0" and 0 becomes "0.0", while 1e+21 has
    // already returned without a suffix.
    if (text.find('.') == std::string_view::npos)
        out.append(".0");
}

} // namespace wire::form_text
