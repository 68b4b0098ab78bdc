/*
 * Turns each link template operation into one protobuf message, sends it through the current API
 * client and maps the answer to a meta::Result. The five coroutine methods share one shape: build
 * the message, wrap the service call in a lambda, take the client, await the answer. Callers get
 * their service from linkTemplateService(), which prefers the pointer that
 * ScopedLinkTemplateService swaps in and later restores.
 */
#include "admin/link_template_service.h"

#include "api/custom_hyperlink_service_client.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <google/protobuf/empty.pb.h>

namespace admin {

namespace {

// Returns the pointer by reference so that the scoped class can both read and replace it. Null
// means that nothing is installed.
LinkTemplateService *&installedService()
{
    static LinkTemplateService *service = nullptr;
    return service;
}

// Reduces an answer whose message carries no data to plain success or failure: the error is handed
// on and the Empty is dropped.
meta::Result<> withoutValue(const meta::Result<google::protobuf::Empty> &answer)
{
    if (answer.isFailure())
        return meta::Result<>(answer.error());
    return meta::Result<>::empty();
}

} // namespace

QCoro::Task<meta::Result<LinkTemplateService::Templates>> ApiLinkTemplateService::getHyperlinks()
{
    const miravolt_api::GetCustomHyperlinkDefinitionsRequest request;
    // The lambda refers to `request` instead of copying it. Both live in the coroutine frame, so
    // they last through the co_await below.
    const auto send = [&request](const api::Api &api) { return api.customHyperlinks().getHyperlinks(request); };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<miravolt_api::GetCustomHyperlinkDefinitionsResult> answer = co_await client.call(send);
    if (answer.isFailure())
        co_return meta::Result<Templates>(answer.error());
    // A call can succeed without a message. That gives an empty Result, which is not the same as a
    // success holding an empty vector.
    if (!answer.value())
        co_return meta::Result<Templates>::empty();
    const auto &items = answer.value()->items();
    // The items belong to `answer`, which ends with this coroutine, so they are copied into a
    // vector of their own.
    co_return meta::Result<Templates>::success(Templates(items.begin(), items.end()));
}

// The ID comes by value, so the coroutine owns it and can move it into the command.
QCoro::Task<meta::Result<>> ApiLinkTemplateService::deleteHyperlink(std::string customHyperlinkId)
{
    miravolt_api::DeleteCustomHyperlinkDefinitionCommand command;
    command.set_customhyperlinkid(std::move(customHyperlinkId));
    const auto send = [&command](const api::Api &api) { return api.customHyperlinks().deleteHyperlink(command); };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<google::protobuf::Empty> answer = co_await client.call(send);
    co_return withoutValue(answer);
}

QCoro::Task<meta::Result<>> ApiLinkTemplateService::createHyperlink(miravolt_api::CustomHyperlinkDefinition definition)
{
    miravolt_api::CreateCustomHyperlinkDefinitionCommand command;
    *command.mutable_definition() = std::move(definition);
    const auto send = [&command](const api::Api &api) { return api.customHyperlinks().createHyperlink(command); };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<google::protobuf::Empty> answer = co_await client.call(send);
    co_return withoutValue(answer);
}

QCoro::Task<meta::Result<>> ApiLinkTemplateService::updateHyperlink(miravolt_api::CustomHyperlinkDefinition definition)
{
    miravolt_api::UpdateCustomHyperlinkDefinitionCommand command;
    *command.mutable_definition() = std::move(definition);
    const auto send = [&command](const api::Api &api) { return api.customHyperlinks().updateHyperlink(command); };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<google::protobuf::Empty> answer = co_await client.call(send);
    co_return withoutValue(answer);
}

QCoro::Task<meta::Result<miravolt_api::CustomHyperlinkEvaluationResult>>
ApiLinkTemplateService::evaluateHyperlink(miravolt_api::ObjectKey key,
                                          miravolt_api::CustomHyperlinkDefinition definition)
{
    miravolt_api::EvaluateCustomHyperlinkCommand command;
    *command.mutable_objectkey() = std::move(key);
    *command.mutable_definition() = std::move(definition);
    const auto send = [&command](const api::Api &api) { return api.customHyperlinks().evaluateHyperlink(command); };
    const api::MiravoltApiClient client = api::currentApiClient();
    meta::Result<miravolt_api::CustomHyperlinkEvaluationResult> answer = co_await client.call(send);
    co_return answer;
}

LinkTemplateService &linkTemplateService()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid when nothing is installed.
    static ApiLinkTemplateService api;
    return installedService() ? *installedService() : api;
}

ScopedLinkTemplateService::ScopedLinkTemplateService(LinkTemplateService &service)
    : m_previous(std::exchange(installedService(), &service))
{ }

// Puts back what was in force before. Nested scopes must end in reverse order: with A then B
// installed, ending B restores A, and ending A restores null.
ScopedLinkTemplateService::~ScopedLinkTemplateService()
{
    installedService() = m_previous;
}

} // namespace admin
