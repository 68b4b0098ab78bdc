/*
 * Reads the offline record store and turns its answers into results, headers, pages, map layers
 * and record keys. The fetches of views, filters and field names turn a StoreError into a failure
 * result, while header lookups and code lists let it pass to the caller. getHeaderName picks a
 * builder by object type, and the builders go back to the same store for the standard item or the
 * parent. Two function-local statics hold the installed routes and the context resolver; until
 * they are set, no page opens and the context type is None. Map layers come from separate tile
 * stores, which may be absent.
 */
#include "store/offline_shared.h"

#include "store/sql_record_repository.h"

#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/settings/session_access.h"
#include "meta/values/key_value.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QObject>

#include <algorithm>
#include <charconv>

namespace store {

namespace {

// Carries the store's failure into a result of whichever type the calling fetch answers, so a
// StoreError looks the same to callers of different fetches.
template <typename T>
meta::Result<T> failureResult(const StoreError &error)
{
    return meta::Result<T>(error.failure());
}

// Assets and plain defects are outside this set, so loadOfflineObjectHeader goes straight to the
// stored header list for them. A type added here is looked up in the asset-type lists first.
bool headerFromStoredLists(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_StandardAction ||
           type == miravolt_api::ObjectType_AssetInspection || type == miravolt_api::ObjectType_StandardDefect ||
           type == miravolt_api::ObjectType_StandardInspection;
}

// A field's current value as a key; none when it holds none.
std::optional<miravolt_api::ObjectKey> keyField(const meta::Record &record, const std::string &name)
{
    // The cast gives null for a missing value and for a value of another kind alike, so a field
    // that does not hold a key reads as none instead of failing.
    const auto *value = dynamic_cast<const meta::KeyValue *>(record.currentValue(name).get());
    if (!value || !value->value())
        return std::nullopt;
    return *value->value();
}

// A field's current value as text; none when it holds none or the empty text.
std::optional<std::string> textField(const meta::Record &record, const std::string &name)
{
    // The local copy keeps the text alive while the pointer taken from it below is in use.
    const meta::LooseValue value = record[name];
    const auto *text = std::get_if<std::string>(&value);
    if (!text || text->empty())
        return std::nullopt;
    return *text;
}

// Fills only what the asset, action and defect headers have in common; type key and depth are left
// to the callers.
miravolt_api::ObjectHeader headerOf(const meta::RecordKey &recordKey, const std::string &name)
{
    miravolt_api::ObjectHeader header;
    header.set_objectname(name);
    *header.mutable_objectkey() = recordKey.objectKey();
    // Without a parent the header still gets a parent key, present but empty, because
    // mutable_parentkey marks the field as set.
    if (recordKey.parentObjectKey())
        *header.mutable_parentkey() = *recordKey.parentObjectKey();
    else
        header.mutable_parentkey();
    return header;
}

// The name of a record after its standard item: the standard item's offline header's name,
// `fallback` when it has no offline header.
QCoro::Task<std::string> standardName(miravolt_api::ObjectKey standard, std::string fallback)
{
    // Two cases differ here: no header at all gives the fallback, while a header with an empty
    // name gives the empty text. The action builder rejects that empty text and the defect builder
    // keeps it.
    const std::optional<miravolt_api::ObjectHeader> header = co_await loadOfflineObjectHeader(standard);
    if (!header)
        co_return fallback;
    co_return header->objectname();
}

// An asset with an int32 key gets its stored header as it is. Another one needs a parent key, a
// parent header and a description; if one of these is missing, the answer is an empty header, not
// an error.
QCoro::Task<miravolt_api::ObjectHeader> assetHeader(meta::RecordKey recordKey, meta::Record record)
{
    const miravolt_api::ObjectKey &key = recordKey.objectKey();
    if (key.has_int32value()) {
        const std::optional<miravolt_api::ObjectHeader> stored = co_await recordStore().getHeaderDataByObjectKey(key);
        co_return stored.value_or(miravolt_api::ObjectHeader());
    }
    const std::optional<miravolt_api::ObjectKey> parent = recordKey.parentObjectKey();
    if (!parent)
        co_return miravolt_api::ObjectHeader();
    std::optional<miravolt_api::ObjectHeader> parentHeader;
    // A parent with a timestamp key is looked up among the stashed records, another parent among
    // the stored headers. This lets an asset be placed under a parent that was itself stashed
    // offline.
    if (parent->has_timestampvalue())
        parentHeader = co_await recordStore().getStashItemObjectHeaderData(*parent);
    else
        parentHeader = co_await recordStore().getHeaderDataByObjectKey(*parent);
    const std::optional<std::string> description = textField(record, "AssetDescription");
    if (!parentHeader || !description)
        co_return miravolt_api::ObjectHeader();
    miravolt_api::ObjectHeader header = headerOf(recordKey, *description);
    if (const auto type = keyField(record, "TypeID"))
        *header.mutable_typekey() = *type;
    // The depth follows from the parent's: under a parent of depth 2 the asset gets depth 3.
    header.set_depth(parentHeader->depth() + 1);
    co_return header;
}

// With a standard action, both name and type key come from the standard: if its offline header is
// named "Check valve", the action is headed "Check valve" with the standard's key as type. Without
// one, the action's own description and TypeID are used.
QCoro::Task<miravolt_api::ObjectHeader> actionHeader(meta::RecordKey recordKey, meta::Record record)
{
    const std::optional<miravolt_api::ObjectKey> standard = keyField(record, "StdActionID");
    std::optional<std::string> name;
    if (standard) {
        // "New Action" is used only when the standard has no offline header. A header with an
        // empty name leaves `name` unset, so the result below is an empty header.
        const std::string named = co_await standardName(*standard, "New Action");
        if (!named.empty())
            name = named;
    } else {
        name = textField(record, "ActionDescription");
    }
    if (!name)
        co_return miravolt_api::ObjectHeader();
    miravolt_api::ObjectHeader header = headerOf(recordKey, *name);
    // An action without standard and without TypeID still gets a type key, present but empty.
    const std::optional<miravolt_api::ObjectKey> type = standard ? standard : keyField(record, "TypeID");
    if (type)
        *header.mutable_typekey() = *type;
    else
        header.mutable_typekey();
    co_return header;
}

// Differs from the action in two ways: a defect without a name still gets a header with its keys
// and an empty name, and the type key stays unset when there is no standard defect.
QCoro::Task<miravolt_api::ObjectHeader> defectHeader(meta::RecordKey recordKey, meta::Record record)
{
    const std::optional<miravolt_api::ObjectKey> standard = keyField(record, "StdDefectID");
    std::string name;
    if (standard)
        name = co_await standardName(*standard, "New Defect");
    else
        name = textField(record, "DefectDescription").value_or("");
    miravolt_api::ObjectHeader header = headerOf(recordKey, name);
    if (standard)
        *header.mutable_typekey() = *standard;
    co_return header;
}

// A static inside the function is built on first use, so routes can be installed or read without
// depending on the initialisation order of other globals.
OfflineRoutes &routes()
{
    static OfflineRoutes installed;
    return installed;
}

ContextObjectType &contextObjectType()
{
    static ContextObjectType installed;
    return installed;
}

bool apiFrom4121()
{
    return meta::sessionAccess().equalOrNewerThanApiVersion("4.1.21");
}

QCoro::Task<void> showPage(QObject *context, std::string title, miravolt_api::ObjectKey key)
{
    // Works on a copy, so the called function stays alive while the page is awaited, even if
    // setOfflineRoutes replaces the routes meanwhile.
    const OfflineRoutes installed = routes();
    if (!installed.showObject)
        co_return;
    const meta::RecordKey recordKey(meta::RecordType::Object, key);
    co_await installed.showObject(context, title, recordKey);
}

// Accepts the text only when all of it is a number: "30" gives 30, while "30d", " 30", "+30", the
// empty text and a value beyond 64 bits give none.
std::optional<std::int64_t> wholeNumber(const std::string &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The comparison is exact, including case: "CacheOnly" is not recognised and gives none, which the
// layer builder turns into CacheFirst.
std::optional<MapTileLayer::CacheBehaviour> behaviourOf(const std::string &text)
{
    if (text == "cacheOnly")
        return MapTileLayer::CacheBehaviour::CacheOnly;
    if (text == "cacheFirst")
        return MapTileLayer::CacheBehaviour::CacheFirst;
    if (text == "onlineFirst")
        return MapTileLayer::CacheBehaviour::OnlineFirst;
    return std::nullopt;
}

QCoro::Task<std::vector<std::string>> listTileStores(TileCacheStores &stores)
{
    // The first attempt may fail because the stores are not set up yet, so they are initialised
    // and asked once more. The retry stands after the handler because co_await is not allowed
    // inside a catch block. A second failure goes to the caller, since initTileCacheStore prints
    // its own errors and does not raise them.
    try {
        co_return co_await stores.storeNames();
    } catch (const std::exception &) {
    }
    co_await initTileCacheStore();
    co_return co_await stores.storeNames();
}

// Serves actions and defects alike. The latitude alone decides: coordinates with only a longitude
// count as not set. When the parent has none either, the answer is an empty value.
template <typename Entity>
miravolt_api::GeographyDataValue locationOf(const Entity &entity)
{
    const auto &record = entity.record();
    if (record.locationcoordinates().value().has_latitude())
        return record.locationcoordinates();
    return record.parentlocationcoordinates();
}

template <typename Entity>
miravolt_api::Style parentStyleOf(const Entity &entity)
{
    // The styles are not merged: one whose type is empty is replaced as a whole by the parent's,
    // even if its other fields are set.
    if (!entity.mapstyle().styletype().empty())
        return entity.mapstyle();
    return entity.parentmapstyle();
}

} // namespace

QCoro::Task<meta::Result<miravolt_api::FindResult>> fetchViewFromLocalDB(miravolt_api::FindQuery query)
{
    using Answer = meta::Result<miravolt_api::FindResult>;
    try {
        const std::shared_ptr<const google::protobuf::Message> answer = co_await recordStore().getViewFindResultData(query);
        // The store answers with a general message, so its actual type is checked here. A null
        // answer and a message of another type both fail the cast and end as a success without
        // value.
        if (const auto *list = dynamic_cast<const miravolt_api::FindResult *>(answer.get()))
            co_return Answer::success(*list);
        co_return Answer::empty();
    } catch (const StoreError &error) {
        co_return failureResult<miravolt_api::FindResult>(error);
    }
}

QCoro::Task<meta::Result<miravolt_api::FindMapObjectsResult>> fetchMapObjectsFromLocalDB(miravolt_api::FindQuery query)
{
    using Answer = meta::Result<miravolt_api::FindMapObjectsResult>;
    try {
        const std::shared_ptr<const google::protobuf::Message> answer = co_await recordStore().getViewFindResultData(query);
        // The same store call serves lists and maps; a stored list result asked for as map objects
        // therefore counts as nothing stored.
        if (const auto *objects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(answer.get()))
            co_return Answer::success(*objects);
        co_return Answer::empty();
    } catch (const StoreError &error) {
        co_return failureResult<miravolt_api::FindMapObjectsResult>(error);
    }
}

QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> fetchViewFilterList(miravolt_api::ListFiltersQuery query)
{
    using Filters = std::vector<miravolt_api::Filter>;
    try {
        // Only the query's context selects the filters; its other fields have no effect offline.
        const std::optional<miravolt_api::ListFiltersResult> stored = co_await recordStore().getViewFilterData(query.context());
        if (!stored)
            co_return meta::Result<Filters>::empty();
        co_return meta::Result<Filters>::success(Filters(stored->filters().begin(), stored->filters().end()));
    } catch (const StoreError &error) {
        co_return failureResult<Filters>(error);
    }
}

QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> fetchMapViewFilterDataFromLocalDB()
{
    miravolt_api::ListFiltersQuery query;
    query.set_context("MapViews");
    co_return co_await fetchViewFilterList(query);
}

// Has no result wrapper, so a StoreError reaches the caller as an exception and has to be caught
// there.
QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(CodeListSelector selector)
{
    const miravolt_api::GetCodeListsResult result = co_await recordStore().getCodeItemListData(selector);
    co_return std::vector<miravolt_api::CodeList>(result.lists().begin(), result.lists().end());
}

QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
loadAttributeSetFieldNamesFromLocalDB()
{
    using Names = std::map<miravolt_api::ObjectType, std::vector<std::string>>;
    Names names;
    try {
        const miravolt_api::GetAttributeSetFieldNamesResponse stored = co_await recordStore().getAttributeSetFieldsData();
        // Assignment replaces instead of merging: entries {A, B} and then {C} for the same type
        // leave only {C}.
        for (const miravolt_api::AttributeSetFieldNames &entry : stored.fieldnames())
            names[entry.objecttype()] = std::vector<std::string>(entry.fieldnames().begin(), entry.fieldnames().end());
    } catch (const StoreError &error) {
        co_return failureResult<Names>(error);
    }
    co_return meta::Result<Names>::success(std::move(names));
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> processObject(miravolt_api::ObjectKey key)
{
    if (!headerFromStoredLists(key.objecttype()))
        co_return std::nullopt;
    co_return co_await recordStore().getHeaderDataFromAssetTypeData(key);
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey key)
{
    const std::optional<miravolt_api::ObjectHeader> fromLists = co_await processObject(key);
    // A header without a name is no use for display, so the search goes on in the stored header
    // list instead of ending with it.
    if (fromLists && !fromLists->objectname().empty())
        co_return fromLists;
    const std::vector<miravolt_api::ObjectHeader> headers = co_await recordStore().getHeaderListData(key);
    for (const miravolt_api::ObjectHeader &header : headers) {
        // The whole key has to match, not just the id: the list is read for this key, but a header
        // whose type or kind of value differs is passed over.
        if (google::protobuf::util::MessageDifferencer::Equals(header.objectkey(), key))
            co_return header;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<meta::Result<HeaderSink *>>> fetchHeaderFromLocalDB(miravolt_api::ObjectKey key,
                                                                               HeaderSink &collection)
{
    const std::optional<miravolt_api::ObjectHeader> header = co_await loadOfflineObjectHeader(key);
    if (!header)
        co_return std::nullopt;
    collection.put(*header);
    // The success points to the caller's own sink, so `collection` has to outlive both this
    // coroutine and the result.
    co_return meta::Result<HeaderSink *>::success(&collection);
}

QCoro::Task<miravolt_api::ObjectHeader> getHeaderName(meta::RecordStatePtr state)
{
    const meta::RecordKey recordKey = state->recordKey();
    if (recordKey.type() == meta::RecordType::Command || recordKey.objectKey2())
        co_return miravolt_api::ObjectHeader();
    // The key and the record are copied out of the state and handed to the builders by value, so
    // they stay valid while a builder waits for the store.
    const meta::Record record = state->objectRecord();
    switch (recordKey.objectKey().objecttype()) {
    case miravolt_api::ObjectType_Asset: co_return co_await assetHeader(recordKey, record);
    case miravolt_api::ObjectType_Action: co_return co_await actionHeader(recordKey, record);
    case miravolt_api::ObjectType_Defect: co_return co_await defectHeader(recordKey, record);
    default: co_return miravolt_api::ObjectHeader();
    }
}

namespace {

// A header that cannot be read must not stop the edit from being stashed.
QCoro::Task<miravolt_api::ObjectHeader> headerOrEmpty(meta::RecordStatePtr state)
{
    try {
        co_return co_await getHeaderName(std::move(state));
    } catch (const std::exception &) {
        meta::consolePrint("The header of a record stashed offline could not be read; it is stashed without one.");
    }
    co_return miravolt_api::ObjectHeader();
}

} // namespace

void installStashHeaderName()
{
    // The hook gets headerOrEmpty, not getHeaderName itself, which keeps a failed header lookup
    // from reaching the check-in.
    setStashHeaderName([](meta::RecordStatePtr state) { return headerOrEmpty(std::move(state)); });
}

// Returns the routes that were in place, so a caller can put them back later.
OfflineRoutes setOfflineRoutes(OfflineRoutes next)
{
    OfflineRoutes previous = std::move(routes());
    routes() = std::move(next);
    return previous;
}

// The cases are tried in order: the second key, then a stashed record, then a stored one. Moving
// the second key's test down would open the row's first key instead on servers from 4.1.21 on.
QCoro::Task<void> openOfflineObject(QObject *context, miravolt_api::ObjectKey key,
                                    std::optional<miravolt_api::ObjectKey> key2)
{
    const bool conditionHistory = key.objecttype() == miravolt_api::ObjectType_ConditionHistory;
    // A condition history skips the availability check, so it is not turned away for being absent
    // from the local store.
    if (!conditionHistory) {
        const bool available = co_await recordStore().checkObjectIsAvailableInLocalDB(key);
        if (!available)
            co_return;
    }
    // On an older server the second key is ignored and the row is opened by its first key.
    if (key2 && apiFrom4121()) {
        co_await showPage(context, std::string(), *key2);
        co_return;
    }
    // A timestamp value marks a record stashed offline; its entry supplies the full record key
    // and, where it has one, the title.
    if (key.has_timestampvalue()) {
        const std::optional<StashEntryInfo> entry = co_await recordStore().getStashItemByObjectKey(key, true);
        if (!entry)
            co_return;
        const OfflineRoutes installed = routes();
        // A stashed condition history is a command, so it opens in the command form and not on the
        // object page.
        if (conditionHistory) {
            if (apiFrom4121() && installed.openCommandViewObjectForm)
                co_await installed.openCommandViewObjectForm(context, entry->recordKey);
            co_return;
        }
        if (installed.showObject) {
            // Without a stored title the key written as text serves as the title.
            const std::string title = entry->title ? *entry->title : meta::objectKeyString(entry->recordKey.objectKey());
            co_await installed.showObject(context, title, entry->recordKey);
        }
        co_return;
    }
    if (conditionHistory) {
        if (apiFrom4121())
            co_await showPage(context, "Inspection History", key);
        co_return;
    }
    // Reached only by keys without a timestamp value, so an inspection is turned away here but not
    // in the stash branch above.
    if (key.objecttype() != miravolt_api::ObjectType_Inspection)
        co_await showPage(context, std::string(), key);
}

ContextObjectType setContextObjectType(ContextObjectType next)
{
    ContextObjectType previous = std::move(contextObjectType());
    contextObjectType() = std::move(next);
    return previous;
}

// The key has to come out the same for the same job. Map view 7 gives an object key with int32
// value 7 and no filter; another context with filter 12 gives the string key "[]" and a Filter key
// with value 12.
meta::RecordKey createRecordKeyFromJobState(const miravolt_api::JobState &job)
{
    const miravolt_api::DownloadOfflineViewDataCommand &command =
        job.creation_details().download_offline_data_command();
    // Without an installed resolver the type is None, which takes the filter branch below.
    const ContextObjectType resolver = contextObjectType();
    const miravolt_api::ObjectType type =
        resolver ? resolver(command.context()) : miravolt_api::ObjectType_None;
    miravolt_api::ObjectKey objectKey;
    objectKey.set_objecttype(type);
    if (type == miravolt_api::ObjectType_MapView) {
        objectKey.set_int32value(command.findquery().mapviewid());
        return meta::RecordKey(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, "offline_data_download");
    }
    objectKey.set_stringvalue("[]");
    miravolt_api::ObjectKey filter;
    filter.set_objecttype(miravolt_api::ObjectType_Filter);
    filter.set_int32value(command.viewfilterid());
    return meta::RecordKey(meta::RecordType::Command, objectKey, std::nullopt, filter, "offline_data_download");
}

QCoro::Task<void> initTileCacheStore()
{
    TileCacheStores *stores = tileCacheStores();
    if (!stores)
        co_return;
    try {
        co_await stores->initialise();
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("The map tile cache could not be set up: ") + error.what());
    }
}

QCoro::Task<void> buildOfflineMapTileLayers(MapBaseLayerDataSource source, std::vector<MapTileLayer> &layers)
{
    TileCacheStores *stores = tileCacheStores();
    if (!stores)
        co_return;
    const std::vector<std::string> names = co_await listTileStores(*stores);
    // The layer's id doubles as the name of its tile store, so the count and metadata are asked
    // only for a store known to exist.
    if (std::find(names.begin(), names.end(), source.currentLayerId) == names.end())
        co_return;
    const std::int64_t tiles = co_await stores->tileCount(source.currentLayerId);
    if (tiles <= 0)
        co_return;
    const std::map<std::string, std::string> metadata = co_await stores->metadata(source.currentLayerId);
    const MapTileLayer &current = source.currentLayer;
    const auto sourceUrl = metadata.find("sourceURL");
    // The addresses are compared as exact text, so even a changed query part counts as another
    // source. A store without metadata or without a source address is treated the same way.
    if (metadata.empty() || sourceUrl == metadata.end() || sourceUrl->second != current.urlTemplate) {
        layers.push_back(current);
        co_return;
    }
    // A missing entry reads as the empty text, which both parsers below reject, so it ends in the
    // same default as an unreadable one.
    const auto text = [&](const char *name) {
        const auto found = metadata.find(name);
        return found == metadata.end() ? std::string() : found->second;
    };
    MapTileLayer layer;
    layer.urlTemplate = sourceUrl->second;
    const auto accessKey = current.additionalOptions.find("accessKey");
    // The access key comes from the current layer, not from the store's metadata, and is set even
    // when empty. The layer's other additional options are not carried over.
    layer.additionalOptions["accessKey"] = accessKey == current.additionalOptions.end() ? std::string() : accessKey->second;
    MapTileLayer::Cache cache;
    cache.storeName = source.currentLayerId;
    cache.behaviour = behaviourOf(text("behaviour")).value_or(MapTileLayer::CacheBehaviour::CacheFirst);
    // Counted in days: "30" gives 30 days, a missing or malformed entry 0.
    cache.validDuration = std::chrono::days(wholeNumber(text("validDuration")).value_or(0));
    cache.maxLength = wholeNumber(text("maxLength")).value_or(0);
    layer.cache = cache;
    layer.maxZoom = current.maxZoom;
    layer.minZoom = current.minZoom;
    layer.subdomains = current.subdomains;
    try {
        layer.userAgentPackageName = api::PackageInfoSource::current().load().packageName.toStdString();
    } catch (const std::exception &) {
        // Without package information the tiles are fetched without a package name.
    }
    layer.panBuffer = 3;
    layers.push_back(std::move(layer));
}

miravolt_api::GeographyDataValue getLocationCoordinates(const miravolt_api::ActionEntity &entity)
{
    return locationOf(entity);
}

miravolt_api::GeographyDataValue getLocationCoordinates(const miravolt_api::DefectEntity &entity)
{
    return locationOf(entity);
}

miravolt_api::Style getParentMapStyle(const miravolt_api::ActionEntity &entity)
{
    return parentStyleOf(entity);
}

miravolt_api::Style getParentMapStyle(const miravolt_api::DefectEntity &entity)
{
    return parentStyleOf(entity);
}

QCoro::Task<void> checkNetworkForClient()
{
    api::NetworkStatus &status = api::networkStatus();
    const bool available = co_await status.isNetworkAvailable();
    // The recorded state is read after the wait, so the comparison uses its latest value, and an
    // unchanged answer sets nothing.
    if (available != status.networkAvailable())
        status.setNetworkAvailable(available);
}

} // namespace store
