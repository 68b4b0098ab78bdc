#include "meta/values/value_text.h"

#include "meta/log/console.h"
#include "meta/results/stack_trace.h"

#include <google/protobuf/util/message_differencer.h>

#include <array>
#include <charconv>

namespace meta {

std::string wireMessageText(const google::protobuf::Message &message)
{
    return message.ShortDebugString();
}

std::string doubleText(double value)
{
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
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result += ", ";
        } else {
            result.push_back(c);
        }
    }
    return result;
}

bool wireMessagesEqual(const google::protobuf::Message *a, const google::protobuf::Message *b)
{
    if (!a || !b)
        return a == b;
    return a == b || google::protobuf::util::MessageDifferencer::Equals(*a, *b);
}

void printCoerceFailure(std::string_view error)
{
    std::string text(error);
    if (const auto trace = StackTrace::current())
        text += " " + trace->text();
    consolePrint(text);
}

} // namespace meta
