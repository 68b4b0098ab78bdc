#pragma once

#include "meta/values/exact_decimal.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meta {

// The exact number that a numerator and a packed sign and power of ten stand for:
// zero when either is 0, else numerator / 10^(|signPow| - 1), negated when signPow < 0.
ExactDecimal decimal(std::int64_t numerator, std::int32_t signPow = 1);

// The only road between the wire Decimal and exact decimals, doubles, integers and text.
//
// A Decimal is numerator (absolute value, scaled to an integer) and signPow (scale + 1,
// negated for negative numbers): 12.345 is (12345, 4), -0.5 is (5, -2), 7 is (7, 1) and
// zero is (0, 0) with both fields present. It is empty when either field is missing or the
// numerator is negative.
//
// A number whose numerator does not fit 64 bits loses fraction digits (rounded to nearest,
// ties away from zero) until it fits; when its whole part alone does not fit there is no
// Decimal for it.
class ApiDecimal {
public:
    // The shared empty Decimal.
    static const miravolt_api::Decimal &empty();

    static ExactDecimal toDecimal(const miravolt_api::Decimal &message);
    static std::optional<miravolt_api::Decimal> fromDecimal(const ExactDecimal &value);
    static miravolt_api::Decimal fromInt(std::int64_t value);
    // The double written with six fraction digits, then read by tryParse; absent for NaN
    // and the infinities.
    static std::optional<miravolt_api::Decimal> fromDouble(double value);
    // An optional sign, digits, an optional point with optional digits (not both runs
    // empty), an optional exponent (e or E, optional sign, digits), and nothing else.
    static std::optional<miravolt_api::Decimal> tryParse(std::string_view text);

    // Plain notation without trailing fraction zeros; "" when empty.
    static std::string toFormattedString(const miravolt_api::Decimal &message);
    // The formatted number read as a double; absent when empty.
    static std::optional<double> toDouble(const miravolt_api::Decimal &message);

    static bool isEmpty(const miravolt_api::Decimal &message);
    static bool isNotEmpty(const miravolt_api::Decimal &message) { return !isEmpty(message); }

    // fromDouble followed by toDouble: at most six fraction digits. Absent for NaN and the
    // infinities; a finite double too large for a Decimal is kept as it is.
    static std::optional<double> roundDouble(double value);
};

} // namespace meta
