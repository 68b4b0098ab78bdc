/*
 * Keeps one process-wide pointer to the API that the settings calls go through, and a fallback
 * that fails each call while none is installed.
 */
#include "meta/settings/system_settings_api.h"

#include "meta/results/err.h"

namespace meta {

namespace {

Err noSessionErr()
{
    return Err(ErrStatusCode::must_authenticate, "no session");
}

class NoSessionApi final : public SystemSettingsApi {
public:
    QCoro::Task<Result<miravolt_api::GetSystemSettingsResult>> getSystemSettings(miravolt_api::GetSystemSettingsQuery) override
    {
        co_return Result<miravolt_api::GetSystemSettingsResult>(noSessionErr());
    }
    QCoro::Task<Result<std::monostate>> updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand) override
    {
        co_return Result<std::monostate>(noSessionErr());
    }
};

// Not owned: whoever installs an API must keep it alive until it is replaced.
SystemSettingsApi *g_api = nullptr;

} // namespace

SystemSettingsApi &systemSettingsApi()
{
    // Static, so the returned reference stays valid after the call.
    static NoSessionApi none;
    return g_api ? *g_api : none;
}

SystemSettingsApi *setSystemSettingsApi(SystemSettingsApi *api)
{
    SystemSettingsApi *previous = g_api;
    g_api = api;
    return previous;
}

} // namespace meta
