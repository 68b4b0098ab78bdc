#include "api/signin/system_settings_client.h"

#include "api/signin/current_api_client.h"
#include "api/system_service_client.h"

namespace api {

QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
SystemSettingsClient::getSystemSettings(miravolt_api::GetSystemSettingsQuery query)
{
    // Named, not temporaries of the awaited expression: GCC 12 destroys those twice.
    const MiravoltApiClient client = currentApiClient();
    auto send = [query = std::move(query)](const Api &api) { return api.system().getSystemSettings(query); };
    co_return co_await client.call(std::move(send));
}

QCoro::Task<meta::Result<std::monostate>>
SystemSettingsClient::updateSystemSettings(miravolt_api::UpdateSystemSettingsCommand command)
{
    const MiravoltApiClient client = currentApiClient();
    auto send = [command = std::move(command)](const Api &api) { return api.system().updateSystemSettings(command); };
    const meta::Result<google::protobuf::Empty> result = co_await client.call(std::move(send));
    if (result.isFailure())
        co_return result.castError<std::monostate>();
    co_return meta::Result<std::monostate>::empty();
}

void SystemSettingsClient::install()
{
    static SystemSettingsClient client;
    meta::setSystemSettingsApi(&client);
}

} // namespace api
