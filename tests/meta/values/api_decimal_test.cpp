/*
 * Pins the conversions between the wire decimal, exact decimals, doubles and text. On the wire a
 * number is a non-negative numerator with a signPow, whose size is the count of fraction digits
 * plus one and whose sign is that of the number. Conversions to the wire form give an absent
 * result when the number cannot be held, and the helper parts() turns both outcomes into values
 * that compare directly. The last test covers ExactDecimal itself, where unscaled integers may
 * exceed 64 bits.
 */
#include "meta/values/api_decimal.h"
#include "meta/values/exact_decimal_big.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

using meta::ApiDecimal;
using meta::ExactDecimal;
using miravolt_api::Decimal;

namespace {

Decimal make(std::int64_t numerator, std::int32_t signPow)
{
    Decimal d;
    d.set_numerator(numerator);
    d.set_signpow(signPow);
    return d;
}

struct Parts {
    std::int64_t numerator;
    std::int32_t signPow;
    friend bool operator==(const Parts &, const Parts &) = default;
};

// Also checks that both fields are present, because a decimal with an unset field reads as empty
// and not as zero.
std::optional<Parts> parts(const std::optional<Decimal> &d)
{
    if (!d)
        return std::nullopt;
    EXPECT_TRUE(d->has_numerator() && d->has_signpow());
    return Parts{d->numerator(), d->signpow()};
}

std::ostream &operator<<(std::ostream &out, const std::optional<Parts> &p)
{
    return p ? out << "(" << p->numerator << ", " << p->signPow << ")" : out << "absent";
}

TEST(ApiDecimalTest, FromDecimalWritesTheSmallestScaleAndTheSignInSignPow)
{
    // Trailing zeros are dropped from the fraction only: 100 keeps its zeros with signPow 1, for
    // no fraction digits.
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(100))), (Parts{100, 1}));
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(1, 3))), (Parts{1, 4}));
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(-5, 1))), (Parts{5, -2}));
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(12345, 3))), (Parts{12345, 4}));
    // 1500 with scale 5 loses two zeros and becomes 15 with scale 3, hence signPow 4.
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(1500, 5))), (Parts{15, 4})); // 0.015
    // The sign moves to signPow, so the numerator would have to be 9223372036854775808, one more
    // than 64 signed bits hold.
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(std::numeric_limits<std::int64_t>::min()))), std::nullopt);
    // Zero is (0, 0) with both fields present.
    const auto zero = ApiDecimal::fromDecimal(ExactDecimal(0, 7));
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->has_numerator() && zero->has_signpow());
    EXPECT_EQ(parts(zero), (Parts{0, 0}));
    EXPECT_EQ(parts(ApiDecimal::fromInt(-42)), (Parts{42, -1}));
}

TEST(ApiDecimalTest, ToDecimalIsExact)
{
    EXPECT_EQ(ApiDecimal::toDecimal(make(12345, 4)), ExactDecimal(12345, 3));
    EXPECT_EQ(ApiDecimal::toDecimal(make(5, -2)), ExactDecimal(-5, 1));
    // A signPow of 0 reads as zero whatever the numerator says.
    EXPECT_EQ(ApiDecimal::toDecimal(make(7, 0)), ExactDecimal(0));
    EXPECT_EQ(meta::decimal(15), ExactDecimal(15));
    // The negative signPow negates the smallest int64, which does not fit 64 bits, so the result
    // must go through the big form instead of overflowing.
    EXPECT_EQ(ApiDecimal::toDecimal(make(std::numeric_limits<std::int64_t>::min(), -1)).toPlainString(),
        "9223372036854775808");
}

TEST(ApiDecimalTest, FormattedStringIsPlainWithoutTrailingZeros)
{
    // Two fraction digits make this 15.00, and the zeros are then cut.
    EXPECT_EQ(ApiDecimal::toFormattedString(make(1500, 3)), "15");
    EXPECT_EQ(ApiDecimal::toFormattedString(make(5, -2)), "-0.5");
    EXPECT_EQ(ApiDecimal::toFormattedString(make(12345, 4)), "12.345");
    EXPECT_EQ(ApiDecimal::toFormattedString(make(1, 4)), "0.001");
    EXPECT_EQ(ApiDecimal::toFormattedString(make(7, 1)), "7");
    EXPECT_EQ(ApiDecimal::toFormattedString(make(0, 0)), "0");
    // Zero shows no minus sign even when signPow is negative.
    EXPECT_EQ(ApiDecimal::toFormattedString(make(0, -3)), "0");
}

TEST(ApiDecimalTest, EmptyDecimalsShowNothingAndHaveNoDouble)
{
    Decimal noSignPow;
    noSignPow.set_numerator(5);
    // A decimal is empty when its numerator is negative or a field is unset; an explicit (0, 0) is
    // a real zero, as the last check of this test shows.
    for (const Decimal &d : {make(-5, 2), Decimal(), noSignPow}) {
        SCOPED_TRACE(d.ShortDebugString());
        EXPECT_TRUE(ApiDecimal::isEmpty(d));
        EXPECT_EQ(ApiDecimal::toFormattedString(d), "");
        EXPECT_EQ(ApiDecimal::toDouble(d), std::nullopt);
    }
    EXPECT_TRUE(ApiDecimal::isEmpty(ApiDecimal::empty()));
    EXPECT_TRUE(ApiDecimal::isNotEmpty(make(0, 0)));
}

TEST(ApiDecimalTest, ToDoubleReadsTheExactNumber)
{
    EXPECT_EQ(ApiDecimal::toDouble(make(12345, 4)), 12.345);
    EXPECT_EQ(ApiDecimal::toDouble(make(5, -2)), -0.5);
    EXPECT_EQ(ApiDecimal::toDouble(make(0, 0)), 0.0);
    // Past the exact fast path: 19 significant digits and a scale of 30.
    EXPECT_EQ(ApiDecimal::toDouble(make(1234567890123456789, 20)), 0.1234567890123456789);
    EXPECT_EQ(ApiDecimal::toDouble(make(3, 31)), 3e-30);
    // The scale here is 2147483646, far below the smallest double, so the result underflows to
    // zero instead of failing.
    EXPECT_EQ(ApiDecimal::toDouble(make(1, std::numeric_limits<std::int32_t>::max())), 0.0);
}

TEST(ApiDecimalTest, FromDoubleKeepsSixFractionDigits)
{
    // Rounded to 3.141593, which has six fraction digits and therefore signPow 7.
    EXPECT_EQ(parts(ApiDecimal::fromDouble(3.14159265)), (Parts{3141593, 7}));
    EXPECT_EQ(parts(ApiDecimal::fromDouble(2.0)), (Parts{2, 1}));
    EXPECT_EQ(parts(ApiDecimal::fromDouble(-0.5)), (Parts{5, -2}));
    // Rounding can leave nothing, and then both fields are written as 0; negative zero likewise
    // loses its sign.
    EXPECT_EQ(parts(ApiDecimal::fromDouble(0.0000004)), (Parts{0, 0}));
    EXPECT_EQ(parts(ApiDecimal::fromDouble(-0.0)), (Parts{0, 0}));
    EXPECT_EQ(parts(ApiDecimal::fromDouble(std::nan(""))), std::nullopt);
    EXPECT_EQ(parts(ApiDecimal::fromDouble(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(parts(ApiDecimal::fromDouble(-std::numeric_limits<double>::infinity())), std::nullopt);
}

TEST(ApiDecimalTest, TryParseAcceptsDecimalNumbersOnly)
{
    // Exponents are folded into the scale: 2.5E-3 is 0.0025, so 25 with four fraction digits and
    // signPow 5, while 1.5e2 becomes the integer 150. Spaces, group separators, hex and a missing
    // digit part are refused.
    const struct {
        const char *text;
        std::optional<Parts> expected;
    } cases[] = {
        {"12", Parts{12, 1}},
        {"-0.5", Parts{5, -2}},
        {".5", Parts{5, 2}},
        {"5.", Parts{5, 1}},
        {"+7", Parts{7, 1}},
        {"2.5E-3", Parts{25, 5}},
        {"1.5e2", Parts{150, 1}},
        {"000.0100", Parts{1, 3}},
        {"-0", Parts{0, 0}},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,000", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parts(ApiDecimal::tryParse(c.text)), c.expected) << "\"" << c.text << "\"";
}

TEST(ApiDecimalTest, NumbersBeyondTheNumeratorLoseFractionDigitsOrHaveNoDecimal)
{
    // Digits are dropped from the fraction until the numerator fits 64 bits, rounding to nearest.
    // The first text would need 20 digits, so it becomes 1.000000000000000001, which is 18
    // fraction digits and signPow 19. Digits before the point cannot be dropped, so integers that
    // are too large have no decimal. At the small end, 5e-2147483646 just reaches the largest
    // signPow, and anything that rounds away is zero.
    const struct {
        const char *text;
        std::optional<Parts> expected;
    } cases[] = {
        {"1.0000000000000000006", Parts{1000000000000000001, 19}},
        {"-1.0000000000000000005", Parts{1000000000000000001, -19}}, // ties away from zero
        {"1.0000000000000000004", Parts{1, 1}},
        {"0.99999999999999999999", Parts{1, 1}},
        {"9223372036854775807", Parts{9223372036854775807, 1}},
        {"9223372036854775807.4", Parts{9223372036854775807, 1}},
        {"9223372036854775807.5", std::nullopt}, // rounds past the largest numerator
        {"9223372036854775808", std::nullopt},
        {"1e+21", std::nullopt},
        {"1e18", Parts{1000000000000000000, 1}},
        {"1e-30", Parts{1, 31}},
        {"5e-2147483646", Parts{5, 2147483647}},
        {"1e-9999999999", Parts{0, 0}},
        {"1e99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parts(ApiDecimal::tryParse(c.text)), c.expected) << c.text;

    const meta::BigUnscaled huge{meta::BigInt("123456789012345678901234567890")};
    // With scale 20 the value is 1234567890.1234..., and nine fraction digits are what a 64-bit
    // numerator has room for. With scale 5 the integer part alone has 25 digits.
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(huge, 20))), (Parts{1234567890123456789, 10}));
    EXPECT_EQ(parts(ApiDecimal::fromDecimal(ExactDecimal(huge, 5))), std::nullopt);
    EXPECT_EQ(parts(ApiDecimal::fromDouble(1e20)), std::nullopt);
}

TEST(ApiDecimalTest, RoundingKeepsSixFractionDigitsAndLeavesHugeDoublesAlone)
{
    EXPECT_EQ(ApiDecimal::roundDouble(3.14159265), 3.141593);
    EXPECT_EQ(ApiDecimal::roundDouble(2.0), 2.0);
    // A double this large has no wire decimal, as fromDouble shows, yet rounding must return it
    // unchanged.
    EXPECT_EQ(ApiDecimal::roundDouble(1e20), 1e20);
    EXPECT_EQ(ApiDecimal::roundDouble(-1e300), -1e300);
    EXPECT_EQ(ApiDecimal::roundDouble(std::nan("")), std::nullopt);
    EXPECT_EQ(ApiDecimal::roundDouble(std::numeric_limits<double>::infinity()), std::nullopt);
}

} // namespace

// Unscaled integers beyond 64 bits: kept exactly, back to 64 bits where they fit again.
TEST(ApiDecimalTest, ExactDecimalsBeyondSixtyFourBitsKeepEveryDigit)
{
    using meta::BigInt;
    using meta::BigUnscaled;
    // Six bits more than the unsigned 64-bit range, so the value cannot pass through a 64-bit path
    // unnoticed.
    const BigInt twoTo70 = BigInt(1) << 70; // 1180591620717411303424

    const ExactDecimal negative(BigUnscaled{-twoTo70}, 3);
    EXPECT_TRUE(negative.isNegative());
    EXPECT_FALSE(negative.isZero());
    // An absent small value means that the number is held in the big form; unscaled() still gives
    // it in full.
    EXPECT_EQ(negative.smallUnscaled(), std::nullopt);
    EXPECT_EQ(negative.unscaled().value, -twoTo70);
    EXPECT_EQ(negative.toPlainString(), "-1180591620717411303.424");
    ExactDecimal copy = negative;
    EXPECT_TRUE(copy == negative);
    const ExactDecimal moved = std::move(copy);
    EXPECT_TRUE(moved == negative);
    // Moving from an ExactDecimal leaves the source with its value, and this line relies on that.
    EXPECT_EQ(copy.toPlainString(), "-1180591620717411303.424"); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(ExactDecimal(BigUnscaled{twoTo70}, 3) == negative);
    EXPECT_FALSE(ExactDecimal(BigUnscaled{twoTo70 + 1}, 3) == ExactDecimal(BigUnscaled{twoTo70}, 3));

    // 1.5 written with 21 fraction digits: stripped, it fits 64 bits again.
    const ExactDecimal oneAndAHalf(BigUnscaled{BigInt("1500000000000000000000")}, 21);
    EXPECT_EQ(oneAndAHalf.smallUnscaled(), std::nullopt);
    const ExactDecimal stripped = oneAndAHalf.stripped();
    EXPECT_EQ(stripped.smallUnscaled(), 15);
    EXPECT_EQ(stripped.scale(), 1);
    // Equality goes by numeric value, so different scales and different storage forms still match.
    EXPECT_TRUE(oneAndAHalf == ExactDecimal(15, 1));
    EXPECT_EQ(oneAndAHalf.toPlainString(), "1.5");
    // Trailing zeros of a number that stays beyond 64 bits.
    const ExactDecimal wide(BigUnscaled{twoTo70 * 1000}, 3);
    // Stripping three zeros brings the scale to 0 while the integer stays in the big form.
    EXPECT_EQ(wide.stripped().unscaled().value, twoTo70);
    EXPECT_EQ(wide.stripped().scale(), 0);
    EXPECT_TRUE(wide == ExactDecimal(BigUnscaled{twoTo70}, 0));

    // Integers that fit are kept as 64 bits; the smallest int64 negated does not fit.
    EXPECT_EQ(ExactDecimal(BigUnscaled{BigInt(-42)}, 0).smallUnscaled(), -42);
    EXPECT_TRUE(ExactDecimal(BigUnscaled{BigInt(0)}, 5).isZero());
    const BigInt int64Min(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ExactDecimal(BigUnscaled{int64Min}, 0).smallUnscaled(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ExactDecimal(BigUnscaled{-int64Min}, 0).toPlainString(), "9223372036854775808");
    // A negative scale is refused here, with a big unscaled integer.
    EXPECT_THROW(ExactDecimal(BigUnscaled{twoTo70}, -1), std::invalid_argument);
}
