#pragma once

// The stash in the table stash_item of the connection's SQLite database.

#include "store/record_repository.h"
#include "store/sql_database.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

// The messages these declarations name besides those of record_repository.h; the files that
// use them include their headers.
namespace miravolt_api {
class ActionEntity;
class FindMapObjectsResult;
class FindResult;
class ListAllEnumerationTypeSetStreamData;
class RecordRow;
class RecordSet;
class RequestEntity;
} // namespace miravolt_api

namespace store {

// The object header kept with a record stashed offline; an empty header until the offline
// helpers install theirs (store::installStashHeaderName).
using StashHeaderName = std::function<QCoro::Task<miravolt_api::ObjectHeader>(meta::RecordStatePtr state)>;
StashHeaderName setStashHeaderName(StashHeaderName headerName);

class SqlRecordRepository final : public SimpleRecordRepository {
public:
    explicit SqlRecordRepository(std::string name);
    ~SqlRecordRepository() override;

    SqlDatabase &database() { return m_database; }

    QCoro::Task<void> init() override;
    std::string path() const override { return m_database.name(); }
    // Replaces the key's row in one transaction: a failing insert keeps the previous row and
    // raises its error.
    QCoro::Task<void> checkin(meta::RecordStatePtr state) override;
    QCoro::Task<std::optional<nlohmann::ordered_json>> checkout(meta::RecordKey key) override;
    // Also the rows of the same object and type parameter that have a second or parent key.
    QCoro::Task<void> clear(meta::RecordKey key) override;
    // NULL and unknown numbers read as NotStashed.
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override;
    // op_status 1 (Submitting) on the row of `key`.
    QCoro::Task<void> markSubmitting(meta::RecordKey key) override;
    // op_status NULL on the row of `key`.
    QCoro::Task<void> unmarkSubmitting(meta::RecordKey key) override;
    QCoro::Task<void> updateTitle(meta::RecordKey key, std::string title) override;
    // Live rows: by creation, oldest first, or by the last check-in, latest first.
    QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt) override;
    QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk) override;
    QCoro::Task<void> destroy() override;

    // The first live object row whose first or second key is `key`, leaving out document
    // rows; command rows count too for a condition history asked for from a data table.
    QCoro::Task<std::optional<StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                       bool isFromDataTable = false);

    // The object header kept with the live row of `key` (document rows left out); none when
    // there is no row or no header.
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key);
    // The relate command stashed for the object under the command id `typeParameter`.
    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey key);
    // The command message ("record" → "viewModel") of the status-5 row of that command and object.
    QCoro::Task<std::optional<nlohmann::ordered_json>>
    getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey key);

    // The documents added offline to the object (its "add_document" rows, in row order, each
    // credited to the signed-in user); none when there is no such row.
    QCoro::Task<std::optional<miravolt_api::GetDocumentsResult>> getStashDocumentList(miravolt_api::ObjectKey key);
    // Deletes the rows of a document added offline; true when a row went.
    QCoro::Task<bool> removeStashDocument(miravolt_api::Document document);
    // Stashes the document's add command again, with the document's description, through the
    // record store's setRecordState; none when no row holds the document.
    QCoro::Task<std::optional<bool>> updateStashDocumentDescription(miravolt_api::Document document);

    // The readers of the offline copy. A stored message that does not read fails the read.
    QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> getAssetTypeData(std::int32_t id);
    QCoro::Task<std::vector<miravolt_api::AssetTypeEntity>> getAssetTypeListData();
    // The header of a standard action, defect or inspection, or of a master action, built from
    // the row of its key in the stored lists; an empty header when no row has the key.
    QCoro::Task<miravolt_api::ObjectHeader> getHeaderDataFromAssetTypeData(miravolt_api::ObjectKey key);
    // For a key with an id (not 0) or a creation time: its stored headers, then the header kept
    // with its stash entry; for a key of a type only: every stored header of the type. For an
    // asset key, the headers of every asset created offline follow.
    QCoro::Task<std::vector<miravolt_api::ObjectHeader>> getHeaderListData(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getHeaderDataByObjectKey(miravolt_api::ObjectKey key);
    // The first stored list of the selector as the one list of the result; a StoreError when no
    // list matches.
    QCoro::Task<miravolt_api::GetCodeListsResult> getCodeItemListData(CodeListSelector selector);
    QCoro::Task<std::optional<miravolt_api::AttributeSet>> getAttributeSetData(std::int32_t id);
    QCoro::Task<miravolt_api::GetAttributeSetFieldNamesResponse> getAttributeSetFieldsData();
    // An empty enumeration when none of the type is stored.
    QCoro::Task<miravolt_api::Enumeration> getEnumerationDataByType(miravolt_api::EnumerationType type);
    // An empty entity when the stored contractors have no row of the key's id.
    QCoro::Task<miravolt_api::ContractorEntity> getContractorDataByObjectKey(miravolt_api::ObjectKey key);
    QCoro::Task<std::optional<miravolt_api::ListFiltersResult>> getViewFilterData(std::string context);
    // The map view's filters (isMapViewInfo), else its base layers (isMapBaseLayerInfo), else
    // the map view itself; null when the map view is not stored.
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>>
    getMapViewInfoData(std::int32_t mapViewId, bool isMapBaseLayerInfo = false, bool isMapViewInfo = false);
    QCoro::Task<std::optional<std::int32_t>> getStdActionIdFromDefectObjectKey(miravolt_api::ObjectKey key);
    // A live stash entry, or stored details that are not empty.
    QCoro::Task<bool> checkObjectIsAvailableInLocalDB(miravolt_api::ObjectKey key);
    // The stored details text of the object, as stored.
    QCoro::Task<std::optional<std::string>> getViewsObjectData(miravolt_api::ObjectKey key);
    // The context lists stored by the check-in ("Contractors", "Master Actions",
    // "EnumerationType"), or none.
    QCoro::Task<std::optional<miravolt_api::FindResult>> getContextFindResult(std::string contextName);
    QCoro::Task<std::optional<miravolt_api::ListAllEnumerationTypeSetStreamData>> getStoredEnumerations();
    // Closes the database, deletes its file with the journal companions and opens it anew,
    // empty: the offline copy and the stash go. When a file cannot be deleted the database is
    // opened again as it was and a StoreError is raised.
    QCoro::Task<void> clearTableFromLocalDB();

    // The offline answer to a find query: the one stored result the query is routed to,
    // decoded by its context (a FindResult, a FindMapObjectsResult for a map view, a
    // GetDocumentsResult for "DocumentList"); null when nothing is stored. Field names, limit,
    // page and criteria are not applied. The edits stashed and not yet sent are merged into map
    // views and into the related lists mergeStashedItems knows.
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> getViewFindResultData(miravolt_api::FindQuery query);
    // The map objects with what is stashed and not sent (a query that selects the filter 0):
    // a record moved offline is added as a point at its new place, grouped -1; a stored object
    // with a stashed child, command or modified record goes to group -1; the group "Modified
    // Offline" is added.
    QCoro::Task<miravolt_api::FindMapObjectsResult> getStashMapObjectViewData(miravolt_api::FindMapObjectsResult result);
    // The list template of an object of the key's type: the columns of the first stored list in
    // `column` of an object of that type, else of an asset; no columns without either.
    QCoro::Task<miravolt_api::FindResult> getColumnFindResultData(miravolt_api::ObjectKey key, std::string column);
    // The list of a context of an object created offline: the template of its column with the
    // rows of its stashed items; none for a context without one.
    QCoro::Task<std::optional<miravolt_api::FindResult>> getStashItemDataForList(std::string context,
                                                                                miravolt_api::ObjectKey key);

    // The related list of a context with the rows of what is stashed for the key: the assets,
    // asset inspections, actions and defects created offline under it, the actions, defects
    // and requests related to it offline, its condition inspections and its tags as
    // inspected; other contexts answer the list as it is.
    QCoro::Task<miravolt_api::FindResult> mergeStashedItems(std::string context, miravolt_api::ObjectKey key,
                                                            miravolt_api::FindResult result);
    QCoro::Task<miravolt_api::FindResult> addRelatedNewAssetFromStash(miravolt_api::ObjectKey key,
                                                                      miravolt_api::FindResult result);
    QCoro::Task<miravolt_api::FindResult> addRelatedAssetInspectionFromStash(miravolt_api::ObjectKey key,
                                                                             miravolt_api::FindResult result);
    // Rows for the actions of the key: those created offline under it with that type
    // parameter, and those a stashed relate command relates to it (stored ones with their
    // stored values; ones created offline from their stash item). Only the first live command
    // of each relate kind is read and only its Added relations.
    QCoro::Task<miravolt_api::FindResult> addRelatedAndNewActionFromStash(miravolt_api::ObjectKey key,
                                                                          miravolt_api::FindResult result,
                                                                          std::string typeParameter);
    // The live relate commands that can name the key's actions, by command id (a request's
    // and a defect's; empty lists for another key).
    QCoro::Task<std::map<std::string, std::vector<SqlRow>>> fetchRelatedItems(miravolt_api::ObjectKey key);
    static std::vector<miravolt_api::ObjectKey>
    getRelatedActionObjectKeysFromStash(const std::map<std::string, std::vector<SqlRow>> &items,
                                        const miravolt_api::ObjectKey &key);
    QCoro::Task<miravolt_api::RecordRow> buildRecordRowForRelatedAction(miravolt_api::ActionEntity entity,
                                                                        miravolt_api::RecordSet set,
                                                                        miravolt_api::ObjectKey key);
    QCoro::Task<std::vector<miravolt_api::RecordRow>>
    buildRecordSetForRelatedActionsListFromStash(std::vector<SqlRow> rows, miravolt_api::RecordSet set);
    // The defects created offline for the asset and for its asset inspections created offline.
    QCoro::Task<miravolt_api::FindResult> addRelatedAndNewDefectForAssetFromStash(miravolt_api::ObjectKey key,
                                                                                  miravolt_api::FindResult result);
    // The defects a stashed relate command relates to the key (first live command of each
    // kind), then those stashed under the key with that type parameter.
    QCoro::Task<miravolt_api::FindResult> addRelatedDefectFromStash(miravolt_api::ObjectKey key,
                                                                    miravolt_api::FindResult result,
                                                                    std::string typeParameter);
    // The requests every live "relate_action_to_request" command (and, with
    // `loadRequestToAssetInspectionList`, every "relate_request_to_asset_inspection" one)
    // relates to the key, then those of the first command of `typeParameter` stashed for it.
    QCoro::Task<miravolt_api::FindResult> addRelatedRequestToActionFromStash(miravolt_api::ObjectKey key,
                                                                             miravolt_api::FindResult result,
                                                                             std::string typeParameter,
                                                                             bool loadRequestToAssetInspectionList = false);
    // Tags of the asset as inspected: those of commands whose key selects the asset's id among
    // several, then those stashed under the asset's key.
    QCoro::Task<miravolt_api::FindResult> addDefectInspectionHistoryFromStash(miravolt_api::ObjectKey key,
                                                                              miravolt_api::FindResult result,
                                                                              std::string typeParameter);
    QCoro::Task<miravolt_api::FindResult> addConditionInspectionHistoryFromStash(miravolt_api::ObjectKey key,
                                                                                 miravolt_api::FindResult result);
    // The description of the stored "InspectionType" code with that id; none without one.
    QCoro::Task<std::optional<std::string>> getInspectionTypeById(std::int32_t codeId);
    // The name of the object's header in the offline copy (the stored lists for standard
    // items, actions and asset inspections, else the stored or stashed header); "" without one.
    QCoro::Task<std::string> offlineHeaderName(miravolt_api::ObjectKey key);

private:
    // op_status of the row of `key`: 1 (Submitting) or NULL.
    QCoro::Task<void> setOpStatus(meta::RecordKey key, SqlValue status);
    // Live stash rows that meet `condition`, in row order.
    QCoro::Task<std::vector<SqlRow>> liveStashRows(std::string condition, std::vector<SqlValue> values);
    // Live stash rows of that type parameter whose object key is `key`.
    QCoro::Task<std::vector<SqlRow>> liveRowsOfKey(std::string typeParameter, miravolt_api::ObjectKey key);
    // Every live stash row of that type parameter.
    QCoro::Task<std::vector<SqlRow>> liveRowsOfCommand(std::string typeParameter);
    // A related request: its stored entity, or for one created offline the receiver,
    // requestor and detail its first object row holds pending; none without either.
    QCoro::Task<std::optional<miravolt_api::RequestEntity>> relatedRequestEntity(miravolt_api::ObjectKey key);
    // Live stash rows of that type parameter under `parent`.
    QCoro::Task<std::vector<SqlRow>> liveChildRows(miravolt_api::ObjectKey parent, std::string typeParameter);
    // The standard actions of every stored asset type that answer requests, each once.
    QCoro::Task<std::optional<miravolt_api::FindResult>> standardActionsForRequests();
    // Every row of `sql` with `values`.
    QCoro::Task<std::vector<SqlRow>> allRows(std::string sql, std::vector<SqlValue> values = {});
    // The first row of `sql` with `values`, or none.
    QCoro::Task<std::optional<SqlRow>> firstRow(std::string sql, std::vector<SqlValue> values);
    // The command message of the first live (or, with `cached`, status-5) row of that command
    // and object.
    QCoro::Task<std::optional<nlohmann::ordered_json>> storedViewModel(std::string typeParameter,
                                                                       miravolt_api::ObjectKey key, bool cached);

    SqlDatabase m_database;
};

// The empty entity message of an object type whose stashed records the offline lists show
// (asset, action, defect, asset inspection with an empty inspection); null for another type.
std::unique_ptr<google::protobuf::Message> getEmptyFetchObject(miravolt_api::ObjectType type);

// The entries of stash rows, in row order; rows without a readable key are left out.
std::vector<StashEntryInfo> stashEntriesOfRows(const std::vector<SqlRow> &rows);

} // namespace store
