#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace meta {

// The text of a wire payload as values show it and print it in debug text.
std::string wireMessageText(const google::protobuf::Message &message);
// The shortest text that reads back as the same double ("2", "3.14159265", "1e+20").
std::string doubleText(double value);
// Every line break (\r\n, \n or \r) replaced by ", ".
std::string replaceLineBreaks(std::string_view text);
// Field-by-field equality of two wire messages; null equals null only.
bool wireMessagesEqual(const google::protobuf::Message *a, const google::protobuf::Message *b);
// Prints a failed coercion to the console: the error, a blank and the stack trace.
void printCoerceFailure(std::string_view error);

} // namespace meta
