/*
 * Converts a sort order to and from the JSON kept as the user's preference, refusing a value of
 * the wrong shape as a whole.
 */
#include "lists/sort_parameters.h"

namespace lists {

nlohmann::ordered_json SortParameters::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["context"] = context;
    json["column"] = column;
    json["ascending"] = ascending;
    return json;
}

std::optional<SortParameters> SortParameters::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto context = json.find("context");
    const auto column = json.find("column");
    if (context == json.end() || !context->is_string() || column == json.end() || !column->is_string())
        return std::nullopt;
    const auto ascending = json.find("ascending");
    // A null counts like an absent value and reads as false; any other non-boolean, such as 1 or
    // the text "true", makes the whole object unreadable.
    if (ascending != json.end() && !ascending->is_boolean() && !ascending->is_null())
        return std::nullopt;
    return SortParameters{context->get<std::string>(), column->get<std::string>(),
                          ascending != json.end() && ascending->is_boolean() && ascending->get<bool>()};
}

} // namespace lists
