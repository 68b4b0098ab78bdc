// The related lists of the offline copy merged with what is stashed and not yet sent: rows
// for the objects created offline under an object and for the inspections tagged offline.
#include "store/offline_check_in.h"
#include "store/sql_record_repository.h"

#include "meta/keys/object_key.h"
#include "meta/records/any_value_data.h"
#include "meta/records/change_set.h"
#include "meta/records/proto_path.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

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
    nlohmann::ordered_json state = wire::parseJsonOrDiscarded(*text);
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
    const nlohmann::ordered_json state = wire::parseJsonOrDiscarded(*text);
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

namespace {

// The relate commands whose relations can name the actions of a request or a defect.
const char *const kRelateLists[] = {"relate_request_to_action", "relate_action_to_request", "relate_action_to_defect",
                                    "relate_defect_to_action"};

bool sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

// The Added relations of a stashed relate command, one side matched against `key`, giving
// the other side; `matchB` matches b and gives a, else matches a and gives b.
void addRelatedKeys(const SqlRow &row, const miravolt_api::ObjectKey &key, bool matchB,
                    std::vector<miravolt_api::ObjectKey> &keys)
{
    const auto command = stashedCommand<miravolt_api::RelateCommand>(row);
    if (!command)
        return;
    for (const miravolt_api::ObjectRelation &relation : command->added()) {
        if (matchB && sameKey(relation.b(), key))
            keys.push_back(relation.a());
        else if (!matchB && sameKey(relation.a(), key))
            keys.push_back(relation.b());
    }
}

// The first row of a list, read like a relate list of which only the first item counts.
const SqlRow *firstOf(const std::vector<SqlRow> &rows)
{
    return rows.empty() ? nullptr : &rows.front();
}

miravolt_api::AnyValue stringCell(const std::string &value)
{
    miravolt_api::AnyValue cell;
    cell.set_stringvalue(value);
    return cell;
}

miravolt_api::ObjectKey assetKey(std::int32_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

// The requestor name split at every blank: the first and the second part ("" when missing).
std::pair<std::string, std::string> nameParts(const std::string &name)
{
    const auto blank = name.find(' ');
    if (blank == std::string::npos)
        return {name, std::string()};
    const auto next = name.find(' ', blank + 1);
    return {name.substr(0, blank), name.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1)};
}

template <typename Entity>
std::optional<Entity> decodedEntity(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    Entity entity;
    if (!wire::mergeFromNumberedJson(*text, entity))
        return std::nullopt;
    return entity;
}

} // namespace

QCoro::Task<std::vector<SqlRow>> SqlRecordRepository::liveRowsOfKey(std::string typeParameter, miravolt_api::ObjectKey key)
{
    std::vector<SqlValue> values;
    values.push_back(typeParameter);
    values.push_back(objectTypeName(key.objecttype()));
    values.push_back(meta::objectKeyIdString(key).value_or(""));
    co_return co_await liveStashRows("type_parameter = ? AND object_type = ? AND object_id = ?", std::move(values));
}

QCoro::Task<std::vector<SqlRow>> SqlRecordRepository::liveRowsOfCommand(std::string typeParameter)
{
    co_return co_await liveStashRows("type_parameter = ?", std::vector<SqlValue>(1, typeParameter));
}

QCoro::Task<std::map<std::string, std::vector<SqlRow>>> SqlRecordRepository::fetchRelatedItems(miravolt_api::ObjectKey key)
{
    std::map<std::string, std::vector<SqlRow>> items;
    for (const char *name : kRelateLists)
        items[name];
    if (key.objecttype() == miravolt_api::ObjectType_Request) {
        items["relate_request_to_action"] = co_await liveRowsOfCommand("relate_request_to_action");
        items["relate_action_to_request"] = co_await liveRowsOfKey("relate_action_to_request", key);
    } else if (key.objecttype() == miravolt_api::ObjectType_Defect) {
        items["relate_action_to_defect"] = co_await liveRowsOfKey("relate_action_to_defect", key);
        items["relate_defect_to_action"] = co_await liveRowsOfCommand("relate_defect_to_action");
    }
    co_return items;
}

std::vector<miravolt_api::ObjectKey>
SqlRecordRepository::getRelatedActionObjectKeysFromStash(const std::map<std::string, std::vector<SqlRow>> &items,
                                                         const miravolt_api::ObjectKey &key)
{
    std::vector<miravolt_api::ObjectKey> keys;
    const auto first = [&](const char *name) -> const SqlRow * {
        const auto found = items.find(name);
        return found == items.end() ? nullptr : firstOf(found->second);
    };
    if (const SqlRow *row = first("relate_request_to_action"))
        addRelatedKeys(*row, key, true, keys);
    if (const SqlRow *row = first("relate_action_to_request"))
        addRelatedKeys(*row, key, false, keys);
    if (const SqlRow *row = first("relate_action_to_defect"))
        addRelatedKeys(*row, key, false, keys);
    if (const SqlRow *row = first("relate_defect_to_action"))
        addRelatedKeys(*row, key, true, keys);
    return keys;
}

QCoro::Task<miravolt_api::RecordRow>
SqlRecordRepository::buildRecordRowForRelatedAction(miravolt_api::ActionEntity entity, miravolt_api::RecordSet set,
                                                    miravolt_api::ObjectKey key)
{
    const std::string assetName = co_await offlineHeaderName(assetKey(entity.assetid().value()));
    const MessagePtr source = std::make_shared<miravolt_api::ActionEntity>(entity);
    const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
        const std::string &alias = column.alias();
        if (alias == "__TITLE" || alias == "Action Description")
            return typedCell(column, fieldData(source, "Record.ActionDescription"));
        if (alias == "Action Reference ID")
            return typedCell(column, entity.referenceid());
        if (alias == "__ContractorID")
            return typedCell(column, fieldData(source, "Record.ContractorID"));
        if (alias == "__SubContractorID")
            return typedCell(column, fieldData(source, "Record.SubContractorID"));
        if (alias == "Action ID")
            return typedCell(column, entity.actionid());
        if (alias == "__PARENTID")
            return typedCell(column, fieldData(source, "AssetID"));
        if (alias == "__TYPEID")
            return typedCell(column, std::int32_t(entity.record().actiontype()));
        if (alias == "ID")
            return typedCell(column, key);
        if (alias == "Standard Action ID")
            return typedCell(column, fieldData(source, "Record.StdActionID"));
        if (alias == "Asset Description")
            return typedCell(column, assetName);
        return std::nullopt;
    };
    co_return rowOf(set, cellOf);
}

QCoro::Task<std::vector<miravolt_api::RecordRow>>
SqlRecordRepository::buildRecordSetForRelatedActionsListFromStash(std::vector<SqlRow> rows, miravolt_api::RecordSet set)
{
    std::vector<miravolt_api::RecordRow> built;
    for (const SqlRow &stored : rows) {
        const auto item = stashedItem<miravolt_api::ActionRecord>(stored, miravolt_api::ObjectType_Action);
        if (!item)
            continue;
        const auto &entity = static_cast<const miravolt_api::ActionEntity &>(*item->entity);
        meta::ProtoData description = fieldData(item->pending, "ActionDescription");
        if (isEmptyText(description))
            description = fieldData(item->entity, "Record.ActionDescription");
        const std::optional<miravolt_api::ObjectKey> &parent = item->recordKey.parentObjectKey();
        std::string assetName;
        if (parent && parent->has_timestampvalue()) {
            const std::optional<miravolt_api::ObjectHeader> header = co_await getStashItemObjectHeaderData(*parent);
            if (header)
                assetName = header->objectname();
        } else {
            assetName = co_await offlineHeaderName(assetKey(entity.assetid().value()));
        }
        const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
            const std::string &alias = column.alias();
            if (alias == "__TITLE" || alias == "Action Description")
                return typedCell(column, description);
            if (alias == "__PARENTID")
                return typedCell(column, fieldData(item->entity, "AssetID"));
            if (alias == "__TYPEID")
                return typedCell(column, std::int32_t(entity.record().actiontype()));
            if (alias == "ID")
                return typedCell(column, item->recordKey.objectKey());
            if (alias == "Standard Action ID")
                return typedCell(column, fieldData(item->entity, "Record.StdActionID"));
            if (alias == "Asset Description")
                return typedCell(column, assetName);
            return std::nullopt;
        };
        built.push_back(rowOf(set, cellOf));
    }
    co_return built;
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::addRelatedAndNewActionFromStash(miravolt_api::ObjectKey key,
                                                                                          miravolt_api::FindResult result,
                                                                                          std::string typeParameter)
{
    std::vector<SqlRow> stashed = co_await liveChildRows(key, typeParameter);
    const std::map<std::string, std::vector<SqlRow>> related = co_await fetchRelatedItems(key);
    const std::vector<miravolt_api::ObjectKey> keys = getRelatedActionObjectKeysFromStash(related, key);
    std::vector<miravolt_api::RecordRow> storedRelated;
    std::vector<SqlRow> createdRelated;
    for (const miravolt_api::ObjectKey &relatedKey : keys) {
        const std::optional<std::string> details = co_await getViewsObjectData(relatedKey);
        const std::optional<miravolt_api::ActionEntity> action = decodedEntity<miravolt_api::ActionEntity>(details);
        if (action) {
            miravolt_api::RecordRow row = co_await buildRecordRowForRelatedAction(*action, result.recordset(), relatedKey);
            storedRelated.push_back(std::move(row));
            continue;
        }
        const std::vector<SqlRow> created = co_await liveRowsOfKey("new_action_for_asset", relatedKey);
        if (!created.empty())
            createdRelated.push_back(created.front());
    }
    stashed.insert(stashed.end(), createdRelated.begin(), createdRelated.end());
    const std::vector<miravolt_api::RecordRow> stashedRows =
        co_await buildRecordSetForRelatedActionsListFromStash(std::move(stashed), result.recordset());
    for (const auto &row : storedRelated)
        *result.mutable_recordset()->add_rows() = row;
    for (const auto &row : stashedRows)
        *result.mutable_recordset()->add_rows() = row;
    co_return result;
}

namespace {

// The row of a defect stashed offline; `assetName` fills "Asset Description" as a string.
miravolt_api::RecordRow stashedDefectRow(const miravolt_api::RecordSet &set, const StashedItem &item,
                                         const std::string &assetName)
{
    meta::ProtoData description = fieldData(item.pending, "DefectDescription");
    if (isEmptyText(description))
        description = fieldData(item.entity, "Record.DefectDescription");
    const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
        const std::string &alias = column.alias();
        if (alias == "__TITLE" || alias == "Defect Description")
            return typedCell(column, description);
        if (alias == "__PARENTID")
            return typedCell(column, fieldData(item.entity, "AssetID"));
        if (alias == "ID")
            return typedCell(column, item.recordKey.objectKey());
        if (alias == "Asset Description")
            return stringCell(assetName);
        return std::nullopt;
    };
    return rowOf(set, cellOf);
}

std::int32_t defectAssetId(const StashedItem &item)
{
    return static_cast<const miravolt_api::DefectEntity &>(*item.entity).assetid();
}

} // namespace

QCoro::Task<miravolt_api::FindResult>
SqlRecordRepository::addRelatedAndNewDefectForAssetFromStash(miravolt_api::ObjectKey key, miravolt_api::FindResult result)
{
    std::vector<SqlRow> items = co_await liveChildRows(key, "new_defect_for_asset");
    const std::vector<SqlRow> inspections = co_await liveChildRows(key, "New Asset Inspection");
    for (const StashEntryInfo &inspection : stashEntriesOfRows(inspections)) {
        const miravolt_api::ObjectKey inspectionKey = inspection.recordKey.objectKey();
        if (inspectionKey.objecttype() != miravolt_api::ObjectType_AssetInspection)
            continue;
        const std::vector<SqlRow> defects = co_await liveChildRows(inspectionKey, "new_defect_for_asset_inspection");
        items.insert(items.end(), defects.begin(), defects.end());
    }
    for (const SqlRow &stored : items) {
        const auto item = stashedItem<miravolt_api::DefectRecord>(stored, miravolt_api::ObjectType_Defect);
        if (!item)
            continue;
        const std::optional<miravolt_api::ObjectKey> &parent = item->recordKey.parentObjectKey();
        std::string assetName;
        if (!parent || parent->objecttype() == miravolt_api::ObjectType_AssetInspection) {
            assetName = co_await offlineHeaderName(assetKey(defectAssetId(*item)));
        } else if (parent->has_timestampvalue()) {
            const std::optional<miravolt_api::ObjectHeader> header = co_await getStashItemObjectHeaderData(*parent);
            if (header)
                assetName = header->objectname();
        } else {
            assetName = co_await offlineHeaderName(*parent);
        }
        *result.mutable_recordset()->add_rows() = stashedDefectRow(result.recordset(), *item, assetName);
    }
    co_return result;
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::addRelatedDefectFromStash(miravolt_api::ObjectKey key,
                                                                                    miravolt_api::FindResult result,
                                                                                    std::string typeParameter)
{
    const std::vector<SqlRow> items = co_await liveChildRows(key, typeParameter);
    std::vector<miravolt_api::ObjectKey> keys;
    const std::vector<SqlRow> toAction = co_await liveRowsOfCommand("relate_defect_to_action");
    if (const SqlRow *row = firstOf(toAction))
        addRelatedKeys(*row, key, false, keys);
    const std::vector<SqlRow> toDefect = co_await liveRowsOfCommand("relate_action_to_defect");
    if (const SqlRow *row = firstOf(toDefect))
        addRelatedKeys(*row, key, true, keys);
    std::vector<miravolt_api::RecordRow> relatedRows;
    for (const miravolt_api::ObjectKey &relatedKey : keys) {
        std::optional<miravolt_api::DefectEntity> defect;
        if (relatedKey.has_timestampvalue()) {
            const std::vector<SqlRow> created = co_await liveRowsOfKey("new_defect_for_asset", relatedKey);
            if (!created.empty()) {
                const auto item = stashedItem<miravolt_api::DefectRecord>(created.front(), miravolt_api::ObjectType_Defect);
                if (item)
                    defect = static_cast<const miravolt_api::DefectEntity &>(*item->entity);
            }
        } else {
            const std::optional<std::string> details = co_await getViewsObjectData(relatedKey);
            defect = decodedEntity<miravolt_api::DefectEntity>(details);
        }
        if (!defect)
            continue;
        const std::string assetName = co_await offlineHeaderName(assetKey(defect->assetid()));
        const MessagePtr source = std::make_shared<miravolt_api::DefectEntity>(*defect);
        const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
            const std::string &alias = column.alias();
            if (alias == "__TITLE" || alias == "Defect Description")
                return typedCell(column, fieldData(source, "Record.DefectDescription"));
            if (alias == "__PARENTID")
                return typedCell(column, fieldData(source, "AssetID"));
            if (alias == "ID")
                return typedCell(column, relatedKey);
            if (alias == "Asset Description")
                return typedCell(column, assetName);
            return std::nullopt;
        };
        relatedRows.push_back(rowOf(result.recordset(), cellOf));
    }
    std::vector<miravolt_api::RecordRow> ownRows;
    for (const SqlRow &stored : items) {
        const auto item = stashedItem<miravolt_api::DefectRecord>(stored, miravolt_api::ObjectType_Defect);
        if (!item)
            continue;
        const std::string assetName = co_await offlineHeaderName(assetKey(defectAssetId(*item)));
        ownRows.push_back(stashedDefectRow(result.recordset(), *item, assetName));
    }
    for (const auto &row : relatedRows)
        *result.mutable_recordset()->add_rows() = row;
    for (const auto &row : ownRows)
        *result.mutable_recordset()->add_rows() = row;
    co_return result;
}

namespace {

miravolt_api::RecordRow requestRow(const miravolt_api::RecordSet &set, const miravolt_api::RequestEntity &entity,
                                   const miravolt_api::ObjectKey &key)
{
    const MessagePtr source = std::make_shared<miravolt_api::RequestEntity>(entity);
    const std::pair<std::string, std::string> name = nameParts(entity.record().requestorname());
    const CellOf cellOf = [&](const miravolt_api::RecordColumn &column) -> std::optional<miravolt_api::AnyValue> {
        const std::string &alias = column.alias();
        if (alias == "__TITLE" || alias == "Request Reference ID")
            return typedCell(column, entity.referenceid());
        if (alias == "ID")
            return typedCell(column, key);
        if (alias == "First Name")
            return stringCell(name.first);
        if (alias == "Last Name")
            return stringCell(name.second);
        if (alias == "Address")
            return typedCell(column, fieldData(source, "Record.Address"));
        if (alias == "Request")
            return typedCell(column, fieldData(source, "Record.RequestDetail"));
        return std::nullopt;
    };
    return rowOf(set, cellOf);
}

} // namespace

QCoro::Task<std::optional<miravolt_api::RequestEntity>>
SqlRecordRepository::relatedRequestEntity(miravolt_api::ObjectKey key)
{
    if (!key.has_timestampvalue()) {
        const std::optional<std::string> details = co_await getViewsObjectData(key);
        co_return decodedEntity<miravolt_api::RequestEntity>(details);
    }
    // A request created offline: what its first object row holds pending.
    std::vector<SqlValue> values;
    values.push_back(objectTypeName(key.objecttype()));
    values.push_back(meta::objectKeyIdString(key).value_or(""));
    const std::vector<SqlRow> rows =
        co_await liveStashRows("record_type = 0 AND object_type = ? AND object_id = ?", std::move(values));
    if (rows.empty())
        co_return std::nullopt;
    const auto item = stashedItem<miravolt_api::RequestRecord>(rows.front(), miravolt_api::ObjectType_Request);
    if (!item)
        co_return std::nullopt;
    const auto &pending = static_cast<const miravolt_api::RequestRecord &>(*item->pending);
    miravolt_api::RequestEntity entity;
    auto *record = entity.mutable_record();
    if (pending.has_receivedby())
        *record->mutable_receivedby() = pending.receivedby();
    if (pending.has_requestorname())
        record->set_requestorname(pending.requestorname());
    if (pending.has_requestdetail())
        record->set_requestdetail(pending.requestdetail());
    co_return entity;
}

QCoro::Task<miravolt_api::FindResult>
SqlRecordRepository::addRelatedRequestToActionFromStash(miravolt_api::ObjectKey key, miravolt_api::FindResult result,
                                                        std::string typeParameter, bool loadRequestToAssetInspectionList)
{
    const std::vector<SqlRow> own = co_await liveRowsOfKey(typeParameter, key);
    std::vector<miravolt_api::ObjectKey> keys;
    const std::vector<SqlRow> toRequest = co_await liveRowsOfCommand("relate_action_to_request");
    for (const SqlRow &row : toRequest)
        addRelatedKeys(row, key, true, keys);
    if (loadRequestToAssetInspectionList) {
        const std::vector<SqlRow> toInspection = co_await liveRowsOfCommand("relate_request_to_asset_inspection");
        for (const SqlRow &row : toInspection)
            addRelatedKeys(row, key, true, keys);
    }
    for (const miravolt_api::ObjectKey &relatedKey : keys) {
        const std::optional<miravolt_api::RequestEntity> entity = co_await relatedRequestEntity(relatedKey);
        if (entity)
            *result.mutable_recordset()->add_rows() = requestRow(result.recordset(), *entity, relatedKey);
    }
    if (const SqlRow *first = firstOf(own)) {
        const auto command = stashedCommand<miravolt_api::RelateCommand>(*first);
        if (command) {
            for (const miravolt_api::ObjectRelation &relation : command->added()) {
                const miravolt_api::ObjectKey side = relation.b();
                const std::optional<std::string> details = co_await getViewsObjectData(side);
                const std::optional<miravolt_api::RequestEntity> entity =
                    decodedEntity<miravolt_api::RequestEntity>(details);
                if (entity)
                    *result.mutable_recordset()->add_rows() = requestRow(result.recordset(), *entity, side);
            }
        }
    }
    co_return result;
}

QCoro::Task<miravolt_api::FindResult> SqlRecordRepository::mergeStashedItems(std::string context,
                                                                            miravolt_api::ObjectKey key,
                                                                            miravolt_api::FindResult result)
{
    if (context == "ChildAssets")
        co_return co_await addRelatedNewAssetFromStash(key, std::move(result));
    if (context == "ActionsRelatedToAsset")
        co_return co_await addRelatedAndNewActionFromStash(key, std::move(result), "new_action_for_asset");
    if (context == "ActionsRelatedToDefect")
        co_return co_await addRelatedAndNewActionFromStash(key, std::move(result), "new_action_for_defect");
    if (context == "ActionsRelatedToRequest")
        co_return co_await addRelatedAndNewActionFromStash(key, std::move(result), "new_action_for_request");
    if (context == "DefectsRelatedToAsset")
        co_return co_await addRelatedAndNewDefectForAssetFromStash(key, std::move(result));
    if (context == "DefectsRelatedToAction")
        co_return co_await addRelatedDefectFromStash(key, std::move(result), "relate_defect_to_action");
    if (context == "RequestsRelatedToAction")
        co_return co_await addRelatedRequestToActionFromStash(key, std::move(result), "relate_request_to_action", false);
    if (context == "RequestsRelatedToAssetInspection")
        co_return co_await addRelatedRequestToActionFromStash(key, std::move(result),
                                                              "relate_request_to_asset_inspection", true);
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
