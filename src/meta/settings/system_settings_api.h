#pragma once

// The two calls of the system service the system settings make. The API client (src/api)
// provides them, sent with the session store's current API session; until one is
// installed, every call fails with "no session".

#include "meta/results/result.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QCoroTask>

#include <variant>

namespace meta {

class SystemSettingsApi {
public:
    virtual ~SystemSettingsApi() = default;

    virtual QCoro::Task<Result<miravolt_api::GetSystemSettingsResult>>
    getSystemSettings(miravolt_api::GetSystemSettingsQuery query) = 0;
    virtual QCoro::Task<Result<std::monostate>>
    updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand command) = 0;
};

SystemSettingsApi &systemSettingsApi();
// Installs `api` (not owned; null for none) and returns the previous one.
SystemSettingsApi *setSystemSettingsApi(SystemSettingsApi *api);

} // namespace meta
