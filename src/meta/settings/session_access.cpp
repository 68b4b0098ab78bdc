#include "meta/settings/session_access.h"

namespace meta {

namespace {

class NoSession final : public SessionAccess {
public:
    bool hasApiSession() const override { return false; }
    bool http2Enabled() const override { return false; }
    std::optional<miravolt_api::AvailableFeatures> availableFeatures() const override { return std::nullopt; }
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &) override {}
    std::optional<miravolt_api::SessionSummary> sessionSummary() const override { return std::nullopt; }
    std::optional<std::string> profileOrganisationName() const override { return std::nullopt; }
    bool isMiravoltStaff() const override { return false; }
    bool showFeaturesInDevelopment() const override { return false; }
    void enableHttp2(bool) override {}
    void enableFeaturesInDevelopment(bool) override {}
    bool equalOrNewerThanApiVersion(std::string_view) const override { return false; }
    bool apiVersionCheckForOfflineFunctionality() const override { return false; }
};

SessionAccess *g_access = nullptr;

} // namespace

SessionAccess &sessionAccess()
{
    static NoSession none;
    return g_access ? *g_access : none;
}

SessionAccess *setSessionAccess(SessionAccess *access)
{
    // Read before the overwrite, so that the caller can put the previous access back later.
    SessionAccess *previous = g_access;
    g_access = access;
    return previous;
}

} // namespace meta
