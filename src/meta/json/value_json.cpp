/*
 * Converts typed values, records and field maps to JSON and back. Writing takes a value's loose
 * payload and visits it by kind; records go through their field maps, which call back into
 * valueToJson, so nesting is recursive. Reading first tries the object-value factory filed under
 * "runtimeType", then falls back to an empty value of the "valueType" that coerces the decoded
 * payload. The factories sit in one process-wide list without a lock and must be filed before
 * values that depend on them are read.
 */
#include "meta/json/value_json.h"

#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/json/message_json.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/results/stack_trace.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/bad_value.h"
#include "meta/values/boolean_value.h"
#include "meta/values/code_list_value.h"
#include "meta/values/code_value.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/extension_configuration_value.h"
#include "meta/values/form_config_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/key_value.h"
#include "meta/values/number_value.h"
#include "meta/values/string_value.h"
#include "meta/values/style_value.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "meta/results/exception_text.h"

#include <google/protobuf/timestamp.pb.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace meta {

namespace {

using Json = nlohmann::ordered_json;
using miravolt_api::ValueType;

// Pairs a factory with the short name, without package, of the message it makes. That name is the
// key, so two messages with the same short name would share one entry.
struct FiledFactory {
    std::string name;
    ObjectValueFactory factory;
};

std::vector<FiledFactory> &objectValueFactories()
{
    static std::vector<FiledFactory> factories;
    return factories;
}

// The pointer leads into the vector, so it is good only until the next registration or clearing.
const ObjectValueFactory *factoryFor(const std::string &name)
{
    const auto &factories = objectValueFactories();
    const auto found = std::find_if(factories.begin(), factories.end(), [&](const FiledFactory &f) { return f.name == name; });
    return found == factories.end() ? nullptr : &found->factory;
}

Json payloadToJson(const LooseValue &payload);

// The overload chosen by std::visit decides the JSON form of each payload kind; absent messages
// and empty payloads become null.
struct PayloadWriter {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(bool value) const { return value; }
    Json operator()(std::int64_t value) const { return value; }
    Json operator()(double value) const { return value; }
    Json operator()(const std::string &value) const { return value; }
    // Written as text, so the digits do not pass through a double.
    Json operator()(const ExactDecimal &value) const { return value.toPlainString(); }
    Json operator()(const QDateTime &value) const { return value.toString(Qt::ISODateWithMs).toStdString(); }
    // The number, not the name, so renaming an enum constant leaves stored JSON readable.
    Json operator()(const WireEnumValue &value) const { return value.number(); }
    Json operator()(const WireMessage &value) const { return value ? messageToJson(*value) : Json(nullptr); }
    Json operator()(const HashMapPayload &map) const
    {
        Json json = Json::object();
        for (const auto &[key, stamp] : map)
            json[key] = stamp ? messageToJson(*stamp) : Json(nullptr);
        return json;
    }
    Json operator()(const RecordFieldMap &fields) const { return recordFieldMapToJson(fields); }
};

Json payloadToJson(const LooseValue &payload)
{
    return std::visit(PayloadWriter{}, payload);
}

// A read-only message of type M from its message JSON form.
template <typename M>
LooseValue decodeMessage(const Json &raw)
{
    auto message = std::make_shared<M>();
    // Throws for anything but an object, null included; valueFromJson then settles for the empty
    // value.
    mergeMessageFromJson(raw, *message);
    return WireMessage(std::shared_ptr<const M>(std::move(message)));
}

LooseValue decodeText(const Json &raw)
{
    if (!raw.is_string())
        throw std::invalid_argument("not a text: " + raw.dump());
    return raw.get<std::string>();
}

LooseValue decodeBoolean(const Json &raw)
{
    if (!raw.is_boolean())
        throw std::invalid_argument("not a boolean: " + raw.dump());
    return raw.get<bool>();
}

// Any JSON number: a whole number written without fraction (as other writers store 5.0) is
// the same double. The value's own coercion rounds it.
LooseValue decodeNumber(const Json &raw)
{
    if (!raw.is_number())
        throw std::invalid_argument("not a number: " + raw.dump());
    return raw.get<double>();
}

// A Decimal in its message JSON form, or a bare JSON number read exactly from its digits
// (none when it does not fit a Decimal).
LooseValue decodeDecimal(const Json &raw)
{
    // The JSON library keeps non-negative parsed integers as unsigned, so the upper bound has to
    // be tested before the conversion: 9223372036854775808 is one too large, would turn negative,
    // and goes on as text instead. A fraction such as 0.1 also becomes text, "0.1", while anything
    // that is not a number is read as a Decimal message.
    if (raw.is_number_integer() && !(raw.is_number_unsigned() && raw.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return raw.get<std::int64_t>();
    if (raw.is_number())
        return raw.dump();
    return decodeMessage<miravolt_api::Decimal>(raw);
}

LooseValue decodeInteger(const Json &raw)
{
    // The same bound as in decodeDecimal, but here a larger number is an error. So is 5.0, which
    // the JSON library holds as a floating-point number.
    if (raw.is_number_integer() && !(raw.is_number_unsigned() && raw.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return raw.get<std::int64_t>();
    throw std::invalid_argument("not an integer: " + raw.dump());
}

using Decoder = LooseValue (*)(const Json &);

// Null means that the type has no decoder, and valueFromJson then returns the empty value
// unchanged. Attribute sets and form configurations, for example, get their content through a
// factory alone.
Decoder decoderFor(ValueType type)
{
    switch (type) {
    case miravolt_api::ValueType_String:
        return decodeText;
    case miravolt_api::ValueType_Boolean:
        return decodeBoolean;
    case miravolt_api::ValueType_Number:
        return decodeNumber;
    case miravolt_api::ValueType_Int32:
    case miravolt_api::ValueType_Int64:
    case miravolt_api::ValueType_Code:
    case miravolt_api::ValueType_CodeList:
    case miravolt_api::ValueType_Enumeration:
        return decodeInteger;
    case miravolt_api::ValueType_Decimal:
        return decodeDecimal;
    case miravolt_api::ValueType_Date:
    case miravolt_api::ValueType_DateTime:
        return decodeMessage<google::protobuf::Timestamp>;
    case miravolt_api::ValueType_Hierarchy:
    case miravolt_api::ValueType_ObjectKey:
        return decodeMessage<miravolt_api::ObjectKey>;
    case miravolt_api::ValueType_GeographyData:
        return decodeMessage<miravolt_api::GeographyData>;
    case miravolt_api::ValueType_Style:
        return decodeMessage<miravolt_api::Style>;
    default:
        return nullptr;
    }
}

} // namespace

Json valueToJson(const Value &value)
{
    // Records come first because their JSON has another shape, with a "key" and no "runtimeType".
    if (const auto *record = dynamic_cast<const RecordValue *>(&value))
        return recordValueToJson(*record);
    const LooseValue payload = value.loosePayload();
    Json json = Json::object();
    // Lets valueFromJson find the factory again. The name is written whether or not a factory is
    // filed for it; when none is, the reader goes by "valueType".
    if (const auto *message = std::get_if<WireMessage>(&payload); message && *message)
        json["runtimeType"] = (*message)->GetDescriptor()->name();
    json["valueType"] = static_cast<int>(value.valueType());
    json["value"] = payloadToJson(payload);
    return json;
}

Json recordValueToJson(const RecordValue &value)
{
    Json json = Json::object();
    json["valueType"] = static_cast<int>(value.valueType());
    // Null stands for a record without a field map; recordValueFromJson takes nothing but an
    // object here.
    json["value"] = value.value() ? recordFieldMapToJson(*value.value()) : Json(nullptr);
    json["key"] = value.key();
    return json;
}

Json recordFieldMapToJson(const RecordFieldMap &fields)
{
    Json json = Json::object();
    // A name without a value is written as null, which recordFieldMapFromJson skips, so it does
    // not survive a round trip.
    for (const auto &[name, value] : fields.entries())
        json[name] = value ? valueToJson(*value) : Json(nullptr);
    return json;
}

ValueType valueTypeOfJson(const Json &json)
{
    const auto member = json.find("valueType");
    if (member == json.end() || !member->is_number_integer())
        return miravolt_api::ValueType_Unknown;
    // Tested before narrowing to int: 4294967297 would otherwise typically wrap to 1 and could
    // pass for a real type. Signed and unsigned numbers are compared separately because the JSON
    // library stores them differently.
    if (member->is_number_unsigned() ? member->get<std::uint64_t>() > std::uint64_t(INT32_MAX)
                                     : (member->get<std::int64_t>() < INT32_MIN || member->get<std::int64_t>() > INT32_MAX))
        return miravolt_api::ValueType_Unknown;
    const int number = member->get<int>();
    return miravolt_api::ValueType_IsValid(number) ? static_cast<ValueType>(number) : miravolt_api::ValueType_Unknown;
}

// Two routes with different failure rules. Under a known "runtimeType" a malformed payload throws,
// whereas on the "valueType" route a payload that does not decode gives the empty value. `wanted`
// restricts the first route alone; null accepts whichever type the factory makes.
ValuePtr valueFromJson(const Json &json, const google::protobuf::Descriptor *wanted)
{
    if (!json.is_object())
        throw std::invalid_argument("value JSON is not a JSON object: " + json.dump());
    const ValueType type = valueTypeOfJson(json);
    // Static so that `raw` can refer to it; a missing "value" is thus read like an explicit null.
    static const Json null;
    const auto member = json.find("value");
    const Json &raw = member == json.end() ? null : *member;

    if (const auto runtimeType = json.find("runtimeType"); runtimeType != json.end() && runtimeType->is_string()) {
        if (const ObjectValueFactory *factory = factoryFor(runtimeType->get_ref<const std::string &>())) {
            if (!raw.is_object())
                throw std::invalid_argument("the \"value\" of a " + runtimeType->get<std::string>()
                    + " is not a JSON object: " + raw.dump());
            std::shared_ptr<const ObjectValue> value = (*factory)(raw);
            // Descriptors are compared by address. A value of another type than the wanted one is
            // dropped, and reading goes on by "valueType".
            if (value && (!wanted || value->type() == wanted))
                return value;
        }
    }

    // Serves both as the object that coerces the payload to its own type and as the result when
    // that fails: a boolean whose "value" is "yes" makes decodeBoolean throw and comes back as
    // false.
    ValuePtr empty = makeValue(type);
    const Decoder decode = decoderFor(type);
    if (!decode)
        return empty;
    try {
        return empty->coerceOrNull(decode(raw));
    } catch (const std::exception &) {
        return empty;
    }
}

// Stricter than valueFromJson: a missing or wrongly typed "key" or "value" throws. Unreadable
// fields inside the map do not, since recordFieldMapFromJson leaves them out.
std::shared_ptr<const RecordValue> recordValueFromJson(const Json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("record value JSON is not a JSON object: " + json.dump());
    const auto key = json.find("key");
    if (key == json.end() || !key->is_string())
        throw std::invalid_argument("the \"key\" of a record value is not a text");
    const auto value = json.find("value");
    if (value == json.end() || !value->is_object())
        throw std::invalid_argument("the \"value\" of a record value is not a JSON object");
    return std::make_shared<const RecordValue>(recordFieldMapFromJson(*value), key->get<std::string>());
}

// Recognises a record by its shape, as "valueType" does not settle it: no "runtimeType", an absent
// or unknown type, a text "key" and an object "value". Everything else, non-objects included, goes
// to valueFromJson.
ValuePtr fieldValueFromJson(const Json &json)
{
    if (json.is_object() && !json.contains("runtimeType") && valueTypeOfJson(json) == miravolt_api::ValueType_Unknown) {
        const auto key = json.find("key");
        const auto value = json.find("value");
        if (key != json.end() && key->is_string() && value != json.end() && value->is_object())
            return recordValueFromJson(json);
    }
    return valueFromJson(json);
}

RecordFieldMap recordFieldMapFromJson(const Json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("field map JSON is not a JSON object: " + json.dump());
    std::vector<RecordFieldMap::Entry> entries;
    entries.reserve(json.size());
    for (const auto &[name, member] : json.items()) {
        if (member.is_null())
            continue;
        // Each field is guarded separately, so one that fails is logged and left out while the
        // others are kept. The value is read before emplace_back runs, so a failure adds no
        // half-made entry. With nested records the innermost map drops the field and the outer
        // record stays.
        try {
            entries.emplace_back(name, fieldValueFromJson(member));
        } catch (...) {
            const std::optional<StackTrace> trace = StackTrace::current();
            // encodeOrReport is used because a plain dump throws on invalid UTF-8, and an
            // exception leaving this handler would lose the whole map.
            consolePrint("failed to unpack Value '" + name + "' from json = " + encodeOrReport(json) + ", err: "
                + exceptionText(std::current_exception()) + "\n  trace:" + (trace ? trace->text() : std::string()));
        }
    }
    return RecordFieldMap(std::move(entries));
}

// Gives an object for each type, an unsupported one becoming a BadValue that carries the reason,
// so valueFromJson can use the result without a null test.
ValuePtr makeValue(ValueType type)
{
    using namespace miravolt_api;
    switch (type) {
    case ValueType_String:
        return std::make_shared<const StringValue>(std::string());
    case ValueType_Hierarchy:
        return std::make_shared<const HierarchyValue>();
    case ValueType_Boolean:
        return std::make_shared<const BooleanValue>(false);
    case ValueType_Number:
        return std::make_shared<const NumberValue>();
    case ValueType_Code:
        return std::make_shared<const CodeValue>(0);
    case ValueType_Int32:
    case ValueType_Int64:
        return std::make_shared<const IntegerValue>(std::nullopt, ValueType_Int32);
    case ValueType_Decimal:
        return std::make_shared<const DecimalValue>();
    case ValueType_Date:
        return std::make_shared<const DateValue>();
    case ValueType_DateTime:
        return std::make_shared<const DateTimeValue>();
    case ValueType_ObjectKey:
        return std::make_shared<const KeyValue>();
    case ValueType_Enumeration:
        return std::make_shared<const EnumerationValue>(0);
    case ValueType_GeographyData:
        return std::make_shared<const GeographyDataValue>();
    case ValueType_Style:
        return std::make_shared<const StyleValue>();
    case ValueType_CodeList:
        return std::make_shared<const CodeListValue>(0);
    case ValueType_AttributeSet:
        return std::make_shared<const AttributeSetValue>();
    case ValueType_FormConfig:
        return std::make_shared<const FormConfigValue>();
    case ValueType_ExtensionConfiguration:
        return std::make_shared<const ExtensionConfigurationValue>();
    case ValueType_HashMap:
        return std::make_shared<const HashMapValue>();
    default:
        return std::make_shared<const BadValue>("Value for " + ValueType_Name(type) + " is not supported");
    }
}

void registerObjectValueFactory(ObjectValueFactory factory)
{
    // The factory is run once on an empty object to learn its message name, so it has to accept
    // {}. If it throws, nothing has been filed.
    const std::shared_ptr<const ObjectValue> sample = factory(Json::object());
    if (!sample || !sample->type())
        throw std::invalid_argument("an object value factory made no value of a message type");
    const std::string name = sample->type()->name();
    auto &factories = objectValueFactories();
    const auto found = std::find_if(factories.begin(), factories.end(), [&](const FiledFactory &f) { return f.name == name; });
    // Replacing in place keeps the position in the list and prevents a second entry for the name.
    if (found != factories.end())
        found->factory = std::move(factory);
    else
        factories.push_back({name, std::move(factory)});
}

std::vector<std::string> objectValueFactoryNames()
{
    std::vector<std::string> names;
    for (const FiledFactory &filed : objectValueFactories())
        names.push_back(filed.name);
    return names;
}

void clearObjectValueFactories()
{
    // Afterwards, JSON with a "runtimeType" is read by its "valueType" until factories are filed
    // again.
    objectValueFactories().clear();
}

std::string encodeOrReport(const Json &json)
{
    try {
        // Strict handling throws on text that is not valid UTF-8. The fallback replaces the bad
        // bytes and puts "?" in front, which marks the output as altered and keeps it from parsing
        // as JSON.
        return json.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (...) {
        sendNotification(UnknownErrorNotification::of(
            std::make_shared<const Err>(Err::coerce(std::current_exception(), StackTrace::current()))));
        return "?" + json.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace meta
