#pragma once

// What screens, services and commands read from the offline copy while offline mode is
// active: lists, maps, filters, code lists and headers through the record store, the opening
// of an object from an offline list, the stash header of a record written offline, the base
// map layer read from downloaded tiles and the record key of an offline download job.

#include "store/record_store.h"
#include "store/tile_cache_stores.h"

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/value.pb.h"


#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The messages these declarations name; the files that use them include their headers.
namespace miravolt_api {
class ActionEntity;
class CodeList;
class DefectEntity;
class FindMapObjectsResult;
class FindQuery;
class FindResult;
class JobState;
class ListFiltersQuery;
class ObjectHeader;
} // namespace miravolt_api

class QObject;

namespace store {

// Lists and maps: a success holding the stored answer, a success without value when nothing
// is stored; a failure when the store has no offline copy.
QCoro::Task<meta::Result<miravolt_api::FindResult>> fetchViewFromLocalDB(miravolt_api::FindQuery query);
QCoro::Task<meta::Result<miravolt_api::FindMapObjectsResult>> fetchMapObjectsFromLocalDB(miravolt_api::FindQuery query);
// The filters stored for the query's context, and those of the map views.
QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> fetchViewFilterList(miravolt_api::ListFiltersQuery query);
QCoro::Task<meta::Result<std::vector<miravolt_api::Filter>>> fetchMapViewFilterDataFromLocalDB();
// The stored code list of that name or id (a StoreError when there is none).
QCoro::Task<std::vector<miravolt_api::CodeList>> getCodeFieldListFromLocalDB(CodeListSelector selector);
// The attribute-set field names by object type; a later entry of a type replaces an earlier one.
QCoro::Task<meta::Result<std::map<miravolt_api::ObjectType, std::vector<std::string>>>>
loadAttributeSetFieldNamesFromLocalDB();

// The header the stored asset-type lists give an action, a standard action, defect or
// inspection, or an asset inspection; none for another type.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> processObject(miravolt_api::ObjectKey key);
// The offline header of a key: the one of processObject when it has a name, else the first
// stored (or stashed) header of the key; none without one.
QCoro::Task<std::optional<miravolt_api::ObjectHeader>> loadOfflineObjectHeader(miravolt_api::ObjectKey key);

// Where fetchHeaderFromLocalDB puts the header it finds (the header cache).
class HeaderSink {
public:
    virtual ~HeaderSink() = default;
    virtual void put(const miravolt_api::ObjectHeader &header) = 0;
};
// Puts the key's offline header into `collection` and answers a success holding it; none
// when the key has no offline header.
QCoro::Task<std::optional<meta::Result<HeaderSink *>>> fetchHeaderFromLocalDB(miravolt_api::ObjectKey key,
                                                                               HeaderSink &collection);

// The header stored with a record stashed offline: of an asset, an action or a defect (see
// the rules in the definition); an empty header for a command, a key with a second key and
// every other type. The record repository's check-in uses it (installStashHeaderName; a
// header that cannot be read is then stashed empty, the edit still stashed).
QCoro::Task<miravolt_api::ObjectHeader> getHeaderName(meta::RecordStatePtr state);
void installStashHeaderName();

// The pages the offline lists open (installed by the program; by default nothing opens).
struct OfflineRoutes {
    // The page of a record, under `title`.
    std::function<QCoro::Task<void>(QObject *context, std::string title, meta::RecordKey key)> showObject;
    // The form of a stashed command.
    std::function<QCoro::Task<void>(QObject *context, meta::RecordKey key)> openCommandViewObjectForm;
};
OfflineRoutes setOfflineRoutes(OfflineRoutes routes);

// Opens the object of a row of an offline list (`key2`: the row's second key): nothing for
// an object neither stored nor stashed, an inspection, or a condition history on a server
// older than 4.1.21.
QCoro::Task<void> openOfflineObject(QObject *context, miravolt_api::ObjectKey key,
                                    std::optional<miravolt_api::ObjectKey> key2 = std::nullopt);

// The object type a list context shows (installed by the program from the context queries;
// by default none).
using ContextObjectType = std::function<miravolt_api::ObjectType(const std::string &context)>;
ContextObjectType setContextObjectType(ContextObjectType resolver);
// The stash key of an offline download job: a command "offline_data_download" of the map
// view, or of a key "[]" of the context's type under its saved filter.
meta::RecordKey createRecordKeyFromJobState(const miravolt_api::JobState &job);

// Sets the tile stores up; a failure is printed to the console, never raised.
QCoro::Task<void> initTileCacheStore();
// Adds the base layer for offline mode to `layers`: the current layer read through its tile
// store, the current layer unchanged when the store's tiles came from another address, or
// nothing when there is no store of the layer or it holds no tile.
QCoro::Task<void> buildOfflineMapTileLayers(MapBaseLayerDataSource source, std::vector<MapTileLayer> &layers);

// The place of an action or defect: its own coordinates when their latitude is set, else its
// parent's.
miravolt_api::GeographyDataValue getLocationCoordinates(const miravolt_api::ActionEntity &entity);
miravolt_api::GeographyDataValue getLocationCoordinates(const miravolt_api::DefectEntity &entity);
// Its map style when the style has a type, else its parent's.
miravolt_api::Style getParentMapStyle(const miravolt_api::ActionEntity &entity);
miravolt_api::Style getParentMapStyle(const miravolt_api::DefectEntity &entity);

// Asks the connectivity service again and sets the network status's availability when the
// answer differs.
QCoro::Task<void> checkNetworkForClient();

} // namespace store
