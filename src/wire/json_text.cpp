#include "wire/json_text.h"

#include <nlohmann/json.hpp>

namespace wire {

nlohmann::ordered_json parseJsonText(std::string_view text)
{
    return nlohmann::ordered_json::parse(text);
}

nlohmann::ordered_json parseJsonTextOrDiscarded(std::string_view text)
{
    return nlohmann::ordered_json::parse(text, nullptr, false);
}

nlohmann::json parseSortedJsonText(std::string_view text)
{
    return nlohmann::json::parse(text);
}

nlohmann::json parseSortedJsonTextOrDiscarded(std::string_view text)
{
    return nlohmann::json::parse(text, nullptr, false);
}

bool isJsonText(std::string_view text)
{
    return nlohmann::ordered_json::accept(text);
}

} // namespace wire

#ifdef MIRAVOLT_JSON_LITERALS_DEFINED_ONCE
// The build's copy of nlohmann/json.hpp only declares the library's two literals, whose inline
// bodies compiled the parser into every translation unit (cmake/MiravoltJsonHeader.cmake); the
// definitions are the library's own.
NLOHMANN_JSON_NAMESPACE_BEGIN
inline namespace literals {
inline namespace json_literals {

nlohmann::json operator""_json(const char *s, std::size_t n)
{
    return nlohmann::json::parse(s, s + n);
}

nlohmann::json::json_pointer operator""_json_pointer(const char *s, std::size_t n)
{
    return nlohmann::json::json_pointer(std::string(s, n));
}

} // namespace json_literals
} // namespace literals
NLOHMANN_JSON_NAMESPACE_END
#endif
