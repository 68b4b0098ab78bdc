// The answers to find queries from the offline copy: a query is routed to one stored result,
// which is decoded by its context.
#include "store/offline_check_in.h"
#include "store/sql_database.h"
#include "store/sql_record_repository.h"

#include "meta/keys/object_key.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <stdexcept>

namespace store {

namespace {

using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

// The stored column each context is answered from.
const std::map<std::string, std::string> &contextColumns()
{
    static const std::map<std::string, std::string> columns{
        {"ChildAssets", "related_asset_list_result_state"},
        {"ActionsRelatedToAsset", "related_action_list_result_state"},
        {"ActionsRelatedToDefect", "related_action_list_result_state"},
        {"ActionsRelatedToRequest", "related_action_list_result_state"},
        {"DefectsRelatedToAsset", "related_defect_list_result_state"},
        {"DefectsRelatedToAction", "related_defect_list_result_state"},
        {"DefectReinspectionHistoriesForDefect", "related_defect_list_result_state"},
        {"LatestAssetInspectionsForAsset", "related_asset_inspection_list_result_state"},
        {"AssetConditionHistoriesForAsset", "condition_inspection_history_list_data_state"},
        {"DefectInspectionsForAsset", "defect_inspection_history_list_data_state"},
        {"RequestsRelatedToAction", "related_request_list_result_state"},
        {"DocumentList", "document_list_result_state"},
        {"MapViewData", "filter_find_list_result_data"},
        {"StandardActionsAvailableForAssetType", "std_action_result_state"},
        {"StandardDefectsAvailableForAssetType", "std_defect_result_state"},
        {"StandardAssetInspectionsAvailableForAssetType", "std_inspection_result_state"},
        {"Contractors", "context_state_data"},
        {"Master Actions", "context_state_data"},
        {"EnumerationType", "context_state_data"},
    };
    return columns;
}

// The template column of the lists of an object created offline, and the object type whose
// stored lists lend their columns (none: the key's own type).
struct TemplateColumn {
    std::string column;
    std::optional<miravolt_api::ObjectType> type;
};
std::optional<TemplateColumn> templateColumn(const std::string &context)
{
    if (context == "RequestsRelatedToAssetInspection")
        return TemplateColumn{"related_request_list_result_state", miravolt_api::ObjectType_Action};
    static const std::set<std::string> own{"ChildAssets",
                                           "LatestAssetInspectionsForAsset",
                                           "ActionsRelatedToAsset",
                                           "ActionsRelatedToDefect",
                                           "ActionsRelatedToRequest",
                                           "DefectsRelatedToAsset",
                                           "DefectsRelatedToAction",
                                           "AssetConditionHistoriesForAsset",
                                           "RequestsRelatedToAction"};
    if (!own.contains(context))
        return std::nullopt;
    return TemplateColumn{contextColumns().at(context), std::nullopt};
}

// Where a query is answered from.
struct Route {
    std::string table;
    std::string column;
    SqlValue value;
    std::string context;
    std::optional<miravolt_api::ObjectKey> objectKey;
};

std::optional<int> aliasIndex(const miravolt_api::RecordSet &set, const std::string &alias)
{
    for (const miravolt_api::RecordColumn &column : set.columns()) {
        if (column.alias() == alias)
            return column.index();
    }
    return std::nullopt;
}

const miravolt_api::AnyValue *cellAt(const miravolt_api::RecordRow &row, std::optional<int> index)
{
    if (!index || *index < 0 || *index >= row.columns_size())
        return nullptr;
    return &row.columns(*index);
}

// A list with the stored list's parts and no rows.
miravolt_api::FindResult withoutRows(const miravolt_api::FindResult &stored)
{
    miravolt_api::FindResult result = stored;
    result.mutable_recordset()->clear_rows();
    return result;
}

// The standard actions of an asset type whose "Action Type" is one of the standard kinds.
miravolt_api::FindResult standardActionsOfType(const miravolt_api::FindResult &stored)
{
    static const std::set<std::string> kinds{"Unscheduled", "Master", "Scheduled"};
    miravolt_api::FindResult result = withoutRows(stored);
    result.mutable_recordset()->clear_count();
    result.mutable_recordset()->clear_totalcount();
    const std::optional<int> type = aliasIndex(stored.recordset(), "Action Type");
    for (const miravolt_api::RecordRow &row : stored.recordset().rows()) {
        const miravolt_api::AnyValue *cell = cellAt(row, type);
        if (cell && cell->has_stringvalue() && kinds.contains(cell->stringvalue()))
            *result.mutable_recordset()->add_rows() = row;
    }
    return result;
}

// The key of the first field criterion of the first criteria item, when it holds one.
std::optional<miravolt_api::ObjectKey> criterionKey(const miravolt_api::FindQuery &query)
{
    if (query.criteria().items_size() == 0)
        return std::nullopt;
    const miravolt_api::CriteriaItem &item = query.criteria().items(0);
    if (!item.has_fields() || item.fields().items_size() == 0)
        return std::nullopt;
    const miravolt_api::AnyValue &value = item.fields().items(0).value();
    if (!value.has_objectkeyvalue())
        return std::nullopt;
    return value.objectkeyvalue();
}

// The table, row and context of a query; none for "Assets" without a key criterion. (The
// "Standard Actions" of requests are answered by the caller before.)
std::optional<Route> routeOf(const miravolt_api::FindQuery &query)
{
    const std::string &context = query.context();
    if (query.mapviewid() != 0)
        return Route{"find_result_list_data", "map_view_id", std::int64_t(query.mapviewid()), "MapViewData", {}};
    if (query.filterid() != 0)
        return Route{"find_result_list_data", "filter_id", std::int64_t(query.filterid()), context, {}};
    if (query.parameterobjectkey().objecttype() == miravolt_api::ObjectType_AssetType)
        return Route{"asset_types", "type_id", std::int64_t(query.parameterobjectkey().int32value()), context, {}};
    if (context == kMasterActionsContext)
        return Route{"context_list_data", "context_name", std::string(kMasterActionsContext), context, {}};
    if (context == kContractorsContext || context == "ContractorsAvailableForActionCategory")
        return Route{"context_list_data", "context_name", std::string(kContractorsContext), kContractorsContext, {}};
    if (context == "Assets") {
        const std::optional<miravolt_api::ObjectKey> key = criterionKey(query);
        if (!key)
            return std::nullopt;
        return Route{"object_data", "object_key", wire::toNumberedJson(*key), "ChildAssets", *key};
    }
    return Route{"object_data", "object_key", wire::toNumberedJson(query.parameterobjectkey()), context,
                 query.parameterobjectkey()};
}

// The map style of the entity a stashed record was read from (its numbered JSON), for the
// entity kinds that have one on the map.
std::optional<miravolt_api::Style> entityMapStyle(miravolt_api::ObjectType type, const std::string &rawSource)
{
    const auto styleOf = [&](auto entity) -> std::optional<miravolt_api::Style> {
        if (!wire::mergeFromNumberedJson(rawSource, entity))
            return std::nullopt;
        return entity.mapstyle();
    };
    switch (type) {
    case miravolt_api::ObjectType_Asset: return styleOf(miravolt_api::AssetEntity());
    case miravolt_api::ObjectType_Action: return styleOf(miravolt_api::ActionEntity());
    case miravolt_api::ObjectType_Defect: return styleOf(miravolt_api::DefectEntity());
    default: return std::nullopt;
    }
}

// A coordinate as the shortest text that reads back as the same number.
std::string coordinateText(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string keyIdentity(const std::optional<std::string> &type, const std::optional<std::string> &id)
{
    return type.value_or("") + "\n" + id.value_or("");
}

// The objects of a map view's rows (see offline_check_in.cpp), the newest chunk's first and
// each chunk's in its order, as the texts of record sets of a thousand objects each: each is
// read with one parse, not one per object. The rows come in the order they were written (the
// oldest chunk first) and are taken chunk by chunk from the last.
std::vector<std::string> mapObjectBatches(SqliteConnection &connection, const SqlValue &view)
{
    const std::int64_t id = sqlInteger(view).value_or(0);
    const auto rows = connection.query(std::string("SELECT chunk, object_state FROM ") + kMapObjectTable +
                                           " WHERE id BETWEEN ? AND ? ORDER BY id",
                                       {firstMapObjectId(id), lastMapObjectId(id)});
    std::vector<std::int64_t> chunks;
    chunks.reserve(rows.size());
    for (const SqlRow &row : rows)
        chunks.push_back(sqlInteger(row.find("chunk")->second).value_or(0));
    std::vector<std::size_t> order;
    order.reserve(rows.size());
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && chunks[begin - 1] == chunks[end - 1])
            --begin;
        for (std::size_t i = begin; i < end; ++i)
            order.push_back(i);
        end = begin;
    }
    const std::string head = "{\"" + std::to_string(miravolt_api::MapObjectsRecordSet::kObjectsFieldNumber) + "\":[";
    constexpr std::size_t batch = 1000;
    std::vector<std::string> batches;
    for (std::size_t from = 0; from < order.size(); from += batch) {
        std::string &text = batches.emplace_back(head);
        for (std::size_t i = from; i < std::min(order.size(), from + batch); ++i) {
            if (i > from)
                text += ',';
            text += sqlText(rows[order[i]].at("object_state")).value_or("{}");
        }
        text += "]}";
    }
    return batches;
}

} // namespace

QCoro::Task<miravolt_api::FindMapObjectsResult>
SqlRecordRepository::getStashMapObjectViewData(miravolt_api::FindMapObjectsResult result)
{
    // The live stash, read once and matched in memory.
    const auto live = co_await allRows("SELECT * FROM stash_item WHERE status NOT IN (5, 6) ORDER BY rowid");
    auto *objects = result.mutable_mapobjectsrecordset()->mutable_objects();
    std::set<std::string> changed;
    for (const SqlRow &row : live) {
        const bool command = sqlInteger(row.at("record_type")).value_or(0) == 1;
        changed.insert(keyIdentity(sqlText(row.at("parent_object_type")), sqlText(row.at("parent_object_id"))));
        const std::string own = keyIdentity(sqlText(row.at("object_type")), sqlText(row.at("object_id")));
        if (command) {
            changed.insert(own + "\ncommand");
        } else {
            changed.insert(own + "\nobject");
            if (sqlText(row.at("object_type2")))
                changed.insert(keyIdentity(sqlText(row.at("object_type2")), sqlText(row.at("object_id2"))) + "\nobject");
        }
        if (sqlInteger(row.at("is_map_object_available")).value_or(0) != 1)
            continue;
        const auto entries = stashEntriesOfRows(std::vector<SqlRow>(1, row));
        const std::optional<std::string> text = sqlText(row.at("state"));
        if (entries.empty() || !text)
            continue;
        const nlohmann::ordered_json state = wire::parseJsonOrDiscarded(*text);
        if (!state.is_object() || !state.contains("record") || !state["record"].is_object())
            continue;
        const nlohmann::ordered_json &record = state["record"];
        if (!record.contains("changes") || !record["changes"].is_object() ||
            !record["changes"].contains("LocationCoordinates"))
            continue;
        const nlohmann::ordered_json &change = record["changes"]["LocationCoordinates"];
        if (!change.is_object() || !change.contains("value") || !change["value"].is_object() ||
            !change["value"].contains("value") || !change["value"]["value"].is_object())
            continue;
        const nlohmann::ordered_json &point = change["value"]["value"];
        if (!point.contains("1") || !point.contains("2") || !point["1"].is_number() || !point["2"].is_number())
            continue;
        miravolt_api::MapObject moved;
        *moved.mutable_objectkey() = entries.front().recordKey.objectKey();
        if (entries.front().title)
            moved.set_objectname(*entries.front().title);
        moved.set_wkt("POINT (" + coordinateText(point["1"].get<double>()) + " " +
                      coordinateText(point["2"].get<double>()) + ")");
        moved.set_group(-1);
        if (record.contains("rawSource") && record["rawSource"].is_string()) {
            if (const auto style = entityMapStyle(moved.objectkey().objecttype(), record["rawSource"].get<std::string>()))
                *moved.mutable_style() = *style;
        }
        *objects->Add() = std::move(moved);
    }
    for (miravolt_api::MapObject &object : *objects) {
        const std::string identity =
            keyIdentity(objectTypeName(object.objectkey().objecttype()), meta::objectKeyIdString(object.objectkey()));
        // A stashed child, a stashed command or a modified record of the object.
        if (changed.contains(identity) || changed.contains(identity + "\ncommand") ||
            changed.contains(identity + "\nobject"))
            object.set_group(-1);
    }
    auto *descriptor = result.mutable_mapobjectsrecordset()->add_contextdescriptorsforgroups();
    descriptor->set_context("Modified Offline");
    descriptor->set_filterid(0);
    descriptor->set_system(true);
    co_return result;
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::getColumnFindResultData(miravolt_api::ObjectKey key,
                                                                                  std::string column)
{
    std::optional<SqlRow> row = co_await firstRow("SELECT " + column + " FROM object_data WHERE object_type = ?",
                                                  std::vector<SqlValue>(1, objectTypeName(key.objecttype())));
    if (!row)
        row = co_await firstRow("SELECT " + column + " FROM object_data WHERE object_type = ?",
                                std::vector<SqlValue>(1, std::string("Asset")));
    miravolt_api::FindResult result;
    result.mutable_recordset();
    if (!row)
        co_return result;
    const auto stored = decodeStored<miravolt_api::FindResult>(row->at(column), "list");
    const miravolt_api::RecordSet &set = stored.recordset();
    auto *out = result.mutable_recordset();
    if (set.has_contextdescriptor())
        *out->mutable_contextdescriptor() = set.contextdescriptor();
    *out->mutable_columns() = set.columns();
    *out->mutable_contextdescriptorsforgroups() = set.contextdescriptorsforgroups();
    if (set.has_cursor())
        *out->mutable_cursor() = set.cursor();
    co_return result;
}

QCoro::Task<std::optional<miravolt_api::FindResult>> SqlRecordRepository::getStashItemDataForList(std::string context,
                                                                                                 miravolt_api::ObjectKey key)
{
    const std::optional<TemplateColumn> column = templateColumn(context);
    if (!column)
        co_return std::nullopt;
    miravolt_api::ObjectKey templateKey = key;
    if (column->type)
        templateKey.set_objecttype(*column->type);
    miravolt_api::FindResult list = co_await getColumnFindResultData(templateKey, column->column);
    co_return co_await mergeStashedItems(context, key, std::move(list));
}

QCoro::Task<std::optional<miravolt_api::FindResult>> SqlRecordRepository::standardActionsForRequests()
{
    const auto rows = co_await allRows("SELECT std_action_result_state FROM asset_types ORDER BY rowid");
    std::optional<miravolt_api::FindResult> result;
    std::set<std::string> kept;
    for (const SqlRow &row : rows) {
        const std::optional<std::string> text = sqlText(row.at("std_action_result_state"));
        if (!text || text->empty())
            continue;
        const auto list = decodeStored<miravolt_api::FindResult>(row.at("std_action_result_state"), "standard actions");
        if (!result) {
            result = withoutRows(list);
            result->mutable_recordset()->clear_count();
            result->mutable_recordset()->clear_totalcount();
        }
        const std::optional<int> response = aliasIndex(list.recordset(), "Request Response");
        const std::optional<int> deleted = aliasIndex(list.recordset(), "Deleted");
        for (const miravolt_api::RecordRow &stored : list.recordset().rows()) {
            const miravolt_api::AnyValue *answer = cellAt(stored, response);
            const miravolt_api::AnyValue *gone = cellAt(stored, deleted);
            if (!answer || !answer->has_booleanvalue() || !answer->booleanvalue())
                continue;
            if (gone && gone->has_booleanvalue() && gone->booleanvalue())
                continue;
            // The same standard action under several asset types is listed once.
            miravolt_api::RecordRow values;
            *values.mutable_columns() = stored.columns();
            if (kept.insert(wire::toNumberedJson(values)).second)
                *result->mutable_recordset()->add_rows() = stored;
        }
    }
    co_return result;
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>>
SqlRecordRepository::getViewFindResultData(miravolt_api::FindQuery query)
{
    co_await m_database.init();
    if (query.mapviewid() == 0 && query.filterid() == 0 &&
        query.parameterobjectkey().objecttype() != miravolt_api::ObjectType_AssetType &&
        query.context() == "Standard Actions") {
        const std::optional<miravolt_api::FindResult> actions = co_await standardActionsForRequests();
        if (!actions)
            co_return MessagePtr();
        co_return std::make_shared<const miravolt_api::FindResult>(*actions);
    }
    const std::optional<Route> routed = routeOf(query);
    if (!routed)
        co_return MessagePtr();
    const Route route = *routed;
    if (route.objectKey && route.objectKey->has_timestampvalue()) {
        const std::optional<miravolt_api::FindResult> list = co_await getStashItemDataForList(route.context, *route.objectKey);
        if (!list)
            co_return MessagePtr();
        co_return std::make_shared<const miravolt_api::FindResult>(*list);
    }
    const std::optional<SqlRow> row = co_await firstRow("SELECT * FROM " + route.table + " WHERE " + route.column + " = ?",
                                                        std::vector<SqlValue>(1, route.value));
    if (!row)
        co_return MessagePtr();
    const auto known = contextColumns().find(route.context);
    const std::string column = known == contextColumns().end() ? "filter_find_list_result_data" : known->second;
    const auto cell = row->find(column);
    const std::optional<std::string> text = cell == row->end() ? std::nullopt : sqlText(cell->second);
    if (!text || text->empty())
        co_return MessagePtr();
    if (route.context == "DocumentList")
        co_return std::make_shared<const miravolt_api::GetDocumentsResult>(
            decodeStored<miravolt_api::GetDocumentsResult>(cell->second, "documents"));
    if (route.context == "MapViewData") {
        auto objects = decodeStored<miravolt_api::FindMapObjectsResult>(cell->second, "map objects");
        // The objects are rows of their own, in order; those a row written before them still
        // holds come after them.
        const auto batches = std::make_shared<std::vector<std::string>>();
        const SqliteWorker::Job readObjects = [batches, view = route.value](std::unique_ptr<SqliteConnection> &connection) {
            *batches = mapObjectBatches(*connection, view);
        };
        co_await m_database.run(readObjects);
        if (!batches->empty()) {
            miravolt_api::MapObjectsRecordSet all;
            for (const std::string &text : *batches) {
                if (!wire::mergeFromNumberedJson(text, all))
                    throw std::runtime_error("the stored map objects do not read");
            }
            auto *held = objects.mutable_mapobjectsrecordset()->mutable_objects();
            for (miravolt_api::MapObject &object : *held)
                *all.add_objects() = std::move(object);
            held->Swap(all.mutable_objects());
        }
        const auto &selected = query.selectedfilterids();
        if (std::find(selected.begin(), selected.end(), 0) != selected.end())
            objects = co_await getStashMapObjectViewData(std::move(objects));
        co_return std::make_shared<const miravolt_api::FindMapObjectsResult>(std::move(objects));
    }
    if (route.context == kEnumerationContext)
        co_return std::make_shared<const miravolt_api::ListAllEnumerationTypeSetStreamData>(
            decodeStored<miravolt_api::ListAllEnumerationTypeSetStreamData>(cell->second, "enumerations"));
    const miravolt_api::FindResult list = decodeStored<miravolt_api::FindResult>(cell->second, "list");
    if (route.context == "StandardActionsAvailableForAssetType")
        co_return std::make_shared<const miravolt_api::FindResult>(standardActionsOfType(list));
    if (!route.objectKey)
        co_return std::make_shared<const miravolt_api::FindResult>(list);
    miravolt_api::FindResult merged = co_await mergeStashedItems(route.context, *route.objectKey, list);
    co_return std::make_shared<const miravolt_api::FindResult>(std::move(merged));
}

} // namespace store
