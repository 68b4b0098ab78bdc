/*
 * Reads proto3 JSON with protobuf's own parser into a scratch message, checks the result and only
 * then merges it into the caller's message, so an error at any step leaves the target unchanged.
 * The checks walk the scratch message recursively: the first limits its nesting, the second looks
 * for values the parser could only store as unknown fields. Parser errors are reworded so that
 * their location reads as one path of keys.
 */
#include "wire/forms/proto3_json.h"

#include "wire/json_limits.h"

#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wire {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The path of the first message that holds unknown fields; after a proto3 JSON read these
// can only be enumeration numbers that a closed enumeration does not list.
std::optional<std::string> unknownDataPath(const Message &message, const std::string &path)
{
    // A message's own unknown fields are reported before those of its children, and the search
    // stops at the first. List positions count from 0, so a bad State in the third of Lines gives
    // "Lines[2].State". Map entries are walked as messages too, which puts "[0].value" into the
    // path.
    const Reflection *reflection = message.GetReflection();
    const auto &unknown = reflection->GetUnknownFields(message);
    if (!unknown.empty()) {
        const std::string number = std::to_string(unknown.field(0).number());
        const FieldDescriptor *field = message.GetDescriptor()->FindFieldByNumber(unknown.field(0).number());
        const std::string name = field ? field->json_name() : number;
        return path.empty() ? name : path + "." + name;
    }
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor *field : fields) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        const std::string inner = path.empty() ? field->json_name() : path + "." + field->json_name();
        if (field->is_repeated()) {
            const int size = reflection->FieldSize(message, field);
            for (int i = 0; i < size; ++i) {
                if (auto found = unknownDataPath(reflection->GetRepeatedMessage(message, field, i),
                                                 inner + "[" + std::to_string(i) + "]"))
                    return found;
            }
        } else if (auto found = unknownDataPath(reflection->GetMessage(message, field), inner)) {
            return found;
        }
    }
    return std::nullopt;
}

// Whether a message lies more than `levels` levels below `message`, as the binary decoding
// counts them (a map entry is no level of its own).
bool nestedDeeperThan(const Message &message, int levels)
{
    const Reflection *reflection = message.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor *field : fields) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        // With levels at 1 a child is allowed (below is 0), but its own child makes below -1 and
        // ends the walk. A map entry passes levels on unchanged, and the message in its value then
        // uses one up.
        const int below = field->is_map() ? levels : levels - 1;
        if (below < 0)
            return true;
        if (field->is_repeated()) {
            const int size = reflection->FieldSize(message, field);
            for (int i = 0; i < size; ++i)
                if (nestedDeeperThan(reflection->GetRepeatedMessage(message, field, i), below))
                    return true;
        } else if (nestedDeeperThan(reflection->GetMessage(message, field), below)) {
            return true;
        }
    }
    return false;
}

// protobuf writes the location of an error as "(Updated) NoSuchField: ..." or
// "(AssetObjectKey.objectType): ..."; the client names it as one path of keys,
// "Updated.NoSuchField: ...".
std::string withPath(std::string error)
{
    if (error.empty() || error[0] != '(')
        return error;
    const std::size_t close = error.find(')');
    if (close == std::string::npos)
        return error;
    const std::string location = error.substr(1, close - 1);
    // What follows the parenthesis decides the joint: a space means a key comes next and becomes a
    // dot, while a colon is joined directly.
    std::string rest = error.substr(close + 1);
    if (rest.starts_with(" "))
        return location + "." + rest.substr(1);
    return location + rest;
}

} // namespace

ReadOutcome mergeFromProto3Json(std::string_view text, Message &message)
{
    if (std::optional<std::string> error = jsonLimitError(text, kMaxMessageJsonDepth))
        return ReadOutcome::failure("The JSON text has " + *error + ".");
    // The scratch message has the target's type, as the final MergeFrom requires.
    std::unique_ptr<Message> read(message.New());
    google::protobuf::util::JsonParseOptions options;
    // A key that names no field has to fail here; if ignored, it would vanish without an error.
    options.ignore_unknown_fields = false;
    options.case_insensitive_enum_parsing = false;
    const auto status = google::protobuf::util::JsonStringToMessage(
        google::protobuf::StringPiece(text.data(), text.size()), read.get(), options);
    if (!status.ok())
        return ReadOutcome::failure(withPath(std::string(status.message())));
    // Comes before the search for unknown fields, so that recursion runs only on a message of
    // limited depth.
    if (nestedDeeperThan(*read, kMaxNestingDepth))
        return ReadOutcome::failure("More than " + std::to_string(kMaxNestingDepth) + " levels of nested messages in "
                                    + read->GetDescriptor()->full_name());
    if (auto path = unknownDataPath(*read, {}))
        return ReadOutcome::failure(*path + ": invalid value for an enumeration field");
    message.MergeFrom(*read);
    return {};
}

} // namespace wire
