#pragma once

// Object headers: loading them from the server (or the offline copy) into the global
// collection, and looking them up synchronously: the ad-hoc action, then the cached
// hierarchies, then the collection.

#include "api/client/miravolt_api_client.h"
#include "meta/future/future_value.h"
#include "meta/records/record.h"
#include "record/header_collection.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace record {

// The key of an ad-hoc action: ObjectType_Action with the id -1.
const miravolt_api::ObjectKey &adHocObjectKey();

struct HeaderLoadOptions {
    bool reload = false;
};

class HeaderService {
public:
    explicit HeaderService(api::MiravoltApiClient client) : m_client(std::move(client)) {}

    // The headers of `key` loaded into the global collection: the future value
    // "Headers(<key text>)", kept in memory, 600 s old at most (0 with `reload`). Offline,
    // the offline copy's header is put into the collection before the server is asked.
    meta::FutureValue<HeaderCollectionRef> load(const miravolt_api::ObjectKey &key, HeaderLoadOptions options = {}) const;

    // The header of `key` from memory only, first hit wins: the ad-hoc action's "<none>"
    // header, the node in a cached hierarchy, the global collection.
    static std::optional<miravolt_api::ObjectHeader> getHeader(const miravolt_api::ObjectKey &key);

private:
    api::MiravoltApiClient m_client;
};

// The header of the object of `type` and `id`: nothing for id 0; offline, the offline
// copy's; otherwise through a load on the current session (a cached, fresh load is used
// unless `reload`), answered from the collection.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetchHeader(miravolt_api::ObjectType type, std::int32_t id,
                                                                   bool reload = false);

// The header that classifies an open record: an action's category ("CategoryID"), an
// asset's type ("TypeID"), an asset inspection's standard inspection ("StdInspectionID").
// Nothing for other types, without that value, or for a record not loaded.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> setHeaderForRecordController(meta::Record record);

} // namespace record
