#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace meta {

// An exact decimal number: an unscaled integer times ten to the power of minus `scale`
// (scale >= 0). Values whose unscaled integer fits 64 bits avoid the arbitrary-precision
// arithmetic altogether.
class ExactDecimal {
public:
    using BigInt = boost::multiprecision::cpp_int;

    ExactDecimal() = default; // zero
    ExactDecimal(std::int64_t unscaled, std::int32_t scale = 0);
    ExactDecimal(BigInt unscaled, std::int32_t scale);

    bool isZero() const;
    bool isNegative() const;
    std::int32_t scale() const { return m_scale; }
    BigInt unscaled() const;
    // The unscaled integer when it fits 64 bits.
    std::optional<std::int64_t> smallUnscaled() const;

    // The same number written with the fewest fraction digits.
    ExactDecimal stripped() const;
    // Plain notation: "-" before negatives, no exponent, no trailing fraction zeros.
    std::string toPlainString() const;

    // Numeric equality (1.50 equals 1.5).
    friend bool operator==(const ExactDecimal &a, const ExactDecimal &b);

private:
    void normalise();

    bool m_isBig = false;
    std::int64_t m_small = 0;
    BigInt m_big;
    std::int32_t m_scale = 0;
};

} // namespace meta
