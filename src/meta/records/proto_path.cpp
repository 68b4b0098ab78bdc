/*
 * Reads and writes members of wire messages by dotted path, using protobuf reflection. A read
 * walks the path with readField and reports whether each name exists, so an unset member still
 * counts as found and gives its default. A write walks the same way but keeps a second, writable
 * pointer, then lets setField store the value by the kind of the field, with mergeMap for maps and
 * buildMessage for sub-messages. These helpers refuse data by throwing std::invalid_argument,
 * which the write turns into a validation error. Sub-messages on the way are not created: a path
 * through an unset one can be read but not written.
 */
#include "meta/records/proto_path.h"

#include "meta/log/console.h"
#include "meta/results/stack_trace.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace meta {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// "Record.Name" gives "Record" and "Name": the dot is found at 6 and the next search starts at 7.
// The result has at least one part; an empty path gives one empty part, which matches no field
// name.
std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Shows only the first `count` parts, the ones walked before a failure: count 2 of A.B.C gives
// "[A, B]".
std::string partsText(const std::vector<std::string> &parts, std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + parts[i];
    return text + "]";
}

// The value of one field: its value when set, else its default. A message read shares the
// ownership of `holder`.
ProtoData readField(const std::shared_ptr<const Message> &holder, const FieldDescriptor *field)
{
    const Message &message = *holder;
    const Reflection *reflection = message.GetReflection();
    // Must come before the switch, since the singular getters may not be used on a repeated field.
    // Map fields are repeated too and leave here as well.
    if (field->is_repeated())
        return ProtoRepeated{holder, field};
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return reflection->GetInt32(message, field);
    case FieldDescriptor::CPPTYPE_INT64:
        return reflection->GetInt64(message, field);
    case FieldDescriptor::CPPTYPE_UINT32:
        // Widened because ProtoData has no unsigned alternative; each 32-bit value fits.
        return static_cast<std::int64_t>(reflection->GetUInt32(message, field));
    case FieldDescriptor::CPPTYPE_UINT64:
        return static_cast<std::int64_t>(reflection->GetUInt64(message, field));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return reflection->GetDouble(message, field);
    case FieldDescriptor::CPPTYPE_FLOAT:
        return static_cast<double>(reflection->GetFloat(message, field));
    case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetBool(message, field);
    case FieldDescriptor::CPPTYPE_ENUM:
        return WireEnumValue{reflection->GetEnum(message, field)};
    case FieldDescriptor::CPPTYPE_STRING:
        // Bytes and texts share one C++ type in protobuf, so only the declared type tells them
        // apart.
        if (field->type() == FieldDescriptor::TYPE_BYTES)
            return ProtoBytes{reflection->GetString(message, field)};
        return reflection->GetString(message, field);
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // An unset field gives the type's shared empty instance, which lives for the run.
        return std::shared_ptr<const Message>(holder, &reflection->GetMessage(message, field));
    }
    return std::monostate();
}

bool isWrapper(const Descriptor *type, std::string_view fullName) { return type->full_name() == fullName; }

std::int32_t int32Of(const ProtoData &value)
{
    // Lets a key be stored in an integer field by its id.
    if (const auto *key = objectKeyOf(value))
        return key->int32value();
    if (const auto *i = std::get_if<std::int32_t>(&value))
        return *i;
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        // Checked before the cast, which would otherwise cut the number: 2147483648 is refused
        // instead of turning negative.
        if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
            throw std::invalid_argument("integer out of 32-bit range");
        return static_cast<std::int32_t>(*i);
    }
    throw std::invalid_argument("an integer was expected");
}

// Unlike int32Of this takes no ObjectKey, whose id is a 32-bit number.
std::int64_t int64Of(const ProtoData &value)
{
    if (const auto *i = std::get_if<std::int32_t>(&value))
        return *i;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return *i;
    throw std::invalid_argument("an integer was expected");
}

// The reference points into `value`, which has to outlive its use.
const Message &messageOfType(const ProtoData &value, const Descriptor *type)
{
    const Message *message = messageOf(value);
    if (!message)
        throw std::invalid_argument("a " + type->name() + " message was expected");
    // Descriptors must be identical, because CopyFrom between different message types is a fatal
    // error in protobuf.
    if (message->GetDescriptor() != type)
        throw std::invalid_argument("a " + type->name() + " message was expected, not " +
                                    message->GetDescriptor()->name());
    return *message;
}

// A new message of the field's type holding the given data.
std::unique_ptr<Message> buildMessage(const Message &holder, const FieldDescriptor *field, const ProtoData &value)
{
    const Descriptor *type = field->message_type();
    // The holder's own factory is used so that the new message has the same implementation as the
    // field it will be copied into.
    std::unique_ptr<Message> built(holder.GetReflection()->GetMessageFactory()->GetPrototype(type)->New());
    const Reflection *reflection = built->GetReflection();
    // Null for a type without a member named "value"; only the wrapper branches use it, and their
    // types have one.
    const FieldDescriptor *inner = type->FindFieldByName("value");
    const auto text = std::get_if<std::string>(&value);

    if (isWrapper(type, "google.protobuf.StringValue")) {
        if (const auto *key = objectKeyOf(value))
            reflection->SetString(built.get(), inner, key->stringvalue());
        else if (text)
            reflection->SetString(built.get(), inner, *text);
        else
            throw std::invalid_argument("a text was expected");
    } else if (isWrapper(type, "google.protobuf.BoolValue") && !messageOf(value)) {
        // Only plain data gets here: a message, a BoolValue included, goes to the last branch and
        // is copied whole.
        const auto *b = std::get_if<bool>(&value);
        if (!b)
            throw std::invalid_argument("a boolean was expected");
        reflection->SetBool(built.get(), inner, *b);
    } else if (isWrapper(type, "google.protobuf.Int32Value") && (objectKeyOf(value) || !messageOf(value))) {
        // An ObjectKey is admitted although it is a message, so that a reference can be stored as
        // its id.
        reflection->SetInt32(built.get(), inner, int32Of(value));
    } else if (isWrapper(type, "google.protobuf.DoubleValue") && !messageOf(value)) {
        const auto *d = std::get_if<double>(&value);
        if (!d)
            throw std::invalid_argument("a double was expected");
        reflection->SetDouble(built.get(), inner, *d);
    } else if ((isWrapper(type, "miravolt_api.DecimalValue") || isWrapper(type, "miravolt_api.TimestampValue") ||
                isWrapper(type, "miravolt_api.GeographyDataValue")) &&
               messageOf(value) && messageOf(value)->GetDescriptor() != type) {
        // A bare Decimal for a DecimalValue field is placed inside the wrapper, while a
        // DecimalValue itself has the field's own type and is copied by the branch below.
        reflection->MutableMessage(built.get(), inner)->CopyFrom(messageOfType(value, inner->message_type()));
    } else {
        // Any other message, and a wrapper given as itself: a deep copy of the same type.
        built->CopyFrom(messageOfType(value, type));
    }
    return built;
}

// Entries already in the field stay unless `value` has the same key: merging b and c into a field
// that holds a and b leaves a, replaces b and adds c.
void mergeMap(Message &holder, const FieldDescriptor *field, const ProtoData &value)
{
    const auto *entries = std::get_if<ProtoMap>(&value);
    if (!entries)
        throw std::invalid_argument("a map was expected");
    // Reflection shows a map field as repeated entry messages, each with a key and a value field.
    const Descriptor *entryType = field->message_type();
    const FieldDescriptor *keyField = entryType->map_key();
    const FieldDescriptor *valueField = entryType->map_value();
    if (keyField->cpp_type() != FieldDescriptor::CPPTYPE_STRING || valueField->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
        throw std::invalid_argument("only maps from text to messages take a map");
    // All entries are checked before the first is written, so one wrong type leaves the holder
    // unchanged.
    for (const auto &[key, entry] : *entries)
        if (entry)
            messageOfType(ProtoData(entry), valueField->message_type());

    const Reflection *reflection = holder.GetReflection();
    for (const auto &[key, entry] : *entries) {
        if (!entry)
            continue;
        Message *target = nullptr;
        // Read again for each entry, since AddMessage below makes the field grow.
        const int size = reflection->FieldSize(holder, field);
        for (int i = 0; i < size && !target; ++i) {
            Message *existing = reflection->MutableRepeatedMessage(&holder, field, i);
            if (existing->GetReflection()->GetString(*existing, keyField) == key)
                target = existing;
        }
        if (!target) {
            target = reflection->AddMessage(&holder, field);
            target->GetReflection()->SetString(target, keyField, key);
        }
        // Replaces the old entry value as a whole; its members are not merged.
        target->GetReflection()->MutableMessage(target, valueField)->CopyFrom(*entry);
    }
}

// Stores `value` in one field of `holder` by the kind of the field.
void setField(Message &holder, const FieldDescriptor *field, const ProtoData &value)
{
    // Each check that throws, here and in the helpers, comes before the write it guards, so a
    // refused value leaves the holder as it was.
    const Reflection *reflection = holder.GetReflection();
    // None means unset for any kind of field. Tested first, it also empties maps and repeated
    // fields, which could not take it further down.
    if (std::holds_alternative<std::monostate>(value)) {
        reflection->ClearField(&holder, field);
        return;
    }
    // Has to precede the repeated test, because a map field is repeated as well.
    if (field->is_map()) {
        mergeMap(holder, field, value);
        return;
    }
    if (field->is_repeated())
        throw std::invalid_argument("a repeated field cannot be replaced");

    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        reflection->SetInt32(&holder, field, int32Of(value));
        return;
    case FieldDescriptor::CPPTYPE_INT64:
        reflection->SetInt64(&holder, field, int64Of(value));
        return;
    case FieldDescriptor::CPPTYPE_UINT32: {
        const std::int64_t i = int64Of(value);
        // Without this test the cast would wrap, storing -1 as 4294967295.
        if (i < 0 || i > std::numeric_limits<std::uint32_t>::max())
            throw std::invalid_argument("integer out of range");
        reflection->SetUInt32(&holder, field, static_cast<std::uint32_t>(i));
        return;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
        const std::int64_t i = int64Of(value);
        // No upper limit is needed: the largest 64-bit signed number fits in the unsigned type.
        if (i < 0)
            throw std::invalid_argument("integer out of range");
        reflection->SetUInt64(&holder, field, static_cast<std::uint64_t>(i));
        return;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
        // Integers are not converted; an int32 3 is refused for a double field.
        const auto *d = std::get_if<double>(&value);
        if (!d)
            throw std::invalid_argument("a double was expected");
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE)
            reflection->SetDouble(&holder, field, *d);
        else
            reflection->SetFloat(&holder, field, static_cast<float>(*d));
        return;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
        const auto *b = std::get_if<bool>(&value);
        if (!b)
            throw std::invalid_argument("a boolean was expected");
        reflection->SetBool(&holder, field, *b);
        return;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
        if (const auto *member = std::get_if<WireEnumValue>(&value)) {
            // Comparing the enumeration type stops a member of another enumeration from being
            // stored just because its number fits.
            if (!member->descriptor || member->descriptor->type() != field->enum_type())
                throw std::invalid_argument("a member of " + field->enum_type()->name() + " was expected");
            reflection->SetEnum(&holder, field, member->descriptor);
            return;
        }
        if (std::holds_alternative<std::int32_t>(value) || std::holds_alternative<std::int64_t>(value)) {
            // A 64-bit number is brought into 32-bit range first, or refused.
            const std::int32_t number = int32Of(value);
            // An open enumeration keeps an unknown number as it is; a closed one refuses it.
            if (!field->enum_type()->FindValueByNumber(number) && field->enum_type()->file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO2)
                throw std::invalid_argument("no member " + std::to_string(number) + " in " +
                                            field->enum_type()->name());
            reflection->SetEnumValue(&holder, field, number);
            return;
        }
        throw std::invalid_argument("an enumeration member or its number was expected");
    }
    case FieldDescriptor::CPPTYPE_STRING: {
        if (field->type() == FieldDescriptor::TYPE_BYTES) {
            // A plain text is refused here, so text and binary data are not mixed up.
            const auto *bytes = std::get_if<ProtoBytes>(&value);
            if (!bytes)
                throw std::invalid_argument("bytes were expected");
            reflection->SetString(&holder, field, bytes->data);
            return;
        }
        // A key goes into a text field by its string value, as it goes into an integer field by
        // its id.
        if (const auto *key = objectKeyOf(value)) {
            reflection->SetString(&holder, field, key->stringvalue());
            return;
        }
        const auto *text = std::get_if<std::string>(&value);
        if (!text)
            throw std::invalid_argument("a text was expected");
        reflection->SetString(&holder, field, *text);
        return;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
        // Built completely before MutableMessage is called, since that call alone would already
        // mark the field as set. If building throws, the field keeps its old state.
        std::unique_ptr<Message> built = buildMessage(holder, field, value);
        reflection->MutableMessage(&holder, field)->CopyFrom(*built);
        return;
    }
    }
}

Err couldNotBeSet(const ProtoData &value, std::string_view path, const Message &holder, const std::string &reason)
{
    // `holder` is the message reached by the walk, so for a nested path the text names the inner
    // type, not the root.
    return validationFailed("field value '" + protoDataText(value) + "' for field " + std::string(path) +
                            " could not be set in " + holder.GetDescriptor()->name() + ", err: " + reason);
}

} // namespace

ProtoValue protoValueForTagName(const std::shared_ptr<const Message> &message, std::string_view path)
{
    try {
        std::shared_ptr<const Message> current = message;
        ProtoData last;
        for (const std::string &part : splitPath(path)) {
            // The previous part was a scalar or a repeated field, so there is nothing to look the
            // next name up in.
            if (!current)
                return {};
            const FieldDescriptor *field = current->GetDescriptor()->FindFieldByName(part);
            if (!field)
                return {};
            last = readField(current, field);
            const auto *sub = std::get_if<std::shared_ptr<const Message>>(&last);
            // Shares ownership with the root message, so `last` can be overwritten in the next
            // round without the walked message going away.
            current = sub ? *sub : nullptr;
        }
        // An unset sub-message on the way was read as its empty default instance, so the path is
        // found and gives the default of its last member.
        return {true, std::move(last)};
    } catch (const std::exception &error) {
        const auto trace = StackTrace::current();
        consolePrint(std::string(error.what()) + " " + (trace ? trace->text() : std::string()));
        return {};
    }
}

Result<> trySetProtoValueForTagName(Message &message, std::string_view path, const ProtoData &value)
{
    try {
        const std::vector<std::string> parts = splitPath(path);
        const std::string typeName = message.GetDescriptor()->name();
        // `current` serves lookups and `writable` the final store. They point to the same message
        // until the walk enters an unset sub-message.
        const Message *current = &message;
        Message *writable = &message; // null once the walk is inside an unset sub-message
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The part before this one was not a single message. With a scalar B in A.B.C this is
            // seen at C and the text lists "[A, B]".
            if (!current)
                return validationFailed("'" + std::string(path) + "' field not found in '" + typeName +
                                        "': missing attribute '" + partsText(parts, i) + "'");
            const FieldDescriptor *field = current->GetDescriptor()->FindFieldByName(parts[i]);
            // Descriptors are known for unset sub-messages too, so a misspelt name is reported as
            // a missing tag rather than as a read-only message.
            if (!field)
                return validationFailed("'" + std::string(path) + "' field not found in '" + typeName +
                                        "': missing tag '" + parts[i] + "' for attribute '" + partsText(parts, i) +
                                        "'");
            if (i + 1 == parts.size()) {
                // The message reached is the shared default instance of its type, which must not
                // be changed.
                if (!writable)
                    return couldNotBeSet(value, path, *current, "the message is read-only");
                // Only refusals of the data become the "could not be set" text; other exceptions
                // reach the outer catch and are coerced to an Err.
                try {
                    setField(*writable, field, value);
                } catch (const std::invalid_argument &error) {
                    return couldNotBeSet(value, path, *current, error.what());
                }
                return Success<>{};
            }
            const Reflection *reflection = current->GetReflection();
            // Not an error yet: a further part always follows here, and the check at the top of
            // the loop reports it.
            if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated()) {
                current = nullptr;
                writable = nullptr;
            } else if (writable && reflection->HasField(*current, field)) {
                // The field is known to be set, so this gives access to the existing sub-message
                // and creates nothing.
                writable = reflection->MutableMessage(writable, field);
                current = writable;
            } else {
                // Reading on without creating the sub-message keeps a failed write from leaving an
                // empty one behind.
                current = &reflection->GetMessage(*current, field);
                writable = nullptr;
            }
        }
        // splitPath gives at least one part and the last part returns inside the loop, so this
        // line only completes the function.
        return Success<>{};
    } catch (...) {
        return Err::coerce(std::current_exception());
    }
}

} // namespace meta
