/*
 * Feeds loose input (text, numbers, wire messages, AnyValue members) to the value kinds and checks
 * which payload comes out. Most cases hand a kind object and a LooseValue to coerce, which calls
 * coerceOrNull and casts the result back to the kind, so the expectations can read the typed
 * payload. Input that a kind cannot take mostly gives that kind's own empty payload instead of a
 * null pointer: false, 0, an empty string, nullopt or nullptr. The failure test follows the flag
 * behind meta::coerceFailed from one call to the next, so its steps depend on their order.
 */
#include "value_test_support.h"

#include "meta/log/console.h"
#include "meta/values/boolean_value.h"
#include "meta/values/code_list_value.h"
#include "meta/values/code_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/exact_decimal_big.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/number_value.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"

#include <google/protobuf/wrappers.pb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace values_testing;
using meta::LooseValue;
using miravolt_api::AnyValue;

namespace {

// Casts the result to the kind it was asked of. A null result and a value of another kind both end
// as a null pointer and fail the expectation, which records the failure and still lets the
// function return.
template <typename Kind>
std::shared_ptr<const Kind> coerce(const Kind &kind, const LooseValue &input)
{
    auto value = std::dynamic_pointer_cast<const Kind>(kind.coerceOrNull(input));
    EXPECT_TRUE(value) << "coerceOrNull changed the kind";
    return value;
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything. That is why
// the key tests build their ObjectKey again inside each lambda instead of using a local one.
AnyValue anyWith(void (*fill)(AnyValue &))
{
    AnyValue any;
    fill(any);
    return any;
}

// The text "true" and the integer 1 both give false, the same payload as an empty BooleanValue. A
// true result needs a real boolean, either bare, in a BoolValue or in one of the two boolean
// members of AnyValue.
TEST(ValueCoercionTest, BooleanTakesTruthValuesAndNeverParsesText)
{
    const meta::BooleanValue kind;
    google::protobuf::BoolValue wrapped;
    wrapped.set_value(true);
    const struct {
        const char *name;
        LooseValue input;
        bool expected;
    } cases[] = {
        {"text true", std::string("true"), false},
        {"true", true, true},
        {"wrapper", wireMessage(wrapped), true},
        {"booleanValue", wireMessage(anyWith([](AnyValue &a) { a.set_booleanvalue(true); })), true},
        {"nBooleanValue", wireMessage(anyWith([](AnyValue &a) { a.mutable_nbooleanvalue()->set_value(true); })), true},
        {"integer", std::int64_t{1}, false},
    };
    for (const auto &c : cases) {
        const auto value = coerce(kind, c.input);
        EXPECT_EQ(value->value(), c.expected) << c.name;
    }
}

// Where a number comes from decides its precision: a double is rounded to six fraction digits,
// while text keeps the digits it was written with. The same 3.14159265 therefore gives 3.141593 as
// a double and 3.14159265 as text.
TEST(ValueCoercionTest, NumberRoundsDoublesKeepsTextAndRefusesIntegers)
{
    const meta::NumberValue kind;
    google::protobuf::DoubleValue wrapped;
    wrapped.set_value(2.1234567);
    // Rounding also applies inside messages: 2.1234567 in a DoubleValue becomes 2.123457, and
    // 1.23456789 in numberValue becomes 1.234568. Text must be a number from start to end, so
    // "3.1x" gives nothing instead of 3.1, though a leading plus or minus is accepted. An expected
    // nullopt means the kind came back without a payload, not that coercion returned null.
    const struct {
        const char *name;
        LooseValue input;
        std::optional<double> expected;
    } cases[] = {
        {"integer 3", std::int64_t{3}, std::nullopt},
        {"double", 3.14159265, 3.141593},
        {"text", std::string("3.14159265"), 3.14159265},
        {"text that is no number", std::string("3.1x"), std::nullopt},
        {"signed text", std::string("-2.5"), -2.5},
        {"text with a plus", std::string("+2.5"), 2.5},
        {"empty text", std::string(), std::nullopt},
        {"wrapper", wireMessage(wrapped), 2.123457},
        {"numberValue", wireMessage(anyWith([](AnyValue &a) { a.set_numbervalue(1.23456789); })), 1.234568},
        {"nNumberValue is not read", wireMessage(anyWith([](AnyValue &a) { a.mutable_nnumbervalue()->set_value(5); })),
            std::nullopt},
        {"NaN", std::nan(""), std::nullopt},
        {"1e20 has no Decimal and stays", 1e20, 1e20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(coerce(kind, c.input)->value(), c.expected) << c.name;
}

// The code kinds fall back to 0 when they cannot read the input, whereas IntegerValue falls back
// to nullopt, so for IntegerValue a real zero stays distinct from nothing.
TEST(ValueCoercionTest, IntegerKindsReadInt32MembersAndText)
{
    // Each of these AnyValues fills a single member with its own number, so the result shows
    // whether that member was read. CodeValue takes the 5 from int32Value but gives 0 for the 5 in
    // codeValue.
    const AnyValue codeOnly = anyWith([](AnyValue &a) { a.set_codevalue(5); });
    const AnyValue int32Only = anyWith([](AnyValue &a) { a.set_int32value(5); });
    const AnyValue nInt32 = anyWith([](AnyValue &a) { a.mutable_nint32value()->set_value(7); });
    const AnyValue int64Only = anyWith([](AnyValue &a) { a.set_int64value(9); });
    // A wrapped zero has to come back as 0. Treating the protobuf default as absence would give
    // nullopt in the IntegerValue check below.
    google::protobuf::Int32Value wrapped;
    wrapped.set_value(0);

    // Unreadable text leaves both code kinds without a usable code, but they judge that state
    // differently: CodeValue counts its 0 as unset and CodeListValue does not.
    const auto code = coerce(meta::CodeValue(), std::string("x"));
    EXPECT_EQ(code->value(), 0);
    EXPECT_TRUE(code->isUnset());
    EXPECT_FALSE(coerce(meta::CodeListValue(), std::string("x"))->isUnset());
    EXPECT_EQ(coerce(meta::CodeValue(), wireMessage(codeOnly))->value(), 0);
    EXPECT_EQ(coerce(meta::CodeValue(), wireMessage(int32Only))->value(), 5);
    EXPECT_EQ(coerce(meta::CodeListValue(), wireMessage(nInt32))->value(), 7);

    const meta::IntegerValue integer;
    EXPECT_EQ(coerce(integer, std::string("-42"))->value(), -42);
    // Text is neither truncated nor trimmed: "4.2" does not become 4, and the leading space in "
    // 4" is enough to refuse it.
    EXPECT_EQ(coerce(integer, std::string("4.2"))->value(), std::nullopt);
    EXPECT_EQ(coerce(integer, std::string(" 4"))->value(), std::nullopt);
    // 1 << 40 is 1099511627776, which does not fit in 32 bits. It must survive unchanged even
    // though the kind was built with its default type.
    EXPECT_EQ(coerce(integer, std::int64_t{1} << 40)->value(), std::int64_t{1} << 40);
    // A double is refused even when it is a whole number, so 4.0 does not become 4.
    EXPECT_EQ(coerce(integer, 4.0)->value(), std::nullopt);
    EXPECT_EQ(coerce(integer, wireMessage(wrapped))->value(), 0);
    // The int64Value member is not read, although a bare 64-bit integer is accepted above.
    EXPECT_EQ(coerce(integer, wireMessage(int64Only))->value(), std::nullopt);
}

TEST(ValueCoercionTest, EnumerationTakesTheNumberOfAWireMember)
{
    // A WireEnumValue carries a pointer to the enum member's descriptor, so the member is looked
    // up by name first. The assertion stops the test before a null descriptor could be passed on.
    const auto *member = miravolt_api::ObjectType_descriptor()->FindValueByName("ObjectType_Filter");
    ASSERT_NE(member, nullptr);
    const meta::EnumerationValue kind;
    EXPECT_EQ(coerce(kind, meta::WireEnumValue{member})->value(), miravolt_api::ObjectType_Filter);
    // Digits in text are read as the number itself. A name is not looked up, so "Filter" gives 0
    // and not the number of ObjectType_Filter.
    EXPECT_EQ(coerce(kind, std::string("12"))->value(), 12);
    EXPECT_EQ(coerce(kind, std::string("Filter"))->value(), 0);
}

// KeyValue and HierarchyValue read the same two members, objectKeyValue and nObjectKeyValue, and
// KeyValue also takes a bare ObjectKey message.
TEST(ValueCoercionTest, KeysComeFromTheObjectKeyMembersOnly)
{
    const auto asset = objectKey(miravolt_api::ObjectType_Asset, 12);
    const AnyValue wrapped = anyWith([](AnyValue &a) {
        *a.mutable_nobjectkeyvalue()->mutable_value() = objectKey(miravolt_api::ObjectType_Asset, 12);
    });
    const AnyValue plain = anyWith([](AnyValue &a) {
        *a.mutable_objectkeyvalue() = objectKey(miravolt_api::ObjectType_Asset, 12);
    });
    // Holds the same key as the other two, but in hierarchyValue. HierarchyValue gives null for
    // it, so the member's name does not make it a source for that kind.
    const AnyValue hierarchy = anyWith([](AnyValue &a) {
        *a.mutable_hierarchyvalue() = objectKey(miravolt_api::ObjectType_Asset, 12);
    });
    for (const AnyValue &any : {wrapped, plain}) {
        EXPECT_EQ(coerce(meta::KeyValue(), wireMessage(any))->value()->int32value(), 12);
        EXPECT_EQ(coerce(meta::HierarchyValue(), wireMessage(any))->value()->int32value(), 12);
    }
    EXPECT_EQ(coerce(meta::HierarchyValue(), wireMessage(hierarchy))->value(), nullptr);
    EXPECT_EQ(coerce(meta::KeyValue(), wireMessage(asset))->value()->int32value(), 12);
}

TEST(ValueCoercionTest, DecimalFromEveryKindOfNumber)
{
    const meta::DecimalValue kind;
    // Calling mutable_value without setting a field makes the inner Decimal present but empty.
    // That differs from a default DecimalValue, which has no inner Decimal at all, and the table
    // expects different results for the two.
    miravolt_api::DecimalValue emptyInWrapper;
    emptyInWrapper.mutable_value();
    const AnyValue emptyInAny = anyWith([](AnyValue &a) { a.mutable_decimalvalue(); });
    const AnyValue wrappedInAny = anyWith([](AnyValue &a) {
        *a.mutable_ndecimalvalue()->mutable_value() = decimalOf(5, -2);
    });
    // Presence and display are checked apart because a Decimal without fields is a payload that
    // shows as empty text. Looking at the text alone would confuse it with having no payload.
    struct Expected {
        bool present;
        std::string shown;
    };
    // The second argument of ExactDecimal is the number of fraction digits, so 12345 with 3 is
    // 12.345, while a wire Decimal counts one more: 1500 with 3 is 15.00 and shows as "15". 2 to
    // the power 70 is beyond a 64-bit numerator and gives no payload. Text needs a point as its
    // decimal sign, so "2,5" is refused.
    const struct {
        const char *name;
        LooseValue input;
        Expected expected;
    } cases[] = {
        {"wrapper around an empty Decimal is zero", wireMessage(emptyInWrapper), {true, "0"}},
        {"the same empty Decimal in AnyValue stays empty", wireMessage(emptyInAny), {true, ""}},
        {"wrapper without a value", wireMessage(miravolt_api::DecimalValue()), {false, ""}},
        {"nDecimalValue", wireMessage(wrappedInAny), {true, "-0.5"}},
        {"exact decimal", meta::ExactDecimal(12345, 3), {true, "12.345"}},
        {"exact decimal without a Decimal", meta::ExactDecimal(meta::BigUnscaled{meta::BigInt(1) << 70}, 0), {false, ""}},
        {"integer", std::int64_t{7}, {true, "7"}},
        {"text", std::string("2.5"), {true, "2.5"}},
        {"empty text", std::string(), {false, ""}},
        {"text that is no number", std::string("2,5"), {false, ""}},
        {"double", 3.14159265, {true, "3.141593"}},
        {"wire Decimal passes unchanged", wireMessage(decimalOf(1500, 3)), {true, "15"}},
        {"boolean", true, {false, ""}},
    };
    for (const auto &c : cases) {
        const auto value = coerce(kind, c.input);
        EXPECT_EQ(value->hasValue(), c.expected.present) << c.name;
        EXPECT_EQ(value->formattedValue(), c.expected.shown) << c.name;
    }
    // The zero made from an empty wrapper must have both fields set explicitly. A Decimal without
    // them would show as empty text, as the case with the same Decimal inside AnyValue does.
    const auto zero = coerce(kind, wireMessage(emptyInWrapper))->value();
    EXPECT_TRUE(zero->has_numerator() && zero->has_signpow());
}

TEST(ValueCoercionTest, TextDatesAndGeography)
{
    google::protobuf::StringValue text;
    text.set_value("a");
    EXPECT_EQ(coerce(meta::StringValue(), wireMessage(text))->value(), "a");
    EXPECT_EQ(coerce(meta::StringValue(), wireMessage(anyWith([](AnyValue &a) { a.set_stringvalue("x"); })))->value(), "x");
    EXPECT_EQ(coerce(meta::StringValue(), wireMessage(anyWith([](AnyValue &a) { a.mutable_nstringvalue()->set_value("y"); })))
                  ->value(),
        "y");
    // A number is not turned into its digits: 5 gives an empty string, not "5".
    EXPECT_EQ(coerce(meta::StringValue(), std::int64_t{5})->value(), "");

    // The 250 milliseconds must arrive as 250,000,000 nanoseconds beside the whole seconds, which
    // shows that the fraction is not dropped when an instant is coerced.
    const QDateTime instant(QDate(2024, 3, 5), QTime(14, 30, 0, 250), QTimeZone::utc());
    const auto fromInstant = coerce(meta::DateTimeValue(), instant)->value();
    EXPECT_EQ(fromInstant->seconds(), instant.toSecsSinceEpoch());
    EXPECT_EQ(fromInstant->nanos(), 250'000'000);
    // A TimestampValue without a timestamp means no date. It has to give null and not a timestamp
    // of zero seconds.
    miravolt_api::TimestampValue unsetWrapper;
    EXPECT_EQ(coerce(meta::DateValue(), wireMessage(unsetWrapper))->value(), nullptr);
    // The dateTimeValue member belongs to DateTimeValue alone of these two kinds: DateValue gives
    // null for the very same message, and reads nDateValue instead.
    const AnyValue dateTimeMember = anyWith([](AnyValue &a) { a.mutable_datetimevalue()->set_seconds(99); });
    EXPECT_EQ(coerce(meta::DateTimeValue(), wireMessage(dateTimeMember))->value()->seconds(), 99);
    EXPECT_EQ(coerce(meta::DateValue(), wireMessage(dateTimeMember))->value(), nullptr);
    const AnyValue nDate = anyWith([](AnyValue &a) { a.mutable_ndatevalue()->mutable_value()->set_seconds(7); });
    EXPECT_EQ(coerce(meta::DateValue(), wireMessage(nDate))->value()->seconds(), 7);

    // An empty geography wrapper does give a payload, just one without a latitude, unlike the
    // empty timestamp wrapper above, which gives null.
    const auto emptyPlace = coerce(meta::GeographyDataValue(), wireMessage(miravolt_api::GeographyDataValue()))->value();
    ASSERT_NE(emptyPlace, nullptr);
    EXPECT_FALSE(emptyPlace->has_latitude());
}

// A kind whose update refuses one payload, to show the common rule's failure path.
class PickyValue final : public meta::ValueOf<meta::ScalarPayload<std::string>> {
public:
    // The default argument makes PickyValue() an empty kind object, which is what coerceOrNull is
    // called on below.
    explicit PickyValue(std::optional<std::string> value = std::nullopt)
        : ValueOf(std::move(value), miravolt_api::ValueType_String, meta::ValueClass::value, std::nullopt)
    {
    }
    std::string_view className() const override { return "PickyValue"; }
    // Goes straight to the common rule with no early return of its own, so the text reaches
    // updatedStored and its exception has to be handled by coerceCommon.
    meta::ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    // Throwing here stands for any kind that rejects a payload while building the new value. Other
    // payloads produce a fresh PickyValue.
    meta::ValuePtr updatedStored(const Stored &payload) const override
    {
        if (payload == "boom")
            throw std::runtime_error("boom refused");
        return std::make_shared<const PickyValue>(payload);
    }
};

TEST(ValueCoercionTest, AFailedUpdateSetsCoerceFailedPrintsAndGivesNoPayload)
{
    // The capture has to exist before the coercion, because the refusal is printed during that
    // call.
    meta::ConsoleCapture console;
    // The exception does not reach the caller: the result is still a value of the kind, with no
    // payload in it.
    const auto value = PickyValue().coerceOrNull(std::string("boom"));
    EXPECT_TRUE(meta::coerceFailed());
    EXPECT_FALSE(value->hasValue());
    EXPECT_TRUE(console.contains("boom refused")) << console.text();

    // Kind rules that return early leave the flag as it was; the common rule clears it.
    const AnyValue text = anyWith([](AnyValue &a) { a.set_stringvalue("x"); });
    // The results of these calls are dropped because the flag is what matters. A stringValue
    // member is taken by StringValue's own rule, so the true left by "boom" is still there.
    meta::StringValue().coerceOrNull(wireMessage(text));
    EXPECT_TRUE(meta::coerceFailed());
    // The integer gives no text, yet the flag becomes false. It therefore reports an update that
    // threw, not input that a kind could not use.
    meta::StringValue().coerceOrNull(std::int64_t{1});
    EXPECT_FALSE(meta::coerceFailed());

    // The flag is already false here, so it is raised by hand. Otherwise the last check would pass
    // even if a successful coercion left the flag alone.
    meta::setCoerceFailed(true);
    meta::StringValue().coerceOrNull(std::string("ok"));
    EXPECT_FALSE(meta::coerceFailed());
}

TEST(ValueCoercionTest, RecordAndObjectValuesTakeOnlyTheirOwnPayloads)
{
    const meta::RecordValue record(meta::RecordFieldMap{{"Name", std::make_shared<const meta::StringValue>("a")}}, "k");
    const meta::RecordFieldMap other{{"Id", std::make_shared<const meta::IntegerValue>(1)}};
    // The new field map replaces the old one completely: "Name" is gone and "Id" is the one key
    // left. The record's own key "k" is carried over.
    const auto taken = coerce(record, other);
    EXPECT_EQ(taken->value()->keys(), std::vector<std::string>{"Id"});
    EXPECT_EQ(taken->key(), "k");
    // A record value is never made without a field map.
    EXPECT_THROW(record.coerceOrNull(std::string("x")), std::invalid_argument);

    // The kind takes its message type from this sample payload, so it accepts another ObjectKey
    // and refuses a Decimal.
    const auto objectKind = meta::ObjectValue::of(shared(objectKey(miravolt_api::ObjectType_Asset, 1)));
    const auto sameType = coerce(*objectKind, wireMessage(objectKey(miravolt_api::ObjectType_Asset, 2)));
    EXPECT_EQ(dynamic_cast<const miravolt_api::ObjectKey &>(*sameType->value()).int32value(), 2);
    // The same wrong message type has two outcomes: coerceOrNull gives a value without a payload,
    // while a direct call to updated throws.
    EXPECT_FALSE(coerce(*objectKind, wireMessage(decimalOf(1, 1)))->hasValue());
    EXPECT_THROW(objectKind->updated(wireMessage(decimalOf(1, 1))), std::invalid_argument);
}

} // namespace
