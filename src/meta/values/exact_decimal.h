#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace meta {

struct BigUnscaled;

// An exact decimal number: an unscaled integer times ten to the power of minus `scale`
// (scale >= 0). Values whose unscaled integer fits 64 bits avoid the arbitrary-precision
// arithmetic altogether.
//
// The arbitrary-precision integer (boost's cpp_int) is held through `BigUnscaled`, declared in
// meta/values/exact_decimal_big.h: its header is a quarter of the text of the precompiled
// headers, and only the few files that do arithmetic on unscaled integers include it.
class ExactDecimal {
public:
    ExactDecimal() = default; // zero
    ExactDecimal(std::int64_t unscaled, std::int32_t scale = 0);
    ExactDecimal(const BigUnscaled &unscaled, std::int32_t scale);
    // A move copies (the integer is shared, never changed), so that a moved-from decimal still
    // holds its number.
    ExactDecimal(const ExactDecimal &) = default;
    ExactDecimal &operator=(const ExactDecimal &) = default;

    bool isZero() const;
    bool isNegative() const;
    std::int32_t scale() const { return m_scale; }
    BigUnscaled unscaled() const;
    // The unscaled integer when it fits 64 bits.
    std::optional<std::int64_t> smallUnscaled() const;

    // The same number written with the fewest fraction digits.
    ExactDecimal stripped() const;
    // Plain notation: "-" before negatives, no exponent, no trailing fraction zeros.
    std::string toPlainString() const;

    // Numeric equality (1.50 equals 1.5).
    friend bool operator==(const ExactDecimal &a, const ExactDecimal &b);

private:
    void setBig(BigUnscaled big);

    bool m_isBig = false;
    std::int64_t m_small = 0;
    // Set only while m_isBig; never changed once shared, so copies share it.
    std::shared_ptr<const BigUnscaled> m_big;
    std::int32_t m_scale = 0;
};

} // namespace meta
