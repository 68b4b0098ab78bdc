/*
 * Scans JSON text once for its size and nesting before the parser sees it, so that parseJson can
 * throw and parseJsonOrDiscarded can return a discarded value without building anything from a
 * text over the limits.
 */
#include "wire/json_limits.h"
#include "wire/json_text.h"

namespace wire {

std::optional<std::string> jsonLimitError(std::string_view text, int maxDepth)
{
    if (text.size() > static_cast<std::size_t>(kMaxMessageBytes))
        return "more than " + std::to_string(kMaxMessageBytes) + " bytes";
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in "a\"[" does not end the string and the
            // bracket is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With maxDepth 1, "[]" passes and "[[" fails at its second bracket.
            if (++depth > maxDepth)
                return "more than " + std::to_string(maxDepth) + " levels of nested objects and arrays";
        } else if ((c == '}' || c == ']') && depth > 0) {
            // Stray closing brackets leave the depth at 0, so they cannot make room for extra
            // levels later in the text.
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace wire

namespace wire {

nlohmann::ordered_json parseJson(std::string_view text)
{
    if (const std::optional<std::string> error = jsonLimitError(text))
        throw JsonLimitError("the JSON text has " + *error);
    return wire::parseJsonText(text);
}

nlohmann::ordered_json parseJsonOrDiscarded(std::string_view text)
{
    if (jsonLimitError(text))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return wire::parseJsonTextOrDiscarded(text);
}

} // namespace wire
