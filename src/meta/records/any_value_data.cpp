/*
 * Packs raw record data into the one member of an AnyValue that a value type calls for. The type
 * picks the branch, and the branch looks at which alternative the variant holds before it writes,
 * so data of the wrong kind ends in an exception. Integer branches share one narrowing helper and
 * message branches one casting helper, and all mismatches meet in the same error function. The
 * overloads at the end wrap a bare time stamp, integer or text in its message form.
 */
#include "meta/records/any_value_data.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <limits>
#include <stdexcept>

namespace meta {

namespace {

using miravolt_api::ValueType;

// Being noreturn, this lets the helpers below end on a call to it without a return statement, and
// the message quotes the offending data as text.
[[noreturn]] void typeError(ValueType type, const char *wanted, const ProtoData &data)
{
    throw std::invalid_argument(std::string("type error: ") + miravolt_api::ValueType_Name(type) + " takes " + wanted +
                                ", not '" + protoDataText(data) + "'");
}

std::int32_t int32Data(ValueType type, const ProtoData &data)
{
    if (const auto *i = std::get_if<std::int32_t>(&data))
        return *i;
    // A 64-bit integer is taken only when it fits: 2147483647 passes, while 2147483648 falls
    // through to the error and is not wrapped to a negative number.
    if (const auto *i = std::get_if<std::int64_t>(&data);
        i && *i >= std::numeric_limits<std::int32_t>::min() && *i <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(*i);
    // An enum member counts as its number for Enumeration alone; the same member given for Code or
    // CodeList reaches the error.
    if (const auto *member = std::get_if<WireEnumValue>(&data); member && type == miravolt_api::ValueType_Enumeration)
        return member->number();
    typeError(type, "a 32-bit integer", data);
}

// The reference points into the caller's data, so it holds only as long as that does; the branches
// below copy from it at once. A null pointer from messageOf fails the cast just as a message of
// another class does, so both end in the error.
template <typename M>
const M &messageData(ValueType type, const ProtoData &data)
{
    if (const auto *message = dynamic_cast<const M *>(messageOf(data)))
        return *message;
    typeError(type, ("a " + M::descriptor()->name()).c_str(), data);
}

} // namespace

miravolt_api::AnyValue valueTypeToAnyValueWithData(ValueType type, const ProtoData &data)
{
    miravolt_api::AnyValue any;
    // Tested before the type, so absent data for a String gives unknownvalue and never meets the
    // type checks.
    if (std::holds_alternative<std::monostate>(data)) {
        any.set_unknownvalue(true);
        return any;
    }
    switch (type) {
    case miravolt_api::ValueType_String:
        if (const auto *text = std::get_if<std::string>(&data))
            any.set_stringvalue(*text);
        else
            typeError(type, "a text", data);
        break;
    case miravolt_api::ValueType_Int32:
        any.set_int32value(int32Data(type, data));
        break;
    case miravolt_api::ValueType_Code:
        any.set_codevalue(int32Data(type, data));
        break;
    case miravolt_api::ValueType_Enumeration:
        any.set_enumerationvalue(int32Data(type, data));
        break;
    case miravolt_api::ValueType_CodeList:
        any.set_codelistvalue(int32Data(type, data));
        break;
    // A 32-bit integer widens without loss, so both widths are accepted and no range test is
    // needed. Enum members are refused here.
    case miravolt_api::ValueType_Int64:
        if (const auto *i = std::get_if<std::int64_t>(&data))
            any.set_int64value(*i);
        else if (const auto *j = std::get_if<std::int32_t>(&data))
            any.set_int64value(*j);
        else
            typeError(type, "an integer", data);
        break;
    case miravolt_api::ValueType_Boolean:
        if (const auto *b = std::get_if<bool>(&data))
            any.set_booleanvalue(*b);
        else
            typeError(type, "a boolean", data);
        break;
    // Integers are not converted: 5 held as an int32 throws, 5.0 held as a double is stored.
    case miravolt_api::ValueType_Number:
        if (const auto *d = std::get_if<double>(&data))
            any.set_numbervalue(*d);
        else
            typeError(type, "a double", data);
        break;
    // The same message class serves Hierarchy and ObjectKey, as Timestamp does for Date and
    // DateTime; only the member written tells a reader which type was meant.
    case miravolt_api::ValueType_Hierarchy:
        *any.mutable_hierarchyvalue() = messageData<miravolt_api::ObjectKey>(type, data);
        break;
    case miravolt_api::ValueType_ObjectKey:
        *any.mutable_objectkeyvalue() = messageData<miravolt_api::ObjectKey>(type, data);
        break;
    case miravolt_api::ValueType_Date:
        *any.mutable_datevalue() = messageData<google::protobuf::Timestamp>(type, data);
        break;
    case miravolt_api::ValueType_DateTime:
        *any.mutable_datetimevalue() = messageData<google::protobuf::Timestamp>(type, data);
        break;
    case miravolt_api::ValueType_Decimal:
        *any.mutable_decimalvalue() = messageData<miravolt_api::Decimal>(type, data);
        break;
    case miravolt_api::ValueType_Style:
        *any.mutable_stylevalue() = messageData<miravolt_api::Style>(type, data);
        break;
    case miravolt_api::ValueType_GeographyData:
        *any.mutable_geographydatavalue() = messageData<miravolt_api::GeographyData>(type, data);
        break;
    case miravolt_api::ValueType_GeometryData:
        *any.mutable_geometrydatavalue() = messageData<miravolt_api::GeometryData>(type, data);
        break;
    // The data is dropped unchecked here, so these types cannot raise a type error.
    default:
        any.set_unknownvalue(true);
        break;
    }
    return any;
}

miravolt_api::TimestampValue toValue(const google::protobuf::Timestamp &timestamp)
{
    miravolt_api::TimestampValue value;
    *value.mutable_value() = timestamp;
    return value;
}

google::protobuf::Int32Value toValue(std::int32_t value)
{
    google::protobuf::Int32Value wrapper;
    wrapper.set_value(value);
    return wrapper;
}

google::protobuf::StringValue toValue(const std::string &text)
{
    google::protobuf::StringValue wrapper;
    wrapper.set_value(text);
    return wrapper;
}

} // namespace meta
