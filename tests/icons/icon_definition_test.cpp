/*
 * Checks IconDefinition as a value: equality, hash, text and order. Equality and the hash take in
 * the glyph, the title and the size, while compareTo looks at the title alone, so two unequal
 * definitions can still compare as 0. The size is a double, which brings in NaN and negative zero
 * as special cases. Equal definitions must hash alike, or the hashed set tested here would keep
 * duplicates.
 */
#include "icons/icon_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace icon_definition_test {

using icons::IconDefinition;

// Shares its code point and package with the filled glyph below, so a test that swaps the two
// depends on the font family alone.
const meta::IconGlyph regularGlyph{0xF1C3, "FluentSystemIcons-Regular", "miravolt_fluent_icons"};
const meta::IconGlyph filledGlyph{0xF1C3, "FluentSystemIcons-Filled", "miravolt_fluent_icons"};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<IconDefinition> make(const meta::IconGlyph &glyph, const char *title, double size)
{
    return std::make_unique<IconDefinition>(glyph, QString::fromUtf8(title), size);
}

// The definitions are held by shared pointers because GoogleTest copies the rows, and a copied row
// must still point to the same object for the identity case to mean anything.
struct EqualityRow {
    const char *name;
    std::shared_ptr<IconDefinition> left;
    // None: the left definition itself; a null pointer stands for no definition.
    std::optional<std::shared_ptr<IconDefinition>> right;
    bool equal;
};

void PrintTo(const EqualityRow &row, std::ostream *out)
{
    *out << row.name;
}

class IconDefinitionEqualityTest : public testing::TestWithParam<EqualityRow> {};

TEST_P(IconDefinitionEqualityTest, ComparesGlyphTitleAndSize)
{
    const EqualityRow &row = GetParam();
    // Three cases meet here: no value picks the left object itself, a value with a null pointer
    // gives nullptr, and otherwise it is a separate definition.
    const IconDefinition *right = row.right ? row.right->get() : row.left.get();
    EXPECT_EQ(row.left->equals(right), row.equal);
    // Without a right side only equals can be asked, as the operator and the reverse call need an
    // object.
    if (right) {
        EXPECT_EQ(*row.left == *right, row.equal);
        EXPECT_EQ(right->equals(row.left.get()), row.equal) << "the equality is symmetric";
        if (row.equal) {
            // Matters most for 0.0 and -0.0, which are equal but differ in their bits, so a hash
            // of the raw bits would fail here.
            EXPECT_EQ(row.left->hashCode(), right->hashCode()) << "equal definitions hash alike";
        }
    }
}

std::shared_ptr<IconDefinition> shared(const meta::IconGlyph &glyph, const char *title, double size)
{
    return make(glyph, title, size);
}

// The two NaN rows have the same values and opposite results: NaN is unequal to itself, so two
// separate objects differ, while one object compared with itself is equal by identity. The other
// unequal rows change a single part each, except the last, which has no right side.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconDefinitionEqualityTest,
    testing::Values(
        EqualityRow{"nanSizeEqualsItself", shared(regularGlyph, "add_48_regular", nan), std::nullopt, true},
        EqualityRow{"distinctButEqual", shared(regularGlyph, "add_48_regular", 48),
                    shared(regularGlyph, "add_48_regular", 48), true},
        EqualityRow{"zeroAndNegativeZero", shared(regularGlyph, "add_48_regular", 0.0),
                    shared(regularGlyph, "add_48_regular", -0.0), true},
        EqualityRow{"twoNanSizes", shared(regularGlyph, "add_48_regular", nan),
                    shared(regularGlyph, "add_48_regular", nan), false},
        EqualityRow{"onlySize", shared(regularGlyph, "add_48_regular", 32), shared(regularGlyph, "add_48_regular", 48),
                    false},
        EqualityRow{"onlyTitleCase", shared(regularGlyph, "Add_48_regular", 48),
                    shared(regularGlyph, "add_48_regular", 48), false},
        EqualityRow{"onlyGlyph", shared(regularGlyph, "add_48_regular", 48), shared(filledGlyph, "add_48_regular", 48),
                    false},
        EqualityRow{"noDefinition", shared(regularGlyph, "add_48_regular", 48), std::shared_ptr<IconDefinition>(),
                    false}),
    [](const testing::TestParamInfo<EqualityRow> &info) { return std::string(info.param.name); });

// Ignores its argument and returns a fixed number, so the combined hash can be predicted exactly.
std::uint64_t glyphHashStandIn(const meta::IconGlyph &)
{
    return 0xABCDEF0123456789ull;
}

// Returns the same number as the size function below, so that the two cancel each other out.
std::uint64_t sameHashStandIn(const QString &)
{
    return 0x1111222233334444ull;
}

std::uint64_t sameSizeHashStandIn(double)
{
    return 0x1111222233334444ull;
}

TEST(IconDefinitionHashTest, IsTheExclusiveOrOfTheMemberHashes)
{
    const IconDefinition definition(regularGlyph, QStringLiteral("add_24_regular"), 24.5);
    const IconDefinition::MemberHashes hashes = IconDefinition::defaultHashes();
    // The parts are combined as unsigned numbers and converted to signed at the end, as the hash
    // code is signed and may be negative.
    EXPECT_EQ(definition.hashCode(), std::int64_t(hashes.glyph(regularGlyph) ^
                                                  hashes.title(QStringLiteral("add_24_regular")) ^ hashes.size(24.5)));
    EXPECT_EQ(definition.hashCode(), definition.hashCode());
    // A separate object with the same values must give the same result, so no address may go into
    // the hash.
    EXPECT_EQ(definition.hashCode(), IconDefinition(regularGlyph, QStringLiteral("add_24_regular"), 24.5).hashCode());
    // The size is hashed whole, not cut to 24.
    EXPECT_NE(hashes.size(24.5), hashes.size(24));

    // No weights: when the title's hash equals the size's, the glyph's hash is left.
    EXPECT_EQ(definition.hashCode({&glyphHashStandIn, &sameHashStandIn, &sameSizeHashStandIn}),
              std::int64_t(0xABCDEF0123456789ull));

    // A NaN size and an empty title hash like any other.
    const IconDefinition odd(regularGlyph, QString(), nan);
    EXPECT_EQ(odd.hashCode(), odd.hashCode());
    // Both sides use the same NaN constant, so this shows that NaN needs no special path and says
    // nothing about other NaN values.
    EXPECT_EQ(odd.hashCode(), std::int64_t(hashes.glyph(regularGlyph) ^ hashes.title(QString()) ^ hashes.size(nan)));
}

TEST(IconDefinitionHashTest, KeysAHashedSet)
{
    std::unordered_set<IconDefinition> set;
    set.emplace(regularGlyph, QStringLiteral("add_48_regular"), 48);
    // 48 and 48.0 become the same double, so this repeats the line above and the set ends with two
    // elements, not three.
    set.emplace(regularGlyph, QStringLiteral("add_48_regular"), 48.0);
    set.emplace(filledGlyph, QStringLiteral("add_48_filled"), 48);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(IconDefinition(filledGlyph, QStringLiteral("add_48_filled"), 48)));
}

TEST(IconDefinitionTextTest, WritesTheFixedLine)
{
    const QString glyph = QStringLiteral("IconGlyph(U+F1C3, FluentSystemIcons-Regular, miravolt_fluent_icons)");
    struct Row {
        QString title;
        double size;
        QString text;
    };
    // Whole sizes keep one decimal, as in 48.0. The title is written as it is, without quotes or
    // escapes, even when it is empty or holds commas, braces or a line break.
    const std::vector<Row> rows{
        {QStringLiteral("cloud_arrow_down_48_regular"), 48,
         "IconDefinition{iconData: " + glyph + ", title: cloud_arrow_down_48_regular, size: 48.0}"},
        {QStringLiteral("a"), 0, "IconDefinition{iconData: " + glyph + ", title: a, size: 0.0}"},
        {QStringLiteral("a"), 10.5, "IconDefinition{iconData: " + glyph + ", title: a, size: 10.5}"},
        {QString(), 24, "IconDefinition{iconData: " + glyph + ", title: , size: 24.0}"},
        {QStringLiteral("a, b: {c}\n\"d\""), 0.1,
         "IconDefinition{iconData: " + glyph + ", title: a, b: {c}\n\"d\", size: 0.1}"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(IconDefinition(regularGlyph, row.title, row.size).toString(), row.text) << row.text.toStdString();
    EXPECT_EQ(icons::sizeText(1.0 / 3), QStringLiteral("0.3333333333333333"));
    // The code point is padded to four hexadecimal digits, an absent family reads "null", and an
    // empty package leaves nothing between the comma and the bracket.
    EXPECT_EQ(meta::toString(meta::IconGlyph{0x41, std::nullopt, ""}), "IconGlyph(U+0041, null, )");
}

TEST(IconDefinitionOrderTest, ComparesTitlesCodeUnitByCodeUnit)
{
    std::vector<IconDefinition> definitions{
        {regularGlyph, QStringLiteral("battery_1_20_regular"), 20},
        {regularGlyph, QStringLiteral("add_circle_12_regular"), 12},
        {regularGlyph, QStringLiteral("battery_10_16_regular"), 16},
        {regularGlyph, QStringLiteral("add_12_regular"), 12},
    };
    // A negative result of compareTo means that the left one comes first.
    std::sort(definitions.begin(), definitions.end(),
              [](const IconDefinition &a, const IconDefinition &b) { return a.compareTo(b) < 0; });
    std::vector<QString> titles;
    for (const IconDefinition &definition : definitions)
        titles.push_back(definition.title());
    // The digit 0 (U+0030) sorts before the underscore (U+005F), so "battery_10_" precedes
    // "battery_1_"; a numeric order would turn them round.
    EXPECT_EQ(titles, (std::vector<QString>{"add_12_regular", "add_circle_12_regular", "battery_10_16_regular",
                                            "battery_1_20_regular"}));
    // A character beyond the first plane sorts by its first code unit (U+D800…), before U+FFFD.
    EXPECT_LT(IconDefinition(regularGlyph, QString::fromUtf8("\xF0\x9F\x94\x8B"), 12)
                  .compareTo(IconDefinition(regularGlyph, QString::fromUtf8("\xEF\xBF\xBD"), 12)),
              0);
    // Glyph and size differ, yet the result is 0, because only the title counts for the order.
    EXPECT_EQ(IconDefinition(regularGlyph, QStringLiteral("add_12_regular"), 12)
                  .compareTo(IconDefinition(filledGlyph, QStringLiteral("add_12_regular"), 99)),
              0);
}

} // namespace icon_definition_test
