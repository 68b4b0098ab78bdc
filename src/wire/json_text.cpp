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
