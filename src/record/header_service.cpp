#include "record/header_service.h"

#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "record/hierarchy_node_lookup.h"
#include "record/offline_data.h"
#include "record/record_value_reading.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/view.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <string>
#include <utility>

namespace record {

namespace {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

// Reads the offline copy's header of `key` into the collection.
QCoro::Task<void> fetchHeaderFromLocalDB(ObjectKey key, HeaderCollection &collection)
{
    const std::optional<ObjectHeader> header = co_await offlineData().loadOfflineObjectHeader(key);
    if (header)
        collection.put(*header);
}

QCoro::Task<meta::Result<HeaderCollectionRef>> loadHeaders(api::MiravoltApiClient client, ObjectKey key)
{
    InMemoryHeaderCollection &collection = headerCollection();
    if (offlineModeActive())
        co_await fetchHeaderFromLocalDB(key, collection);

    miravolt_api::GetObjectHeadersQuery query;
    *query.add_objectkeys() = key;
    const meta::Result<miravolt_api::FindObjectHeadersResult> answer =
        co_await client.call([&query](const api::Api &api) { return api.view().getObjectHeaders(query); });
    if (answer.isFailure())
        co_return answer.castError<HeaderCollectionRef>();

    const miravolt_api::FindObjectHeadersResult &result = *answer.value();
    if (meta::isRootObjectKey(key) && result.headers().empty())
        co_return meta::Result<HeaderCollectionRef>(
            meta::Err(meta::ErrStatusCode::not_found, "No " + meta::objectTypeName(key.objecttype()) + "s available"));
    for (const ObjectHeader &header : result.headers())
        collection.put(header);
    co_return meta::Result<HeaderCollectionRef>::success(HeaderCollectionRef{&collection});
}

} // namespace

const ObjectKey &adHocObjectKey()
{
    static const ObjectKey key = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = -1});
    return key;
}

meta::FutureValue<HeaderCollectionRef> HeaderService::load(const ObjectKey &key, HeaderLoadOptions options) const
{
    const meta::Duration maxAge = options.reload ? meta::Duration::zero() : meta::defaultFutureValueMaxAge;
    return meta::FutureValue<HeaderCollectionRef>(
        "Headers(" + meta::objectKeyString(key) + ")",
        [client = m_client, key](std::optional<HeaderCollectionRef>) { return loadHeaders(client, key); }, maxAge,
        meta::PersistValue::InMemory);
}

std::optional<ObjectHeader> HeaderService::getHeader(const ObjectKey &key)
{
    if (key.objecttype() == adHocObjectKey().objecttype() && key.has_int32value() &&
        key.int32value() == adHocObjectKey().int32value()) {
        ObjectHeader header;
        *header.mutable_objectkey() = key;
        header.set_objectname("<none>");
        return header;
    }
    if (std::optional<ObjectHeader> node = hierarchyNodeByKey(key))
        return node;
    return headerCollection().get(key);
}

QCoro::Task<std::optional<ObjectHeader>> fetchHeader(miravolt_api::ObjectType type, std::int32_t id, bool reload)
{
    if (id == 0)
        co_return std::nullopt;
    const ObjectKey key = meta::objectKeyFor(type, {.id = id});
    if (offlineModeActive())
        co_return co_await offlineData().loadOfflineObjectHeader(key);

    const meta::FutureValue<HeaderCollectionRef> value = HeaderService(api::currentApiClient()).load(key, {.reload = reload});
    const meta::FutureValueStatePtr<HeaderCollectionRef> state = co_await value.stateWithValue();
    if (!state->value() || !state->value()->collection)
        co_return std::nullopt;
    co_return state->value()->collection->get(key);
}

QCoro::Task<std::optional<ObjectHeader>> setHeaderForRecordController(meta::Record record)
{
    if (record.fields().size() == 0)
        co_return std::nullopt;
    std::string field;
    miravolt_api::ObjectType headerType = miravolt_api::ObjectType_None;
    switch (record.recordKey().objectKey().objecttype()) {
    case miravolt_api::ObjectType_Action:
        field = "CategoryID";
        headerType = miravolt_api::ObjectType_ActionCategory;
        break;
    case miravolt_api::ObjectType_Asset:
        field = "TypeID";
        headerType = miravolt_api::ObjectType_AssetType;
        break;
    case miravolt_api::ObjectType_AssetInspection:
        field = "StdInspectionID";
        headerType = miravolt_api::ObjectType_StandardInspection;
        break;
    default:
        co_return std::nullopt;
    }
    const std::optional<std::int32_t> id = looseObjectId(record[field]);
    if (!id)
        co_return std::nullopt;
    co_return co_await fetchHeader(headerType, *id);
}

} // namespace record
