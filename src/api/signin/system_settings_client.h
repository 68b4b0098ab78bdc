#pragma once

// The system settings' two calls of the system service, sent through the API client with the
// API session of the session store's model at the time of each call.

#include "meta/settings/system_settings_api.h"

namespace api {

class SystemSettingsClient final : public meta::SystemSettingsApi {
public:
    QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
    getSystemSettings(miravolt_api::GetSystemSettingsQuery query) override;
    QCoro::Task<meta::Result<std::monostate>>
    updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand command) override;

    // Installs the client of the run as the system settings' calls (start-up).
    static void install();
};

} // namespace api
