/*
 * Reads one field's value out of a wire message and turns it into a typed value.
 * getValueFromMessage chooses the source, an accessor or a path looked up with
 * protoValueForTagName, and hands the raw data to createValueGivenFieldInfo, which builds object
 * keys and coerces the rest. A path that the message itself does not have is tried again, by
 * recursion, in the nested messages named by inheritFromPaths. A missing path or member comes back
 * as a BadValue with a text, while a failed coercion is seen through a flag kept outside these
 * functions, which has to be read and reset right after the coercion.
 */
#include "meta/records/field_value_reader.h"

#include "meta/log/console.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/proto_path.h"
#include "meta/results/stack_trace.h"
#include "meta/json/value_json.h"
#include "meta/values/bad_value.h"
#include "meta/values/object_value.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/wrappers.pb.h>

namespace meta {

namespace {

using google::protobuf::Message;

bool isKeyType(miravolt_api::ValueType type)
{
    // Values of both types are built from an ObjectKey, so raw ids and texts have to be wrapped
    // before coercion.
    return type == miravolt_api::ValueType_Hierarchy || type == miravolt_api::ValueType_ObjectKey;
}

// The number a 64-bit integer or a numeric wrapper holds; none for any other data.
std::optional<ProtoData> numberOf(const ProtoData &value)
{
    // Unsigned members arrive here as well, because readField widens them to 64 bits.
    if (std::holds_alternative<std::int64_t>(value))
        return value;
    const Message *message = messageOf(value);
    if (!message)
        return std::nullopt;
    if (const auto *i = dynamic_cast<const google::protobuf::Int32Value *>(message))
        return ProtoData(i->value());
    if (const auto *d = dynamic_cast<const google::protobuf::DoubleValue *>(message))
        return ProtoData(d->value());
    // The inner Decimal is copied into a message of its own, so the result does not depend on how
    // long the wrapper lives.
    if (const auto *d = dynamic_cast<const miravolt_api::DecimalValue *>(message))
        return ProtoData(std::shared_ptr<const Message>(std::make_shared<const miravolt_api::Decimal>(d->value())));
    if (dynamic_cast<const miravolt_api::Decimal *>(message))
        return value;
    // Texts, booleans and their wrappers end here, so the caller passes their defaults on
    // unchanged when the member is unset.
    return std::nullopt;
}

// The type of the key a key field holds: the object it refers to, or for the object's own
// key (a primary key that refers to nothing) the object's own type.
miravolt_api::ObjectType keyObjectType(const Field &field)
{
    const auto object = field.objectAttribute();
    if (!object)
        return miravolt_api::ObjectType_None;
    // The foreign type is tested first: a primary key that also refers to another object takes the
    // type of that object, not its own.
    if (object->foreignObjectType() == miravolt_api::ObjectType_None && object->metadata().primaryKey)
        return object->objectType();
    return object->foreignObjectType();
}

ValuePtr badValue(std::string text)
{
    return std::make_shared<const BadValue>(std::move(text));
}

} // namespace

std::vector<std::string> inheritFromPaths(const Message &)
{
    return {"Record"};
}

ProtoData protoDataFromAny(const std::any &value)
{
    // any_cast matches the exact held type and its pointer form gives null on a mismatch instead
    // of throwing. A shared pointer to a concrete message type therefore matches none of these
    // tests and ends as none; accessors have to hand out a pointer to const Message.
    if (const auto *data = std::any_cast<ProtoData>(&value))
        return *data;
    if (const auto *b = std::any_cast<bool>(&value))
        return *b;
    if (const auto *i = std::any_cast<std::int32_t>(&value))
        return *i;
    if (const auto *i = std::any_cast<std::int64_t>(&value))
        return *i;
    if (const auto *d = std::any_cast<double>(&value))
        return *d;
    if (const auto *s = std::any_cast<std::string>(&value))
        return *s;
    if (const auto *key = std::any_cast<miravolt_api::ObjectKey>(&value))
        return *key;
    if (const auto *message = std::any_cast<std::shared_ptr<const Message>>(&value))
        return *message;
    return std::monostate();
}

ValuePtr createValueGivenFieldInfo(const ProtoData &raw, const Field &field)
{
    const miravolt_api::ValueType type = field.valueType();
    // The empty value of the field's type serves as the prototype whose coerceOrNull converts the
    // data.
    const ValuePtr empty = makeValue(type);
    ProtoData converted = raw;
    // None is left out, so an absent reference is coerced from none instead of becoming a key
    // without a value.
    if (isKeyType(type) && !std::holds_alternative<std::monostate>(raw)) {
        const auto object = field.objectAttribute();
        miravolt_api::ObjectKey key;
        key.set_objecttype(keyObjectType(field));
        // Null for plain data; the dynamic_casts below then give null too and the chain moves on
        // to the text test.
        const Message *message = messageOf(raw);
        if (const auto *i = std::get_if<std::int32_t>(&raw))
            key.set_int32value(*i);
        else if (const auto *j = std::get_if<std::int64_t>(&raw))
            key.set_int32value(static_cast<std::int32_t>(*j));
        else if (const auto *i32 = dynamic_cast<const google::protobuf::Int32Value *>(message))
            key.set_int32value(i32->value());
        else if (const auto *sv = dynamic_cast<const google::protobuf::StringValue *>(message))
            key.set_stringvalue(sv->value());
        else if (const auto *text = std::get_if<std::string>(&raw))
            key.set_stringvalue(*text);
        // Raw 42 gives a key with int32value 42, and 0 also counts as set because the key value is
        // a oneof. Data that matched no branch, such as a finished ObjectKey, stays as it came and
        // keeps its own object type.
        if (key.key_value_case() != miravolt_api::ObjectKey::KEY_VALUE_NOT_SET)
            converted = key;
    }
    if (type == miravolt_api::ValueType_Unknown) {
        // A null message pointer does not qualify and goes on to the coercion below.
        if (const auto *message = std::get_if<std::shared_ptr<const Message>>(&raw); message && *message)
            return std::make_shared<const ObjectValue>(*message, (*message)->GetDescriptor());
    }
    ValuePtr value = empty->coerceOrNull(toLooseValue(converted));
    // The flag outlives the call, so it is cleared here; otherwise the next successful coercion
    // would be reported as failed. The value is returned in either case.
    if (coerceFailed()) {
        setCoerceFailed(false);
        consolePrint("coerceOrNull(" + protoDataText(raw) + ") failed for " + field.toString());
    }
    return value;
}

ValuePtr getValueFromMessage(const std::shared_ptr<const Message> &message, const Field &field)
{
    // Comes before any path lookup, so the attribute's own message is reported rather than a
    // missing path.
    if (const auto *bad = dynamic_cast<const BadAttribute *>(field.attribute().get()))
        return badValue(bad->message());
    const auto form = field.formAttribute();
    // An accessor takes precedence over the alias, and its result skips the unset-number rule
    // applied to path reads below.
    if (form && form->accessor())
        return createValueGivenFieldInfo(protoDataFromAny(form->accessor()->getValue(*message)), field);

    std::string path;
    if (form)
        path = form->alias();
    else if (const auto object = field.objectAttribute())
        path = object->path();
    if (path.empty())
        return badValue("path not set for field " + field.toString());

    try {
        const ProtoValue found = protoValueForTagName(message, path);
        if (found.found) {
            // A dotted path names no direct member, so the unset check covers single names only.
            // For members without presence tracking HasField is also false when the number is 0.
            const auto *member = message->GetDescriptor()->FindFieldByName(path);
            if (member && !member->is_repeated() && !message->GetReflection()->HasField(*message, member)) {
                // A number the message does not hold is none: its default (0) is no value,
                // and for a key field no key, so that an absent reference reads as absent.
                if (const auto number = numberOf(found.value)) {
                    // With no declared type there is no empty value to prefer, so the default
                    // number itself is passed on.
                    if (field.valueType() == miravolt_api::ValueType_Unknown)
                        return createValueGivenFieldInfo(*number, field);
                    return createValueGivenFieldInfo(std::monostate(), field);
                }
            }
            return createValueGivenFieldInfo(found.value, field);
        }
        // Reached only when the path was not found directly, so a member of the outer message
        // hides one of the same name in the nested message.
        for (const std::string &name : inheritFromPaths(*message)) {
            const auto *member = message->GetDescriptor()->FindFieldByName(name);
            if (!member || member->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE ||
                member->is_repeated())
                continue;
            // Shares ownership with the outer message: the nested one lives inside it and must not
            // outlast it.
            const std::shared_ptr<const Message> nested(message, &message->GetReflection()->GetMessage(*message, member));
            // Probing first keeps the final error text naming the outer type. The recursion then
            // repeats the whole read, so the unset-number rule is applied against the nested
            // message.
            if (protoValueForTagName(nested, path).found)
                return getValueFromMessage(nested, field);
        }
    } catch (const std::exception &error) {
        const auto trace = StackTrace::current();
        consolePrint(std::string(error.what()) + " " + (trace ? trace->text() : std::string()));
    }
    // Also reached after a caught exception, whose own text went to the console only.
    return badValue("Could not find the field '" + path + "' in object of type '" + message->GetDescriptor()->name() +
                    "'");
}

} // namespace meta
