/*
 * Stores JSON keys inside a message as one unknown field and takes them out again before encoding.
 * Reading parses each stored text and merges the objects; adding reads the current keys, overlays
 * the new ones and writes a single field back. Encoding first searches the message tree and makes
 * a stripped copy only when something is found, so the caller's message is never changed by it.
 */
#include "wire/forms/kept_keys.h"
#include "wire/json_text.h"

#include "wire/json_limits.h"

#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <vector>

namespace wire {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// Looks at the number alone, whatever the wire type, while keptKeys reads only length-delimited
// values. A message can therefore count as holding kept keys and still yield an empty object.
bool holdsKeptKeys(const UnknownFieldSet &unknown)
{
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == kKeptKeysField)
            return true;
    }
    return false;
}

// Calls `visit` for every message directly inside `message` (set message fields, elements
// of repeated message fields, map entries).
template <typename Visit>
void forEachNestedMessage(const Message &message, Visit &&visit)
{
    const Reflection *reflection = message.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor *field : fields) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            const int size = reflection->FieldSize(message, field);
            for (int i = 0; i < size; ++i)
                visit(reflection->GetRepeatedMessage(message, field, i));
        } else {
            visit(reflection->GetMessage(message, field));
        }
    }
}

bool keepsKeysAnywhere(const Message &message)
{
    if (holdsKeptKeys(message.GetReflection()->GetUnknownFields(message)))
        return true;
    bool found = false;
    // The walk cannot be broken off, so once a key is found the flag turns the remaining visits
    // into no-ops.
    forEachNestedMessage(message, [&](const Message &nested) {
        if (!found)
            found = keepsKeysAnywhere(nested);
    });
    return found;
}

} // namespace

nlohmann::ordered_json keptKeys(const Message &message)
{
    nlohmann::ordered_json keys = nlohmann::ordered_json::object();
    const UnknownFieldSet &unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const UnknownField &field = unknown.field(i);
        if (field.number() != kKeptKeysField || field.type() != UnknownField::TYPE_LENGTH_DELIMITED)
            continue;
        // The field may come with a message from outside: its text is held to the levels a
        // numbered JSON text may take, which is where kept keys come from.
        const std::string &text = field.length_delimited();
        // Checked before parsing, so text that exceeds the limits never reaches the parser; it is
        // skipped and the other occurrences still count.
        if (jsonLimitError(text, kMaxMessageJsonDepth))
            continue;
        nlohmann::ordered_json part = wire::parseJsonTextOrDiscarded(text);
        if (!part.is_object())
            continue;
        // Assigning to a key that exists keeps its position: {"a":1,"b":2} followed by {"a":3}
        // gives {"a":3,"b":2}.
        for (auto &[key, value] : part.items())
            keys[key] = std::move(value);
    }
    return keys;
}

bool hasKeptKeys(const Message &message)
{
    return holdsKeptKeys(message.GetReflection()->GetUnknownFields(message));
}

void keepKeys(Message &message, const nlohmann::ordered_json &keys)
{
    if (!keys.is_object() || keys.empty())
        return;
    // The old keys must be read before the delete below, which removes every occurrence. Several
    // occurrences thus end up as one field.
    nlohmann::ordered_json all = keptKeys(message);
    for (const auto &[key, value] : keys.items())
        all[key] = value;
    UnknownFieldSet *unknown = message.GetReflection()->MutableUnknownFields(&message);
    unknown->DeleteByNumber(kKeptKeysField);
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler of dump
    // would throw.
    unknown->AddLengthDelimited(kKeptKeysField,
                                all.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void dropKeptKeys(Message &message)
{
    const Reflection *reflection = message.GetReflection();
    if (hasKeptKeys(message))
        reflection->MutableUnknownFields(&message)->DeleteByNumber(kKeptKeysField);
    std::vector<const FieldDescriptor *> fields;
    // Only set fields are listed, which matters because MutableMessage would create an unset
    // submessage and so change the message.
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor *field : fields) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            const int size = reflection->FieldSize(message, field);
            for (int i = 0; i < size; ++i)
                dropKeptKeys(*reflection->MutableRepeatedMessage(&message, field, i));
        } else {
            dropKeptKeys(*reflection->MutableMessage(&message, field));
        }
    }
}

std::string encodeForWire(const Message &message)
{
    if (!keepsKeysAnywhere(message))
        return message.SerializeAsString();
    // New gives an empty message of the same concrete type; the keys are dropped from this copy
    // because `message` is const and must keep them.
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    dropKeptKeys(*copy);
    return copy->SerializeAsString();
}

} // namespace wire
