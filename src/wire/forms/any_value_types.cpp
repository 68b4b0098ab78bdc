/*
 * Maps between value types and the members of AnyValue's oneof. One direction reads which member
 * is set and names its type; the other finds a member by a name built from the enumerator, and the
 * functions that make new values set that member to its default. Cells are read more loosely: each
 * column type has a list of members it accepts, and cellValueMember answers with the one that is
 * set. The descriptor tables are built on first use and shared by later calls.
 */
#include "wire/forms/any_value_types.h"

#include <array>
#include <cctype>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wire {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using miravolt_api::AnyValue;
using miravolt_api::ValueType;

constexpr std::string_view kPrefix = "ValueType_";

// Gives null for a name that AnyValue does not have. anyValueMember relies on this for types
// without a member; in a list of cellMembers a null entry would match no cell.
const FieldDescriptor *memberNamed(const std::string &name)
{
    return AnyValue::descriptor()->FindFieldByName(name);
}

// The members of the cells of one column type, read in this order.
std::vector<const FieldDescriptor *> members(std::initializer_list<const char *> names)
{
    std::vector<const FieldDescriptor *> out;
    for (const char *name : names)
        out.push_back(memberNamed(name));
    return out;
}

// The first call builds all the lists, whatever the column. They are handed out by reference and
// stay valid for the rest of the program.
const std::vector<const FieldDescriptor *> &cellMembers(ValueType column)
{
    using namespace miravolt_api;
    static const std::vector<const FieldDescriptor *> none;
    static const auto string = members({"stringValue", "nStringValue"});
    static const auto boolean = members({"booleanValue", "nBooleanValue"});
    static const auto number = members({"numberValue"});
    static const auto int32 = members({"int32Value", "nInt32Value"});
    // Code, enumeration, code-list and hierarchy columns: the server fills the members listed
    // first; the rows the client fills itself (objects kept offline) carry the type's own.
    static const auto enumeration = members({"int32Value", "nInt32Value", "enumerationValue", "nEnumerationValue"});
    // A code cell may thus hold 7 in int32Value or a code in codeValue. Both count as values of
    // the column, and the member that cellValueMember returns tells the caller which one to read.
    static const auto code = members({"int32Value", "nInt32Value", "codeValue", "nCodeValue"});
    static const auto codeList = members({"int32Value", "nInt32Value", "codeListValue", "nCodeListValue"});
    static const auto decimal = members({"decimalValue", "nDecimalValue"});
    static const auto date = members({"dateValue", "nDateValue"});
    static const auto dateTime = members({"dateTimeValue", "nDateTimeValue"});
    static const auto objectKey = members({"nObjectKeyValue", "objectKeyValue"});
    static const auto hierarchy = members({"nObjectKeyValue", "objectKeyValue", "hierarchyValue", "nHierarchyValue"});
    static const auto geography = members({"nGeographyDataValue", "geographyDataValue"});
    static const auto style = members({"styleValue"});
    switch (column) {
    case ValueType_String: return string;
    case ValueType_Boolean: return boolean;
    case ValueType_Number: return number;
    case ValueType_Int32: return int32;
    case ValueType_Enumeration: return enumeration;
    case ValueType_Code: return code;
    case ValueType_CodeList: return codeList;
    case ValueType_Decimal: return decimal;
    case ValueType_Date: return date;
    case ValueType_DateTime: return dateTime;
    case ValueType_ObjectKey: return objectKey;
    case ValueType_Hierarchy: return hierarchy;
    case ValueType_GeographyData: return geography;
    case ValueType_Style: return style;
    // A column type without a case gets the empty list, so cellValueMember reads each of its cells
    // as unset.
    default: return none;
    }
}

// The package's own nullable wrappers, whose `value` has presence: without it they stand
// for a value that is not set. (The well-known wrappers always hold their value.)
bool isEmptyOwnWrapper(const google::protobuf::Message &message)
{
    // A generated message type has a single descriptor, so comparing pointers identifies the type.
    // Any other message counts as not empty.
    const Descriptor *type = message.GetDescriptor();
    if (type != miravolt_api::TimestampValue::descriptor() && type != miravolt_api::DecimalValue::descriptor()
        && type != miravolt_api::ObjectKeyValue::descriptor() && type != miravolt_api::GeographyDataValue::descriptor()
        && type != miravolt_api::GeometryDataValue::descriptor())
        return false;
    // Field number 1 has to be `value` in all five wrapper types. Presence decides, not content: a
    // value explicitly set to its default still counts as set.
    return !message.GetReflection()->HasField(message, type->FindFieldByNumber(1));
}

// Setting a oneof member selects it even when the value is its default, and drops the member set
// before. `member` must be a field of AnyValue and not null.
void setToDefault(AnyValue &value, const FieldDescriptor *member)
{
    const auto *reflection = value.GetReflection();
    switch (member->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: reflection->SetInt32(&value, member, 0); break;
    case FieldDescriptor::CPPTYPE_INT64: reflection->SetInt64(&value, member, 0); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: reflection->SetDouble(&value, member, 0); break;
    case FieldDescriptor::CPPTYPE_BOOL: reflection->SetBool(&value, member, false); break;
    case FieldDescriptor::CPPTYPE_STRING: reflection->SetString(&value, member, std::string()); break;
    // Asking for the mutable message is enough to select the member; the message itself stays
    // empty.
    case FieldDescriptor::CPPTYPE_MESSAGE: reflection->MutableMessage(&value, member); break;
    default: break; // AnyValue has no members of other types
    }
}

} // namespace

// The result rests on which member is set, not on its content, so an empty wrapper still names its
// type. A member newly added to AnyValue gives ValueType_Unknown until it has a case here.
ValueType anyValueToValueType(const AnyValue &value, ValueType valueType)
{
    using namespace miravolt_api;
    switch (value.AnyvalueOneof_case()) {
    case AnyValue::kStringValue:
    case AnyValue::kNStringValue: return ValueType_String;
    case AnyValue::kBooleanValue:
    case AnyValue::kNBooleanValue: return ValueType_Boolean;
    case AnyValue::kNumberValue:
    case AnyValue::kNNumberValue: return ValueType_Number;
    case AnyValue::kInt32Value:
    case AnyValue::kNInt32Value: return ValueType_Int32;
    case AnyValue::kInt64Value:
    case AnyValue::kNInt64Value: return ValueType_Int64;
    case AnyValue::kDecimalValue:
    case AnyValue::kNDecimalValue: return ValueType_Decimal;
    case AnyValue::kDateValue:
    case AnyValue::kNDateValue: return ValueType_Date;
    case AnyValue::kDateTimeValue:
    case AnyValue::kNDateTimeValue: return ValueType_DateTime;
    case AnyValue::kCodeValue:
    case AnyValue::kNCodeValue: return ValueType_Code;
    case AnyValue::kHierarchyValue:
    case AnyValue::kNHierarchyValue: return ValueType_Hierarchy;
    case AnyValue::kObjectKeyValue:
    case AnyValue::kNObjectKeyValue: return ValueType_ObjectKey;
    case AnyValue::kEnumerationValue:
    case AnyValue::kNEnumerationValue: return ValueType_Enumeration;
    case AnyValue::kGeographyDataValue:
    case AnyValue::kNGeographyDataValue: return ValueType_GeographyData;
    case AnyValue::kStyleValue: return ValueType_Style;
    case AnyValue::kCodeListValue:
    case AnyValue::kNCodeListValue: return ValueType_CodeList;
    // One list member serves both types, so the value alone cannot tell them apart and the
    // caller's expectation decides.
    case AnyValue::kDateTimeListValue: return valueType == ValueType_Date ? ValueType_Date : ValueType_DateTime;
    case AnyValue::kIntListValue: return ValueType_Int32;
    case AnyValue::kInt64ListValue: return ValueType_Int64;
    default: return ValueType_Unknown;
    }
}

const FieldDescriptor *anyValueMember(ValueType type, bool nullable)
{
    // Built once: index 0 plain, 1 nullable, per member of ValueType.
    static const auto table = [] {
        // Rows carry the enumerator's number instead of being indexed by it, so gaps in the
        // numbering do not matter. A type without a matching field keeps its row, with null in it.
        std::vector<std::pair<int, std::array<const FieldDescriptor *, 2>>> rows;
        const auto *enumeration = miravolt_api::ValueType_descriptor();
        for (int i = 0; i < enumeration->value_count(); ++i) {
            const auto *member = enumeration->value(i);
            // For example, ValueType_DateTime loses its 10 characters of prefix and leaves
            // "DateTime", which makes "dateTimeValue" and "nDateTimeValue". This relies on every
            // enumerator carrying the prefix.
            std::string name = member->name().substr(kPrefix.size());
            const bool style = member->number() == miravolt_api::ValueType_Style;
            std::string plain = name + "Value";
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            plain[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
            const FieldDescriptor *plainMember = memberNamed(plain);
            // Styles have no nullable member; styleValue serves both ways.
            const FieldDescriptor *nullableMember = style ? plainMember : memberNamed("n" + name + "Value");
            rows.push_back({member->number(), {plainMember, nullableMember}});
        }
        return rows;
    }();
    for (const auto &[number, row] : table) {
        if (number == type)
            return row[nullable ? 1 : 0];
    }
    // Reached for a number that the enumeration does not define; a known type without a member
    // returns the null stored in its row.
    return nullptr;
}

AnyValue anyValueFromValueType(ValueType type, bool nullable)
{
    const FieldDescriptor *member = anyValueMember(type, nullable);
    // For ValueType_Unknown with `nullable`, the name sought is "nUnknownValue", which does not
    // exist, so this throws; without `nullable` the same type gives unknownValue.
    if (!member)
        throw std::invalid_argument("AnyValue has no " + std::string(nullable ? "nullable " : "") + "member for "
                                    + miravolt_api::ValueType_Name(type));
    AnyValue value;
    setToDefault(value, member);
    return value;
}

AnyValue criterionStartValue(ValueType type, bool nullable)
{
    if (type == miravolt_api::ValueType_Date || type == miravolt_api::ValueType_DateTime)
        nullable = true;
    const FieldDescriptor *member = anyValueMember(type, nullable);
    // Unlike anyValueFromValueType, a type without a member does not throw here. The value stays
    // without a member, which conditionToSend takes for a missing start.
    AnyValue value;
    if (member)
        setToDefault(value, member);
    return value;
}

const FieldDescriptor *cellValueMember(const AnyValue &cell, ValueType column)
{
    if (cell.AnyvalueOneof_case() == AnyValue::ANYVALUEONEOF_NOT_SET
        || cell.AnyvalueOneof_case() == AnyValue::kUnknownValue)
        return nullptr; // unknownValue false holds no value either
    // The oneof case is the field number of the member that is set. A field has one descriptor, so
    // comparing pointers in the loop is enough.
    const FieldDescriptor *set = AnyValue::descriptor()->FindFieldByNumber(cell.AnyvalueOneof_case());
    for (const FieldDescriptor *member : cellMembers(column)) {
        if (member != set)
            continue;
        // A matching member can still be unset if it is an empty wrapper. A scalar needs no such
        // test: int32Value 0 in an Int32 column is a value, and its member is returned.
        if (member->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
            && isEmptyOwnWrapper(cell.GetReflection()->GetMessage(cell, member)))
            return nullptr;
        return member;
    }
    // The cell carries a member that the column does not accept, such as stringValue in a Date
    // column.
    return nullptr;
}

} // namespace wire
