#include "meta/values/api_decimal.h"

#include "meta/values/exact_decimal_big.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace meta {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// signPow is scale + 1 and must fit 32 bits.
constexpr std::int64_t maxScale = std::numeric_limits<std::int32_t>::max() - 1;
// Decimal digits a uint64_t always holds.
constexpr int safeDigits = 19;

// Sets both fields even for 0, which is how isEmpty tells a zero from a message without a number.
miravolt_api::Decimal makeDecimal(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal message;
    message.set_numerator(numerator);
    message.set_signpow(signPow);
    return message;
}

// encodeSmall calls this when the number does not fit, and is called back only with a magnitude
// and scale that do, so the two cannot recurse without end.
std::optional<miravolt_api::Decimal> encodeBig(bool negative, BigInt magnitude, std::int64_t scale);

// |value| = magnitude / 10^scale, scale >= 0.
std::optional<miravolt_api::Decimal> encodeSmall(bool negative, std::uint64_t magnitude, std::int64_t scale)
{
    if (magnitude == 0)
        return makeDecimal(0, 0);
    // 1.50 arrives as 150 at scale 2 and leaves as 15 at scale 1, so signpow is 2. Zeros of the
    // whole part stay, since the scale may not go below 0.
    while (scale > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    if (magnitude <= static_cast<std::uint64_t>(int64Max) && scale <= maxScale) {
        const auto signPow = static_cast<std::int32_t>(scale + 1);
        return makeDecimal(static_cast<std::int64_t>(magnitude), negative ? -signPow : signPow);
    }
    return encodeBig(negative, BigInt(magnitude), scale);
}

// magnitude / 10^drop, rounded to nearest with ties away from zero; `digits` is the number
// of decimal digits of magnitude.
BigInt dropDigits(const BigInt &magnitude, std::int64_t drop, std::int64_t digits)
{
    if (drop == 0)
        return magnitude;
    // The quotient is then below 0.1 and rounds to 0; returning early also avoids raising 10 to a
    // huge power.
    if (drop > digits)
        return 0;
    const BigInt divisor = boost::multiprecision::pow(BigInt(10), static_cast<unsigned>(drop));
    BigInt quotient = magnitude / divisor;
    const BigInt remainder = magnitude % divisor;
    if (remainder * 2 >= divisor)
        ++quotient;
    return quotient;
}

std::optional<miravolt_api::Decimal> encodeBig(bool negative, BigInt magnitude, std::int64_t scale)
{
    if (magnitude.is_zero())
        return makeDecimal(0, 0);
    while (scale > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    const auto digits = static_cast<std::int64_t>(magnitude.str().size());
    std::int64_t drop = 0;
    // First guess at how many digits must go: enough to leave 19, and at least one. 19 digits can
    // still exceed int64Max, so the loop below may drop one more.
    if (magnitude > int64Max)
        drop = std::max<std::int64_t>(1, digits - safeDigits);
    // A scale beyond the limit costs digits too: 1e-3000000000 has scale 3000000000, so 852516354
    // digits are dropped and the result is 0.
    if (scale - drop > maxScale)
        drop = scale - maxScale;
    // Each turn rounds the original magnitude afresh, because rounding an already rounded number
    // could round up twice.
    for (;; ++drop) {
        // The whole part alone does not fit: there is no Decimal for this number.
        if (drop > scale)
            return std::nullopt;
        const BigInt rounded = dropDigits(magnitude, drop, digits);
        if (rounded <= int64Max)
            return encodeSmall(negative, static_cast<std::uint64_t>(rounded), scale - drop);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<double, 23> powersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

// The sign of the result is that of the numerator times that of signPow, and a signPow of 0 means
// zero whatever the numerator.
ExactDecimal decimal(std::int64_t numerator, std::int32_t signPow)
{
    if (numerator == 0 || signPow == 0)
        return ExactDecimal();
    const auto scale = static_cast<std::int32_t>(std::abs(static_cast<std::int64_t>(signPow)) - 1);
    if (signPow > 0)
        return ExactDecimal(numerator, scale);
    // The smallest int64 has no positive counterpart in 64 bits, so it is negated as a BigInt.
    if (numerator == std::numeric_limits<std::int64_t>::min())
        return ExactDecimal(BigUnscaled{-BigInt(numerator)}, scale);
    return ExactDecimal(-numerator, scale);
}

const miravolt_api::Decimal &ApiDecimal::empty()
{
    static const miravolt_api::Decimal instance;
    return instance;
}

ExactDecimal ApiDecimal::toDecimal(const miravolt_api::Decimal &message)
{
    return decimal(message.numerator(), message.signpow());
}

std::optional<miravolt_api::Decimal> ApiDecimal::fromDecimal(const ExactDecimal &value)
{
    if (auto small = value.smallUnscaled()) {
        const bool negative = *small < 0;
        // Negated as unsigned, so that the smallest int64 gives 2^63 without signed overflow.
        const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(*small)
                                                 : static_cast<std::uint64_t>(*small);
        return encodeSmall(negative, magnitude, value.scale());
    }
    BigInt magnitude = value.unscaled().value;
    const bool negative = magnitude.sign() < 0;
    if (negative)
        magnitude = -magnitude;
    return encodeBig(negative, std::move(magnitude), value.scale());
}

miravolt_api::Decimal ApiDecimal::fromInt(std::int64_t value)
{
    // A whole 64-bit number always has a Decimal.
    return *fromDecimal(ExactDecimal(value));
}

// Keeps six decimals: 0.1 becomes "0.100000" and then numerator 1 with signpow 2. Infinity and NaN
// give nothing, as does a number whose whole part does not fit.
std::optional<miravolt_api::Decimal> ApiDecimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
        std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return std::nullopt;
    return tryParse(std::string_view(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data())));
}

// Accepts an optional sign, digits with at most one point and an optional exponent, with nothing
// around them, not even blanks. "5." and ".5" are accepted, "." and "1e" are not. "-2.5e3" has the
// digits 25 and scale 1 - 3 = -2, so it becomes 2500 with signpow -1.
std::optional<miravolt_api::Decimal> ApiDecimal::tryParse(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t wholeBegin = i;
    while (i < n && isDigit(text[i]))
        ++i;
    const std::size_t wholeEnd = i;
    std::size_t fractionBegin = i;
    std::size_t fractionEnd = i;
    if (i < n && text[i] == '.') {
        ++i;
        fractionBegin = i;
        while (i < n && isDigit(text[i]))
            ++i;
        fractionEnd = i;
    }
    if (wholeEnd == wholeBegin && fractionEnd == fractionBegin)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        const std::size_t exponentBegin = i;
        constexpr std::int64_t saturated = 1'000'000'000'000'000;
        while (i < n && isDigit(text[i])) {
            // Further digits are read but no longer counted, which keeps the exponent within 64
            // bits.
            if (exponent < saturated)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == exponentBegin)
            return std::nullopt;
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    // The significant digits, leading zeros skipped, and the scale they are read at.
    const std::int64_t scale = static_cast<std::int64_t>(fractionEnd - fractionBegin) - exponent;
    std::uint64_t magnitude = 0;
    int significant = 0;
    std::string longDigits;
    auto take = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const char c = text[k];
            if (significant == 0 && c == '0')
                continue;
            // The first 19 digits go into the integer; from the 20th on the text takes over,
            // starting with those 19.
            if (significant < safeDigits) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
            } else {
                if (significant == safeDigits)
                    longDigits = std::to_string(magnitude);
                longDigits.push_back(c);
            }
            ++significant;
        }
    };
    take(wholeBegin, wholeEnd);
    take(fractionBegin, fractionEnd);

    if (significant == 0)
        return makeDecimal(0, 0);
    if (significant <= safeDigits) {
        if (scale >= 0)
            return encodeSmall(negative, magnitude, scale);
        // magnitude is at least 1 here, so even a huge exponent leaves this loop after at most 19
        // turns.
        for (std::int64_t k = 0; k < -scale; ++k) {
            if (magnitude > static_cast<std::uint64_t>(int64Max) / 10)
                return std::nullopt;
            magnitude *= 10;
        }
        return encodeSmall(negative, magnitude, 0);
    }
    // More than 19 significant digits make a whole number of at least 10^19.
    if (scale < 0)
        return std::nullopt;
    return encodeBig(negative, BigInt(longDigits), scale);
}

// An empty message gives an empty text, zero gives "0". Numerator 5 with signpow 4 has scale 3: it
// is padded to "0005", and the point goes in before the last three digits, giving "0.005".
std::string ApiDecimal::toFormattedString(const miravolt_api::Decimal &message)
{
    if (isEmpty(message))
        return {};
    const std::int64_t numerator = message.numerator();
    const std::int32_t signPow = message.signpow();
    if (numerator == 0 || signPow == 0)
        return "0";
    auto scale = static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(signPow)) - 1);
    std::string digits = std::to_string(numerator);
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    return signPow < 0 ? "-" + digits : digits;
}

std::optional<double> ApiDecimal::toDouble(const miravolt_api::Decimal &message)
{
    if (isEmpty(message))
        return std::nullopt;
    const std::int64_t numerator = message.numerator();
    const std::int32_t signPow = message.signpow();
    if (numerator == 0 || signPow == 0)
        return 0.0;
    const std::int64_t scale = std::abs(static_cast<std::int64_t>(signPow)) - 1;
    double result = 0;
    if (numerator <= (std::int64_t(1) << 53) && scale < std::int64_t(powersOfTen.size())) {
        // Both operands are exact, so the one division rounds correctly.
        result = static_cast<double>(numerator) / powersOfTen[static_cast<std::size_t>(scale)];
    } else {
        const std::string text = std::to_string(numerator) + "e-" + std::to_string(scale);
        const auto read = std::from_chars(text.data(), text.data() + text.size(), result);
        if (read.ec == std::errc::result_out_of_range)
            result = 0.0; // too small for a double
    }
    return signPow < 0 ? -result : result;
}

// A negative numerator counts as empty too, as the sign belongs in signpow.
bool ApiDecimal::isEmpty(const miravolt_api::Decimal &message)
{
    return !message.has_signpow() || !message.has_numerator() || message.numerator() < 0;
}

std::optional<double> ApiDecimal::roundDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounds by way of the Decimal: 1.23456789 comes back as 1.234568. A number too large for a
    // Decimal, such as 1e19, is returned unchanged.
    const auto decimal = fromDouble(value);
    if (!decimal)
        return value;
    return toDouble(*decimal);
}

} // namespace meta
