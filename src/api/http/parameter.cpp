/*
 * Reads and writes one flow parameter as JSON, keeping its value untyped.
 */
#include "api/http/parameter.h"

#include "api/http/json_fields.h"

namespace api {

Parameter Parameter::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "Parameter");
    Parameter parameter;
    // A missing key leaves the default JSON null, so {} is written back as {"value": null}.
    if (auto it = object.find("value"); it != object.end())
        parameter.value = *it;
    parameter.description = json::optionalText(object, "description");
    // Null counts as absent and is dropped on writing; text, a number or an array is an error.
    if (auto it = object.find("metadata"); it != object.end() && !it->is_null()) {
        if (!it->is_object())
            throw json::FieldError("\"metadata\": expected an object or null");
        parameter.metadata = *it;
    }
    return parameter;
}

nlohmann::ordered_json Parameter::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["value"] = value;
    if (description)
        out["description"] = *description;
    if (metadata)
        out["metadata"] = *metadata;
    return out;
}

} // namespace api
