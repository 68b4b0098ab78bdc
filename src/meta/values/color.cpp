/*
 * Converts colours between four fractional channels, a packed 32-bit integer and text.
 * tryParseColor reads the text into 64 bits, keeps the low 32 and passes them to fromArgb; argb
 * and argbText go the other way.
 */
#include "meta/values/color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meta {

namespace {

std::uint32_t channelByte(double channel)
{
    // Clamping keeps the result in 0..255, so it cannot spill into a neighbouring channel when
    // shifted; 0.5 gives 127.5, rounded to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // Letters are decoded in either base and rejected here, so "f" gives 15 in base 16 but -1 in
    // base 10.
    return value < base ? value : -1;
}

} // namespace

Color Color::fromArgb(std::uint32_t argb)
{
    return Color{((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
        (argb & 0xFF) / 255.0};
}

std::uint32_t Color::argb() const
{
    return channelByte(alpha) << 24 | channelByte(red) << 16 | channelByte(green) << 8 | channelByte(blue);
}

std::string Color::argbText() const { return std::to_string(argb()); }

std::optional<Color> tryParseColor(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix and later fails on the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Hexadecimal text may use all 64 bits; decimal text stays within the signed range.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        // Tests before multiplying, since unsigned overflow would wrap silently.
        if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    // Unsigned negation gives the two's complement bits: "-1" becomes all ones, which is opaque
    // white.
    const std::uint64_t bits = negative ? std::uint64_t(0) - magnitude : magnitude;
    return Color::fromArgb(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
}

} // namespace meta
