// Value types of AnyValue, their members, criterion start values and record-set cells.
#include "wire/forms/any_value_types.h"
#include "wire/forms/numbered_json.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace miravolt_api;

// An AnyValue with the member of that name set, by the numbered JSON form.
AnyValue withMember(const char *name, const char *json = nullptr)
{
    const auto *field = AnyValue::descriptor()->FindFieldByName(name);
    EXPECT_NE(field, nullptr) << name;
    // Without a given value the member gets the zero of its C++ type, which still makes it the
    // member that is set: int32Value becomes {"7":0} and nStringValue {"2":{}}. Numbers and
    // enumerations share the last case.
    std::string value = json ? json : field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE ? "{}"
                                  : field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING ? "\"\""
                                  : field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_BOOL   ? "false"
                                                                                                            : "0";
    // The keys of the numbered form are field numbers, so the name serves only to look up the
    // number.
    const auto read = wire::fromJson<AnyValue>("{\"" + std::to_string(field->number()) + "\":" + value + "}");
    EXPECT_TRUE(read) << name;
    // A failed read is already recorded as a test failure; the empty AnyValue lets the remaining
    // rows run.
    return read.value_or(AnyValue());
}

std::string memberName(const google::protobuf::FieldDescriptor *field)
{
    // A null descriptor becomes "none", so that the tables below can state a missing member as
    // text like any other result.
    return field ? field->name() : "none";
}

TEST(AnyValueTypes, ValueTypeOfEachMember)
{
    // The plain and the nullable member of a pair give the same type, and the integer and
    // date-time lists give the type of their elements. The mapping is not the exact inverse of
    // anyValueMember: geometryDataValue gives Unknown here, although GeometryData has that member
    // in the next test.
    const std::pair<const char *, ValueType> rows[] = {
        {"stringValue", ValueType_String},       {"nStringValue", ValueType_String},
        {"booleanValue", ValueType_Boolean},     {"nBooleanValue", ValueType_Boolean},
        {"numberValue", ValueType_Number},       {"nNumberValue", ValueType_Number},
        {"int32Value", ValueType_Int32},         {"nInt32Value", ValueType_Int32},
        {"int64Value", ValueType_Int64},         {"nInt64Value", ValueType_Int64},
        {"decimalValue", ValueType_Decimal},     {"nDecimalValue", ValueType_Decimal},
        {"dateValue", ValueType_Date},           {"nDateValue", ValueType_Date},
        {"dateTimeValue", ValueType_DateTime},   {"nDateTimeValue", ValueType_DateTime},
        {"codeValue", ValueType_Code},           {"nCodeValue", ValueType_Code},
        {"hierarchyValue", ValueType_Hierarchy}, {"nHierarchyValue", ValueType_Hierarchy},
        {"objectKeyValue", ValueType_ObjectKey}, {"nObjectKeyValue", ValueType_ObjectKey},
        {"enumerationValue", ValueType_Enumeration}, {"nEnumerationValue", ValueType_Enumeration},
        {"geographyDataValue", ValueType_GeographyData}, {"nGeographyDataValue", ValueType_GeographyData},
        {"styleValue", ValueType_Style},         {"codeListValue", ValueType_CodeList},
        {"nCodeListValue", ValueType_CodeList},  {"intListValue", ValueType_Int32},
        {"int64ListValue", ValueType_Int64},     {"dateTimeListValue", ValueType_DateTime},
        {"geometryDataValue", ValueType_Unknown}, {"nGeometryDataValue", ValueType_Unknown},
        {"stringListValue", ValueType_Unknown},  {"objectKeyListValue", ValueType_Unknown},
        {"dateChoice", ValueType_Unknown},       {"unknownValue", ValueType_Unknown},
    };
    // Apart from the rows that need no member, each value here is a zero or an empty message, so
    // the type must follow from which member is set and not from what it holds.
    for (const auto &[member, type] : rows)
        EXPECT_EQ(wire::anyValueToValueType(withMember(member)), type) << member;
    // No member at all gives the same answer as unknownValue.
    EXPECT_EQ(wire::anyValueToValueType(AnyValue()), ValueType_Unknown);

    // A date list is a date only where a date is expected.
    EXPECT_EQ(wire::anyValueToValueType(withMember("dateTimeListValue"), ValueType_Date), ValueType_Date);
    // The second argument is the type the caller expects. It changes the answer for a date-time
    // list when it is Date; here it agrees with the default answer, and on the next line a string
    // ignores it.
    EXPECT_EQ(wire::anyValueToValueType(withMember("dateTimeListValue"), ValueType_DateTime), ValueType_DateTime);
    EXPECT_EQ(wire::anyValueToValueType(withMember("stringValue"), ValueType_Date), ValueType_String);

    // Nothing gives Duration.
    for (int number = 0; number <= 1000; ++number) {
        const auto *field = AnyValue::descriptor()->FindFieldByNumber(number);
        if (field) {
            // Duration is also passed as the expected type, so this would catch an implementation
            // that simply hands the expectation back.
            EXPECT_NE(wire::anyValueToValueType(withMember(field->name().c_str()), ValueType_Duration),
                      ValueType_Duration);
        }
    }
}

TEST(AnyValueTypes, MemberOfEachValueType)
{
    struct Row {
        ValueType type;
        const char *plain;
        const char *nullable;
    };
    // Three kinds of exception stand beside the ordinary pairs: Style has one member for both
    // cases, Unknown has only a plain one, and the last five types have none.
    const Row rows[] = {
        {ValueType_String, "stringValue", "nStringValue"},
        {ValueType_DateTime, "dateTimeValue", "nDateTimeValue"},
        {ValueType_ObjectKey, "objectKeyValue", "nObjectKeyValue"},
        {ValueType_GeographyData, "geographyDataValue", "nGeographyDataValue"},
        {ValueType_GeometryData, "geometryDataValue", "nGeometryDataValue"},
        {ValueType_CodeList, "codeListValue", "nCodeListValue"},
        {ValueType_Style, "styleValue", "styleValue"},
        {ValueType_Unknown, "unknownValue", "none"},
        {ValueType_Duration, "none", "none"},
        {ValueType_FormConfig, "none", "none"},
        {ValueType_AttributeSet, "none", "none"},
        {ValueType_HashMap, "none", "none"},
        {ValueType_ExtensionConfiguration, "none", "none"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(memberName(wire::anyValueMember(row.type, false)), row.plain) << ValueType_Name(row.type);
        EXPECT_EQ(memberName(wire::anyValueMember(row.type, true)), row.nullable) << ValueType_Name(row.type);
    }
    // Every other type has both members.
    for (int i = 0; i < ValueType_descriptor()->value_count(); ++i) {
        // value(i) goes by position in the enumeration, not by number, so the number has to be
        // read from the descriptor. Walking the descriptor also brings in types added to the
        // enumeration later.
        const auto type = static_cast<ValueType>(ValueType_descriptor()->value(i)->number());
        // Types without a plain member are passed over, and Unknown and Style are settled by the
        // rows above. For the rest only the existence of a nullable member is checked, not its
        // name.
        if (wire::anyValueMember(type, false) && type != ValueType_Unknown && type != ValueType_Style) {
            EXPECT_NE(wire::anyValueMember(type, true), nullptr) << ValueType_Name(type);
        }
    }
}

TEST(AnyValueTypes, AnyValueFromValueType)
{
    // Style has no nullable member, so asking for one sets the plain styleValue, field 32.
    const AnyValue style = wire::anyValueFromValueType(ValueType_Style, true);
    EXPECT_TRUE(style.has_stylevalue());
    EXPECT_EQ(wire::toNumberedJson(style), R"({"32":{}})");
    // The well-known wrappers keep no presence of their value: a present one writes it.
    EXPECT_EQ(wire::toNumberedJson(wire::anyValueFromValueType(ValueType_String, true)), R"({"2":{"1":""}})");
    // The member is set and not just chosen: unknownValue is a bool, and its false appears under
    // its number 1000.
    EXPECT_EQ(wire::toNumberedJson(wire::anyValueFromValueType(ValueType_Unknown, false)), R"({"1000":false})");
    // Both calls throw because anyValueMember finds nothing for the pair: Duration has no member
    // of either kind, and Unknown has no nullable one. criterionStartValue, tested next, answers
    // Duration with an empty AnyValue instead.
    EXPECT_THROW(wire::anyValueFromValueType(ValueType_Duration, false), std::invalid_argument);
    EXPECT_THROW(wire::anyValueFromValueType(ValueType_Unknown, true), std::invalid_argument);
}

TEST(AnyValueTypes, CriterionStartValue)
{
    // Each row is type, nullable flag and expected JSON, where the outer key is the number of the
    // member chosen. Int32 shows the difference: 7 is the plain member holding 0, 8 the wrapper,
    // whose own field 1 holds the 0.
    const std::tuple<ValueType, bool, const char *> rows[] = {
        // A plain member is present at its zero: 0, false and "" are values.
        {ValueType_Int32, false, R"({"7":0})"},
        {ValueType_Boolean, false, R"({"3":false})"},
        {ValueType_String, false, R"({"1":""})"},
        {ValueType_Number, false, R"({"5":0})"},
        {ValueType_Decimal, false, R"({"11":{}})"},
        {ValueType_Code, false, R"({"19":0})"},
        // A nullable attribute starts with the empty wrapper (a well-known one writes its zero).
        {ValueType_Int32, true, R"({"8":{"1":0}})"},
        {ValueType_ObjectKey, true, R"({"24":{}})"},
        {ValueType_Style, true, R"({"32":{}})"},
        // Dates and date-times always carry the nullable member.
        {ValueType_Date, false, R"({"14":{}})"},
        {ValueType_DateTime, false, R"({"16":{}})"},
        {ValueType_DateTime, true, R"({"16":{}})"},
        // No member to start with.
        {ValueType_Duration, false, "{}"},
    };
    for (const auto &[type, nullable, json] : rows)
        EXPECT_EQ(wire::toNumberedJson(wire::criterionStartValue(type, nullable)), json)
            << ValueType_Name(type) << (nullable ? " nullable" : "");
}

TEST(AnyValueTypes, CellsReadAsTheirColumnsType)
{
    // `read` names the member that cellValueMember must pick for the cell, or "none" if the cell
    // counts as unset or does not fit the column.
    struct Row {
        ValueType column;
        AnyValue cell;
        const char *read;
    };
    // Acceptance is not symmetric. Code, Enumeration and CodeList columns take int32 members, but
    // an Int32 column refuses codeValue; a Hierarchy column takes objectKeyValue, but an ObjectKey
    // column refuses hierarchyValue. A Number column takes the plain member and not the nullable
    // one. Loosening one pairing can therefore break the row that checks its reverse.
    const Row rows[] = {
        // Unset whatever the column: unknownValue, or no member at all.
        {ValueType_String, withMember("unknownValue", "true"), "none"},
        {ValueType_Int32, withMember("unknownValue", "true"), "none"},
        {ValueType_ObjectKey, AnyValue(), "none"},
        {ValueType_String, withMember("stringValue"), "stringValue"},
        {ValueType_String, withMember("nStringValue"), "nStringValue"},
        {ValueType_String, withMember("int32Value"), "none"},
        {ValueType_Boolean, withMember("nBooleanValue"), "nBooleanValue"},
        {ValueType_Number, withMember("numberValue"), "numberValue"},
        {ValueType_Number, withMember("nNumberValue"), "none"},
        {ValueType_Int32, withMember("nInt32Value"), "nInt32Value"},
        {ValueType_Int32, withMember("codeValue"), "none"},
        {ValueType_Enumeration, withMember("int32Value"), "int32Value"},
        {ValueType_Code, withMember("nInt32Value"), "nInt32Value"},
        {ValueType_CodeList, withMember("int32Value"), "int32Value"},
        // The members of the rows the client fills itself.
        {ValueType_Code, withMember("codeValue", "7"), "codeValue"},
        {ValueType_Code, withMember("nCodeValue"), "nCodeValue"},
        {ValueType_Enumeration, withMember("enumerationValue"), "enumerationValue"},
        {ValueType_CodeList, withMember("codeListValue"), "codeListValue"},
        {ValueType_CodeList, withMember("nCodeListValue"), "nCodeListValue"},
        {ValueType_Hierarchy, withMember("hierarchyValue", R"({"1":1,"2":3})"), "hierarchyValue"},
        {ValueType_Code, withMember("enumerationValue"), "none"},
        {ValueType_Decimal, withMember("nDecimalValue", R"({"1":{"1":"5","2":1}})"), "nDecimalValue"},
        {ValueType_Date, withMember("dateValue"), "dateValue"},
        {ValueType_Date, withMember("dateTimeValue"), "none"},
        {ValueType_DateTime, withMember("nDateTimeValue", R"({"1":{"1":"0","2":0}})"), "nDateTimeValue"},
        // A wrapper of the package without its value holds no value.
        {ValueType_DateTime, withMember("nDateTimeValue"), "none"},
        {ValueType_ObjectKey, withMember("nObjectKeyValue", R"({"1":{"1":1,"2":4}})"), "nObjectKeyValue"},
        {ValueType_ObjectKey, withMember("objectKeyValue"), "objectKeyValue"},
        {ValueType_ObjectKey, withMember("hierarchyValue"), "none"},
        {ValueType_Hierarchy, withMember("objectKeyValue"), "objectKeyValue"},
        {ValueType_GeographyData, withMember("geographyDataValue"), "geographyDataValue"},
        {ValueType_Style, withMember("styleValue"), "styleValue"},
        {ValueType_Int64, withMember("int64Value"), "none"},
        {ValueType_GeometryData, withMember("geometryDataValue"), "none"},
    };
    // The failure text adds the column type and the cell's JSON, since several rows share a column
    // or a member.
    for (const Row &row : rows)
        EXPECT_EQ(memberName(wire::cellValueMember(row.cell, row.column)), row.read)
            << ValueType_Name(row.column) << " " << wire::toNumberedJson(row.cell);

    // The hierarchy cell gives its key.
    const AnyValue node = withMember("hierarchyValue", R"({"1":1,"2":3})");
    // The result is a field descriptor and not a value, so the caller reads the cell through
    // reflection with it.
    const auto *member = wire::cellValueMember(node, ValueType_Hierarchy);
    // This has to stop the test, because GetMessage below needs a real descriptor.
    ASSERT_NE(member, nullptr);
    // GetMessage returns a reference into node, which therefore has to outlive its use. The key
    // must come out exactly as it went in.
    EXPECT_EQ(wire::toNumberedJson(node.GetReflection()->GetMessage(node, member)), R"({"1":1,"2":3})");
}

} // namespace
