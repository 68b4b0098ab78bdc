/*
 * Converts a flow between JSON and its struct in both directions. The ordered JSON type and the
 * vector of pairs together keep the parameters in the same order from reading to writing.
 */
#include "api/http/azure_flow.h"

#include "api/http/json_fields.h"

namespace api {

AzureFlow AzureFlow::fromJson(const nlohmann::ordered_json &value)
{
    const json::Json &object = json::requireObject(value, "AzureFlow");
    AzureFlow flow;
    flow.isEnabled = json::requireBool(object, "IsEnabled");
    flow.flowId = json::requireText(object, "FlowId");
    auto parameters = object.find("Parameters");
    // A null or an array is refused just like a missing member, while an empty object passes and
    // leaves the list empty.
    if (parameters == object.end() || !parameters->is_object())
        throw json::FieldError("\"Parameters\": expected an object");
    for (const auto &[name, item] : parameters->items())
        flow.parameters.emplace_back(name, Parameter::fromJson(item));
    flow.templateName = json::optionalText(object, "TemplateName");
    flow.templateId = json::optionalText(object, "TemplateId");
    flow.flowName = json::optionalText(object, "FlowName");
    return flow;
}

AzureFlow AzureFlow::decodeResponseBody(const QString &text)
{
    return fromJson(json::parse(text.toStdString()));
}

nlohmann::ordered_json AzureFlow::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["IsEnabled"] = isEnabled;
    out["FlowId"] = flowId;
    // Written even without parameters, because fromJson refuses a flow that lacks this object.
    out["Parameters"] = nlohmann::ordered_json::object();
    for (const auto &[name, parameter] : parameters)
        out["Parameters"][name] = parameter.toJson();
    if (templateName)
        out["TemplateName"] = *templateName;
    if (templateId)
        out["TemplateId"] = *templateId;
    if (flowName)
        out["FlowName"] = *flowName;
    return out;
}

} // namespace api
