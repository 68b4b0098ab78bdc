/*
 * Turns one downloaded chunk of offline data into SQL rows and writes them to the local database.
 * checkInOfflineChunk() has batchOf() pick a builder by the chunk's data type; the builder returns
 * a SqlBatch of statements and values, which is then applied. Most builders look at the chunk
 * alone, but those for filters and map objects first query what is stored and merge with it. Their
 * batches are therefore valid only for the database state they read, so one chunk must be applied
 * before the batch of the next is built. Messages are stored as numbered JSON beside the columns
 * used to look them up.
 */
#include "store/offline_check_in.h"
#include "store/sql_database.h"

#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

namespace store {

using Chunk = miravolt_api::DownloadOfflineStreamDataResult;
using google::protobuf::RepeatedPtrField;

DownloadDataType downloadDataType(const Chunk &chunk)
{
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // stream case that has no mapping. An unset chunk falls through to unKnown, for which
    // batchOf() returns an empty batch.
    switch (chunk.stream_data_case()) {
    case Chunk::kListAssetTypeEntityStreamData: return DownloadDataType::listAssetTypeEntityStreamData;
    case Chunk::kListFiltersStreamData: return DownloadDataType::listFiltersResultData;
    case Chunk::kFunctionListHeadersStream: return DownloadDataType::functionListHeadersStream;
    case Chunk::kOrgUnitListHeaders: return DownloadDataType::orgUnitListHeaders;
    case Chunk::kLocationListHeaders: return DownloadDataType::locationListHeaders;
    case Chunk::kActionCategoryListHeaders: return DownloadDataType::actionCategoryListHeaders;
    case Chunk::kObjectHeaderList: return DownloadDataType::objectHeaderList;
    case Chunk::kResourceListHeaders: return DownloadDataType::resourceListHeaders;
    case Chunk::kCodeListsResult: return DownloadDataType::codeListsResult;
    case Chunk::kAttributeSetFieldNamesList: return DownloadDataType::attributeSetFieldNamesList;
    case Chunk::kContractorListData: return DownloadDataType::contractorListData;
    case Chunk::kMasterActionListData: return DownloadDataType::masterActionListData;
    case Chunk::kViewListFindResultData: return DownloadDataType::viewListFindResultData;
    case Chunk::kMapObjectsResultData: return DownloadDataType::mapObjectsResultData;
    case Chunk::kMapData: return DownloadDataType::mapData;
    case Chunk::kListAssetsEntityData: return DownloadDataType::listAssetsEntityData;
    case Chunk::kListActionsEntityData: return DownloadDataType::listActionsEntityData;
    case Chunk::kListDefectsEntityData: return DownloadDataType::listDefectsEntityData;
    case Chunk::kListRequestsEntityData: return DownloadDataType::listRequestsEntityData;
    case Chunk::kListAttributeSetData: return DownloadDataType::listAttributeSetData;
    case Chunk::kListAllEnumerationTypeSetData: return DownloadDataType::enumerationListData;
    case Chunk::STREAM_DATA_NOT_SET: break;
    }
    return DownloadDataType::unKnown;
}

std::string objectTypeName(miravolt_api::ObjectType type)
{
    // protobuf gives an empty name for a number the enum does not define, so such a type yields an
    // empty string here.
    std::string name = miravolt_api::ObjectType_Name(type);
    constexpr std::string_view prefix = "ObjectType_";
    // rfind() with position 0 tests only the start of the name, so ObjectType_Asset becomes
    // "Asset" and a name without the prefix stays whole.
    if (name.rfind(prefix, 0) == 0)
        name.erase(0, prefix.size());
    return name;
}

std::string objectDataKey(miravolt_api::ObjectType type, std::int32_t id)
{
    // The JSON text itself serves as the row's key, so a look-up must build it with the same
    // fields set: the type and the integer id, nothing else.
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return wire::toNumberedJson(key);
}

namespace {

std::string json(const google::protobuf::Message &message)
{
    return wire::toNumberedJson(message);
}

// Builds the statement text: table "t" with columns a and b gives "INSERT OR REPLACE INTO t (a, b)
// VALUES (?, ?)". Names go in as plain text, so callers pass fixed ones; values are bound later in
// the order of the columns. On a conflict with a unique key SQLite deletes the old row first, so
// columns not named here do not keep their old values.
std::string insert(const std::string &table, const std::vector<std::string> &columns)
{
    std::string names;
    std::string marks;
    for (const std::string &column : columns) {
        names += (names.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT OR REPLACE INTO " + table + " (" + names + ") VALUES (" + marks + ")";
}

// One row per header: its key and the whole header.
SqlBatch headerRows(const std::string &table, const RepeatedPtrField<miravolt_api::ObjectHeader> &headers)
{
    SqlBatch batch;
    // The statement is registered once and its index reused for each header, so a row costs only
    // its values.
    const std::size_t statement = batch.statement(insert(table, {"object_key", "object_header_state_data"}));
    for (const miravolt_api::ObjectHeader &header : headers)
        batch.add(statement, {json(header.objectkey()), json(header)});
    return batch;
}

// The columns of a standard list, by alias: a key, a number or a text.
enum class Cell { Key, Number, Text };
// Maps one database column to the alias its value has in a record set; cell decides which field of
// the value is read and what stands in for a missing one.
struct StandardColumn {
    const char *column;
    const char *alias;
    Cell cell;
};

// One row per result row of `list`, each column read at the index of the first record-set
// column with its alias; a missing column gives "" or 0. No rows for a list without columns.
void addStandardRows(SqlBatch &batch, const std::string &table, const std::vector<StandardColumn> &columns,
                     const miravolt_api::FindResult &list)
{
    const miravolt_api::RecordSet &set = list.recordset();
    if (set.columns_size() == 0)
        return;
    std::vector<std::string> names;
    // Resolved once per list, parallel to columns, so that rows need no search by alias. An alias
    // the list does not have stays empty here. The comparison is exact, including case and leading
    // underscores.
    std::vector<std::optional<int>> indexes;
    for (const StandardColumn &column : columns) {
        names.emplace_back(column.column);
        std::optional<int> index;
        for (const miravolt_api::RecordColumn &recordColumn : set.columns()) {
            if (recordColumn.alias() == column.alias) {
                // The value's position comes from the column's own index field, not from its place
                // in the column list; the two may differ.
                index = recordColumn.index();
                break;
            }
        }
        indexes.push_back(index);
    }
    const std::size_t statement = batch.statement(insert(table, names));
    for (const miravolt_api::RecordRow &row : set.rows()) {
        std::vector<SqlValue> values;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const miravolt_api::AnyValue *cell = nullptr;
            // The index comes from the data, so it is checked against each row: with index 4, a
            // row of three cells gives the default instead of reading past its end.
            if (indexes[c] && *indexes[c] >= 0 && *indexes[c] < row.columns_size())
                cell = &row.columns(*indexes[c]);
            // Each case adds exactly one value, also for a missing cell, which keeps the values
            // lined up with the column names of the statement.
            switch (columns[c].cell) {
            case Cell::Key: values.emplace_back(cell ? json(cell->objectkeyvalue()) : std::string()); break;
            case Cell::Number: values.emplace_back(std::int64_t(cell ? cell->int32value() : 0)); break;
            case Cell::Text: values.emplace_back(cell ? cell->stringvalue() : std::string()); break;
            }
        }
        batch.add(statement, std::move(values));
    }
}

// The entries set both the column names and the order of the bound values, so an entry can be
// added or moved here alone as long as the table has the column. "ID" holds an object key and is
// stored as its JSON text, while the other ids are plain numbers.
const std::vector<StandardColumn> kStandardDefect{
    {"std_defect_object_key", "ID", Cell::Key},
    {"parent_id", "__PARENTID", Cell::Number},
    {"attribute_set_id", "AttributeSetID", Cell::Number},
    {"standard_action_id", "__StandardActionID", Cell::Number},
    {"std_defect_description", "Standard Defect Description", Cell::Text},
    {"std_defect_layout", "Layout", Cell::Text},
    {"asset_type_name", "Asset Type", Cell::Text},
};
// "Deleted" is kept as the text the list delivers; rows marked by it are stored like the others.
const std::vector<StandardColumn> kStandardAction{
    {"std_action_object_key", "ID", Cell::Key},
    {"parent_id", "__PARENTID", Cell::Number},
    {"attribute_set_id", "AttributeSetID", Cell::Number},
    {"standard_action_id", "__StandardActionID", Cell::Number},
    {"std_action_description", "Standard Action Description", Cell::Text},
    {"std_action_type", "Action Type", Cell::Text},
    {"std_action_category", "Action Category", Cell::Text},
    {"std_request_response", "Request Response", Cell::Text},
    {"std_asset_type", "Asset Type", Cell::Text},
    {"std_deleted", "Deleted", Cell::Text},
};
// Unlike the other two tables, this one has no standard_action_id column.
const std::vector<StandardColumn> kStandardInspection{
    {"std_inspection_object_key", "ID", Cell::Key},
    {"parent_id", "__PARENTID", Cell::Number},
    {"attribute_set_id", "AttributeSetID", Cell::Number},
    {"std_inspection_description", "Standard Inspection Description", Cell::Text},
    {"std_asset_type", "Asset Type", Cell::Text},
};

// Each asset type gives one asset_types row plus the rows of its three standard lists. The lists
// are thus stored twice, as JSON for reading them whole and as rows for looking up single entries.
SqlBatch assetTypeRows(const miravolt_api::ListAssetTypeEntityStreamData &data)
{
    SqlBatch batch;
    const std::size_t types = batch.statement(insert(
        "asset_types", {"type_id", "parent_id", "state", "std_action_result_state", "std_defect_result_state",
                        "std_inspection_result_state", "document_list_result_state", "title"}));
    for (const miravolt_api::AssetTypeEntity &type : data.assettypeentitydata()) {
        // The values must follow the column order of the statement above. There the action list
        // comes before the defect list, while the rows below are added defects first.
        batch.add(types, {std::int64_t(type.typeid_()), std::int64_t(type.parentid()), json(type),
                          json(type.stdactionlistfindresult()), json(type.stddefectlistfindresult()),
                          json(type.stdinspectionlistfindresult()), json(type.documentlistresult()),
                          type.record().typedescription().value()});
        addStandardRows(batch, "standard_defect", kStandardDefect, type.stddefectlistfindresult());
        addStandardRows(batch, "standard_action", kStandardAction, type.stdactionlistfindresult());
        addStandardRows(batch, "standard_inspection", kStandardInspection, type.stdinspectionlistfindresult());
    }
    return batch;
}

// One object_data row: the key of the type and id, the entity and its related lists; the
// columns not named stay NULL.
struct ObjectRow {
    std::int32_t id;
    // A reference, like the pointers in related, into the entity being processed. An ObjectRow
    // must not outlive the chunk, nor be built from a temporary message.
    const google::protobuf::Message &entity;
    std::vector<std::pair<std::string, const google::protobuf::Message *>> related;
};

// Shared by assets, actions, defects and requests; rowOf supplies the id and the related lists of
// one entity. Callers name Entity explicitly because a lambda gives the compiler nothing to deduce
// the std::function parameter from.
template <typename Entity>
SqlBatch objectRows(miravolt_api::ObjectType type, const RepeatedPtrField<Entity> &entities,
                    const std::function<ObjectRow(const Entity &)> &rowOf)
{
    SqlBatch batch;
    if (entities.empty())
        return batch;
    // The related columns are known only once rowOf has run, so the statement is made from the
    // first entity. rowOf must then return the same columns in the same order for each entity, or
    // values would land in the wrong columns.
    std::optional<std::size_t> statement;
    for (const Entity &entity : entities) {
        const ObjectRow row = rowOf(entity);
        if (!statement) {
            std::vector<std::string> columns{"object_key", "object_type", "object_details_state"};
            for (const auto &[column, message] : row.related)
                columns.push_back(column);
            statement = batch.statement(insert("object_data", columns));
        }
        // The first three values match the fixed columns; the related messages follow in the order
        // their names were added. An asset of id 12 gets the JSON key for type and id, the text
        // "Asset" and its own JSON.
        std::vector<SqlValue> values{objectDataKey(type, row.id), objectTypeName(type), json(row.entity)};
        for (const auto &[column, message] : row.related)
            values.emplace_back(json(*message));
        batch.add(*statement, std::move(values));
    }
    return batch;
}

// Stores a whole list as a single row under a context name. Callers leave out empty lists, so an
// empty download does not overwrite the row stored before.
SqlBatch contextRow(const char *name, const google::protobuf::Message &list)
{
    SqlBatch batch;
    batch.add(batch.statement(insert("context_list_data", {"context_name", "context_state_data"})),
              {std::string(name), json(list)});
    return batch;
}

// The stored filter list of the context merged after the incoming one: every stored filter
// replaces the incoming filters of its map view id or filter id and goes to the end; a stored
// filter without either id is dropped.
void mergeFilters(miravolt_api::ListFiltersResult &incoming, const miravolt_api::ListFiltersResult &stored)
{
    // Works on a copy of the incoming filters. With incoming A (map view 5) and B (map view 6) and
    // stored C (map view 5), A is erased and C appended, giving B, C.
    std::vector<miravolt_api::Filter> filters(incoming.filters().begin(), incoming.filters().end());
    std::set<std::int32_t> mapViews;
    std::set<std::int32_t> filterIds;
    for (const miravolt_api::Filter &filter : stored.filters()) {
        // Id 0 means the filter has no such id. insert().second is true only for the first stored
        // filter of an id, so a later one with the same map view does not push the first out
        // again.
        if (filter.mapviewid() != 0 && mapViews.insert(filter.mapviewid()).second) {
            std::erase_if(filters, [&](const miravolt_api::Filter &f) { return f.mapviewid() == filter.mapviewid(); });
            filters.push_back(filter);
        }
        // A stored filter with both ids passes both steps. The copy the first step appended has
        // the same filter id, so it is erased here before the filter is appended again, and one
        // copy remains.
        if (filter.filterid() != 0 && filterIds.insert(filter.filterid()).second) {
            std::erase_if(filters, [&](const miravolt_api::Filter &f) { return f.filterid() == filter.filterid(); });
            filters.push_back(filter);
        }
    }
    // The list is rebuilt from the merged filters, which are moved since the vector is not used
    // again.
    incoming.clear_filters();
    for (miravolt_api::Filter &filter : filters)
        *incoming.add_filters() = std::move(filter);
}

SqlBatch filterRows(SqliteConnection &connection, const miravolt_api::ListFiltersStreamData &data)
{
    SqlBatch batch;
    // Only the first result of the chunk is used; without one there is no context to store
    // anything under.
    if (data.listfiltersresultdata_size() == 0)
        return batch;
    // A copy, because the chunk is const and the merge rewrites the filter list.
    miravolt_api::ListFiltersResult incoming = data.listfiltersresultdata(0);
    const auto stored = connection.query(
        "SELECT filter_list_result_data FROM views_filters_list_data WHERE filter_context = ?", {incoming.context()});
    // An incoming list without filters skips the merge, so the row written then holds no filters
    // even when some were stored.
    if (incoming.filters_size() > 0 && !stored.empty())
        mergeFilters(incoming, decodeStored<miravolt_api::ListFiltersResult>(stored.front().at("filter_list_result_data"),
                                                                        "filter list"));
    batch.add(batch.statement(insert("views_filters_list_data", {"filter_context", "filter_list_result_data"})),
              {incoming.context(), json(incoming)});
    return batch;
}

// Shared by two builders that each set one of the first two ids and put 0 in the other: view lists
// fill filter_id, map objects fill map_view_id. Both must give their values in this order.
const std::vector<std::string> kFindResultColumns{"filter_id", "map_view_id", "filter_context", "filter_name",
                                                  "filter_find_list_result_data"};

// Where the stored objects equal to an incoming one are looked up: the object's integer id when
// its key has one (objects come mostly in the order of their ids, so the look-ups and the rows
// they add stay near one another in the index), else FNV-1a over its numbered JSON (fixed here:
// the stored rows outlive any build).
std::int64_t lookupKey(const miravolt_api::MapObject &object, const std::string &text)
{
    // The id alone does not prove two objects equal, since the same object may come back with
    // other fields changed. Users of the key therefore compare the JSON text as well.
    if (object.has_objectkey() && object.objectkey().has_int32value())
        return object.objectkey().int32value();
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // The cast keeps the hash the same on platforms where plain char is signed; without it
        // bytes above 127 would be sign-extended and change the upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // The multiplication wraps modulo 2^64 by design. The cast keeps the bits, so a stored key can
    // be negative, which suits SQLite's signed 64-bit integers.
    return static_cast<std::int64_t>(hash);
}

// The indexes of the objects of `objects` that repeat an earlier one (equal in every field),
// found by their lookup keys: only objects of the same key are compared as texts.
std::vector<bool> repeats(const std::vector<std::pair<std::int64_t, std::string>> &objects)
{
    // Indexes are sorted instead of the objects, so the incoming order survives. Ties go by index,
    // which puts the earliest object of each key first in its group.
    std::vector<std::size_t> order(objects.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return objects[a].first != objects[b].first ? objects[a].first < objects[b].first : a < b;
    });
    std::vector<bool> repeated(objects.size(), false);
    // Takes one group of equal keys at a time. For (7,a), (3,b), (7,a), (7,c) the order is 1, 0,
    // 2, 3; in the group of key 7 object 2 equals object 0 and is marked, object 3 equals neither,
    // so only index 2 is true.
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from + 1;
        while (to < order.size() && objects[order[to]].first == objects[order[from]].first)
            ++to;
        // Each object is compared with the earlier ones of its group until a match is found. Those
        // already marked are skipped, as their text equals that of an unmarked one also in the
        // loop. The work grows with the square of the group size, so it counts on keys that rarely
        // coincide.
        for (std::size_t i = from + 1; i < to; ++i)
            for (std::size_t j = from; j < i && !repeated[order[i]]; ++j)
                repeated[order[i]] = !repeated[order[j]] && objects[order[j]].second == objects[order[i]].second;
        from = to;
    }
    return repeated;
}

// The objects of a map view are rows of map_object_list_data, numbered from the view's first
// id in the order they were written: the oldest chunk's first, each chunk's in its own order,
// `chunk` counting the check-ins that wrote them. The answer reads the chunks newest first
// (SqlRecordRepository::getViewFindResultData), which is the one the merge of every chunk with
// what was stored gives (the incoming objects first, then the stored ones it does not repeat,
// no object twice). So a chunk costs what its own objects cost, whatever is stored: one query
// reads the ends of the view's rows and of its keys, its objects' keys are looked up, the stored
// objects equal to one of its own are removed and its own are added after the last row (the
// end of the table's tree, where nothing is moved). As in that merge, the first chunk into
// nothing stored keeps its objects as they came; its repeats go when the next chunk comes (while
// the stored objects are still those of one chunk). The result row keeps the rest of the newest
// chunk's answer; a row written before the objects had their table may still hold them, and
// they are moved over at the next chunk.
SqlBatch mapObjectRows(SqliteConnection &connection, const miravolt_api::MapViewFindResultStreamData &data)
{
    const std::int64_t view = data.filterormapviewid();
    miravolt_api::FindMapObjectsResult rest = data.mapobjectsdata();
    RepeatedPtrField<miravolt_api::MapObject> incoming;
    // The swap takes the objects out of rest without copying them, leaving in rest exactly what
    // the result row is to keep.
    incoming.Swap(rest.mutable_mapobjectsrecordset()->mutable_objects());

    std::vector<std::pair<std::int64_t, std::string>> moved;
    const auto row = connection.query(
        "SELECT filter_find_list_result_data FROM find_result_list_data WHERE map_view_id = ? LIMIT 1", {view});
    if (!row.empty()) {
        const auto previous = decodeStored<miravolt_api::FindMapObjectsResult>(
            row.front().at("filter_find_list_result_data"), "map objects");
        // Normally this list is empty, because rows written by this function hold no objects.
        for (const miravolt_api::MapObject &object : previous.mapobjectsrecordset().objects()) {
            std::string text = json(object);
            // std::move only casts here; the text is moved inside emplace_back(), after
            // lookupKey() has read it.
            moved.emplace_back(lookupKey(object, text), std::move(text));
        }
    }
    const std::string table = kMapObjectTable;
    const std::int64_t firstId = firstMapObjectId(view);
    const std::int64_t lastId = lastMapObjectId(view);
    // Numbered parameters let the five subqueries below share three bound values, the ends of the
    // view's id range and the view itself.
    const std::string rows = " FROM " + table + " WHERE id BETWEEN ?1 AND ?2 ORDER BY id";
    const std::string keys = "(lookup_key) FROM " + table + " WHERE map_view_id = ?3";
    // Scalar subqueries yield NULL when they find nothing, so one row comes back even for a view
    // without objects and at(0) holds. The NULLs then become empty optionals.
    const SqlRow ends = connection.query("SELECT (SELECT chunk" + rows + " LIMIT 1) AS oldest, (SELECT id" + rows +
                                             " DESC LIMIT 1) AS newest_id, (SELECT chunk" + rows +
                                             " DESC LIMIT 1) AS newest, (SELECT MIN" + keys +
                                             ") AS lowest, (SELECT MAX" + keys + ") AS highest",
                                         {firstId, lastId, view})
                            .at(0);

    SqlBatch batch;
    const std::size_t add = batch.statement(insert(table, {"id", "map_view_id", "chunk", "lookup_key", "object_state"}));
    // These values describe the database before the batch. A view whose newest row has id firstId
    // + 9 continues at firstId + 10, and an empty one starts at firstId.
    const std::optional<std::int64_t> newestId = sqlInteger(ends.at("newest_id"));
    bool stored = newestId.has_value();
    std::int64_t nextId = stored ? *newestId + 1 : firstId;
    std::int64_t newestChunk = sqlInteger(ends.at("newest")).value_or(0);
    // Ids grow with the chunks, so equal chunk numbers at both ends mean that all rows of the view
    // came from one chunk.
    bool oneChunk = stored && sqlInteger(ends.at("oldest")) == sqlInteger(ends.at("newest"));
    // The stored objects are those of one chunk, which may repeat one: the first stays. A repeat
    // has the key of an earlier row, which the index of the keys shows without reading a row.
    bool dedupeStored = oneChunk && !connection
                                         .query("SELECT 1 FROM " + table +
                                                    " WHERE map_view_id = ? GROUP BY lookup_key HAVING COUNT(*) > 1 LIMIT 1",
                                                {view})
                                         .empty();
    // Objects still held by the result row become chunk 0, and marking them as stored makes the
    // incoming objects chunk 1. Their repeats have not been looked for yet, hence the forced
    // dedupe. The texts are copied, as moved is read again below.
    if (!stored && !moved.empty()) {
        for (auto &[key, text] : moved)
            batch.add(add, {nextId++, view, std::int64_t(0), key, text});
        stored = true;
        dedupeStored = true;
        newestChunk = 0;
    }
    // Keeps the lowest id of each distinct object text within the view's range. It is queued after
    // the moved rows and before the incoming ones, so it relies on the batch running in the order
    // it was built.
    if (dedupeStored)
        batch.add(batch.statement("DELETE FROM " + table +
                                  " WHERE id BETWEEN ?1 AND ?2 AND id NOT IN (SELECT MIN(id) FROM " + table +
                                  " WHERE id BETWEEN ?1 AND ?2 GROUP BY object_state)"),
                  {firstId, lastId});

    std::vector<std::pair<std::int64_t, std::string>> objects;
    objects.reserve(std::size_t(incoming.size()));
    for (const miravolt_api::MapObject &object : incoming) {
        std::string text = json(object);
        const std::int64_t key = lookupKey(object, text);
        objects.emplace_back(key, std::move(text));
    }
    // With something stored, the incoming objects must be distinct: each may be preceded by a
    // removal of its equals, and a second copy would otherwise be added as well.
    if (stored) {
        const std::vector<bool> repeated = repeats(objects);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (repeated[i])
                continue;
            // Closes the gaps in place: with the middle of three objects repeated, the third moves
            // to slot 1 and the size becomes 2. The test avoids moving a string onto itself, which
            // could lose its text.
            if (kept != i)
                objects[kept] = std::move(objects[i]);
            ++kept;
        }
        objects.resize(kept);
    }
    // Which of them may be stored already: their keys looked up a few hundred at a time, so
    // that only those are removed (one statement each). A key outside the range of the stored
    // keys is not stored: as objects come mostly in the order of their ids, a later chunk's keys
    // mostly lie past every stored one and need no look-up.
    std::set<std::int64_t> present;
    // The moved rows exist only in the batch so far, so the queries below cannot find them and
    // their keys are added here.
    for (const auto &[key, text] : moved)
        present.insert(key);
    const std::optional<std::int64_t> lowest = sqlInteger(ends.at("lowest"));
    const std::optional<std::int64_t> highest = sqlInteger(ends.at("highest"));
    std::vector<std::int64_t> inRange;
    // Both ends are empty when the table holds nothing for the view, and no look-up is made. With
    // stored keys from 100 to 200, incoming key 150 is looked up and 250 is not.
    if (lowest && highest)
        for (const auto &[key, text] : objects)
            if (key >= *lowest && key <= *highest)
                inRange.push_back(key);
    // Bounds the number of values bound in one query, 501 counting the view. For 1200 keys the
    // loop runs three times, with 500, 500 and 200 keys.
    constexpr std::size_t lookups = 500;
    for (std::size_t from = 0; from < inRange.size(); from += lookups) {
        // The view comes first because its placeholder stands before the list in the query text.
        std::vector<SqlValue> values{view};
        std::string marks;
        for (std::size_t i = from; i < std::min(inRange.size(), from + lookups); ++i) {
            marks += marks.empty() ? "?" : ", ?";
            values.emplace_back(inRange[i]);
        }
        for (const SqlRow &found : connection.query(
                 "SELECT DISTINCT lookup_key FROM " + table + " WHERE map_view_id = ? AND lookup_key IN (" + marks + ")",
                 values))
            present.insert(sqlInteger(found.at("lookup_key")).value_or(0));
    }
    // Rows of a view are found by its id range, so an id beyond lastId would be lost to it. Three
    // objects pass when nextId is at least three below lastId. The check comes while the batch is
    // still being built, so a throw leaves the database unchanged.
    if (lastId - nextId < std::int64_t(objects.size()))
        throw std::runtime_error("map view " + std::to_string(view) + " has more objects stored than it can number");
    // The text is compared as well as the key, so an object that shares a key but differs in any
    // field stays stored.
    const std::size_t remove = batch.statement("DELETE FROM " + table +
                                               " WHERE map_view_id = ? AND lookup_key = ? AND object_state = ?");
    // With chunk 3 as the newest stored, this one becomes chunk 4; readers take the highest number
    // first.
    const std::int64_t chunk = stored ? newestChunk + 1 : 0;
    for (auto &[key, text] : objects) {
        // The removal must be queued before the insertion: the new row has the same view, key and
        // text and would otherwise be deleted too. The removal copies the text, and only the
        // insertion may move it.
        if (present.contains(key))
            batch.add(remove, {view, key, text});
        batch.add(add, {nextId++, view, chunk, key, std::move(text)});
    }
    // Written even when the chunk brought no objects, so the context, the name and the rest of the
    // answer are those of the newest chunk.
    batch.add(batch.statement(insert("find_result_list_data", kFindResultColumns)),
              {std::int64_t(0), view, data.context(), data.filtername(), json(rest)});
    return batch;
}

// Chooses the builder for a chunk. Nothing is written here; the connection is passed on to the two
// builders that read stored rows, and an empty batch means there is nothing to store.
SqlBatch batchOf(SqliteConnection &connection, const Chunk &chunk)
{
    using T = miravolt_api::ObjectType;
    SqlBatch batch;
    switch (downloadDataType(chunk)) {
    case DownloadDataType::listAssetTypeEntityStreamData:
        return assetTypeRows(chunk.listassettypeentitystreamdata());
    case DownloadDataType::listFiltersResultData: return filterRows(connection, chunk.listfiltersstreamdata());
    case DownloadDataType::functionListHeadersStream:
        return headerRows("function_header_list_data", chunk.functionlistheadersstream().functionlistheaders());
    case DownloadDataType::orgUnitListHeaders:
        return headerRows("org_unit_header_list_data", chunk.orgunitlistheaders().orgunitlistheaders());
    case DownloadDataType::locationListHeaders:
        return headerRows("location_header_list_data", chunk.locationlistheaders().locationlistheaders());
    case DownloadDataType::actionCategoryListHeaders:
        return headerRows("action_category_header_list_data",
                          chunk.actioncategorylistheaders().actioncategorylistheaders());
    case DownloadDataType::objectHeaderList:
        return headerRows("object_header_list_data", chunk.objectheaderlist().objectheaderlist());
    case DownloadDataType::resourceListHeaders:
        return headerRows("resource_header_list_data", chunk.resourcelistheaders().resourcelistheaders());
    // One row per code list, with the id and name as columns of their own and the complete list as
    // JSON.
    case DownloadDataType::codeListsResult: {
        const std::size_t statement =
            batch.statement(insert("code_list_data", {"code_id", "code_list_item_name", "code_data_state"}));
        for (const miravolt_api::CodeList &list : chunk.codelistsresult().lists())
            batch.add(statement, {std::int64_t(list.codelistid()), list.codelistname().value(), json(list)});
        return batch;
    }
    // One row per object type, keyed by the short type name as objectTypeName() gives it, such as
    // "Action".
    case DownloadDataType::attributeSetFieldNamesList: {
        const std::size_t statement = batch.statement(
            insert("attribute_set_fields_list_data", {"object_type", "attribute_set_fields_state_data"}));
        for (const miravolt_api::AttributeSetFieldNames &names : chunk.attributesetfieldnameslist().fieldnames())
            batch.add(statement, {objectTypeName(names.objecttype()), json(names)});
        return batch;
    }
    case DownloadDataType::listAttributeSetData: {
        const std::size_t statement =
            batch.statement(insert("attribute_set_list_data", {"attribute_set_id", "attribute_set_description",
                                                               "attribute_set_type", "attribute_set_state"}));
        for (const miravolt_api::AttributeSet &set : chunk.listattributesetdata().attributesetdata())
            batch.add(statement, {std::int64_t(set.attributeid()), set.attributedescription(),
                                  objectTypeName(set.attributetype()), json(set)});
        return batch;
    }
    case DownloadDataType::contractorListData:
        // A result without rows is ignored, which leaves a contractor list stored earlier in
        // place.
        if (chunk.contractorlistdata().recordset().rows_size() == 0)
            return batch;
        return contextRow(kContractorsContext, chunk.contractorlistdata());
    case DownloadDataType::masterActionListData:
        if (chunk.masteractionlistdata().recordset().rows_size() == 0)
            return batch;
        return contextRow(kMasterActionsContext, chunk.masteractionlistdata());
    case DownloadDataType::enumerationListData:
        // Counts enumeration items, as this message has no record set; an empty one is ignored
        // like the two lists before it.
        if (chunk.listallenumerationtypesetdata().enumerationitemlist_size() == 0)
            return batch;
        return contextRow(kEnumerationContext, chunk.listallenumerationtypesetdata());
    case DownloadDataType::viewListFindResultData: {
        const auto &data = chunk.viewlistfindresultdata();
        // The id goes into filter_id and map_view_id is 0, the reverse of the row mapObjectRows()
        // writes, so its query by map view does not pick up this row.
        batch.add(batch.statement(insert("find_result_list_data", kFindResultColumns)),
                  {std::int64_t(data.filterormapviewid()), std::int64_t(0), data.context(), data.filtername(),
                   json(data.viewlistfinddata())});
        return batch;
    }
    case DownloadDataType::mapObjectsResultData: return mapObjectRows(connection, chunk.mapobjectsresultdata());
    case DownloadDataType::mapData: {
        const auto &data = chunk.mapdata();
        // An unset protobuf number reads as 0, so a chunk without a map view would otherwise be
        // stored under id 0.
        if (data.mapviewentitydata().mapviewid() == 0)
            return batch;
        batch.add(batch.statement(insert("mapview_info_data",
                                         {"map_view_id", "mapview_record_state_data", "mapview_filters_state_data",
                                          "base_layer_configurations_result_state"})),
                  {std::int64_t(data.mapviewentitydata().mapviewid()), json(data.mapviewentitydata()),
                   json(data.mapviewfiltersdata()), json(data.mapbaselayerconfigurationsresultdata())});
        return batch;
    }
    case DownloadDataType::listAssetsEntityData:
        return objectRows<miravolt_api::AssetEntity>(
            T::ObjectType_Asset, chunk.listassetsentitydata().listassetsentitydata(), [](const auto &e) {
                // The pointers refer to messages inside e, which belongs to the chunk, so they are
                // still valid after the lambda returns. For an unset sub-message protobuf returns
                // its default instance, never null.
                return ObjectRow{e.assetid(),
                                 e,
                                 {{"related_asset_list_result_state", &e.relatedassetlistfindresult()},
                                  {"related_action_list_result_state", &e.relatedactionlistfindresult()},
                                  {"related_defect_list_result_state", &e.relateddefectlistfindresult()},
                                  {"related_asset_inspection_list_result_state",
                                   &e.relatedassetinspectionlistfindresult()},
                                  {"condition_inspection_history_list_data_state",
                                   &e.relatedconditioninspectionhistorylist()},
                                  {"defect_inspection_history_list_data_state", &e.relateddefectinspectionhistorylist()},
                                  {"document_list_result_state", &e.documentlistresult()}}};
            });
    case DownloadDataType::listActionsEntityData:
        return objectRows<miravolt_api::ActionEntity>(
            T::ObjectType_Action, chunk.listactionsentitydata().listactionsentitydata(), [](const auto &e) {
                // Columns that only assets have are not named in this statement and stay NULL in
                // action rows; all four entity kinds share object_data.
                return ObjectRow{e.actionid(),
                                 e,
                                 {{"related_defect_list_result_state", &e.relateddefectlistfindresult()},
                                  {"related_request_list_result_state", &e.relatedrequestlistfindresult()},
                                  {"document_list_result_state", &e.documentlistresult()},
                                  {"action_completion_details_result_state", &e.actioncompletiondetailsresponse()}}};
            });
    case DownloadDataType::listDefectsEntityData:
        return objectRows<miravolt_api::DefectEntity>(
            T::ObjectType_Defect, chunk.listdefectsentitydata().listdefectsentitydata(), [](const auto &e) {
                // A defect can have related defects of its own, stored in the same column that
                // assets and actions use for theirs.
                return ObjectRow{e.defectid(),
                                 e,
                                 {{"related_defect_list_result_state", &e.relateddefectlistfindresult()},
                                  {"related_action_list_result_state", &e.relatedactionlistfindresult()}}};
            });
    case DownloadDataType::listRequestsEntityData:
        return objectRows<miravolt_api::RequestEntity>(
            T::ObjectType_Request, chunk.listrequestsentitydata().listrequestsentitydata(), [](const auto &e) {
                // The id of a request comes from arqid(); together with the type it forms the key,
                // so a request and an action with the same number stay apart.
                return ObjectRow{e.arqid(), e, {{"related_action_list_result_state", &e.relatedactionlistfindresult()}}};
            });
    case DownloadDataType::unKnown: break;
    }
    return batch;
}

} // namespace

void checkInOfflineChunk(SqliteConnection &connection, const Chunk &chunk)
{
    // Everything that can fail while reading or merging happens before apply(), so an exception
    // from batchOf() leaves the stored rows as they were.
    const SqlBatch batch = batchOf(connection, chunk);
    connection.apply(batch);
}

} // namespace store
