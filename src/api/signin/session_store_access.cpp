#include "api/signin/session_store_access.h"

#include "api/signin/session_store.h"

namespace api {

namespace {

class SessionStoreAccess final : public meta::SessionAccess {
public:
    bool hasApiSession() const override { return bool(api()); }
    bool http2Enabled() const override { return api() && api()->http2Enabled(); }
    std::optional<miravolt_api::AvailableFeatures> availableFeatures() const override
    {
        if (!api() || !api()->availableFeatures())
            return std::nullopt;
        return *api()->availableFeatures();
    }
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &features) override
    {
        SessionStore::instance().setAvailableFeatures(features);
    }
    std::optional<miravolt_api::SessionSummary> sessionSummary() const override
    {
        if (!api() || !api()->summary())
            return std::nullopt;
        return *api()->summary();
    }
    std::optional<std::string> profileOrganisationName() const override
    {
        const std::optional<MiravoltServicesSession> &services = model().servicesSession();
        if (!services || !services->profile())
            return std::nullopt;
        return services->profile()->organisationName;
    }
    bool isMiravoltStaff() const override { return model().isMiravoltStaff(); }
    bool showFeaturesInDevelopment() const override { return model().showFeaturesInDevelopment(); }
    void enableHttp2(bool enabled) override { SessionStore::instance().enableHttp2(enabled); }
    void enableFeaturesInDevelopment(bool enabled) override
    {
        SessionStore::instance().enableFeaturesInDevelopment(enabled);
    }
    bool equalOrNewerThanApiVersion(std::string_view version) const override
    {
        return api() && api()->equalOrNewerThan(version);
    }
    bool apiVersionCheckForOfflineFunctionality() const override
    {
        return equalOrNewerThanApiVersion("4.3.1") && api()->availableFeatures() &&
               api()->availableFeatures()->offline();
    }

private:
    static const SessionModel &model() { return SessionStore::instance().model(); }
    static const std::optional<MiravoltApiSession> &api() { return model().apiSession(); }
};

} // namespace

meta::SessionAccess &sessionStoreAccess()
{
    static SessionStoreAccess access;
    return access;
}

} // namespace api
