#include "record/field_services.h"

#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/records/record_controller.h"
#include "meta/values/api_version_gate.h"

namespace record {

void installFieldServices()
{
    meta::setFieldSessionProvider([]() -> std::optional<meta::FieldSessionInfo> {
        const auto &session = api::sessionStore().model().apiSession();
        if (!session)
            return std::nullopt;
        return meta::FieldSessionInfo{.assetValuationPermission = session->assetValuationPermission()};
    });
    meta::setApiVersionGate([](std::string_view version) { return api::equalOrNewerThanApiVersion(version); });
    meta::setOlderThanApiVersion([](const std::string &version) { return api::olderThanApiVersion(version); });
}

} // namespace record
