// The readers of the offline copy that the check-in stored (offline_check_in.cpp).
#include "store/offline_check_in.h"
#include "store/sql_record_repository.h"

#include "meta/results/err.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cctype>

namespace store {

namespace {

// The table of the headers of a type.
const char *headerTable(miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Function: return "function_header_list_data";
    case miravolt_api::ObjectType_OrganisationUnit: return "org_unit_header_list_data";
    case miravolt_api::ObjectType_Location: return "location_header_list_data";
    case miravolt_api::ObjectType_ActionCategory: return "action_category_header_list_data";
    case miravolt_api::ObjectType_Resource: return "resource_header_list_data";
    default: return "object_header_list_data";
    }
}

// The values of a statement (no braced lists inside coroutine bodies).
template <typename... V>
std::vector<SqlValue> params(V &&...values)
{
    return std::vector<SqlValue>{SqlValue(std::forward<V>(values))...};
}

std::string keyText(const miravolt_api::ObjectKey &key)
{
    return wire::toNumberedJson(key);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The index of the first column of `set` whose alias passes `matches`.
std::optional<int> columnIndex(const miravolt_api::RecordSet &set, const std::function<bool(const std::string &)> &matches)
{
    for (const miravolt_api::RecordColumn &column : set.columns()) {
        if (matches(column.alias()))
            return column.index();
    }
    return std::nullopt;
}

std::optional<int> columnOfAlias(const miravolt_api::RecordSet &set, const std::string &alias)
{
    return columnIndex(set, [&](const std::string &a) { return a == alias; });
}

const miravolt_api::AnyValue *rowCellAt(const miravolt_api::RecordRow &row, std::optional<int> index)
{
    if (!index || *index < 0 || *index >= row.columns_size())
        return nullptr;
    return &row.columns(*index);
}

miravolt_api::ObjectKey keyOf(miravolt_api::ObjectType type, std::int32_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// The header of a row of a standard or master-action list.
miravolt_api::ObjectHeader headerOfRow(const miravolt_api::RecordSet &set, const miravolt_api::RecordRow &row,
                                       const miravolt_api::ObjectKey &key, const std::string &descriptionAlias)
{
    miravolt_api::ObjectHeader header;
    *header.mutable_objectkey() = key;
    if (const auto *name = rowCellAt(row, columnOfAlias(set, descriptionAlias)))
        header.set_objectname(name->stringvalue());
    const auto *parent =
        rowCellAt(row, columnIndex(set, [](const std::string &a) { return lower(a).find("parentid") != std::string::npos; }));
    *header.mutable_parentkey() = keyOf(miravolt_api::ObjectType_AssetType, parent ? parent->int32value() : 0);
    *header.mutable_typekey() = keyOf(miravolt_api::ObjectType_None, 0);
    const auto *attributeSet = rowCellAt(
        row, columnIndex(set, [](const std::string &a) { return lower(a).find("attributesetid") != std::string::npos; }));
    *header.mutable_attributesetkey() =
        keyOf(miravolt_api::ObjectType_AttributeSet, attributeSet ? attributeSet->int32value() : 0);
    return header;
}

// The contractor of a row of the stored contractor list: ContractorID from the key cell, and
// each field of the record named by a column's alias from that column's cell (texts from
// string cells, flags from boolean cells; other fields are left unset).
miravolt_api::ContractorEntity contractorOfRow(const miravolt_api::RecordSet &set, const miravolt_api::RecordRow &row,
                                               std::int32_t id)
{
    miravolt_api::ContractorEntity contractor;
    contractor.set_contractorid(id);
    miravolt_api::ContractorRecord &record = *contractor.mutable_record();
    const auto *descriptor = record.GetDescriptor();
    const auto *reflection = record.GetReflection();
    for (const miravolt_api::RecordColumn &column : set.columns()) {
        const auto *field = descriptor->FindFieldByName(column.alias());
        const miravolt_api::AnyValue *cell = rowCellAt(row, column.index());
        if (!field || !cell || field->is_repeated())
            continue;
        using FD = google::protobuf::FieldDescriptor;
        if (field->type() == FD::TYPE_STRING && cell->has_stringvalue()) {
            reflection->SetString(&record, field, cell->stringvalue());
        } else if (field->type() == FD::TYPE_BOOL && cell->has_booleanvalue()) {
            reflection->SetBool(&record, field, cell->booleanvalue());
        } else if (field->type() == FD::TYPE_MESSAGE &&
                   field->message_type()->full_name() == "google.protobuf.StringValue" && cell->has_stringvalue()) {
            google::protobuf::Message *wrapper = reflection->MutableMessage(&record, field);
            wrapper->GetReflection()->SetString(wrapper, wrapper->GetDescriptor()->FindFieldByName("value"),
                                                cell->stringvalue());
        }
    }
    return contractor;
}

} // namespace

QCoro::Task<std::vector<SqlRow>> SqlRecordRepository::allRows(std::string sql, std::vector<SqlValue> values)
{
    auto rows = std::make_shared<std::vector<SqlRow>>();
    const SqliteWorker::Job job = [sql, values, rows](std::unique_ptr<SqliteConnection> &connection) {
        *rows = connection->query(sql, values);
    };
    co_await m_database.run(job);
    co_return std::vector<SqlRow>(*rows);
}

QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> SqlRecordRepository::getAssetTypeData(std::int32_t id)
{
    const auto row = co_await firstRow("SELECT state FROM asset_types WHERE type_id = ?", params(std::int64_t(id)));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::AssetTypeEntity>(row->at("state"), "asset type");
}

QCoro::Task<std::vector<miravolt_api::AssetTypeEntity>> SqlRecordRepository::getAssetTypeListData()
{
    const auto rows = co_await allRows("SELECT state FROM asset_types ORDER BY rowid");
    std::vector<miravolt_api::AssetTypeEntity> types;
    for (const SqlRow &row : rows)
        types.push_back(decodeStored<miravolt_api::AssetTypeEntity>(row.at("state"), "asset type"));
    co_return types;
}

QCoro::Task<miravolt_api::ObjectHeader> SqlRecordRepository::getHeaderDataFromAssetTypeData(miravolt_api::ObjectKey key)
{
    std::string sql;
    std::vector<SqlValue> values;
    std::string column;
    if (key.objecttype() == miravolt_api::ObjectType_Action) {
        column = "context_state_data";
        sql = "SELECT context_state_data FROM context_list_data WHERE context_name = ?";
        values = params(std::string(kMasterActionsContext));
    } else {
        column = key.objecttype() == miravolt_api::ObjectType_StandardInspection ? "std_inspection_result_state"
                 : key.objecttype() == miravolt_api::ObjectType_StandardDefect   ? "std_defect_result_state"
                                                                                 : "std_action_result_state";
        // A pre-selection by the id's digits; the keys are compared exactly below.
        sql = "SELECT " + column + " FROM asset_types WHERE instr(" + column + ", ?) > 0 ORDER BY rowid";
        values = params(std::to_string(key.int32value()));
    }
    std::string alias;
    switch (key.objecttype()) {
    case miravolt_api::ObjectType_StandardAction: alias = "Standard Action Description"; break;
    case miravolt_api::ObjectType_StandardDefect: alias = "Standard Defect Description"; break;
    case miravolt_api::ObjectType_StandardInspection: alias = "Standard Inspection Description"; break;
    case miravolt_api::ObjectType_Action: alias = "Action Description"; break;
    default: break;
    }
    const auto rows = co_await allRows(sql, values);
    for (const SqlRow &stored : rows) {
        const auto list = decodeStored<miravolt_api::FindResult>(stored.at(column), "list");
        const miravolt_api::RecordSet &set = list.recordset();
        const std::optional<int> id = columnOfAlias(set, "ID");
        if (!id)
            continue;
        for (const miravolt_api::RecordRow &row : set.rows()) {
            const miravolt_api::AnyValue *cell = rowCellAt(row, id);
            if (cell && cell->has_objectkeyvalue() &&
                google::protobuf::util::MessageDifferencer::Equals(cell->objectkeyvalue(), key))
                co_return headerOfRow(set, row, cell->objectkeyvalue(), alias);
        }
    }
    co_return miravolt_api::ObjectHeader();
}

QCoro::Task<std::vector<miravolt_api::ObjectHeader>> SqlRecordRepository::getHeaderListData(miravolt_api::ObjectKey key)
{
    const std::string table = headerTable(key.objecttype());
    const bool oneObject = (key.has_int32value() && key.int32value() != 0) || key.has_timestampvalue();
    std::vector<miravolt_api::ObjectHeader> headers;
    std::string sql = "SELECT object_header_state_data FROM " + table;
    std::vector<SqlValue> values;
    if (oneObject) {
        sql += " WHERE object_key = ?";
        values.emplace_back(keyText(key));
    }
    const auto rows = co_await allRows(sql + " ORDER BY rowid", values);
    for (const SqlRow &row : rows)
        headers.push_back(decodeStored<miravolt_api::ObjectHeader>(row.at("object_header_state_data"), "header"));
    if (oneObject) {
        const auto stashed = co_await getStashItemObjectHeaderData(key);
        if (stashed)
            headers.push_back(*stashed);
    }
    if (key.objecttype() == miravolt_api::ObjectType_Asset) {
        const auto created = co_await allRows(
            "SELECT object_header FROM stash_item WHERE type_parameter = ? AND status NOT IN (5, 6) AND object_header "
            "IS NOT NULL ORDER BY rowid", params(std::string("new_asset")));
        for (const SqlRow &row : created)
            headers.push_back(decodeStored<miravolt_api::ObjectHeader>(row.at("object_header"), "stashed header"));
    }
    co_return headers;
}

QCoro::Task<std::optional<miravolt_api::ObjectHeader>> SqlRecordRepository::getHeaderDataByObjectKey(miravolt_api::ObjectKey key)
{
    const auto row = co_await firstRow("SELECT object_header_state_data FROM object_header_list_data WHERE object_key = ?", params(keyText(key)));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::ObjectHeader>(row->at("object_header_state_data"), "header");
}

QCoro::Task<miravolt_api::GetCodeListsResult> SqlRecordRepository::getCodeItemListData(CodeListSelector selector)
{
    std::optional<SqlRow> row;
    if (const auto *name = std::get_if<std::string>(&selector))
        row = co_await firstRow("SELECT code_data_state FROM code_list_data WHERE code_list_item_name = ?", params(*name));
    else if (const auto *id = std::get_if<std::int32_t>(&selector))
        row = co_await firstRow("SELECT code_data_state FROM code_list_data WHERE code_id = ?", params(std::int64_t(*id)));
    else
        row = co_await firstRow("SELECT code_data_state FROM code_list_data", params());
    if (!row)
        throw StoreError(std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found,
                                                           "no code list of that name or id is stored offline"));
    miravolt_api::GetCodeListsResult result;
    *result.add_lists() = decodeStored<miravolt_api::CodeList>(row->at("code_data_state"), "code list");
    co_return result;
}

QCoro::Task<std::optional<miravolt_api::AttributeSet>> SqlRecordRepository::getAttributeSetData(std::int32_t id)
{
    const auto row = co_await firstRow("SELECT attribute_set_state FROM attribute_set_list_data WHERE attribute_set_id = ?", params(std::int64_t(id)));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::AttributeSet>(row->at("attribute_set_state"), "attribute set");
}

QCoro::Task<miravolt_api::GetAttributeSetFieldNamesResponse> SqlRecordRepository::getAttributeSetFieldsData()
{
    const auto rows = co_await allRows("SELECT attribute_set_fields_state_data FROM attribute_set_fields_list_data ORDER BY rowid");
    miravolt_api::GetAttributeSetFieldNamesResponse response;
    for (const SqlRow &row : rows)
        *response.add_fieldnames() = decodeStored<miravolt_api::AttributeSetFieldNames>(
            row.at("attribute_set_fields_state_data"), "attribute set field names");
    co_return response;
}

QCoro::Task<std::optional<miravolt_api::FindResult>> SqlRecordRepository::getContextFindResult(std::string contextName)
{
    const auto row =
        co_await firstRow("SELECT context_state_data FROM context_list_data WHERE context_name = ?", params(contextName));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::FindResult>(row->at("context_state_data"), "context list");
}

QCoro::Task<std::optional<miravolt_api::ListAllEnumerationTypeSetStreamData>> SqlRecordRepository::getStoredEnumerations()
{
    const auto row = co_await firstRow("SELECT context_state_data FROM context_list_data WHERE context_name = ?", params(std::string(kEnumerationContext)));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::ListAllEnumerationTypeSetStreamData>(row->at("context_state_data"),
                                                                              "enumeration list");
}

QCoro::Task<miravolt_api::Enumeration> SqlRecordRepository::getEnumerationDataByType(miravolt_api::EnumerationType type)
{
    const auto stored = co_await getStoredEnumerations();
    if (stored) {
        for (const miravolt_api::Enumeration &enumeration : stored->enumerationitemlist()) {
            if (enumeration.enumerationtype() == type)
                co_return enumeration;
        }
    }
    co_return miravolt_api::Enumeration();
}

QCoro::Task<miravolt_api::ContractorEntity> SqlRecordRepository::getContractorDataByObjectKey(miravolt_api::ObjectKey key)
{
    const auto stored = co_await getContextFindResult(kContractorsContext);
    if (stored) {
        const miravolt_api::RecordSet &set = stored->recordset();
        const std::optional<int> id = columnOfAlias(set, "ID");
        for (const miravolt_api::RecordRow &row : set.rows()) {
            const miravolt_api::AnyValue *cell = id ? rowCellAt(row, id) : nullptr;
            if (cell && cell->has_objectkeyvalue() && cell->objectkeyvalue().has_int32value() &&
                cell->objectkeyvalue().int32value() == key.int32value())
                co_return contractorOfRow(set, row, key.int32value());
        }
    }
    co_return miravolt_api::ContractorEntity();
}

QCoro::Task<std::optional<miravolt_api::ListFiltersResult>> SqlRecordRepository::getViewFilterData(std::string context)
{
    const auto row = co_await firstRow(
        "SELECT filter_list_result_data FROM views_filters_list_data WHERE filter_context = ?", params(context));
    if (!row)
        co_return std::nullopt;
    co_return decodeStored<miravolt_api::ListFiltersResult>(row->at("filter_list_result_data"), "filter list");
}

QCoro::Task<std::shared_ptr<const google::protobuf::Message>>
SqlRecordRepository::getMapViewInfoData(std::int32_t mapViewId, bool isMapBaseLayerInfo, bool isMapViewInfo)
{
    const auto row = co_await firstRow("SELECT * FROM mapview_info_data WHERE map_view_id = ?", params(std::int64_t(mapViewId)));
    if (!row)
        co_return std::shared_ptr<const google::protobuf::Message>();
    if (isMapViewInfo)
        co_return std::make_shared<const miravolt_api::ListFiltersResult>(
            decodeStored<miravolt_api::ListFiltersResult>(row->at("mapview_filters_state_data"), "map view filters"));
    if (isMapBaseLayerInfo)
        co_return std::make_shared<const miravolt_api::GetBaseLayerConfigurationsResult>(
            decodeStored<miravolt_api::GetBaseLayerConfigurationsResult>(row->at("base_layer_configurations_result_state"),
                                                                         "base layers"));
    co_return std::make_shared<const miravolt_api::MapViewEntity>(
        decodeStored<miravolt_api::MapViewEntity>(row->at("mapview_record_state_data"), "map view"));
}

QCoro::Task<std::optional<std::int32_t>> SqlRecordRepository::getStdActionIdFromDefectObjectKey(miravolt_api::ObjectKey key)
{
    const auto row = co_await firstRow("SELECT standard_action_id FROM standard_defect WHERE std_defect_object_key = ?", params(keyText(key)));
    const std::optional<std::int64_t> id = row ? sqlInteger(row->at("standard_action_id")) : std::nullopt;
    if (!id)
        co_return std::nullopt;
    co_return std::int32_t(*id);
}

QCoro::Task<std::optional<std::string>> SqlRecordRepository::getViewsObjectData(miravolt_api::ObjectKey key)
{
    const auto row = co_await firstRow("SELECT object_details_state FROM object_data WHERE object_key = ?", params(keyText(key)));
    if (!row)
        co_return std::nullopt;
    co_return sqlText(row->at("object_details_state"));
}

QCoro::Task<bool> SqlRecordRepository::checkObjectIsAvailableInLocalDB(miravolt_api::ObjectKey key)
{
    if (co_await getStashItemByObjectKey(key))
        co_return true;
    const std::optional<std::string> details = co_await getViewsObjectData(key);
    co_return details && !details->empty();
}

QCoro::Task<void> SqlRecordRepository::clearTableFromLocalDB()
{
    co_await m_database.init();
    const std::string path = m_database.fullPath();
    // Deleted before any reader may open the file again.
    std::optional<std::string> kept;
    const std::function<void()> removeAll = [&kept, path] {
        // The companions first: the file itself goes only once none is left to roll back into it.
        for (const char *suffix : {"-journal", "-wal", "-shm", ""}) {
            if (!removeFile(path + suffix)) {
                kept = path + suffix;
                break;
            }
        }
    };
    co_await m_database.closeFor(removeAll);
    co_await m_database.init();
    if (kept)
        throw StoreError(std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled,
                                                           "failed to delete the local database file " + *kept));
}

} // namespace store
