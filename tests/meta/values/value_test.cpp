/*
 * Checks how values behave once they exist: when they count as unset, what they show to a user or
 * in debug text, what an update carries over, and when two are equal. updated and coerceOrNull
 * return a new value through a pointer, so the tests look at the result and not at the receiver.
 * Many rules differ by kind, above all what zero or an empty payload means and whether attributes
 * survive an update. Equality works on a normalised payload, so messages with different fields can
 * still be equal.
 */
#include "value_test_support.h"

#include "meta/values/bad_value.h"
#include "meta/values/boolean_value.h"
#include "meta/values/code_list_value.h"
#include "meta/values/code_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/number_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "meta/values/style_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace values_testing;
using meta::ValueAttributes;

namespace {

// Differs both from having no attributes and from the read-only, not required set that BadValue
// reports, so a test can tell which of the three an update ended with.
const ValueAttributes attributes{.readOnly = false, .required = true};

std::shared_ptr<const meta::DecimalValue> decimalValue(std::int64_t numerator, std::int32_t signPow)
{
    return std::make_shared<const meta::DecimalValue>(shared(decimalOf(numerator, signPow)));
}

TEST(ValueTest, EmptyValuesAndTheirDisplay)
{
    // A BooleanValue built without arguments holds false, counts as set and shows "No". An
    // explicit nullopt is the way to get one that shows nothing.
    const meta::BooleanValue empty;
    EXPECT_EQ(empty.value(), false);
    EXPECT_FALSE(empty.isUnset());
    EXPECT_EQ(empty.formattedValue(), "No");
    EXPECT_EQ(meta::BooleanValue(true).formattedValue(), "Yes");
    EXPECT_EQ(meta::BooleanValue(std::nullopt).formattedValue(), "");

    EXPECT_TRUE(meta::StringValue().isUnset());
    // Zero is a real number for IntegerValue, which shows "0", but means no code for CodeValue,
    // which shows nothing. CodeListValue and EnumerationValue are not unset even when built
    // without arguments.
    EXPECT_FALSE(meta::IntegerValue(0).isUnset());
    EXPECT_EQ(meta::IntegerValue(0).formattedValue(), "0");
    EXPECT_TRUE(meta::IntegerValue().isUnset());
    EXPECT_EQ(meta::IntegerValue().valueType(), miravolt_api::ValueType_Int32);
    EXPECT_TRUE(meta::CodeValue().isUnset());
    EXPECT_EQ(meta::CodeValue().formattedValue(), "");
    EXPECT_EQ(meta::CodeValue(5).formattedValue(), "5");
    EXPECT_FALSE(meta::CodeListValue().isUnset());
    EXPECT_FALSE(meta::EnumerationValue().isUnset());
    // The payload pointer is not null here, but a Decimal with no fields still counts as unset.
    EXPECT_TRUE(meta::DecimalValue(shared(miravolt_api::Decimal())).isUnset());
    EXPECT_EQ(meta::IntegerValue(5).valueClass(), meta::ValueClass::value);
    EXPECT_EQ(meta::BadValue().valueClass(), meta::ValueClass::error);
    // The constructor checks the value type: Code is refused, while Int64 is accepted in the
    // update test below.
    EXPECT_THROW(meta::IntegerValue(1, miravolt_api::ValueType_Code), std::invalid_argument);
}

// Six is an upper limit and not a fixed width, so 2.0 shows as "2" without trailing zeros. 1e20 is
// written out in full instead of with an exponent, and NaN shows the same empty text as no number.
TEST(ValueTest, NumbersShowAtMostSixFractionDigits)
{
    EXPECT_EQ(meta::NumberValue(2.0).formattedValue(), "2");
    EXPECT_EQ(meta::NumberValue(3.14159265).formattedValue(), "3.141593");
    EXPECT_EQ(meta::NumberValue(-0.5).formattedValue(), "-0.5");
    EXPECT_EQ(meta::NumberValue(1e20).formattedValue(), "100000000000000000000");
    EXPECT_EQ(meta::NumberValue(std::nan("")).formattedValue(), "");
    EXPECT_EQ(meta::NumberValue().formattedValue(), "");
    EXPECT_EQ(decimalValue(12345, 4)->formattedValue(), "12.345");
}

TEST(ValueTest, DatesShowTheLocalDateAndTheEpochIsUnset)
{
    // No time zone is given, so this is noon in the zone of the machine. The expected local date
    // is then March 5 wherever the test runs.
    const QDateTime localNoon(QDate(2024, 3, 5), QTime(12, 0));
    const auto dateTime = meta::DateTimeValue().coerceOrNull(localNoon);
    EXPECT_EQ(dateTime->formattedValue(), "Tue, Mar 5 2024");
    EXPECT_EQ(meta::DateValue().coerceOrNull(localNoon)->formattedValue(), "Tue, Mar 5 2024");

    // Whole seconds alone decide: second 0 with 999 nanoseconds is as unset as the exact epoch,
    // while second 1 is a real date.
    for (const auto &value : {meta::DateTimeValue(shared(stamp(0, 999))), meta::DateTimeValue(shared(stamp(0)))}) {
        EXPECT_TRUE(value.isUnset());
        EXPECT_EQ(value.formattedValue(), "");
    }
    EXPECT_FALSE(meta::DateValue(shared(stamp(1))).isUnset());
}

// An id of 0 stands for the root of an object type, so such a key is unset and shows nothing even
// though its message is present.
TEST(ValueTest, KeysAreUnsetAtTheRootOfTheirType)
{
    EXPECT_TRUE(meta::KeyValue().isUnset());
    EXPECT_TRUE(meta::KeyValue(shared(objectKey(miravolt_api::ObjectType_Asset, 0))).isUnset());
    EXPECT_EQ(meta::KeyValue(shared(objectKey(miravolt_api::ObjectType_Asset, 0))).formattedValue(), "");
    const meta::KeyValue asset(shared(objectKey(miravolt_api::ObjectType_Asset, 3)));
    EXPECT_FALSE(asset.isUnset());
    // Just checks that something is shown. The wording for a set key is left open.
    EXPECT_FALSE(asset.formattedValue().empty());
}

TEST(ValueTest, DebugText)
{
    EXPECT_EQ(meta::KeyValue().toString(), "KeyValue(null)");
    EXPECT_EQ(meta::KeyValue(shared(objectKey(miravolt_api::ObjectType_Asset, 0))).toString(), "KeyValue(null)");
    // Each line break becomes a comma and a space, and "\r\n" counts as one break, so "b\r\nc"
    // gives "b, c" without an empty piece between them.
    EXPECT_EQ(meta::StringValue("a\nb\r\nc\rd").toString(), "StringValue(a, b, c, d)");
    // An empty string prints as null, just like a missing payload, so debug text cannot tell the
    // two apart.
    EXPECT_EQ(meta::StringValue("").toString(), "StringValue(null)");
    EXPECT_EQ(meta::IntegerValue(5).toString(), "IntegerValue(5)");
    EXPECT_EQ(meta::BooleanValue(true).toString(), "BooleanValue(true)");

    // The start and the end are checked separately, leaving the text inside the brackets open. The
    // ending shows the time in UTC, unlike formattedValue, which shows the local date.
    const meta::DateTimeValue set(shared(utcStamp(2024, 3, 5, 14, 30)));
    const std::string text = set.toString();
    EXPECT_EQ(text.rfind("DateTimeValue(", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(") = 2024-03-05 14:30")) << text;
    EXPECT_EQ(meta::DateValue().toString(), "DateValue(null)");
}

TEST(ValueTest, UpdatesKeepOrDropAttributesByKind)
{
    const meta::StringValue text("a", attributes);
    // Clearing a string stores an empty one instead of no payload. The result is unset and keeps
    // its attributes.
    const auto cleared = text.updated(std::nullopt);
    EXPECT_EQ(cleared->value(), "");
    EXPECT_TRUE(cleared->isUnset());
    EXPECT_EQ(cleared->attributes(), attributes);
    // The right-hand value was built without attributes and is still equal, so attributes take no
    // part in the comparison.
    EXPECT_TRUE(*cleared == meta::StringValue(""));

    // CodeValue and EnumerationValue drop their attributes on update, while StringValue,
    // DecimalValue and IntegerValue keep them. CodeListValue and BooleanValue turn a missing
    // payload into 0 and false.
    EXPECT_EQ(meta::CodeValue(5, attributes).updated(3)->attributes(), std::nullopt);
    EXPECT_EQ(meta::CodeListValue(5, attributes).updated(std::nullopt)->value(), 0);
    EXPECT_EQ(meta::EnumerationValue(5, attributes).updated(std::nullopt)->attributes(), std::nullopt);
    EXPECT_EQ(meta::BooleanValue(true, attributes).updated(std::nullopt)->value(), false);
    EXPECT_EQ(meta::DecimalValue(nullptr, attributes).updated(nullptr)->attributes(), attributes);

    // The wider type belongs to the value and not to its payload, so it has to survive both an
    // update and a coercion from text.
    const auto wide = meta::IntegerValue(1, miravolt_api::ValueType_Int64, attributes).updated(2);
    EXPECT_EQ(wide->valueType(), miravolt_api::ValueType_Int64);
    EXPECT_EQ(wide->attributes(), attributes);
    EXPECT_EQ(meta::IntegerValue(1, miravolt_api::ValueType_Int64).coerceOrNull(std::string("9"))->valueType(),
        miravolt_api::ValueType_Int64);

    // Updating a BadValue does not keep its message: "why" becomes the fixed text "bad value". Its
    // attributes are read-only and not required both before and after.
    const auto bad = meta::BadValue("why").updated(std::nullopt);
    EXPECT_EQ(bad->value(), "bad value");
    EXPECT_EQ(bad->attributes(), (ValueAttributes{.readOnly = true, .required = false}));
    EXPECT_EQ(meta::BadValue("why").attributes(), (ValueAttributes{.readOnly = true, .required = false}));

    // A record needs a field map even when the map is empty, so clearing it throws instead of
    // giving an empty record. A map whose entry is a null pointer is accepted.
    const meta::RecordValue record(meta::RecordFieldMap{}, "key", attributes);
    EXPECT_THROW(record.updated(std::nullopt), std::invalid_argument);
    const auto refilled = record.updated(meta::RecordFieldMap{{"A", nullptr}});
    EXPECT_EQ(refilled->key(), "key");
    EXPECT_EQ(refilled->attributes(), attributes);
}

// The constructor and updated both convert the style they are given: "font_style" comes back as
// "icon_style", with a font size of 40 that the test did not set. A null style stays null.
TEST(ValueTest, StyleValuesHoldTheValidCopy)
{
    miravolt_api::Style style;
    style.set_styletype("font_style");
    style.mutable_fontstyle()->set_codepoint(61);
    const meta::StyleValue value(shared(style));
    EXPECT_EQ(value.value()->styletype(), "icon_style");
    EXPECT_EQ(value.value()->fontstyle().size(), 40);
    EXPECT_EQ(meta::StyleValue().updated(shared(style))->value()->styletype(), "icon_style");
    EXPECT_EQ(meta::StyleValue().updated(nullptr)->value(), nullptr);
    EXPECT_TRUE(value == value);
}

TEST(ValueTest, EqualityComparesNormalisedPayloads)
{
    // The two stamps differ by one nanosecond and are still equal, because dates compare by whole
    // seconds.
    const meta::DateTimeValue a(shared(stamp(1000, 1)));
    const meta::DateTimeValue b(shared(stamp(1000, 2)));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == meta::DateTimeValue(shared(stamp(1001, 1))));
    EXPECT_TRUE(meta::DateTimeValue() == meta::DateTimeValue());

    EXPECT_TRUE(*decimalValue(10000001, 8) == *decimalValue(10000002, 8)); // 1.0000001, 1.0000002
    // These are 1 and 1.000001. The difference sits in the sixth fraction digit, the last one that
    // counts.
    EXPECT_FALSE(*decimalValue(1, 1) == *decimalValue(1000001, 7));
    // 1.5 and 1.500 have different numerators and scales but are the same amount.
    EXPECT_TRUE(*decimalValue(15, 2) == *decimalValue(1500, 4));
    EXPECT_TRUE(meta::DecimalValue(shared(miravolt_api::Decimal())) == meta::DecimalValue());
    // Amounts too large for a double round trip compare exactly, and never equal nothing.
    const auto largest = decimalValue(std::numeric_limits<std::int64_t>::max(), 1);
    // Both numerators become 2 to the power 63 when converted to double, so a comparison through
    // double would call them equal.
    EXPECT_FALSE(*largest == *decimalValue(std::numeric_limits<std::int64_t>::max() - 1, 1));
    EXPECT_FALSE(*largest == meta::DecimalValue());
    EXPECT_TRUE(*largest == *largest);

    EXPECT_TRUE(meta::NumberValue(3.14159265) == meta::NumberValue(3.14159265));
    // The text keeps its 1.00000001 on coercion, yet equals 1.0, so the rounding to six digits
    // happens in the comparison too.
    EXPECT_TRUE(meta::NumberValue().coerceOrNull(std::string("1.00000001"))->equalsValue(1.0));

    miravolt_api::GeographyData here;
    here.set_latitude(-41.2865);
    here.set_longitude(174.7762);
    miravolt_api::GeographyData flagged = here;
    // The pin and delete flags are not compared, and the latitude differs first in the eighth
    // fraction digit, so the two places are equal. The outline added afterwards is then the one
    // change that makes them differ.
    flagged.set_pin(true);
    flagged.set_shoulddelete(true);
    flagged.set_latitude(-41.28650004);
    EXPECT_TRUE(meta::GeographyDataValue(shared(here)) == meta::GeographyDataValue(shared(flagged)));
    flagged.mutable_wkt()->set_value("POINT (174.7762 -41.2865)");
    EXPECT_FALSE(meta::GeographyDataValue(shared(here)) == meta::GeographyDataValue(shared(flagged)));

    EXPECT_TRUE(meta::StringValue(std::nullopt) == meta::StringValue(""));
    EXPECT_FALSE(meta::StringValue("5").equalsValue(std::int64_t{5}));
    // The order of the operands matters. A StringValue on the left equals an IntegerValue that
    // reads "5", but an IntegerValue on the left does not accept the text, and neither does
    // equalsValue with a bare integer.
    EXPECT_TRUE(meta::StringValue("5") == meta::IntegerValue(5));
    EXPECT_FALSE(meta::IntegerValue(5) == meta::StringValue("5"));
}

TEST(ValueTest, MapsAndRecordsCompareByContent)
{
    // Every call makes a new message, so two maps can be equal only by comparing the content of
    // their entries, not their pointers.
    auto stampValue = [](std::int64_t seconds) {
        miravolt_api::TimestampValue wrapper;
        wrapper.mutable_value()->set_seconds(seconds);
        return shared(wrapper);
    };
    // The null entry is deliberate: it has to match another null under the same name without being
    // read.
    const meta::HashMapValue map(meta::HashMapPayload{{"a", stampValue(1)}, {"b", nullptr}});
    EXPECT_TRUE(map == meta::HashMapValue(meta::HashMapPayload{{"a", stampValue(1)}, {"b", nullptr}}));
    EXPECT_FALSE(map == meta::HashMapValue(meta::HashMapPayload{{"a", stampValue(2)}, {"b", nullptr}}));
    EXPECT_FALSE(map == meta::HashMapValue());

    const auto name = std::make_shared<const meta::StringValue>("pump");
    const meta::RecordValue record(meta::RecordFieldMap{{"Name", name}}, "k");
    EXPECT_TRUE(record == meta::RecordValue(meta::RecordFieldMap{{"Name", std::make_shared<const meta::StringValue>("pump")}}, "k"));
    EXPECT_FALSE(record == meta::RecordValue(meta::RecordFieldMap{{"Name", std::make_shared<const meta::StringValue>("fan")}}, "k"));
    // Fields print through their own debug text, which is why the class name of the inner value
    // appears too.
    EXPECT_EQ(record.toString(), "RecordValue({Name: StringValue(pump)})");
}

} // namespace
