/*
 * Turns payloads into text and compares protobuf messages for the value kinds. Equality settles
 * null and identity first, then walks lists of messages itself so that a shared element costs one
 * pointer test, and leaves the remaining fields to MessageDifferencer. The failure printer appends
 * the current stack trace when there is one.
 */
#include "meta/values/value_text.h"

#include "meta/log/console.h"
#include "meta/results/stack_trace.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace meta {

std::string wireMessageText(const google::protobuf::Message &message)
{
    return message.ShortDebugString();
}

std::string doubleText(double value)
{
    // The shortest form of a double needs at most 24 characters, so the buffer suffices. to_chars
    // writes no terminator, hence the length taken from the returned pointer.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

std::string replaceLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Steps over the second half of a pair: "a\r\nb" gives "a, b", while "a\n\nb" gives
            // "a, , b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result += ", ";
        } else {
            result.push_back(c);
        }
    }
    return result;
}

namespace {

bool isListOfMessages(const google::protobuf::FieldDescriptor *field)
{
    return field->is_repeated() && field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE &&
           !field->is_map();
}

} // namespace

bool wireMessagesEqual(const google::protobuf::Message *a, const google::protobuf::Message *b)
{
    using google::protobuf::util::MessageDifferencer;
    if (!a || !b)
        return a == b;
    if (a == b)
        return true;
    // Lists of messages are compared element by element, and an element both lists hold (lists
    // sharing their elements) is equal without a look inside; the rest as the differencer does.
    const google::protobuf::Reflection *reflection = a->GetReflection();
    // The field walk needs one descriptor for both messages, and ListFields does not report
    // unknown fields, so these cases take the full comparison.
    if (a->GetDescriptor() != b->GetDescriptor() || !reflection->GetUnknownFields(*a).empty() ||
        !b->GetReflection()->GetUnknownFields(*b).empty())
        return MessageDifferencer::Equals(*a, *b);
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    reflection->ListFields(*a, &fields);
    if (std::none_of(fields.begin(), fields.end(), isListOfMessages))
        return MessageDifferencer::Equals(*a, *b);
    std::vector<const google::protobuf::FieldDescriptor *> others;
    reflection->ListFields(*b, &others);
    // ListFields returns the set fields ordered by number, so unequal vectors mean that a field is
    // set in one message only.
    if (fields != others)
        return false;
    // Reused from here on for the fields left to the differencer.
    others.clear();
    for (const google::protobuf::FieldDescriptor *field : fields) {
        if (!isListOfMessages(field)) {
            others.push_back(field);
            continue;
        }
        const int size = reflection->FieldSize(*a, field);
        if (size != reflection->FieldSize(*b, field))
            return false;
        for (int i = 0; i < size; ++i) {
            const google::protobuf::Message &x = reflection->GetRepeatedMessage(*a, field, i);
            const google::protobuf::Message &y = reflection->GetRepeatedMessage(*b, field, i);
            if (&x != &y && !MessageDifferencer::Equals(x, y))
                return false;
        }
    }
    return others.empty() || MessageDifferencer().CompareWithFields(*a, *b, others, others);
}

void printCoerceFailure(std::string_view error)
{
    std::string text(error);
    if (const auto trace = StackTrace::current())
        text += " " + trace->text();
    consolePrint(text);
}

} // namespace meta
