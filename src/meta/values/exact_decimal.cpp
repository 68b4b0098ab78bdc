/*
 * Does exact decimal arithmetic on two storage forms, a plain 64-bit integer or a shared
 * arbitrary-precision one. setBig chooses the form, and stripped gives the canonical scale on
 * which both toPlainString and equality rely.
 */
#include "meta/values/exact_decimal.h"

#include "meta/values/exact_decimal_big.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace meta {

ExactDecimal::ExactDecimal(std::int64_t unscaled, std::int32_t scale)
    : m_small(unscaled), m_scale(scale)
{
    if (scale < 0)
        throw std::invalid_argument("ExactDecimal: negative scale");
}

ExactDecimal::ExactDecimal(const BigUnscaled &unscaled, std::int32_t scale)
    : m_scale(scale)
{
    if (scale < 0)
        throw std::invalid_argument("ExactDecimal: negative scale");
    setBig(unscaled);
}

// Keeps `big` as the unscaled integer: as 64 bits where it fits.
void ExactDecimal::setBig(BigUnscaled big)
{
    // Keeps the rule that the big form is used only for integers outside the 64-bit range. m_small
    // is zeroed in the big form and carries no meaning there.
    if (big.value >= std::numeric_limits<std::int64_t>::min() && big.value <= std::numeric_limits<std::int64_t>::max()) {
        m_small = static_cast<std::int64_t>(big.value);
        m_big.reset();
        m_isBig = false;
        return;
    }
    m_small = 0;
    m_big = std::make_shared<const BigUnscaled>(std::move(big));
    m_isBig = true;
}

bool ExactDecimal::isZero() const { return m_isBig ? m_big->value.is_zero() : m_small == 0; }

bool ExactDecimal::isNegative() const { return m_isBig ? m_big->value.sign() < 0 : m_small < 0; }

BigUnscaled ExactDecimal::unscaled() const { return m_isBig ? *m_big : BigUnscaled{BigInt(m_small)}; }

std::optional<std::int64_t> ExactDecimal::smallUnscaled() const
{
    if (m_isBig)
        return std::nullopt;
    return m_small;
}

ExactDecimal ExactDecimal::stripped() const
{
    // Zero drops its scale at once, so 0.00 becomes plain 0 and has no sign or digits to handle.
    if (isZero())
        return ExactDecimal();
    ExactDecimal result = *this;
    if (!result.m_isBig) {
        // 1500 at scale 3 becomes 150 at 2, then 15 at 1, where it stops. The scale test comes
        // first, so 100 at scale 0 stays 100.
        while (result.m_scale > 0 && result.m_small % 10 == 0) {
            result.m_small /= 10;
            --result.m_scale;
        }
        return result;
    }
    BigUnscaled big = *m_big;
    bool changed = false;
    while (result.m_scale > 0 && big.value % 10 == 0) {
        big.value /= 10;
        --result.m_scale;
        changed = true;
    }
    // Dividing may bring the integer into 64-bit range, so setBig chooses the form again. Without
    // a change the result goes on sharing the existing integer.
    if (changed)
        result.setBig(std::move(big));
    return result;
}

std::string ExactDecimal::toPlainString() const
{
    const ExactDecimal s = stripped();
    BigInt magnitude = s.unscaled().value;
    const bool negative = magnitude.sign() < 0;
    // The sign is taken off first so that only digits are counted below. Negating as a BigInt also
    // works for the smallest 64-bit integer, whose magnitude does not fit 64 bits.
    if (negative)
        magnitude = -magnitude;
    std::string digits = magnitude.str();
    const auto scale = static_cast<std::size_t>(s.m_scale);
    if (scale > 0) {
        // Pads so that one digit stands before the point: 5 at scale 3 becomes 0005, then 0.005.
        if (digits.size() <= scale)
            digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

bool operator==(const ExactDecimal &a, const ExactDecimal &b)
{
    const ExactDecimal x = a.stripped();
    const ExactDecimal y = b.stripped();
    // Stripped forms are unique, so 1.50 and 1.5 both arrive as 15 at scale 1, and differing
    // scales mean different numbers.
    if (x.m_scale != y.m_scale)
        return false;
    if (!x.m_isBig && !y.m_isBig)
        return x.m_small == y.m_small;
    if (x.m_isBig && y.m_isBig)
        return x.m_big->value == y.m_big->value;
    return x.unscaled().value == y.unscaled().value;
}

} // namespace meta
