// The related lists of the offline copy merged with what is stashed and not yet sent: rows
// for the objects created offline under an object and for the inspections tagged offline.
#include "store/offline_check_in.h"
#include "store/sql_record_repository.h"

#include "meta/keys/object_key.h"
#include "meta/records/any_value_data.h"
#include "meta/records/change_set.h"
#include "meta/records/proto_path.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace store {

std::unique_ptr<google::protobuf::Message> getEmptyFetchObject(miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Asset: return std::make_unique<miravolt_api::AssetEntity>();
    case miravolt_api::ObjectType_Action: return std::make_unique<miravolt_api::ActionEntity>();
    case miravolt_api::ObjectType_Defect: return std::make_unique<miravolt_api::DefectEntity>();
    case miravolt_api::ObjectType_AssetInspection: {
        auto entity = std::make_unique<miravolt_api::AssetInspectionEntity>();
        entity->mutable_record()->mutable_inspection();
        return entity;
    }
    default: return nullptr;
    }
}

namespace {

using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

miravolt_api::AnyValue unknownValue()
{
    miravolt_api::AnyValue value;
    value.set_unknownvalue(true);
    return value;
}

// The payload of a wrapper message (Int32Value, StringValue, …); other data as it is.
meta::ProtoData unwrapped(const meta::ProtoData &data)
{
    const google::protobuf::Message *message = meta::messageOf(data);
    if (!message || meta::objectKeyOf(data))
        return data;
    const google::protobuf::Descriptor *descriptor = message->GetDescriptor();
    if (descriptor->file()->name() != "google/protobuf/wrappers.proto")
        return data;
    const google::protobuf::FieldDescriptor *field = descriptor->FindFieldByName("value");
    const google::protobuf::Reflection *reflection = message->GetReflection();
    switch (field->cpp_type()) {
    case google::protobuf::FieldDescriptor::CPPTYPE_INT32: return reflection->GetInt32(*message, field);
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT32: return std::int64_t(reflection->GetUInt32(*message, field));
    case google::protobuf::FieldDescriptor::CPPTYPE_INT64: return reflection->GetInt64(*message, field);
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT64:
        return std::int64_t(reflection->GetUInt64(*message, field));
    case google::protobuf::FieldDescriptor::CPPTYPE_DOUBLE: return reflection->GetDouble(*message, field);
    case google::protobuf::FieldDescriptor::CPPTYPE_FLOAT: return double(reflection->GetFloat(*message, field));
    case google::protobuf::FieldDescriptor::CPPTYPE_BOOL: return reflection->GetBool(*message, field);
    case google::protobuf::FieldDescriptor::CPPTYPE_STRING: return reflection->GetString(*message, field);
    default: return data;
    }
}

// Raw data as a cell of the column; data the column's type cannot take is an unknown value.
miravolt_api::AnyValue typedCell(const miravolt_api::RecordColumn &column, const meta::ProtoData &data)
{
    try {
        return meta::valueTypeToAnyValueWithData(column.valuetype(), unwrapped(data));
    } catch (const std::invalid_argument &) {
        return unknownValue();
    }
}

meta::ProtoData fieldData(const MessagePtr &message, std::string_view path)
{
    if (!message)
        return std::monostate();
    meta::ProtoValue read = meta::protoValueForTagName(message, path);
    return read.found ? read.value : meta::ProtoData(std::monostate());
}

bool isEmptyText(const meta::ProtoData &data)
{
    const meta::ProtoData plain = unwrapped(data);
    const auto *text = std::get_if<std::string>(&plain);
    return std::holds_alternative<std::monostate>(plain) || (text && text->empty());
}

// A row of the list's columns: each column's cell from `cells` by its alias, else unknown.
using Cells = std::map<std::string, miravolt_api::AnyValue>;
using CellOf = std::function<std::optional<miravolt_api::AnyValue>(const miravolt_api::RecordColumn &)>;
miravolt_api::RecordRow rowOf(const miravolt_api::RecordSet &set, const CellOf &cellOf)
{
    miravolt_api::RecordRow row;
    for (const miravolt_api::RecordColumn &column : set.columns())
        *row.add_columns() = cellOf(column).value_or(unknownValue());
    return row;
}

// A stashed item read from its row: its key, its record JSON, its entity filled from the raw
// source (an empty entity without one) and its pending values.
struct StashedItem {
    meta::RecordKey recordKey;
    nlohmann::ordered_json record;
    MessagePtr entity;
    MessagePtr pending;
};

template <typename RecordMessage>
std::optional<StashedItem> stashedItem(const SqlRow &row, miravolt_api::ObjectType entityType)
{
    const auto entries = stashEntriesOfRows(std::vector<SqlRow>(1, row));
    const std::optional<std::string> text = sqlText(row.at("state"));
    if (entries.empty() || !text)
        return std::nullopt;
    nlohmann::ordered_json state = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!state.is_object() || !state.contains("record") || !state["record"].is_object())
        return std::nullopt;
    StashedItem item{entries.front().recordKey, state["record"], nullptr, nullptr};
    std::shared_ptr<google::protobuf::Message> entity = getEmptyFetchObject(entityType);
    if (entity && item.record.contains("rawSource") && item.record["rawSource"].is_string())
        wire::mergeFromNumberedJson(item.record["rawSource"].get<std::string>(), *entity);
    item.entity = entity;
    try {
        const meta::ChangeSet changes =
            meta::ChangeSet::of<RecordMessage>(item.recordKey.objectKey(), meta::Record::fromJson(item.record));
        if (changes.updated().value())
            item.pending = *changes.updated().value();
    } catch (const std::exception &) {
        // A record that does not read has no pending values.
    }
    if (!item.pending) {
        auto empty = std::make_shared<RecordMessage>();
        if constexpr (std::is_same_v<RecordMessage, miravolt_api::AssetInspectionRecord>)
            empty->mutable_inspection();
        item.pending = empty;
    }
    return item;
}

// The command message of a stashed command row ("record" → "viewModel"); none without one.
template <typename Command>
std::optional<Command> stashedCommand(const SqlRow &row)
{
    const std::optional<std::string> text = sqlText(row.at("state"));
    if (!text)
        return std::nullopt;
    const nlohmann::ordered_json state = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!state.is_object() || !state.contains("record") || !state["record"].is_object() ||
        !state["record"].contains("viewModel") || !state["record"]["viewModel"].is_object())
        return std::nullopt;
    Command command;
    if (!wire::mergeFromNumberedJson(state["record"]["viewModel"].dump(), command))
        return std::nullopt;
    return command;
}

// The inspection date as a calendar day in UTC ("dd/MM/yyyy").
std::optional<std::string> inspectionDay(const miravolt_api::InspectionRecord &inspection)
{
    if (!inspection.has_inspectiondate())
        return std::nullopt;
    const QDateTime time =
        QDateTime::fromSecsSinceEpoch(inspection.inspectiondate().seconds(), QTimeZone::utc());
    return time.toString("dd/MM/yyyy").toStdString();
}

} // namespace

QCoro::Task<std::vector<SqlRow>> SqlRecordRepository::liveStashRows(std::string condition, std::vector<SqlValue> values)
{
    co_return co_await allRows("SELECT * FROM stash_item WHERE status NOT IN (5, 6) AND " + condition + " ORDER BY rowid",
                               std::move(values));
}

QCoro::Task<std::vector<SqlRow>> SqlRecordRepository::liveChildRows(miravolt_api::ObjectKey parent,
                                                                      std::string typeParameter)
{
    std::vector<SqlValue> values;
    values.push_back(objectTypeName(parent.objecttype()));
    values.push_back(meta::objectKeyIdString(parent).value_or(""));
    values.push_back(typeParameter);
    co_return co_await liveStashRows("parent_object_type = ? AND parent_object_id = ? AND type_parameter = ?",
                                     std::move(values));
}

QCoro::Task<std::string> SqlRecordRepository::offlineHeaderName(miravolt_api::ObjectKey key)
{
    const auto type = key.objecttype();
    if (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_StandardAction ||
        type == miravolt_api::ObjectType_AssetInspection || type == miravolt_api::ObjectType_StandardDefect ||
        type == miravolt_api::ObjectType_StandardInspection) {
        const miravolt_api::ObjectHeader header = co_await getHeaderDataFromAssetTypeData(key);
        if (!header.objectname().empty())
            co_return header.objectname();
    }
    const std::vector<miravolt_api::ObjectHeader> headers = co_await getHeaderListData(key);
    for (const miravolt_api::ObjectHeader &header : headers) {
        if (google::protobuf::util::MessageDifferencer::Equals(header.objectkey(), key))
            co_return header.objectname();
    }
    co_return std::string();
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::addRelatedNewAssetFromStash(miravolt_api::ObjectKey key,
                                                                                      miravolt_api::FindResult result)
{
    const std::vector<SqlRow> rows = co_await liveChildRows(key, "new_asset");
    for (const SqlRow &stored : rows) {
        const auto item = stashedItem<miravolt_api::AssetRecord>(stored, miravolt_api::ObjectType_Asset);
        if (!item)
            continue;
        meta::ProtoData description = fieldData(item->pending, "AssetDescription");
        if (isEmptyText(description))
            description = fieldData(item->entity, "Record.AssetDescription");
        const meta::ProtoData typeId = fieldData(item->entity, "Record.TypeID");
        miravolt_api::ObjectKey typeKey;
        typeKey.set_objecttype(miravolt_api::ObjectType_AssetType);
        const meta::ProtoData typeNumber = unwrapped(typeId);
        if (const auto *id = std::get_if<std::int32_t>(&typeNumber))
            typeKey.set_int32value(*id);
        const std::string typeName = co_await offlineHeaderName(typeKey);
        const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
            const std::string &alias = column.alias();
            if (alias == "__TITLE" || alias == "Asset Description")
                return typedCell(column, description);
            if (alias == "__PARENTID")
                return typedCell(column, fieldData(item->entity, "ParentID"));
            if (alias == "__TYPEID")
                return typedCell(column, typeId);
            if (alias == "ID")
                return typedCell(column, item->recordKey.objectKey());
            if (alias == "Asset Type")
                return typedCell(column, typeName);
            return std::nullopt;
        };
        *result.mutable_recordset()->add_rows() = rowOf(result.recordset(), cellOf);
    }
    co_return result;
}

QCoro::Task<miravolt_api::FindResult>
SqlRecordRepository::addRelatedAssetInspectionFromStash(miravolt_api::ObjectKey key, miravolt_api::FindResult result)
{
    const std::vector<SqlRow> rows = co_await liveChildRows(key, "New Asset Inspection");
    for (const SqlRow &stored : rows) {
        const auto item = stashedItem<miravolt_api::AssetInspectionRecord>(stored, miravolt_api::ObjectType_AssetInspection);
        if (!item)
            continue;
        miravolt_api::ObjectKey standard;
        standard.set_objecttype(miravolt_api::ObjectType_StandardInspection);
        const meta::ProtoData standardId = unwrapped(fieldData(item->entity, "StdInspectionID"));
        if (const auto *id = std::get_if<std::int32_t>(&standardId))
            standard.set_int32value(*id);
        const std::string name = co_await offlineHeaderName(standard);
        const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
            const std::string &alias = column.alias();
            if (alias == "__TITLE" || alias == "Standard Inspection Description")
                return typedCell(column, name);
            if (alias == "__PARENTID")
                return typedCell(column, fieldData(item->entity, "AssetID"));
            if (alias == "ID")
                return typedCell(column, item->recordKey.objectKey());
            if (alias == "Inspection Date")
                return typedCell(column, fieldData(item->pending, "Inspection.InspectionDate"));
            if (alias == "Inspector")
                return typedCell(column, fieldData(item->pending, "Inspection.Inspector"));
            if (alias == "Inspection Notes")
                return typedCell(column, fieldData(item->pending, "Inspection.InspectionNotes"));
            return std::nullopt;
        };
        *result.mutable_recordset()->add_rows() = rowOf(result.recordset(), cellOf);
    }
    co_return result;
}

QCoro::Task<std::optional<std::string>> SqlRecordRepository::getInspectionTypeById(std::int32_t codeId)
{
    const std::optional<SqlRow> row =
        co_await firstRow("SELECT code_data_state FROM code_list_data WHERE code_list_item_name = ?",
                          std::vector<SqlValue>(1, std::string("InspectionType")));
    if (!row)
        co_return std::nullopt;
    const std::optional<std::string> text = sqlText(row->at("code_data_state"));
    miravolt_api::CodeList list;
    if (!text || !wire::mergeFromNumberedJson(*text, list))
        co_return std::nullopt;
    for (const auto &item : list.items()) {
        if (item.codeid() == codeId)
            co_return item.description();
    }
    co_return std::nullopt;
}

namespace {

// A row of an inspection stashed as a command (tagged as inspected, or a new condition
// inspection); `id` fills "ID" and `type` "Type".
miravolt_api::RecordRow inspectionRow(const miravolt_api::RecordSet &set, const miravolt_api::InspectionRecord &inspection,
                                      const meta::RecordKey &recordKey, const std::optional<miravolt_api::ObjectKey> &id,
                                      const std::optional<std::string> &type)
{
    auto message = std::make_shared<miravolt_api::InspectionRecord>(inspection);
    const MessagePtr source = message;
    const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
        const std::string &alias = column.alias();
        if (alias == "__PARENTID") {
            const auto &parent = recordKey.parentObjectKey();
            if (!parent)
                return std::nullopt;
            return typedCell(column, parent->int32value());
        }
        if (alias == "ID")
            return id ? std::optional(typedCell(column, *id)) : std::nullopt;
        if (alias == "__TITLE") {
            const std::optional<std::string> day = inspectionDay(inspection);
            return day ? std::optional(typedCell(column, *day)) : std::nullopt;
        }
        if (alias == "__SUBTITLE1")
            return typedCell(column, "Inspected by " + inspection.inspector());
        if (alias == "Inspection Date")
            return typedCell(column, fieldData(source, "InspectionDate"));
        if (alias == "Inspector")
            return typedCell(column, fieldData(source, "Inspector"));
        if (alias == "Inspection Notes")
            return typedCell(column, fieldData(source, "InspectionNotes"));
        if (alias == "Organisation")
            return typedCell(column, fieldData(source, "InspectorOrganisation"));
        if (alias == "Type")
            return type ? std::optional(typedCell(column, *type)) : std::nullopt;
        return std::nullopt;
    };
    return rowOf(set, cellOf);
}

} // namespace

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::addDefectInspectionHistoryFromStash(
    miravolt_api::ObjectKey key, miravolt_api::FindResult result, std::string typeParameter)
{
    // Commands that tag several assets name them in their key's selection; the asset's id
    // must be one of them (a text search would also match 112 for 12).
    const std::vector<SqlRow> all = co_await liveStashRows("type_parameter = ?", std::vector<SqlValue>(1, typeParameter));
    std::vector<SqlValue> own;
    own.push_back(typeParameter);
    own.push_back(objectTypeName(key.objecttype()));
    own.push_back(meta::objectKeyIdString(key).value_or(""));
    const std::vector<SqlRow> ofKey = co_await liveStashRows("type_parameter = ? AND object_type = ? AND object_id = ?",
                                                             std::move(own));
    const auto append = [&](const SqlRow &row) {
        const auto entries = stashEntriesOfRows(std::vector<SqlRow>(1, row));
        const auto command = stashedCommand<miravolt_api::TagAsInspectedCommand>(row);
        if (entries.empty() || !command)
            return;
        const meta::RecordKey &recordKey = entries.front().recordKey;
        *result.mutable_recordset()->add_rows() =
            inspectionRow(result.recordset(), command->inspection(), recordKey, recordKey.objectKey(), std::nullopt);
    };
    for (const SqlRow &row : all) {
        const auto objectKey = stashEntriesOfRows(std::vector<SqlRow>(1, row));
        if (objectKey.empty() || !objectKey.front().recordKey.objectKey().has_stringvalue())
            continue;
        const std::vector<std::int64_t> ids = meta::getSelectedIds(objectKey.front().recordKey.objectKey());
        if (std::find(ids.begin(), ids.end(), std::int64_t(key.int32value())) != ids.end())
            append(row);
    }
    for (const SqlRow &row : ofKey)
        append(row);
    co_return result;
}

QCoro::Task<miravolt_api::FindResult>
SqlRecordRepository::addConditionInspectionHistoryFromStash(miravolt_api::ObjectKey key, miravolt_api::FindResult result)
{
    std::vector<SqlValue> values;
    values.push_back(std::string("new_condition_inspection"));
    values.push_back(objectTypeName(key.objecttype()));
    values.push_back(meta::objectKeyIdString(key).value_or(""));
    const std::vector<SqlRow> rows =
        co_await liveStashRows("type_parameter = ? AND object_type = ? AND object_id = ?", std::move(values));
    for (const SqlRow &row : rows) {
        const auto entries = stashEntriesOfRows(std::vector<SqlRow>(1, row));
        const auto command = stashedCommand<miravolt_api::NewConditionInspectionCommand>(row);
        if (entries.empty() || !command)
            continue;
        std::optional<std::string> type;
        if (command->inspection().has_inspectiontype()) {
            const std::int32_t codeId = command->inspection().inspectiontype().value();
            type = co_await getInspectionTypeById(codeId);
        }
        const meta::RecordKey &recordKey = entries.front().recordKey;
        *result.mutable_recordset()->add_rows() =
            inspectionRow(result.recordset(), command->inspection(), recordKey, recordKey.objectKey2(), type);
    }
    co_return result;
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::mergeStashedItems(std::string context,
                                                                            miravolt_api::ObjectKey key,
                                                                            miravolt_api::FindResult result)
{
    if (context == "ChildAssets")
        co_return co_await addRelatedNewAssetFromStash(key, std::move(result));
    if (context == "LatestAssetInspectionsForAsset")
        co_return co_await addRelatedAssetInspectionFromStash(key, std::move(result));
    if (context == "AssetConditionHistoriesForAsset")
        co_return co_await addConditionInspectionHistoryFromStash(key, std::move(result));
    if (context == "DefectInspectionsForAsset") {
        miravolt_api::FindResult tagged = co_await addDefectInspectionHistoryFromStash(key, std::move(result),
                                                                                      "tag_asset_as_inspected");
        co_return co_await addDefectInspectionHistoryFromStash(key, std::move(tagged),
                                                               "tag_asset_as_inspected_for_multiple");
    }
    co_return result;
}

} // namespace store
