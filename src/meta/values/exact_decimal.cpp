#include "meta/values/exact_decimal.h"

#include <limits>
#include <stdexcept>

namespace meta {

ExactDecimal::ExactDecimal(std::int64_t unscaled, std::int32_t scale)
    : m_small(unscaled), m_scale(scale)
{
    if (scale < 0)
        throw std::invalid_argument("ExactDecimal: negative scale");
}

ExactDecimal::ExactDecimal(BigInt unscaled, std::int32_t scale)
    : m_isBig(true), m_big(std::move(unscaled)), m_scale(scale)
{
    if (scale < 0)
        throw std::invalid_argument("ExactDecimal: negative scale");
    normalise();
}

void ExactDecimal::normalise()
{
    if (m_isBig && m_big >= std::numeric_limits<std::int64_t>::min()
        && m_big <= std::numeric_limits<std::int64_t>::max()) {
        m_small = static_cast<std::int64_t>(m_big);
        m_big = 0;
        m_isBig = false;
    }
}

bool ExactDecimal::isZero() const { return m_isBig ? m_big.is_zero() : m_small == 0; }

bool ExactDecimal::isNegative() const { return m_isBig ? m_big.sign() < 0 : m_small < 0; }

ExactDecimal::BigInt ExactDecimal::unscaled() const { return m_isBig ? m_big : BigInt(m_small); }

std::optional<std::int64_t> ExactDecimal::smallUnscaled() const
{
    if (m_isBig)
        return std::nullopt;
    return m_small;
}

ExactDecimal ExactDecimal::stripped() const
{
    if (isZero())
        return ExactDecimal();
    ExactDecimal result = *this;
    if (!result.m_isBig) {
        while (result.m_scale > 0 && result.m_small % 10 == 0) {
            result.m_small /= 10;
            --result.m_scale;
        }
        return result;
    }
    while (result.m_scale > 0 && result.m_big % 10 == 0) {
        result.m_big /= 10;
        --result.m_scale;
    }
    result.normalise();
    return result;
}

std::string ExactDecimal::toPlainString() const
{
    const ExactDecimal s = stripped();
    BigInt magnitude = s.unscaled();
    const bool negative = magnitude.sign() < 0;
    if (negative)
        magnitude = -magnitude;
    std::string digits = magnitude.str();
    const auto scale = static_cast<std::size_t>(s.m_scale);
    if (scale > 0) {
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
    if (x.m_scale != y.m_scale)
        return false;
    if (!x.m_isBig && !y.m_isBig)
        return x.m_small == y.m_small;
    return x.unscaled() == y.unscaled();
}

} // namespace meta
