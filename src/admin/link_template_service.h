#pragma once

// The five operations of the custom hyperlink service as the link template pages use them,
// behind an interface so that the pages' rules are tested over a fake. The service in force
// sends each operation as one unary call through the API client of the session store.

#include "meta/results/result.h"

#include <QCoroTask>

#include <functional>
#include <string>
#include <vector>

namespace miravolt_api {
class CustomHyperlinkDefinition;
class CustomHyperlinkEvaluationResult;
class ObjectKey;
} // namespace miravolt_api

namespace admin {

// Shows a failed call to the user (the page and the form show the common error dialog).
using LinkTemplateErrorShower = std::function<void(meta::FailurePtr failure)>;

class LinkTemplateService {
public:
    using Templates = std::vector<miravolt_api::CustomHyperlinkDefinition>;

    virtual ~LinkTemplateService() = default;

    // GetHyperlinks: every template, in the server's order.
    virtual QCoro::Task<meta::Result<Templates>> getHyperlinks() = 0;
    // DeleteHyperlink of the template with this CustomHyperlinkID.
    virtual QCoro::Task<meta::Result<>> deleteHyperlink(std::string customHyperlinkId) = 0;
    virtual QCoro::Task<meta::Result<>> createHyperlink(miravolt_api::CustomHyperlinkDefinition definition) = 0;
    virtual QCoro::Task<meta::Result<>> updateHyperlink(miravolt_api::CustomHyperlinkDefinition definition) = 0;
    // EvaluateHyperlink of `definition` against the object of `key`.
    virtual QCoro::Task<meta::Result<miravolt_api::CustomHyperlinkEvaluationResult>>
    evaluateHyperlink(miravolt_api::ObjectKey key, miravolt_api::CustomHyperlinkDefinition definition) = 0;
};

// Over `api::currentApiClient()`, with the client's default deadline.
class ApiLinkTemplateService final : public LinkTemplateService {
public:
    QCoro::Task<meta::Result<Templates>> getHyperlinks() override;
    QCoro::Task<meta::Result<>> deleteHyperlink(std::string customHyperlinkId) override;
    QCoro::Task<meta::Result<>> createHyperlink(miravolt_api::CustomHyperlinkDefinition definition) override;
    QCoro::Task<meta::Result<>> updateHyperlink(miravolt_api::CustomHyperlinkDefinition definition) override;
    QCoro::Task<meta::Result<miravolt_api::CustomHyperlinkEvaluationResult>>
    evaluateHyperlink(miravolt_api::ObjectKey key, miravolt_api::CustomHyperlinkDefinition definition) override;
};

// The service in force: the API one unless a test installed another.
LinkTemplateService &linkTemplateService();

// Installs a service for the lifetime of the object (tests).
class ScopedLinkTemplateService {
public:
    explicit ScopedLinkTemplateService(LinkTemplateService &service);
    ~ScopedLinkTemplateService();
    ScopedLinkTemplateService(const ScopedLinkTemplateService &) = delete;
    ScopedLinkTemplateService &operator=(const ScopedLinkTemplateService &) = delete;

private:
    LinkTemplateService *m_previous;
};

} // namespace admin
