/*
 * Pins down the JSON form of values by exact text and then checks what the readers make of good,
 * odd and broken input. Writing goes through valueToJson; reading through valueFromJson first
 * tries a factory registered under the runtimeType and otherwise builds the value from its
 * valueType. Problems end in different ways: unreadable content often gives an empty or default
 * value, an unusable valueType gives a BadValue, and a wrong JSON shape throws, which the field
 * map reader turns into a console message. Factories and the notification poster are shared state
 * that tests must put back.
 */
#include "meta/json/value_json.h"
#include "wire/json_text.h"

#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_decimal.h"
#include "meta/values/bad_value.h"
#include "meta/values/boolean_value.h"
#include "meta/values/code_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/form_config_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/number_value.h"
#include "meta/values/string_value.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;
using namespace meta;

namespace {

// Gives null when the value is of another class, so callers assert the result before they use it.
template <typename T>
std::shared_ptr<const T> as(const ValuePtr &value)
{
    return std::dynamic_pointer_cast<const T>(value);
}

std::shared_ptr<const google::protobuf::Timestamp> stampOf(std::int64_t seconds)
{
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    stamp->set_seconds(seconds);
    return stamp;
}

std::shared_ptr<const miravolt_api::ObjectKey> assetKey(int id)
{
    auto key = std::make_shared<miravolt_api::ObjectKey>();
    key->set_objecttype(miravolt_api::ObjectType_Asset);
    key->set_int32value(id);
    return key;
}

ValuePtr readText(const std::string &text)
{
    return valueFromJson(wire::parseJsonText(text));
}

class ValueJsonTest : public ::testing::Test {
protected:
    // A FormConfig factory left behind would change later tests, which expect such JSON to read as
    // an empty FormConfigValue.
    void TearDown() override { clearObjectValueFactories(); }
};

TEST_F(ValueJsonTest, WritesValueJson)
{
    const auto decimal = std::make_shared<const miravolt_api::Decimal>(*ApiDecimal::tryParse("12.345"));
    // A runtimeType is written only when the value holds a protobuf message, so the empty
    // DecimalValue has none and writes null. Message fields are keyed by number, 64-bit ones are
    // written as strings, as in "1700000000", and a zero is still written. Attributes such as
    // readOnly are not stored at all, and 2.0 keeps its fraction.
    const struct {
        ValuePtr value;
        const char *json;
    } cases[] = {
        {std::make_shared<const DecimalValue>(decimal), R"({"runtimeType":"Decimal","valueType":6,"value":{"1":"12345","2":4}})"},
        {std::make_shared<const DateTimeValue>(stampOf(1700000000)),
            R"({"runtimeType":"Timestamp","valueType":8,"value":{"1":"1700000000","2":0}})"},
        {std::make_shared<const StringValue>("abc"), R"({"valueType":1,"value":"abc"})"},
        {std::make_shared<const StringValue>("abc", ValueAttributes{.readOnly = true, .required = true}),
            R"({"valueType":1,"value":"abc"})"},
        {std::make_shared<const NumberValue>(2.0), R"({"valueType":3,"value":2.0})"},
        {std::make_shared<const NumberValue>(2.5), R"({"valueType":3,"value":2.5})"},
        {std::make_shared<const IntegerValue>(5000000000, miravolt_api::ValueType_Int64), R"({"valueType":5,"value":5000000000})"},
        {std::make_shared<const KeyValue>(assetKey(1234)), R"({"runtimeType":"ObjectKey","valueType":12,"value":{"1":1,"2":1234}})"},
        {std::make_shared<const DecimalValue>(), R"({"valueType":6,"value":null})"},
        {std::make_shared<const BooleanValue>(true), R"({"valueType":2,"value":true})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(valueToJson(*c.value).dump(), c.json);
}

TEST_F(ValueJsonTest, RoundTrips)
{
    const auto decimal = std::make_shared<const miravolt_api::Decimal>(*ApiDecimal::tryParse("12.345"));
    // These values survive the trip unchanged. An Int64 IntegerValue is not among them because it
    // reads back typed Int32, and a number with more than six decimals would be rounded.
    const ValuePtr values[] = {
        std::make_shared<const StringValue>("abc"),
        std::make_shared<const NumberValue>(2.0),
        std::make_shared<const BooleanValue>(true),
        std::make_shared<const CodeValue>(7),
        std::make_shared<const EnumerationValue>(3),
        std::make_shared<const DecimalValue>(decimal),
        std::make_shared<const DateTimeValue>(stampOf(1700000000)),
        std::make_shared<const KeyValue>(assetKey(1234)),
        std::make_shared<const HierarchyValue>(assetKey(3)),
    };
    for (const ValuePtr &value : values) {
        const std::string text = valueToJson(*value).dump();
        const ValuePtr read = valueFromJson(wire::parseJsonText(text));
        EXPECT_EQ(read->className(), value->className()) << text;
        EXPECT_EQ(read->valueType(), value->valueType()) << text;
        // The comparison is by content, since the message behind the read value is a different
        // object from the one that was written.
        EXPECT_TRUE(*read == *value) << text << " read as " << read->toString();
        EXPECT_EQ(valueToJson(*read).dump(), text);
    }
    EXPECT_EQ(*as<NumberValue>(readText(R"({"valueType":3,"value":2.0})"))->value(), 2.0);
}

TEST_F(ValueJsonTest, ANumberOrDecimalStoredAsAnyJsonNumberReadsAsThatNumber)
{
    // A Decimal is written as a message, but a bare JSON number is accepted on reading as well.
    // Exponents are resolved, so "-1.5E-2" gives -0.015 in both classes.
    const struct {
        const char *stored;
        std::optional<double> number;
        const char *decimal; // formatted; "" for none
    } cases[] = {
        {"5", 5.0, "5"},
        {"-7", -7.0, "-7"},
        {"2.5", 2.5, "2.5"},
        {"1e3", 1000.0, "1000"},
        {"-1.5E-2", -0.015, "-0.015"},
        // Beyond 64 bits: still a double, but no Decimal holds it.
        {"18446744073709551615", 18446744073709551615.0, ""},
        {"1e21", 1e21, ""},
    };
    for (const auto &c : cases) {
        const auto number = as<NumberValue>(readText(std::string(R"({"valueType":3,"value":)") + c.stored + "}"));
        ASSERT_TRUE(number) << c.stored;
        EXPECT_EQ(number->value(), c.number) << c.stored;
        const auto decimal = as<DecimalValue>(
            readText(std::string(R"({"runtimeType":"Decimal","valueType":6,"value":)") + c.stored + "}"));
        ASSERT_TRUE(decimal) << c.stored;
        // A number that no Decimal can hold still gives a DecimalValue, only without a payload,
        // which stands here as the empty string.
        EXPECT_EQ(decimal->value() ? ApiDecimal::toFormattedString(*decimal->value()) : std::string(), c.decimal)
            << c.stored;
    }
}

TEST_F(ValueJsonTest, ReadsUnreadableContentAsEmptyValues)
{
    // Numbers are rounded to six decimals when read: 3.14159265 becomes 3.141593.
    EXPECT_EQ(*as<NumberValue>(readText(R"({"valueType":3,"value":3.14159265})"))->value(), 3.141593);

    // Int64 reads back typed Int32, the payload kept whole.
    const auto large = as<IntegerValue>(readText(R"({"valueType":5,"value":5000000000})"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->valueType(), miravolt_api::ValueType_Int32);
    EXPECT_EQ(*large->value(), 5000000000);

    // A code stored as a string is not converted. The value falls back to 0 instead of becoming
    // empty, because a CodeValue has a value even when newly made.
    const auto code = as<CodeValue>(readText(R"({"valueType":10,"value":"5"})"));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code->value(), 0);

    // An unknown field, a string and a missing value all leave the decimal empty without throwing,
    // although the text "12.345" would parse as a decimal elsewhere.
    for (const char *text : {R"({"runtimeType":"Decimal","valueType":6,"value":{"x":1}})",
             R"({"runtimeType":"Decimal","valueType":6,"value":"12.345"})", R"({"valueType":6})"}) {
        const auto decimal = as<DecimalValue>(readText(text));
        ASSERT_TRUE(decimal) << text;
        EXPECT_FALSE(decimal->hasValue()) << text;
    }
    EXPECT_FALSE(readText(R"({"valueType":8,"value":{"1":"soon"}})")->hasValue());
    // A type without a decoder drops what was stored.
    EXPECT_FALSE(readText(R"({"runtimeType":"FormConfig","valueType":21,"value":{"1":["a"]}})")->hasValue());

    // The valueType must be a JSON integer that names a known type, so "6", 6.0 and a missing
    // member all count as Unknown. 4294967302 is 2^32 + 6: cut to 32 bits it would pass as 6, a
    // Decimal, so the range has to be checked before narrowing.
    for (const char *text : {R"({"valueType":"6","value":"x"})", R"({"value":"x"})", R"({"valueType":14,"value":1})",
             R"({"valueType":6.0,"value":1})", R"({"valueType":4294967302,"value":1})"}) {
        const auto bad = as<BadValue>(readText(text));
        ASSERT_TRUE(bad) << text;
        EXPECT_EQ(bad->value(), "Value for ValueType_Unknown is not supported") << text;
    }

    // Only an object can be a value. Anything else throws, unlike the cases above, which still
    // give a value.
    EXPECT_THROW(readText("5"), std::invalid_argument);
}

TEST_F(ValueJsonTest, ObjectValueFactories)
{
    std::vector<Json> calls;
    // Registration calls the factory at once with an empty object and takes the name from the
    // message type of the result. A factory must therefore cope with an object that has no
    // members.
    registerObjectValueFactory([&](const Json &json) {
        calls.push_back(json);
        auto config = std::make_shared<miravolt_api::FormConfig>();
        config->add_excludegroups("first");
        return ObjectValue::of<miravolt_api::FormConfig>(config);
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Json::object());

    // This factory makes the same message type, so it takes the first one's place and the list of
    // names stays at one. Its "probe" answer belongs to the registration call and "second" to a
    // real read.
    registerObjectValueFactory([&](const Json &json) {
        auto config = std::make_shared<miravolt_api::FormConfig>();
        config->add_excludegroups(json.empty() ? "probe" : "second");
        return ObjectValue::of<miravolt_api::FormConfig>(config);
    });
    EXPECT_EQ(objectValueFactoryNames(), std::vector<std::string>{"FormConfig"});

    const ValuePtr read = readText(R"({"runtimeType":"FormConfig","valueType":21,"value":{"1":["a"]}})");
    const auto object = as<ObjectValue>(read);
    ASSERT_TRUE(object);
    EXPECT_EQ(static_cast<const miravolt_api::FormConfig &>(*object->value()).excludegroups(0), "second");
    // Still the single registration call, so the read above did not reach the replaced factory.
    EXPECT_EQ(calls.size(), 1u);

    // A value of another payload type than the one wanted falls back to the value type.
    const ValuePtr other = valueFromJson(wire::parseJsonText(R"({"runtimeType":"FormConfig","valueType":21,"value":{}})"),
        miravolt_api::Decimal::descriptor());
    // The factory made a FormConfig where a Decimal was wanted, so its result is dropped and
    // valueType 21 decides, giving the plain class.
    EXPECT_TRUE(as<FormConfigValue>(other));

    // Once a factory is registered, the value must be present and be an object. Without one,
    // content that cannot be used is simply dropped.
    EXPECT_THROW(readText(R"({"runtimeType":"FormConfig","valueType":21,"value":"a"})"), std::invalid_argument);
    EXPECT_THROW(readText(R"({"runtimeType":"FormConfig","valueType":21})"), std::invalid_argument);
}

TEST_F(ValueJsonTest, RecordValuesAndFieldMaps)
{
    const RecordFieldMap fields{{"name", std::make_shared<const StringValue>("Pump")},
        {"code", std::make_shared<const CodeValue>(4)}, {"parent", std::make_shared<const KeyValue>(assetKey(9))}};
    const RecordValue record(fields, "k");
    const Json json = recordValueToJson(record);
    // A record is written with valueType 0 and no runtimeType, its key comes after the fields, and
    // each field is a complete value JSON of its own.
    EXPECT_EQ(json.dump(), R"({"valueType":0,"value":{"name":{"valueType":1,"value":"Pump"},)"
                           R"("code":{"valueType":10,"value":4},)"
                           R"("parent":{"runtimeType":"ObjectKey","valueType":12,"value":{"1":1,"2":9}}},"key":"k"})");
    // The general writer must recognise a record and give the same JSON as the special one.
    // Reading has no such shortcut: valueType 0 means Unknown there, so a record needs
    // recordValueFromJson.
    EXPECT_EQ(valueToJson(record), json);

    const auto read = recordValueFromJson(wire::parseJsonText(json.dump()));
    EXPECT_EQ(read->key(), "k");
    EXPECT_EQ(read->valueClass(), ValueClass::record);
    EXPECT_EQ(read->valueType(), miravolt_api::ValueType_Unknown);
    // Fields come back in the order they were written, which relies on the ordered JSON type.
    EXPECT_EQ(read->value()->keys(), (std::vector<std::string>{"name", "code", "parent"}));
    EXPECT_TRUE(*read->value() == fields);

    // Read as a plain value, a record's JSON gives a bad value.
    EXPECT_TRUE(as<BadValue>(valueFromJson(json)));

    // The key must be present and a string, and the value must be an object. Each call breaks one
    // of these rules.
    EXPECT_THROW(recordValueFromJson(wire::parseJsonText(R"({"valueType":0,"value":{},"key":5})")), std::invalid_argument);
    EXPECT_THROW(recordValueFromJson(wire::parseJsonText(R"({"valueType":0,"value":{}})")), std::invalid_argument);
    EXPECT_THROW(recordValueFromJson(wire::parseJsonText(R"({"valueType":0,"value":[],"key":"k"})")), std::invalid_argument);
}

TEST_F(ValueJsonTest, FieldMapLeavesOutNullAndBrokenMembers)
{
    ConsoleCapture console;
    // Five members test three outcomes: "a", "g" and "b" are read, "n" is null and skipped without
    // a message, and "f" makes the value reader throw, which is caught so that the members after
    // it are still read.
    const Json json = wire::parseJsonText(R"({"a":{"valueType":1,"value":"x"},"n":null,"f":5,)"
                                  R"("g":{"runtimeType":"FormConfig","valueType":21,"value":{}},"b":{"valueType":2,"value":true}})");
    // The factory ignores its argument and would succeed with any content, so the later failure of
    // 'g' has to come from the reader's own check that the value is an object.
    registerObjectValueFactory([](const Json &) {
        return ObjectValue::of<miravolt_api::FormConfig>(std::make_shared<const miravolt_api::FormConfig>());
    });
    const RecordFieldMap fields = recordFieldMapFromJson(json);
    EXPECT_EQ(fields.keys(), (std::vector<std::string>{"a", "g", "b"}));
    // The message carries the JSON of the whole map, indented by two, and not just the member that
    // failed.
    EXPECT_TRUE(console.contains("failed to unpack Value 'f' from json = " + json.dump(2) + ", err: "));
    EXPECT_TRUE(console.contains("\n  trace:"));
    EXPECT_FALSE(console.contains("'n'"));

    // A factory's value that is not a JSON object is printed and left out too.
    console.clear();
    const RecordFieldMap broken =
        recordFieldMapFromJson(wire::parseJsonText(R"({"g":{"runtimeType":"FormConfig","valueType":21,"value":1}})"));
    EXPECT_EQ(broken.size(), 0u);
    EXPECT_TRUE(console.contains("failed to unpack Value 'g'"));
}

TEST_F(ValueJsonTest, EncodeOrReport)
{
    std::vector<UnknownErrorNotification> posted;
    // The poster is shared, and this one refers to a local vector, so the previous poster is kept
    // and put back at the end of the test.
    const NotificationPoster previous = setNotificationPoster([&](const UnknownErrorNotification &n) { posted.push_back(n); });

    const Json good = wire::parseJsonText(R"({"a":[1]})");
    EXPECT_EQ(encodeOrReport(good), "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_TRUE(posted.empty());

    Json bad = Json::object();
    // The byte 0xff cannot occur in UTF-8, so a normal dump of this string throws. That drives
    // encodeOrReport into its error path.
    bad["t"] = std::string("ab\xff");
    const std::string text = encodeOrReport(bad);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0].error);
    EXPECT_EQ(text.substr(0, 1), "?");
    // After a failure the text is still usable for display: a "?" marks it, the dump is compact
    // instead of indented, and the bad byte is replaced by the Unicode replacement character.
    EXPECT_EQ(text, "?" + bad.dump(-1, ' ', false, Json::error_handler_t::replace));

    setNotificationPoster(previous);
}

// Expected result of makeValue for one type. A BadValue counts as having a value because it holds
// its message, and classes such as StringValue or CodeValue start with a default, whereas the
// message-based ones start empty.
struct EmptyValueCase {
    miravolt_api::ValueType type;
    const char *className;
    bool hasValue;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// the struct. Failures then show the type's name instead of raw bytes.
void PrintTo(const EmptyValueCase &c, std::ostream *out)
{
    *out << miravolt_api::ValueType_Name(c.type);
}

class MakeValueTest : public ::testing::TestWithParam<EmptyValueCase> {};

TEST_P(MakeValueTest, EmptyValueOfEachType)
{
    const EmptyValueCase c = GetParam();
    const ValuePtr value = makeValue(c.type);
    EXPECT_EQ(value->className(), c.className);
    EXPECT_EQ(value->hasValue(), c.hasValue);
    // Types without a class of their own end here: the message names the requested type and the
    // value is read-only. The checks after the return hold only for supported types, which start
    // without attributes.
    if (const auto bad = as<BadValue>(value)) {
        EXPECT_EQ(bad->value(), "Value for " + miravolt_api::ValueType_Name(c.type) + " is not supported");
        EXPECT_EQ(bad->attributes(), (ValueAttributes{.readOnly = true, .required = false}));
        return;
    }
    EXPECT_FALSE(value->attributes());
    // IntegerValue serves both integer types, but one made for Int64 reports Int32, the same as
    // when it is read from JSON.
    const miravolt_api::ValueType expected = c.type == miravolt_api::ValueType_Int64 ? miravolt_api::ValueType_Int32 : c.type;
    EXPECT_EQ(value->valueType(), expected);
}

using namespace miravolt_api;
// Each row becomes a test of its own, named by the enum name without its first ten characters:
// "ValueType_Int32" gives "Int32". The names must be unique, so a type may appear only once.
INSTANTIATE_TEST_SUITE_P(AllValueTypes, MakeValueTest,
    ::testing::Values(EmptyValueCase{ValueType_Unknown, "BadValue", true}, EmptyValueCase{ValueType_String, "StringValue", true},
        EmptyValueCase{ValueType_Boolean, "BooleanValue", true}, EmptyValueCase{ValueType_Number, "NumberValue", false},
        EmptyValueCase{ValueType_Int32, "IntegerValue", false}, EmptyValueCase{ValueType_Int64, "IntegerValue", false},
        EmptyValueCase{ValueType_Decimal, "DecimalValue", false}, EmptyValueCase{ValueType_Date, "DateValue", false},
        EmptyValueCase{ValueType_DateTime, "DateTimeValue", false}, EmptyValueCase{ValueType_Duration, "BadValue", true},
        EmptyValueCase{ValueType_Code, "CodeValue", true}, EmptyValueCase{ValueType_Hierarchy, "HierarchyValue", false},
        EmptyValueCase{ValueType_ObjectKey, "KeyValue", false}, EmptyValueCase{ValueType_Enumeration, "EnumerationValue", true},
        EmptyValueCase{ValueType_GeographyData, "GeographyDataValue", false},
        EmptyValueCase{ValueType_GeometryData, "BadValue", true}, EmptyValueCase{ValueType_Style, "StyleValue", false},
        EmptyValueCase{ValueType_CodeList, "CodeListValue", true},
        EmptyValueCase{ValueType_AttributeSet, "AttributeSetValue", false},
        EmptyValueCase{ValueType_FormConfig, "FormConfigValue", false}, EmptyValueCase{ValueType_HashMap, "HashMapValue", false},
        EmptyValueCase{ValueType_ExtensionConfiguration, "ExtensionConfigurationValue", false}),
    [](const ::testing::TestParamInfo<EmptyValueCase> &info) { return ValueType_Name(info.param.type).substr(10); });

} // namespace
