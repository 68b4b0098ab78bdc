// The offline copy in the connection's database: the check-in of downloaded chunks and the
// readers of the stored tables.
#include "store/offline_check_in.h"
#include "store/record_store.h"
#include "store/sql_database.h"
#include "store/sql_record_repository.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"
#include "record/store_offline_data.h"

#include "offline_keys.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/string_value.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QDir>

#include <ctime>

#include <set>
#include <tuple>

#include <gtest/gtest.h>

using namespace store;
using namespace store_testing;
using testing_support::runTask;
using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

namespace {

// A header with its key and name and nothing else; the parent, type and attribute set keys stay
// unset.
miravolt_api::ObjectHeader header(miravolt_api::ObjectType type, int id, const std::string &name)
{
    miravolt_api::ObjectHeader h;
    *h.mutable_objectkey() = key(type, id);
    h.set_objectname(name);
    return h;
}

Chunk assetHeaders(const std::vector<miravolt_api::ObjectHeader> &headers)
{
    Chunk chunk;
    // Touching the list selects this field of the chunk even when headers is empty, so
    // assetHeaders({}) is still a chunk of the header kind and not one of unknown kind.
    auto *list = chunk.mutable_objectheaderlist();
    for (const auto &h : headers)
        *list->add_objectheaderlist() = h;
    return chunk;
}

// A list of record-set columns (alias, index) and rows of cells in index order.
struct Column {
    std::string alias;
    // The place of the column's cell within a row, which need not be the place of the column in
    // the list.
    int index;
};
miravolt_api::FindResult list(const std::vector<Column> &columns, const std::vector<std::vector<miravolt_api::AnyValue>> &rows)
{
    miravolt_api::FindResult result;
    auto *set = result.mutable_recordset();
    // The columns go in as listed and each brings its own index, so a reader has to go by the
    // index. With Layout at index 2 listed first and ID at index 0 second, the first cell of a row
    // is still the ID. No value type is set here; typedList does that.
    for (const Column &c : columns) {
        auto *column = set->add_columns();
        column->set_alias(c.alias);
        column->set_index(c.index);
    }
    for (const auto &cells : rows) {
        auto *row = set->add_rows();
        for (const auto &cell : cells)
            *row->add_columns() = cell;
    }
    return result;
}

// A cell that holds a whole object key, type and id, as the ID columns of the lists do.
miravolt_api::AnyValue keyCell(miravolt_api::ObjectType type, int id)
{
    miravolt_api::AnyValue v;
    *v.mutable_objectkeyvalue() = key(type, id);
    return v;
}
miravolt_api::AnyValue text(const std::string &value)
{
    miravolt_api::AnyValue v;
    v.set_stringvalue(value);
    return v;
}
miravolt_api::AnyValue number(int value)
{
    miravolt_api::AnyValue v;
    v.set_int32value(value);
    return v;
}

// A list of typed columns and no rows.
miravolt_api::FindResult typedList(const std::vector<std::pair<std::string, miravolt_api::ValueType>> &columns)
{
    miravolt_api::FindResult result;
    int index = 0;
    for (const auto &[alias, type] : columns) {
        // The record set comes into being with the first column, so an empty column list would
        // give a result without one. The index counts up with the columns, so here list order and
        // cell order are the same.
        auto *column = result.mutable_recordset()->add_columns();
        column->set_alias(alias);
        column->set_valuetype(type);
        column->set_index(index++);
    }
    return result;
}

class OfflineDataTest : public ::testing::Test {
protected:
    // The order matters: the readers are emptied first, so that just the ones of the record layer
    // are registered when the database is opened and stashed states are read.
    void SetUp() override
    {
        // setStateReaders hands back the readers it replaces; they are kept for TearDown because
        // the set is shared by the whole process.
        previousReaders = setStateReaders({});
        record::installRecordStateReaders();
        runTask(repository.init());
    }
    // Puts back the process-wide settings a test may have changed. Some tests install session
    // dependencies that report offline mode as active, and those would otherwise still hold in the
    // next test.
    void TearDown() override
    {
        setStateReaders(previousReaders);
        api::SessionDependencies::install({});
    }

    // Runs one statement on the repository's own connection and waits for its rows. Statements
    // without rows go through it as well: the tests also create and drop a trigger, delete and
    // update with it and ignore the empty result.
    std::vector<SqlRow> rows(const std::string &sql)
    {
        // The job and this method share the vector, so the job's captured pointer stays valid
        // however long the job is kept. The same pattern serves transactions and statementsRun.
        auto out = std::make_shared<std::vector<SqlRow>>();
        runTask(repository.database().run(
            [sql, out](std::unique_ptr<SqliteConnection> &connection) { *out = connection->query(sql); }));
        return *out;
    }
    // A running count kept by the connection. Its absolute value says little, so a test takes it
    // before and after the step it looks at and compares the two.
    int transactions()
    {
        auto out = std::make_shared<int>();
        runTask(repository.database().run(
            [out](std::unique_ptr<SqliteConnection> &connection) { *out = connection->transactionsBegun(); }));
        return *out;
    }
    // Waits for the check-in to end. An error of the check-in comes out of this call, which is
    // what lets a test expect SqliteError from it.
    void checkIn(const Chunk &chunk) { runTask(repository.checkInOfflineData(chunk)); }
    // Gives the states of the stash rows that match `where` one more member, nested 64 arrays
    // deep: past the limit of a stored document.
    void nestStatesTooDeep(const std::string &where)
    {
        // Cuts off the closing brace of the stored JSON and writes the new member and a brace in
        // its place: {"a":1} becomes {"a":1,"deep":[[...]]}. The leading comma needs a state that
        // already has a member. The text stays well-formed JSON, so it is the depth alone that
        // makes it unreadable.
        const std::string sql = "UPDATE stash_item SET state = substr(state, 1, length(state) - 1) || ',\"deep\":" +
                                std::string(64, '[') + std::string(64, ']') + "}' WHERE " + where;
        runTask(repository.database().run(
            [sql](std::unique_ptr<SqliteConnection> &connection) { connection->execute(sql); }));
    }
    // Stashes an object created offline under `parent`, read from `entity`, with its
    // description edited to `description` when one is given.
    void stashNewAsset(const miravolt_api::ObjectKey &objectKey, const miravolt_api::ObjectKey &parent,
                       const miravolt_api::AssetEntity &entity, std::optional<std::string> description)
    {
        // The object has no second key; its parent sits in the fourth place of the record key, and
        // that is where the list readers find out under which object it was created.
        const meta::RecordKey recordKey(meta::RecordType::Object, objectKey, std::nullopt, parent, "new_asset");
        meta::Record record =
            meta::Record(recordKey,
                         std::make_shared<const meta::RecordValue>(
                             meta::RecordFieldMap{{"AssetDescription", std::make_shared<const meta::StringValue>(
                                                                           entity.record().assetdescription())}},
                             ""),
                         meta::Revision())
                .withSource(entity);
        // An empty text is an edit too: the test is for a given description, not for a filled one.
        // Without an edit the record keeps just the value read from the entity.
        if (description)
            record = record.updated({{"AssetDescription", meta::makeUpdate(std::make_shared<const meta::StringValue>(*description))}});
        runTask(repository.checkin(std::make_shared<const record::ObjectRecordState>(
            meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater}, record)));
    }
    // Stashes a record read from `entity` with `edits` pending.
    void stashRecord(const meta::RecordKey &recordKey, const google::protobuf::Message &entity,
                     const std::vector<std::pair<std::string, std::string>> &edits = {})
    {
        // The edited fields need a value to start from, so each gets the text before in the record
        // and the new text in updates. Fields that are not edited are absent from the record and
        // can be read from the entity alone.
        std::vector<meta::RecordFieldMap::Entry> fields;
        meta::ChangeMap updates;
        for (const auto &[name, value] : edits) {
            fields.emplace_back(name, std::make_shared<const meta::StringValue>("before"));
            updates.set(name, meta::makeUpdate(std::make_shared<const meta::StringValue>(value)));
        }
        meta::Record record =
            meta::Record(recordKey, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(fields), ""),
                         meta::Revision())
                .withSource(entity);
        // Without edits the record is stashed as it was read, with no field values of its own;
        // what a list shows of it then has to come from its source entity.
        if (!updates.empty())
            record = record.updated(updates);
        runTask(repository.checkin(std::make_shared<const record::ObjectRecordState>(
            meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater}, record)));
    }
    // Stashes a relate command of `command` id for `objectKey` with the Added relations (a, b).
    void stashRelate(const std::string &command, const miravolt_api::ObjectKey &objectKey,
                     const std::vector<std::pair<miravolt_api::ObjectKey, miravolt_api::ObjectKey>> &added)
    {
        // The relations go into the command as pairs in the order given. The object the command is
        // stashed for is named by the record key, apart from the pairs, and a test can let the two
        // differ.
        auto relate = std::make_shared<miravolt_api::RelateCommand>();
        for (const auto &[a, b] : added) {
            auto *relation = relate->add_added();
            *relation->mutable_a() = a;
            *relation->mutable_b() = b;
        }
        stashCommand(meta::RecordKey(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, command), relate);
    }
    // Like transactions, a running count of the connection; the difference of two readings gives
    // the cost of what ran between them.
    int statementsRun()
    {
        auto out = std::make_shared<int>();
        runTask(repository.database().run(
            [out](std::unique_ptr<SqliteConnection> &connection) { *out = connection->statementsRun(); }));
        return *out;
    }
    void stashCommand(const meta::RecordKey &recordKey, meta::MessagePtr command)
    {
        // The record key is needed twice, by the state and by the form that holds the command, and
        // both get the same one. The command message is moved into the form.
        runTask(repository.checkin(std::make_shared<const record::CommandRecordState>(
            2, recordKey, meta::StashItemStatus::SavedModifiedForLater,
            record::CommandRecordFormState(recordKey, std::move(command)))));
    }

    // Declared before the repository, whose records.db lies in this folder, so the folder is there
    // first and is removed after the repository is gone.
    testing_support::TempAppData appData;
    SqlRecordRepository repository{"records.db"};
    StateReaders previousReaders;
};

TEST_F(OfflineDataTest, EveryFieldOfTheChoiceNamesItsKindAndAnEmptyListWritesNothing)
{
    // Each entry pairs a function that selects one field with the kind it must give. The
    // contractor entry has a column but no row, which still counts as nothing to write. The last
    // entry selects no field at all and must give unKnown; checking such a chunk in is accepted
    // without an error.
    const std::vector<std::tuple<std::function<void(Chunk &)>, DownloadDataType>> kinds{
        {[](Chunk &c) { c.mutable_listassettypeentitystreamdata(); }, DownloadDataType::listAssetTypeEntityStreamData},
        {[](Chunk &c) { c.mutable_listfiltersstreamdata(); }, DownloadDataType::listFiltersResultData},
        {[](Chunk &c) { c.mutable_functionlistheadersstream(); }, DownloadDataType::functionListHeadersStream},
        {[](Chunk &c) { c.mutable_orgunitlistheaders(); }, DownloadDataType::orgUnitListHeaders},
        {[](Chunk &c) { c.mutable_locationlistheaders(); }, DownloadDataType::locationListHeaders},
        {[](Chunk &c) { c.mutable_actioncategorylistheaders(); }, DownloadDataType::actionCategoryListHeaders},
        {[](Chunk &c) { c.mutable_objectheaderlist(); }, DownloadDataType::objectHeaderList},
        {[](Chunk &c) { c.mutable_resourcelistheaders(); }, DownloadDataType::resourceListHeaders},
        {[](Chunk &c) { c.mutable_codelistsresult(); }, DownloadDataType::codeListsResult},
        {[](Chunk &c) { c.mutable_attributesetfieldnameslist(); }, DownloadDataType::attributeSetFieldNamesList},
        {[](Chunk &c) { c.mutable_contractorlistdata()->mutable_recordset()->add_columns(); },
         DownloadDataType::contractorListData},
        {[](Chunk &c) { c.mutable_masteractionlistdata(); }, DownloadDataType::masterActionListData},
        {[](Chunk &c) { c.mutable_mapdata(); }, DownloadDataType::mapData},
        {[](Chunk &c) { c.mutable_listassetsentitydata(); }, DownloadDataType::listAssetsEntityData},
        {[](Chunk &c) { c.mutable_listactionsentitydata(); }, DownloadDataType::listActionsEntityData},
        {[](Chunk &c) { c.mutable_listdefectsentitydata(); }, DownloadDataType::listDefectsEntityData},
        {[](Chunk &c) { c.mutable_listrequestsentitydata(); }, DownloadDataType::listRequestsEntityData},
        {[](Chunk &c) { c.mutable_listattributesetdata(); }, DownloadDataType::listAttributeSetData},
        {[](Chunk &c) { c.mutable_listallenumerationtypesetdata(); }, DownloadDataType::enumerationListData},
        {[](Chunk &) {}, DownloadDataType::unKnown},
    };
    // Read once for the whole loop: if one kind opened a transaction, the count would stay too
    // high for the kinds after it as well, so the first failure names the kind at fault.
    const int before = transactions();
    for (const auto &[make, kind] : kinds) {
        Chunk chunk;
        make(chunk);
        EXPECT_EQ(downloadDataType(chunk), kind) << int(kind);
        checkIn(chunk);
        EXPECT_EQ(transactions(), before) << "nothing to write opens no transaction: kind " << int(kind);
    }
    // These two kinds are asked for their kind but not checked in, so they stay outside the loop
    // that expects no transaction.
    Chunk view;
    view.mutable_viewlistfindresultdata()->set_context("Assets");
    EXPECT_EQ(downloadDataType(view), DownloadDataType::viewListFindResultData);
    Chunk map;
    map.mutable_mapobjectsresultdata()->set_filterormapviewid(3);
    EXPECT_EQ(downloadDataType(map), DownloadDataType::mapObjectsResultData);
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 1, "a"), header(miravolt_api::ObjectType_Asset, 2, "b")}));
    // Two headers raise the count by one, so the rows of a chunk share a transaction instead of
    // having one each.
    EXPECT_EQ(transactions(), before + 1) << "one transaction per chunk";
}

TEST_F(OfflineDataTest, ObjectDataRowsOfTheFourEntityKinds)
{
    // The nine list columns of object_data. A kind of object uses some of them, and the loop below
    // goes through all nine so that a value in a column of another kind is noticed as well.
    const std::vector<std::string> related{"related_asset_list_result_state",
                                           "related_action_list_result_state",
                                           "related_defect_list_result_state",
                                           "related_asset_inspection_list_result_state",
                                           "related_request_list_result_state",
                                           "condition_inspection_history_list_data_state",
                                           "defect_inspection_history_list_data_state",
                                           "document_list_result_state",
                                           "action_completion_details_result_state"};
    miravolt_api::AssetEntity asset;
    asset.set_assetid(123);
    // Gives the asset's details a nested message, so the comparison with the stored state covers
    // more than the id.
    asset.mutable_relatedactionlistfindresult()->mutable_filtername()->set_value("open");
    miravolt_api::ActionEntity action;
    action.set_actionid(7);
    miravolt_api::DefectEntity defect;
    defect.set_defectid(8);
    miravolt_api::RequestEntity request;
    request.set_arqid(9);
    // key is the object key as numbered JSON, with the type under 1 and the id under 2: asset 123
    // is {"1":1,"2":123}. filled names the columns that must hold a value for this kind; the
    // others must be NULL.
    struct Case {
        Chunk chunk;
        std::string key;
        std::string type;
        std::string details;
        std::set<std::string> filled;
    };
    Chunk assets, actions, defects, requests;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    *actions.mutable_listactionsentitydata()->add_listactionsentitydata() = action;
    *defects.mutable_listdefectsentitydata()->add_listdefectsentitydata() = defect;
    *requests.mutable_listrequestsentitydata()->add_listrequestsentitydata() = request;
    // The expected details come from the same toNumberedJson the stored text must match, so the
    // text is compared character by character. An asset fills seven of the nine list columns, an
    // action four, a defect two and a request one.
    const std::vector<Case> cases{
        {assets, R"({"1":1,"2":123})", "Asset", wire::toNumberedJson(asset),
         {"related_asset_list_result_state", "related_action_list_result_state", "related_defect_list_result_state",
          "related_asset_inspection_list_result_state", "condition_inspection_history_list_data_state",
          "defect_inspection_history_list_data_state", "document_list_result_state"}},
        {actions, R"({"1":2,"2":7})", "Action", wire::toNumberedJson(action),
         {"related_defect_list_result_state", "related_request_list_result_state", "document_list_result_state",
          "action_completion_details_result_state"}},
        {defects, R"({"1":4,"2":8})", "Defect", wire::toNumberedJson(defect),
         {"related_defect_list_result_state", "related_action_list_result_state"}},
        {requests, R"({"1":3,"2":9})", "Request", wire::toNumberedJson(request), {"related_action_list_result_state"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        checkIn(c.chunk);
        const auto stored = rows("SELECT * FROM object_data WHERE object_type = '" + c.type + "'");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(sqlText(stored[0].at("object_key")), c.key);
        EXPECT_EQ(sqlText(stored[0].at("object_details_state")), c.details);
        // NULL and an empty list mean different things: NULL says that this kind of object has no
        // such list, while a list that the entity left unset is stored as an empty document.
        for (const std::string &column : related) {
            if (c.filled.contains(column))
                EXPECT_TRUE(sqlText(stored[0].at(column)).has_value()) << column;
            else
                EXPECT_EQ(stored[0].at(column), SqlValue()) << column;
        }
    }
    // The asset came without a related asset list, yet its column holds {} and not NULL, because
    // assets do have that list.
    EXPECT_EQ(sqlText(rows("SELECT * FROM object_data WHERE object_type = 'Asset'")[0].at("related_asset_list_result_state")),
              "{}");
    EXPECT_EQ(runTask(repository.getViewsObjectData(key(miravolt_api::ObjectType_Asset, 123))),
              wire::toNumberedJson(asset));
    EXPECT_TRUE(runTask(repository.checkObjectIsAvailableInLocalDB(key(miravolt_api::ObjectType_Asset, 123))));
    // Asset 124 was not stored, so a key that differs in the id alone must not be found.
    EXPECT_FALSE(runTask(repository.checkObjectIsAvailableInLocalDB(key(miravolt_api::ObjectType_Asset, 124))));
}

TEST_F(OfflineDataTest, AssetTypesWriteTheirStandardRowsByColumnAlias)
{
    // The type with a description and three standard lists. Its defect row shows how cells are
    // found: Layout is listed first but has index 2, so it takes the third cell, L1, while ID
    // takes the first and Standard Defect Description the second.
    miravolt_api::AssetTypeEntity pumps;
    pumps.set_typeid_(5);
    pumps.set_parentid(1);
    pumps.mutable_record()->mutable_typedescription()->set_value("Pumps");
    // The defect list's columns are listed out of index order.
    *pumps.mutable_stddefectlistfindresult() =
        list({{"Layout", 2}, {"ID", 0}, {"Standard Defect Description", 1}, {"__PARENTID", 3}, {"__StandardActionID", 4}},
             {{keyCell(miravolt_api::ObjectType_StandardDefect, 31), text("Leak"), text("L1"), number(5), number(12)}});
    // No "Deleted" and no "AttributeSetID" column.
    *pumps.mutable_stdactionlistfindresult() =
        list({{"ID", 0}, {"Standard Action Description", 1}},
             {{keyCell(miravolt_api::ObjectType_StandardAction, 12), text("Service")}});
    // A row in a record set that has no columns: nothing tells what its cells would mean, so no
    // standard_inspection row may come of it.
    pumps.mutable_stdinspectionlistfindresult()->mutable_recordset()->add_rows();
    // A type with an id and nothing more. It must still get its row, with an empty title and empty
    // lists, so that it is not missing from the list of types.
    miravolt_api::AssetTypeEntity valves;
    valves.set_typeid_(6);
    Chunk chunk;
    *chunk.mutable_listassettypeentitystreamdata()->add_assettypeentitydata() = pumps;
    *chunk.mutable_listassettypeentitystreamdata()->add_assettypeentitydata() = valves;
    checkIn(chunk);

    // Sorted by id, so index 0 is type 5 and index 1 is type 6 whatever order the rows were
    // written in.
    const auto types = rows("SELECT * FROM asset_types ORDER BY type_id");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(sqlText(types[0].at("title")), "Pumps");
    EXPECT_EQ(sqlText(types[1].at("title")), "");
    EXPECT_EQ(sqlText(types[0].at("state")), wire::toNumberedJson(pumps));
    // The list that type 6 does not have is stored as an empty document rather than as NULL.
    EXPECT_EQ(sqlText(types[1].at("std_defect_result_state")), "{}");

    const auto defects = rows("SELECT * FROM standard_defect");
    ASSERT_EQ(defects.size(), 1u);
    // The key column holds the whole key as JSON, type and id, and not the bare number 31.
    EXPECT_EQ(sqlText(defects[0].at("std_defect_object_key")),
              wire::toNumberedJson(key(miravolt_api::ObjectType_StandardDefect, 31)));
    EXPECT_EQ(sqlText(defects[0].at("std_defect_description")), "Leak");
    EXPECT_EQ(sqlText(defects[0].at("std_defect_layout")), "L1");
    // The value comes from the __PARENTID cell of the row, which here equals the id of the type
    // that holds the list.
    EXPECT_EQ(sqlInteger(defects[0].at("parent_id")), 5);
    EXPECT_EQ(sqlInteger(defects[0].at("standard_action_id")), 12);
    // The defect list has no column for the attribute set or the type name. A missing number is
    // stored as 0 and a missing text as an empty text, so readers of these columns meet no NULL.
    EXPECT_EQ(sqlInteger(defects[0].at("attribute_set_id")), 0);
    EXPECT_EQ(sqlText(defects[0].at("asset_type_name")), "");
    const auto actions = rows("SELECT * FROM standard_action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(sqlText(actions[0].at("std_deleted")), "");
    EXPECT_EQ(sqlInteger(actions[0].at("attribute_set_id")), 0);
    EXPECT_TRUE(rows("SELECT * FROM standard_inspection").empty()) << "a list without columns";

    EXPECT_EQ(runTask(repository.getAssetTypeData(5))->record().typedescription().value(), "Pumps");
    // An id that was not stored gives no value instead of an empty entity.
    EXPECT_EQ(runTask(repository.getAssetTypeData(9)), std::nullopt);
    EXPECT_EQ(runTask(repository.getAssetTypeListData()).size(), 2u);
    // The 12 comes from the __StandardActionID cell of the defect row, found again by the defect's
    // key.
    EXPECT_EQ(runTask(repository.getStdActionIdFromDefectObjectKey(key(miravolt_api::ObjectType_StandardDefect, 31))), 12);
}

TEST_F(OfflineDataTest, AChunkIsStoredWholeOrNotAtAll)
{
    // A row from an earlier chunk: it has to survive the failure of the next one and is then
    // replaced by a repeat of its key.
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 10, "Ten")}));
    // The trigger refuses a header whose stored key ends in "2":2}, which is the one of asset 2.
    // Asset 1 comes before it in the chunk, so the failure strikes with a row already inserted and
    // just a rollback can take that row away.
    rows("CREATE TRIGGER refuse BEFORE INSERT ON object_header_list_data WHEN NEW.object_key LIKE '%\"2\":2}' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 1, "One"),
                                       header(miravolt_api::ObjectType_Asset, 2, "Two")})),
                 SqliteError);
    EXPECT_EQ(rows("SELECT * FROM object_header_list_data").size(), 1u) << "the failed chunk left nothing";
    rows("DROP TRIGGER refuse");

    // Key 10 is stored already and key 11 is new. A repeated key replaces its row, so there are
    // two rows afterwards and not three.
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 10, "Ten again"),
                          header(miravolt_api::ObjectType_Asset, 11, "Eleven")}));
    EXPECT_EQ(rows("SELECT * FROM object_header_list_data").size(), 2u);
    EXPECT_EQ(runTask(repository.getHeaderDataByObjectKey(key(miravolt_api::ObjectType_Asset, 10)))->objectname(),
              "Ten again");

    // Five thousand locations, ids 1000 to 5999, to make a check-in that takes long enough for a
    // read to be asked for while it is under way.
    std::vector<miravolt_api::ObjectHeader> many;
    for (int i = 1000; i < 6000; ++i)
        many.push_back(header(miravolt_api::ObjectType_Location, i, "L"));
    // The three tasks are started one after the other without waiting, so the read is asked for
    // before the large check-in is known to be done.
    auto storing = testing_support::startTask(repository.checkInOfflineData(assetHeaders({})));
    Chunk locations;
    for (const auto &h : many)
        *locations.mutable_locationlistheaders()->add_locationlistheaders() = h;
    auto large = testing_support::startTask(repository.checkInOfflineData(locations));
    // The id 0 counts as no id, so the read asks for every stored location header.
    auto read = testing_support::startTask(repository.getHeaderListData(key(miravolt_api::ObjectType_Location, 0)));
    testing_support::waitFor([&] { return large.isDone() && read.isDone() && storing.isDone(); });
    const std::size_t seen = read.value().size();
    // The read may see the state before the chunk or after it. A number between 0 and 5000 would
    // mean that it saw half a chunk.
    EXPECT_TRUE(seen == 0 || seen == many.size()) << seen;
}

TEST_F(OfflineDataTest, MapObjectsAndFilterListsMergeWithWhatIsStored)
{
    const auto object = [](int id) {
        miravolt_api::MapObject o;
        *o.mutable_objectkey() = key(miravolt_api::ObjectType_Asset, id);
        o.set_objectname("A" + std::to_string(id));
        return o;
    };
    // The data message inside the chunk is created with its first object. mapChunk({}) therefore
    // names the view and the context but carries no object data at all.
    const auto mapChunk = [](const std::vector<miravolt_api::MapObject> &objects) {
        Chunk chunk;
        auto *data = chunk.mutable_mapobjectsresultdata();
        data->set_filterormapviewid(4);
        data->set_context("Assets");
        for (const auto &o : objects)
            *data->mutable_mapobjectsdata()->mutable_mapobjectsrecordset()->add_objects() = o;
        return chunk;
    };
    // Gives the names in the order of the answer. When there is no answer or it is of another
    // type, the cast gives null and the list stays empty, which then fails the comparison in the
    // test.
    const auto mapNames = [&] {
        miravolt_api::FindQuery query;
        query.set_mapviewid(4);
        const auto answer = runTask(repository.getViewFindResultData(query));
        std::vector<std::string> names;
        if (const auto *objects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(answer.get()))
            for (const auto &o : objects->mapobjectsrecordset().objects())
                names.push_back(o.objectname());
        return names;
    };
    // The first chunk keeps its objects as they came, a repeat too, until the next comes.
    checkIn(mapChunk({object(1), object(2), object(1)}));
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A1", "A2", "A1"}));
    // The new chunk goes first with its repeats dropped, A3 and A1, and the stored objects that
    // are not among them follow: of A1, A2, A1 that leaves A2.
    checkIn(mapChunk({object(3), object(1), object(3)}));
    // The second chunk goes into the row of the view that is already there; a second row would
    // split the view in two.
    EXPECT_EQ(rows("SELECT * FROM find_result_list_data").size(), 1u);
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A3", "A1", "A2"}));
    // A2 is stored already and moves to the front with A4; A3 and A1 keep their order behind them.
    // The empty chunk that follows must change nothing, neither clear the view nor reorder it.
    checkIn(mapChunk({object(2), object(4)}));
    checkIn(mapChunk({}));
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A2", "A4", "A3", "A1"}));
    // Objects equal in every field are one; another name is another object.
    miravolt_api::MapObject renamed = object(4);
    // The key is still that of asset 4. Because the name differs, both versions stay in the view,
    // so a comparison by key alone would lose one of them.
    renamed.set_objectname("A4 renamed");
    checkIn(mapChunk({renamed}));
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A4 renamed", "A2", "A4", "A3", "A1"}));

    // A result row written when it held the objects itself: read as it is, and its objects
    // come after the next chunk's.
    miravolt_api::FindMapObjectsResult old;
    *old.mutable_mapobjectsrecordset()->add_objects() = object(7);
    *old.mutable_mapobjectsrecordset()->add_objects() = object(8);
    *old.mutable_mapobjectsrecordset()->add_objects() = object(7);
    rows("DELETE FROM map_object_list_data");
    // Builds the older form by hand: the object table is emptied above and the objects go into the
    // result itself. The update has no condition because the table was shown to hold a single row.
    rows("UPDATE find_result_list_data SET filter_find_list_result_data = '" + wire::toNumberedJson(old) + "'");
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A7", "A8", "A7"}));
    // The objects inside the old result are merged by the same rule. From A7, A8, A7 the A8 goes
    // because the new chunk has it, and the second A7 goes as a repeat, which leaves A8, A9, A7.
    checkIn(mapChunk({object(8), object(9)}));
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A8", "A9", "A7"}));
    // Keys below and above every stored one are new; one among them is a repeat all the same.
    checkIn(mapChunk({object(5), object(9), object(12)}));
    EXPECT_EQ(mapNames(), (std::vector<std::string>{"A5", "A9", "A12", "A8", "A7"}));

    // An id of 0 leaves its field unset, so a filter is known either by its filter id or by its
    // map view id, as saved filters and map filters are here.
    const auto filter = [](int filterId, int mapViewId, const std::string &name) {
        miravolt_api::Filter f;
        if (filterId)
            f.set_filterid(filterId);
        if (mapViewId)
            f.set_mapviewid(mapViewId);
        f.set_filtername(name);
        return f;
    };
    // The result with its context is added even when there are no filters, so filterChunk({}) says
    // that the context has an empty list. That differs from a chunk without any result.
    const auto filterChunk = [](const std::vector<miravolt_api::Filter> &filters) {
        Chunk chunk;
        auto *result = chunk.mutable_listfiltersstreamdata()->add_listfiltersresultdata();
        result->set_context("Assets");
        for (const auto &f : filters)
            *result->add_filters() = f;
        return chunk;
    };
    // Reads through the optional without a test, so it may be called only once a list for Assets
    // has been stored.
    const auto filterNames = [&] {
        std::vector<std::string> out;
        const auto stored = runTask(repository.getViewFilterData("Assets"));
        for (const auto &f : stored->filters())
            out.push_back(f.filtername());
        return out;
    };
    checkIn(filterChunk({filter(1, 0, "Mine"), filter(0, 7, "Map")}));
    checkIn(filterChunk({filter(1, 0, "Mine renamed"), filter(3, 0, "New")}));
    // Filters merge the other way round from map objects: for a repeated id the stored version
    // stays. Filter 1 is still Mine and not Mine renamed, filter 3 goes to the front, and the map
    // filter of view 7 is kept.
    EXPECT_EQ(filterNames(), (std::vector<std::string>{"New", "Mine", "Map"})) << "the stored version of a repeated id";
    // An empty filter list clears what is stored, while an empty chunk of map objects leaves the
    // stored ones alone.
    checkIn(filterChunk({}));
    EXPECT_TRUE(filterNames().empty());
    // A context that was not stored gives no value, which is not the same as the empty list that
    // Assets has now.
    EXPECT_EQ(runTask(repository.getViewFilterData("Defects")), std::nullopt);

    Chunk map;
    // A map view without an id has no key to be found by, so its check-in must leave the table
    // empty and raise no error.
    map.mutable_mapdata()->mutable_mapviewentitydata()->set_xname("no id");
    checkIn(map);
    EXPECT_TRUE(rows("SELECT * FROM mapview_info_data").empty());
    // The same chunk, now with an id and a filter list. Both parts go into the map view's entry
    // and are read back one at a time below.
    map.mutable_mapdata()->mutable_mapviewentitydata()->set_mapviewid(4);
    *map.mutable_mapdata()->mutable_mapviewfiltersdata()->add_filters() = filter(9, 0, "Map filter");
    checkIn(map);
    // With both flags set the answer is the filter list of the view; without them, as in the calls
    // below, it is the view's entity. The two have different message types, so the caller must
    // cast to the one it asked for.
    const auto filters = runTask(repository.getMapViewInfoData(4, true, true));
    ASSERT_TRUE(filters);
    EXPECT_EQ(dynamic_cast<const miravolt_api::ListFiltersResult &>(*filters).filters(0).filtername(), "Map filter");
    EXPECT_EQ(dynamic_cast<const miravolt_api::MapViewEntity &>(*runTask(repository.getMapViewInfoData(4))).xname(),
              "no id");
    EXPECT_EQ(runTask(repository.getMapViewInfoData(5)), nullptr);
}

// A file made when the objects of a map view were ordered by a position below the stored ones
// (the newest chunk first) keeps them, in the same order, at its next open; check-ins go on.
TEST_F(OfflineDataTest, MapObjectsOfAFileOfTheEarlierLayoutKeepTheirOrder)
{
    // A file of its own beside records.db, because the fixture has already opened that one in the
    // current layout.
    const std::string file = QDir(appData.path()).filePath("before.db").toStdString();
    {
        // The connection lives in this block alone, so it is closed before the repository opens
        // the same file.
        SqliteConnection connection(file);
        // Makes the tables of the current layout except the one for map objects: a script that
        // names that table is left out, and the table is created by hand below in its earlier
        // form.
        for (const MigrationScript &script : allScripts())
            if (script.create.find(kMapObjectTable) == std::string::npos)
                connection.execute(script.create);
        connection.execute(
            "CREATE TABLE map_object_list_data (map_view_id INTEGER NOT NULL, position INTEGER NOT NULL, chunk INTEGER "
            "NOT NULL, lookup_key INTEGER NOT NULL, object_state TEXT, PRIMARY KEY (map_view_id, position)); CREATE INDEX "
            "map_object_list_data_equal ON map_object_list_data (map_view_id, lookup_key)");
        const auto object = [](int id, const std::string &name) {
            miravolt_api::MapObject o;
            *o.mutable_objectkey() = key(miravolt_api::ObjectType_Asset, id);
            o.set_objectname(name);
            return wire::toNumberedJson(o);
        };
        // View 4: chunk 0 (A1, A2) at 0 and 1, then chunk 1 (A3, A5) below it; view 9: one object.
        for (const auto &[view, position, chunk, id, name] :
             std::vector<std::tuple<int, int, int, int, std::string>>{
                 {4, 0, 0, 1, "A1"}, {4, 1, 0, 2, "A2"}, {9, 0, 0, 1, "B1"}, {4, -2, 1, 3, "A3"}, {4, -1, 1, 5, "A5"}})
            connection.change("INSERT INTO map_object_list_data VALUES (?, ?, ?, ?, ?)",
                              {std::int64_t(view), std::int64_t(position), std::int64_t(chunk), std::int64_t(id),
                               object(id, name)});
        // Each view needs its result row, or a query for it would find nothing to answer from. The
        // result is an empty document, so the names can come from the object table alone.
        for (const int view : {4, 9})
            connection.change("INSERT INTO find_result_list_data VALUES (0, ?, 'Assets', '', '{}')", {std::int64_t(view)});
        // Marks the file as one of an earlier layout, so that opening it has a step left to run on
        // the table.
        connection.setUserVersion(4);
    }
    // init is not called on this repository. The first query below is what opens the file and
    // brings its table to the current layout.
    SqlRecordRepository before("before.db");
    const auto names = [&](int view) {
        miravolt_api::FindQuery query;
        query.set_mapviewid(view);
        const auto answer = runTask(before.getViewFindResultData(query));
        std::vector<std::string> out;
        if (const auto *objects = dynamic_cast<const miravolt_api::FindMapObjectsResult *>(answer.get()))
            for (const auto &o : objects->mapobjectsrecordset().objects())
                out.push_back(o.objectname());
        return out;
    };
    // Ordered by the old positions: -2 is A3, -1 is A5, 0 is A1 and 1 is A2. The rows were
    // inserted in another order, so insertion order would give a different list.
    EXPECT_EQ(names(4), (std::vector<std::string>{"A3", "A5", "A1", "A2"}));
    EXPECT_EQ(names(9), (std::vector<std::string>{"B1"}));
    // Looks at the table's shape through SQLite's own catalogue. The first number is 1 while the
    // table has a position column and 0 without one. The second counts what is named like the
    // table, so the table and its index give 2, and a copy left over from the change would raise
    // it.
    const auto layout = [&] {
        auto out = std::make_shared<std::vector<SqlRow>>();
        runTask(before.database().run([out](std::unique_ptr<SqliteConnection> &connection) {
            *out = connection->query(
                "SELECT (SELECT count(*) FROM pragma_table_info('map_object_list_data') WHERE name = 'position') AS position, "
                "(SELECT count(*) FROM sqlite_master WHERE name LIKE 'map_object_list_data%') AS made");
        }));
        return std::pair(sqlInteger(out->front().at("position")), sqlInteger(out->front().at("made")));
    };
    EXPECT_EQ(layout(), std::pair(std::optional<std::int64_t>(0), std::optional<std::int64_t>(2)))
        << "the table in its current layout, with its index";

    // A2 was stored under the earlier layout and A6 is new. The merge has to recognise the
    // converted A2 as a repeat, which needs its comparison key to have come over intact.
    Chunk chunk;
    auto *data = chunk.mutable_mapobjectsresultdata();
    data->set_filterormapviewid(4);
    data->set_context("Assets");
    for (const auto &[id, name] : std::vector<std::pair<int, std::string>>{{2, "A2"}, {6, "A6"}}) {
        auto *o = data->mutable_mapobjectsdata()->mutable_mapobjectsrecordset()->add_objects();
        *o->mutable_objectkey() = key(miravolt_api::ObjectType_Asset, id);
        o->set_objectname(name);
    }
    runTask(before.checkInOfflineData(chunk));
    // The new chunk leads with A2 and A6, then the older objects follow without A2. The order
    // below the new chunk is the one from before the change.
    EXPECT_EQ(names(4), (std::vector<std::string>{"A2", "A6", "A3", "A5", "A1"}));
    // View 9 was not in the chunk and keeps its object, so the merge has to stay within one view.
    EXPECT_EQ(names(9), (std::vector<std::string>{"B1"}));

    // Opened again: nothing to bring over, nothing lost.
    runTask(before.database().close());
    // The query after the close opens the file again. It must not convert a second time, and the
    // order must be the same as before the close.
    EXPECT_EQ(names(4), (std::vector<std::string>{"A2", "A6", "A3", "A5", "A1"}));
    EXPECT_EQ(layout(), std::pair(std::optional<std::int64_t>(0), std::optional<std::int64_t>(2)));
}

TEST_F(OfflineDataTest, HeadersOfStandardItemsComeFromTheirExactKey)
{
    // An asset type with one standard action. The row names the type as its parent and 40 as its
    // attribute set, which the header must turn into whole keys.
    const auto typeWithAction = [](int typeId, int actionId, const std::string &description) {
        miravolt_api::AssetTypeEntity type;
        type.set_typeid_(typeId);
        *type.mutable_stdactionlistfindresult() =
            list({{"ID", 0}, {"Standard Action Description", 1}, {"__ParentID", 2}, {"AttributeSetID", 3}},
                 {{keyCell(miravolt_api::ObjectType_StandardAction, actionId), text(description), number(typeId),
                   number(40)}});
        return type;
    };
    // The ids 112 and 12 are chosen because one ends in the other. Action 112 is stored first
    // under another type, so a lookup that compares just the end of the key's text would return
    // Other.
    Chunk types;
    *types.mutable_listassettypeentitystreamdata()->add_assettypeentitydata() = typeWithAction(1, 112, "Other");
    *types.mutable_listassettypeentitystreamdata()->add_assettypeentitydata() = typeWithAction(2, 12, "Service");
    checkIn(types);
    // A master action with id 12 as well, but of type Action. The type in the key has to decide
    // between it and standard action 12.
    Chunk masters;
    *masters.mutable_masteractionlistdata() =
        list({{"Action Description", 1}, {"ID", 0}}, {{keyCell(miravolt_api::ObjectType_Action, 12), text("Master")}});
    checkIn(masters);

    const auto action = runTask(repository.getHeaderDataFromAssetTypeData(key(miravolt_api::ObjectType_StandardAction, 12)));
    EXPECT_EQ(action.objectname(), "Service");
    // The stored row holds the bare number 2; the header must give it the type AssetType so that
    // it can be used as a key.
    EXPECT_EQ(action.parentkey().objecttype(), miravolt_api::ObjectType_AssetType);
    EXPECT_EQ(action.parentkey().int32value(), 2);
    EXPECT_EQ(action.attributesetkey().objecttype(), miravolt_api::ObjectType_AttributeSet);
    EXPECT_EQ(action.attributesetkey().int32value(), 40);
    // The type key has the type None but carries a number all the same. has_int32value tells a
    // number that was set from one left out, which reading the value alone would not.
    EXPECT_EQ(action.typekey().objecttype(), miravolt_api::ObjectType_None);
    EXPECT_TRUE(action.typekey().has_int32value());

    const auto master = runTask(repository.getHeaderDataFromAssetTypeData(key(miravolt_api::ObjectType_Action, 12)));
    EXPECT_EQ(master.objectname(), "Master");
    // The master list has no AttributeSetID column, so the attribute set reads as 0.
    EXPECT_EQ(master.attributesetkey().int32value(), 0);
    // A key that is not stored gives an empty header and not an error. A size of 0 bytes shows
    // that no field at all was set.
    EXPECT_EQ(runTask(repository.getHeaderDataFromAssetTypeData(key(miravolt_api::ObjectType_StandardAction, 13))).ByteSizeLong(),
              0u);
}

TEST_F(OfflineDataTest, CodeListsEnumerationsAndContractors)
{
    Chunk codes;
    auto *pumpCodes = codes.mutable_codelistsresult()->add_lists();
    pumpCodes->set_codelistid(3);
    pumpCodes->mutable_codelistname()->set_value("Pump codes");
    checkIn(codes);
    // The argument's type chooses the search: a text looks for the list's name and a 32-bit number
    // for its id. That is why the calls spell out the type.
    EXPECT_EQ(runTask(repository.getCodeItemListData(std::string("Pump codes"))).lists(0).codelistid(), 3);
    EXPECT_EQ(runTask(repository.getCodeItemListData(std::int32_t(3))).lists(0).codelistname().value(), "Pump codes");
    // A code list that is missing is an error, unlike the enumerations and contractors below,
    // which answer with an empty message. A caller has to be ready for StoreError here.
    EXPECT_THROW(runTask(repository.getCodeItemListData(std::int32_t(4))), StoreError);

    // Asked before any enumeration is stored, so the empty answer must also hold when there is no
    // row to look in.
    EXPECT_EQ(runTask(repository.getEnumerationDataByType(miravolt_api::EnumerationType_ObjectType)).ByteSizeLong(), 0u);
    Chunk enumerations;
    enumerations.mutable_listallenumerationtypesetdata()->add_enumerationitemlist()->set_enumerationtype(
        miravolt_api::EnumerationType_ValueType);
    enumerations.mutable_listallenumerationtypesetdata()->mutable_enumerationitemlist(0)->add_values()->set_value(2);
    checkIn(enumerations);
    EXPECT_EQ(runTask(repository.getEnumerationDataByType(miravolt_api::EnumerationType_ValueType)).values_size(), 1);
    // Now there is a stored list, but without this type. The answer must not fall back to the type
    // that is there.
    EXPECT_EQ(runTask(repository.getEnumerationDataByType(miravolt_api::EnumerationType_ObjectType)).values_size(), 0);

    Chunk contractors;
    // The other cells have helpers; a boolean cell is used once and is made here.
    miravolt_api::AnyValue inactive;
    inactive.set_booleanvalue(true);
    *contractors.mutable_contractorlistdata() =
        list({{"ContractorName", 1}, {"ID", 0}, {"Email", 2}, {"Inactive", 3}},
             {{keyCell(miravolt_api::ObjectType_Contractor, 5), text("Acme"), text("a@acme.test"), inactive}});
    checkIn(contractors);
    // The contractors and the enumerations share one table and are told apart by the context name.
    // The code lists checked in above are not among the names, so they are kept elsewhere.
    std::vector<std::string> contexts;
    for (const SqlRow &row : rows("SELECT context_name FROM context_list_data ORDER BY context_name"))
        contexts.push_back(*sqlText(row.at("context_name")));
    EXPECT_EQ(contexts, (std::vector<std::string>{"Contractors", "EnumerationType"}));
    // A contractor is stored as a row of a list, and the reader builds the entity from its cells:
    // the id from the key in ID, the name, the address and the flag from the columns of those
    // names. ContractorName is listed before ID, so this also goes by index.
    const auto acme = runTask(repository.getContractorDataByObjectKey(key(miravolt_api::ObjectType_Contractor, 5)));
    EXPECT_EQ(acme.contractorid(), 5);
    EXPECT_EQ(acme.record().contractorname(), "Acme");
    EXPECT_EQ(acme.record().email().value(), "a@acme.test");
    EXPECT_TRUE(acme.record().inactive());
    EXPECT_EQ(runTask(repository.getContractorDataByObjectKey(key(miravolt_api::ObjectType_Contractor, 6))).ByteSizeLong(),
              0u);
}

TEST_F(OfflineDataTest, HeaderListsAddWhatTheStashKeeps)
{
    Chunk locations;
    *locations.mutable_locationlistheaders()->add_locationlistheaders() = header(miravolt_api::ObjectType_Location, 1, "Yard");
    *locations.mutable_locationlistheaders()->add_locationlistheaders() = header(miravolt_api::ObjectType_Location, 2, "Dock");
    checkIn(locations);
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 12, "Pump"), header(miravolt_api::ObjectType_Asset, 13, "Valve")}));
    // A key with a type and no id, the plain way to ask for all headers of a type. The id 0
    // further down must have the same effect.
    miravolt_api::ObjectKey locationType;
    locationType.set_objecttype(miravolt_api::ObjectType_Location);
    EXPECT_EQ(runTask(repository.getHeaderListData(locationType)).size(), 2u) << "a type only: every stored header";

    // Stashed offline: an edit of asset 12 and a new asset, each with its header.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    // The header of a stashed object is made by a function that can be replaced. This one builds
    // the name from the record key's type parameter, so the test can tell which stash entry a
    // header came from.
    const auto previous = setStashHeaderName([](meta::RecordStatePtr state) -> QCoro::Task<miravolt_api::ObjectHeader> {
        miravolt_api::ObjectHeader h;
        h.set_objectname("stashed " + state->recordKey().typeParameter());
        co_return h;
    });
    const auto objectState = [](const meta::RecordKey &recordKey) {
        return std::make_shared<const record::ObjectRecordState>(
            meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater},
            meta::Record(recordKey, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, ""), meta::Revision()));
    };
    // The key of the edited asset has no type parameter, so its header is named "stashed " with
    // nothing after the space.
    runTask(repository.checkin(objectState(meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_Asset, 12)))));
    google::protobuf::Timestamp created;
    // A new object has no id yet and is known by its creation time, so the key needs some time to
    // be a key at all.
    created.set_seconds(1700000000);
    runTask(repository.checkin(objectState(meta::RecordKey(
        meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = created}), std::nullopt,
        std::nullopt, "new_asset"))));
    // The function can go back as soon as both check-ins are done: the stashed names still show in
    // the reads below, so the headers were made at check-in and not when they are read.
    setStashHeaderName(previous);

    std::vector<std::string> names;
    for (const auto &h : runTask(repository.getHeaderListData(key(miravolt_api::ObjectType_Asset, 12))))
        names.push_back(h.objectname());
    // For one asset the list holds its stored header, then the header of its own stash entry, then
    // those of the assets created offline. Valve belongs to another asset and is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Pump", "stashed ", "stashed new_asset"}));
    EXPECT_EQ(runTask(repository.getHeaderListData(key(miravolt_api::ObjectType_Asset, 0))).size(), 3u)
        << "an id of 0 is no id: both stored headers and the new asset";
    // Asset 12 has a header and a stash entry here but no row in object_data, and the stash entry
    // is enough for it to count as available.
    EXPECT_TRUE(runTask(repository.checkObjectIsAvailableInLocalDB(key(miravolt_api::ObjectType_Asset, 12))))
        << "a live stash entry";
}

TEST_F(OfflineDataTest, ClearingRunsInTurnAndStartsAnEmptyFile)
{
    // A second way into the file the fixture has open. The header below is checked in through the
    // fixture's repository, so the clearing has to remove rows that did not come through this one.
    RecordRepository facade("records.db");
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 12, "Pump")}));
    const meta::RecordKey before(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 1), std::nullopt,
                                 std::nullopt, "delete_object");
    const meta::RecordKey after(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 2), std::nullopt,
                                std::nullopt, "delete_object");
    const auto command = [](const meta::RecordKey &k) {
        return std::make_shared<const record::CommandRecordState>(2, k, meta::StashItemStatus::SavedModifiedForLater,
                                                                  record::CommandRecordFormState::fresh(k));
    };
    // All three are started before anything is waited for. They must take effect in the order of
    // their calls: the first command is stored and cleared away, the second is stored in the empty
    // file.
    auto first = testing_support::startTask(facade.checkin(command(before)));
    auto clearing = testing_support::startTask(facade.clearTableFromLocalDB());
    auto last = testing_support::startTask(facade.checkin(command(after)));
    testing_support::waitFor([&] { return first.isDone() && clearing.isDone() && last.isDone(); });
    ASSERT_FALSE(clearing.failed());
    const auto entries = runTask(facade.index());
    // One entry means both that the clearing took the earlier command and that it did not take the
    // later one. Two entries or none would mean that the three ran in another order.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].recordKey, after);
    EXPECT_TRUE(runTask(facade.getHeaderListData(key(miravolt_api::ObjectType_Asset, 12))).empty());
    EXPECT_TRUE(runTask(facade.getAssetTypeListData()).empty());

    // A file that cannot be deleted: the database opens again as it was.
    const FileRemover previous = setFileRemover([](const QString &file) { return !file.endsWith("-journal"); });
    // Makes a journal file, so that there is something the remover can refuse.
    QFile(QDir(appData.path()).filePath("records.db-journal")).open(QIODevice::WriteOnly);
    EXPECT_THROW(runTask(facade.clearTableFromLocalDB()), StoreError);
    setFileRemover(previous);
    // The command stored after the first clearing is still there: a clearing that fails must lose
    // nothing and must leave the database usable.
    EXPECT_EQ(runTask(facade.index()).size(), 1u);
}

TEST_F(OfflineDataTest, TheRecordServicesReadTheCopyThroughTheRecordStore)
{
    Chunk types;
    // The standard action is stored through its asset type alone and has no entry in the header
    // list, so its header has to come from another place than that of asset 13.
    auto *type = types.mutable_listassettypeentitystreamdata()->add_assettypeentitydata();
    type->set_typeid_(2);
    *type->mutable_stdactionlistfindresult() =
        list({{"ID", 0}, {"Standard Action Description", 1}}, {{keyCell(miravolt_api::ObjectType_StandardAction, 12), text("Service")}});
    checkIn(types);
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 12, "Pump"), header(miravolt_api::ObjectType_Asset, 13, "Valve")}));
    Chunk codes;
    codes.mutable_codelistsresult()->add_lists()->set_codelistid(3);
    checkIn(codes);

    meta::InMemoryPreferenceStore preferences;
    // Works on the preferences above, which are declared first so that they outlive it. The
    // settings must exist before the record store, whose choice of stash depends on one of them.
    meta::ScopedSettingsStore settings{preferences};
    ScopedRecordStore records("records.db");
    record::StoreOfflineData data;
    // The caller gives just a key; the type in it decides where to look. A standard action is
    // found in the asset type data and an asset in the header list.
    EXPECT_EQ(runTask(data.loadOfflineObjectHeader(key(miravolt_api::ObjectType_StandardAction, 12)))->objectname(), "Service");
    EXPECT_EQ(runTask(data.loadOfflineObjectHeader(key(miravolt_api::ObjectType_Asset, 13)))->objectname(), "Valve");
    // A header that is not stored comes back as no value here, although the repository below
    // answers a missing standard item with an empty header.
    EXPECT_EQ(runTask(data.loadOfflineObjectHeader(key(miravolt_api::ObjectType_Asset, 14))), std::nullopt);
    EXPECT_EQ(runTask(data.getCodeFieldListFromLocalDB({.listId = 3})).size(), 1u);
    // The repository throws for a code list it does not have, but through this service a missing
    // list is an empty list.
    EXPECT_TRUE(runTask(data.getCodeFieldListFromLocalDB({.name = std::string("none")})).empty());
    EXPECT_EQ(runTask(data.getAssetTypeList(2))->typeid_(), 2);

    // The simple stash holds no offline copy: the answers of an empty one.
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableSimpleStash()->update(true))).wait());
    // Gives the record store the chance to react to the changed setting before the next reads;
    // without it they could still reach the full stash.
    testing_support::processPendingEvents();
    // Asset 13 was found a few lines above and is still in the file. It is the switch to the
    // simple stash that hides it.
    EXPECT_EQ(runTask(data.loadOfflineObjectHeader(key(miravolt_api::ObjectType_Asset, 13))), std::nullopt);
    EXPECT_EQ(runTask(data.getAssetTypeList(2)), std::nullopt);
    // Field names have no empty answer of their own, so a missing copy is reported as a failure.
    EXPECT_TRUE(runTask(data.loadAttributeSetFieldNamesFromLocalDB()).isFailure());
}

TEST_F(OfflineDataTest, AFindQueryIsAnsweredFromTheOneStoredResultItIsRoutedTo)
{
    // Stored: a map view, a saved filter's list, an asset type's standard actions, contractors
    // and master actions, and asset 12 with its child assets and documents.
    Chunk map;
    map.mutable_mapobjectsresultdata()->set_filterormapviewid(4);
    map.mutable_mapobjectsresultdata()->mutable_mapobjectsdata()->mutable_mapobjectsrecordset()->add_objects()->set_objectname("On map");
    checkIn(map);
    Chunk view;
    // Results of saved filters and of map views carry their id in fields of the same name, so the
    // id alone does not tell them apart. Here filter 9 and map view 4 are stored.
    view.mutable_viewlistfindresultdata()->set_filterormapviewid(9);
    view.mutable_viewlistfindresultdata()->set_context("Assets");
    view.mutable_viewlistfindresultdata()->mutable_viewlistfinddata()->mutable_filtername()->set_value("Saved");
    checkIn(view);
    // Three standard actions whose kinds are Scheduled, scheduled and Master. Two of them are
    // expected in the answer: the kind is compared with its case, so the small-letter one drops
    // out.
    miravolt_api::AssetTypeEntity type;
    type.set_typeid_(5);
    *type.mutable_stdactionlistfindresult() = list(
        {{"ID", 0}, {"Action Type", 1}},
        {{keyCell(miravolt_api::ObjectType_StandardAction, 1), text("Scheduled")},
         {keyCell(miravolt_api::ObjectType_StandardAction, 2), text("scheduled")},
         {keyCell(miravolt_api::ObjectType_StandardAction, 3), text("Master")}});
    Chunk types;
    *types.mutable_listassettypeentitystreamdata()->add_assettypeentitydata() = type;
    checkIn(types);
    Chunk contractors;
    *contractors.mutable_contractorlistdata() = list({{"ID", 0}}, {{keyCell(miravolt_api::ObjectType_Contractor, 5)}});
    checkIn(contractors);
    // Asset 12 holds two lists that are asked for below: one child asset and one document. Its
    // request column stays NULL because assets have no such list.
    miravolt_api::AssetEntity asset;
    asset.set_assetid(12);
    *asset.mutable_relatedassetlistfindresult() = list({{"ID", 0}}, {{keyCell(miravolt_api::ObjectType_Asset, 13)}});
    asset.mutable_documentlistresult()->add_documents()->set_documentdescription("Manual");
    Chunk assets;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(assets);

    // Counts the rows of a plain result. The -1 keeps a missing answer or one of another type
    // apart from a list with no rows, which gives 0.
    const auto rowsOf = [](const std::shared_ptr<const google::protobuf::Message> &answer) {
        const auto *found = dynamic_cast<const miravolt_api::FindResult *>(answer.get());
        return found ? found->recordset().rows_size() : -1;
    };
    miravolt_api::FindQuery byMap;
    byMap.set_mapviewid(4);
    const auto mapAnswer = runTask(repository.getViewFindResultData(byMap));
    // The type of the message depends on the stored result: a map view gives map objects, a list
    // gives a FindResult and documents have a message of their own. This must be asserted because
    // the tests below rely on such casts.
    ASSERT_TRUE(dynamic_cast<const miravolt_api::FindMapObjectsResult *>(mapAnswer.get()));
    miravolt_api::FindQuery byFilter;
    byFilter.set_filterid(9);
    EXPECT_EQ(dynamic_cast<const miravolt_api::FindResult &>(*runTask(repository.getViewFindResultData(byFilter)))
                  .filtername()
                  .value(),
              "Saved");
    // Two contexts of the answer for an asset type are not needed: the type's key in the query
    // says whose standard actions are meant.
    miravolt_api::FindQuery standard;
    standard.set_context("StandardActionsAvailableForAssetType");
    *standard.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_AssetType, 5);
    EXPECT_EQ(rowsOf(runTask(repository.getViewFindResultData(standard))), 2) << "exact kinds only";
    // Both contexts are answered from the one stored contractor list.
    for (const char *context : {"Contractors", "ContractorsAvailableForActionCategory"}) {
        miravolt_api::FindQuery query;
        query.set_context(context);
        EXPECT_EQ(rowsOf(runTask(repository.getViewFindResultData(query))), 1) << context;
    }
    // Here the parent is not in the parameter key but in a criterion, as a key value several
    // levels down. The reader has to find it there to know whose child assets are asked for.
    miravolt_api::FindQuery children;
    children.set_context("Assets");
    *children.mutable_criteria()->add_items()->mutable_fields()->add_items()->mutable_value()->mutable_objectkeyvalue() =
        key(miravolt_api::ObjectType_Asset, 12);
    EXPECT_EQ(rowsOf(runTask(repository.getViewFindResultData(children))), 1);
    children.clear_criteria();
    // Without the key the context Assets does not say which asset is meant, so there is no answer
    // at all instead of a guess or an empty list.
    EXPECT_EQ(runTask(repository.getViewFindResultData(children)), nullptr) << "no key criterion";
    miravolt_api::FindQuery documents;
    documents.set_context("DocumentList");
    *documents.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_Asset, 12);
    EXPECT_EQ(dynamic_cast<const miravolt_api::GetDocumentsResult &>(*runTask(repository.getViewFindResultData(documents)))
                  .documents(0)
                  .documentdescription(),
              "Manual");
    // The same asset, asked for a list that assets do not have. The row is found but its column is
    // NULL, and that gives no answer just as a missing row does.
    miravolt_api::FindQuery notStored = documents;
    notStored.set_context("RequestsRelatedToAssetInspection");
    EXPECT_EQ(runTask(repository.getViewFindResultData(notStored)), nullptr) << "an empty column";

    // An object created offline: the columns of a stored list of its type, no rows.
    miravolt_api::FindQuery created;
    created.set_context("ChildAssets");
    *created.mutable_parameterobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = {}});
    // The new object has no stored row. The columns are borrowed from asset 12, the stored asset
    // with a child list, and its one row, asset 13, must not come along.
    const auto templ = runTask(repository.getViewFindResultData(created));
    ASSERT_TRUE(templ);
    const auto &templateList = dynamic_cast<const miravolt_api::FindResult &>(*templ);
    EXPECT_EQ(templateList.recordset().columns_size(), 1);
    EXPECT_EQ(templateList.recordset().rows_size(), 0);
}

TEST_F(OfflineDataTest, AMapViewQueryOfTheModifiedFilterShowsWhatWasChangedOffline)
{
    Chunk map;
    map.mutable_mapobjectsresultdata()->set_filterormapviewid(4);
    auto *stored = map.mutable_mapobjectsresultdata()->mutable_mapobjectsdata()->mutable_mapobjectsrecordset();
    // All three start in group 2, so a later -1 shows that the merge has changed the group.
    for (int id : {12, 13, 14}) {
        auto *object = stored->add_objects();
        *object->mutable_objectkey() = key(miravolt_api::ObjectType_Asset, id);
        object->set_group(2);
    }
    // The count is set by hand to match the three objects, so the test can tell whether the merge
    // recomputes it.
    stored->set_count(3);
    checkIn(map);

    // Asset 12 moved offline (its entity had a map style); a command stashed on asset 13.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    miravolt_api::AssetEntity entity;
    entity.set_assetid(12);
    entity.mutable_mapstyle()->set_styletype("pin");
    // The new position. It is shared because the record value keeps it as a pointer to a message.
    auto point = std::make_shared<miravolt_api::GeographyData>();
    point->set_longitude(174.7);
    point->set_latitude(-36.8);
    const meta::RecordKey moved(meta::RecordType::Object, key(miravolt_api::ObjectType_Asset, 12));
    // The record begins with empty coordinates, keeps the asset as its source and then gets the
    // new point as an update. The map needs both parts: the point for the position and the source
    // for the style.
    const meta::Record record =
        meta::Record(moved,
                     std::make_shared<const meta::RecordValue>(
                         meta::RecordFieldMap{{"LocationCoordinates", std::make_shared<const meta::GeographyDataValue>()}},
                         ""),
                     meta::Revision())
            .withSource(entity)
            .updated({{"LocationCoordinates", meta::makeUpdate(std::make_shared<const meta::GeographyDataValue>(point))}});
    runTask(repository.checkin(std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater}, record)));
    // A command changes the asset without moving it, so it should mark the stored object and add
    // no second one.
    const meta::RecordKey command(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 13), std::nullopt,
                                  std::nullopt, "delete_object");
    runTask(repository.checkin(std::make_shared<const record::CommandRecordState>(
        2, command, meta::StashItemStatus::SavedModifiedForLater, record::CommandRecordFormState::fresh(command))));

    miravolt_api::FindQuery query;
    query.set_mapviewid(4);
    // Some filter is selected, but not number 0, which stands for the objects modified offline.
    query.add_selectedfilterids(7);
    const auto plain = runTask(repository.getViewFindResultData(query));
    const auto &unchanged = dynamic_cast<const miravolt_api::FindMapObjectsResult &>(*plain).mapobjectsrecordset();
    // Without filter 0 the stash must not show: three objects, as stored, although two of the
    // assets have stash entries.
    EXPECT_EQ(unchanged.objects_size(), 3);
    EXPECT_EQ(unchanged.contextdescriptorsforgroups_size(), 0) << "without the filter 0";

    // The same query with 0 added, so the list of filters is now 7 and 0. One 0 anywhere in the
    // list is enough to switch the merge on.
    query.add_selectedfilterids(0);
    const auto merged = runTask(repository.getViewFindResultData(query));
    const auto &set = dynamic_cast<const miravolt_api::FindMapObjectsResult &>(*merged).mapobjectsrecordset();
    // Three stored objects plus one for the new place of asset 12. The old object stays, so the
    // asset is on the map twice.
    ASSERT_EQ(set.objects_size(), 4);
    EXPECT_EQ(set.objects(0).group(), -1) << "the moved asset's stored object";
    EXPECT_EQ(set.objects(1).group(), -1) << "a stashed command";
    // Asset 14 has no stash entry and keeps its group.
    EXPECT_EQ(set.objects(2).group(), 2);
    // In this text form the longitude comes first and the latitude second, the reverse of how
    // positions are often spoken.
    EXPECT_EQ(set.objects(3).wkt(), "POINT (174.7 -36.8)");
    EXPECT_EQ(set.objects(3).group(), -1);
    EXPECT_EQ(set.objects(3).objectkey().int32value(), 12);
    // The stashed record has no style among its fields; it is taken from the source entity.
    EXPECT_EQ(set.objects(3).style().styletype(), "pin");
    // The count still says 3 while there are 4 objects, so it describes the stored result and
    // cannot be used as the number of objects.
    EXPECT_EQ(set.count(), 3);
    // Group -1 needs a description for the map's legend, and one entry serves all objects of that
    // group.
    ASSERT_EQ(set.contextdescriptorsforgroups_size(), 1);
    EXPECT_EQ(set.contextdescriptorsforgroups(0).context(), "Modified Offline");
    EXPECT_TRUE(set.contextdescriptorsforgroups(0).system());

    // A stashed state nested too deep is left out like any unreadable one.
    nestStatesTooDeep("record_type = 0");
    // The state of asset 12 can no longer be read, so its new place is not added: back to three
    // objects, and the query as a whole does not fail.
    const auto unread = runTask(repository.getViewFindResultData(query));
    EXPECT_EQ(dynamic_cast<const miravolt_api::FindMapObjectsResult &>(*unread).mapobjectsrecordset().objects_size(), 3);
}

TEST_F(OfflineDataTest, ChildAssetListsAddTheAssetsCreatedOfflineUnderTheAsset)
{
    miravolt_api::AssetEntity asset;
    asset.set_assetid(5);
    *asset.mutable_relatedassetlistfindresult() = typedList({{"__TITLE", miravolt_api::ValueType_String},
                                                             {"Asset Description", miravolt_api::ValueType_String},
                                                             {"ID", miravolt_api::ValueType_ObjectKey},
                                                             {"Asset Type", miravolt_api::ValueType_String},
                                                             {"Condition", miravolt_api::ValueType_Int32}});
    auto *stored = asset.mutable_relatedassetlistfindresult()->mutable_recordset();
    // The stored row fills the columns in their order; the new rows below have to follow the same
    // order, whichever columns the stored list has.
    auto *storedRow = stored->add_rows();
    for (const auto &cell : {text("Stored"), text("Stored"), keyCell(miravolt_api::ObjectType_Asset, 6), text("Pumps"),
                             number(2)})
        *storedRow->add_columns() = cell;
    // Both totals are 1 for the one stored row and are looked at again after two rows have been
    // added.
    stored->set_count(1);
    stored->set_totalcount(1);
    Chunk assets;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(assets);
    // Asset type 3 gets a header, so its name can be found. Type 4, used below, has none on
    // purpose.
    checkIn(assetHeaders({header(miravolt_api::ObjectType_AssetType, 3, "Pumps")}));

    // Two assets created offline under asset 5 (one renamed since), one under the first.
    const auto first = createdOffline(miravolt_api::ObjectType_Asset, 1000);
    // The creation times 1000, 2000 and 3000 keep the three keys apart and give the new assets a
    // clear order.
    const auto second = createdOffline(miravolt_api::ObjectType_Asset, 2000);
    const auto grandchild = createdOffline(miravolt_api::ObjectType_Asset, 3000);
    // The entity still has the name from when the asset was created; the edit stashed with it
    // holds the newer one.
    miravolt_api::AssetEntity pump;
    pump.mutable_record()->set_assetdescription("Old name");
    pump.mutable_record()->mutable_typeid_()->set_value(3);
    pump.set_parentid(5);
    stashNewAsset(first, key(miravolt_api::ObjectType_Asset, 5), pump, "Pump B");
    miravolt_api::AssetEntity valve;
    valve.mutable_record()->set_assetdescription("Valve");
    valve.mutable_record()->mutable_typeid_()->set_value(4);
    // An edit to an empty text, to see what the list shows when the edited description is blank.
    stashNewAsset(second, key(miravolt_api::ObjectType_Asset, 5), valve, "");
    miravolt_api::AssetEntity child;
    child.mutable_record()->set_assetdescription("Seal");
    // The parent is the first new asset and not asset 5, so this one belongs one level further
    // down.
    stashNewAsset(grandchild, first, child, std::nullopt);

    miravolt_api::FindQuery query;
    query.set_context("ChildAssets");
    *query.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_Asset, 5);
    const auto answer = runTask(repository.getViewFindResultData(query));
    const auto &set = dynamic_cast<const miravolt_api::FindResult &>(*answer).recordset();
    // The stored row and the two assets directly under asset 5. The third new asset is a child of
    // a child and must not be here.
    ASSERT_EQ(set.rows_size(), 3);
    EXPECT_EQ(set.rows(0).columns(0).stringvalue(), "Stored") << "stored rows stay first";
    // As on the map, the totals keep the stored numbers although there are now three rows.
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(set.totalcount(), 1);
    const auto &renamed = set.rows(1);
    EXPECT_EQ(renamed.columns(0).stringvalue(), "Pump B") << "the edited description wins";
    // The title and the description column are two names for one text, so both show the edited
    // one.
    EXPECT_EQ(renamed.columns(1).stringvalue(), "Pump B");
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(renamed.columns(2).objectkeyvalue(), first));
    EXPECT_EQ(renamed.columns(3).stringvalue(), "Pumps");
    // The list has a Condition column, but nothing is known about it for an asset created offline.
    // The cell is marked unknown so that the row keeps its length and the columns after it would
    // not shift.
    EXPECT_TRUE(renamed.columns(4).unknownvalue()) << "a column no rule names";
    EXPECT_FALSE(renamed.has_group());
    const auto &unnamed = set.rows(2);
    EXPECT_EQ(unnamed.columns(0).stringvalue(), "Valve") << "an empty edit keeps the stashed description";
    // An empty text that has been set is not the same as an unknown cell: the column is one the
    // reader knows, it just found no name for type 4.
    ASSERT_TRUE(unnamed.columns(3).has_stringvalue()) << "a type without a header";
    EXPECT_EQ(unnamed.columns(3).stringvalue(), "");

    // The list of an asset created offline: the columns of a stored asset's list and the
    // assets stashed under it.
    *query.mutable_parameterobjectkey() = first;
    // The query is reused with the new asset as parent. It has no stored list, so the answer
    // starts from borrowed columns and adds the child stashed under it.
    const auto offline = runTask(repository.getViewFindResultData(query));
    const auto &own = dynamic_cast<const miravolt_api::FindResult &>(*offline).recordset();
    EXPECT_EQ(own.columns_size(), 5);
    // Just the columns are borrowed. The count of the stored list would be wrong here, so it must
    // not come along.
    EXPECT_FALSE(own.has_count());
    ASSERT_EQ(own.rows_size(), 1);
    EXPECT_EQ(own.rows(0).columns(0).stringvalue(), "Seal");

    // A stashed state nested too deep is left out like any unreadable one.
    nestStatesTooDeep("state LIKE '%Valve%'");
    *query.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_Asset, 5);
    // The state of Valve alone has been made unreadable, so one of the three rows goes and the
    // other two remain.
    const auto unread = runTask(repository.getViewFindResultData(query));
    EXPECT_EQ(dynamic_cast<const miravolt_api::FindResult &>(*unread).recordset().rows_size(), 2);
}

TEST_F(OfflineDataTest, InspectionHistoriesAddTheInspectionsStashedForTheAsset)
{
    // The columns have different sources: the title is the date, the subtitle names the inspector,
    // ID and __PARENTID come from the keys and Type from a code list.
    const auto inspectionColumns = typedList({{"__TITLE", miravolt_api::ValueType_String},
                                              {"__SUBTITLE1", miravolt_api::ValueType_String},
                                              {"ID", miravolt_api::ValueType_ObjectKey},
                                              {"__PARENTID", miravolt_api::ValueType_Int32},
                                              {"Type", miravolt_api::ValueType_String}});
    miravolt_api::AssetEntity asset;
    asset.set_assetid(12);
    *asset.mutable_relateddefectinspectionhistorylist() = inspectionColumns;
    *asset.mutable_relatedconditioninspectionhistorylist() = inspectionColumns;
    Chunk assets;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(assets);
    Chunk codes;
    // The inspection type is stored as a number. This list, found by its name, translates 3 into
    // Visual.
    auto *types = codes.mutable_codelistsresult()->add_lists();
    types->set_codelistid(40);
    types->mutable_codelistname()->set_value("InspectionType");
    auto *visual = types->add_items();
    visual->set_codeid(3);
    visual->set_description("Visual");
    checkIn(codes);

    // 1 March 2024 23:30 UTC, read in a zone where it is already the 2nd.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Pacific/Auckland");
    // The C library reads the TZ variable when tzset is called, so the call has to follow both the
    // change and its undoing.
    tzset();
    miravolt_api::InspectionRecord inspection;
    // In Auckland this moment is already midday on 2 March. The rows must show 01/03/2024, so the
    // date has to be read in UTC and not in the local zone.
    inspection.mutable_inspectiondate()->set_seconds(1709335800);
    inspection.set_inspector("Ana");
    inspection.mutable_inspectiontype()->set_value(3);
    // Stashes one inspection under the given key. The key comes by value, so a caller can go on
    // changing its own copy between two calls.
    const auto tagged = [&](miravolt_api::ObjectKey objectKey, const std::string &command) {
        auto tag = std::make_shared<miravolt_api::TagAsInspectedCommand>();
        *tag->mutable_inspection() = inspection;
        stashCommand(meta::RecordKey(meta::RecordType::Command, objectKey, std::nullopt, std::nullopt, command), tag);
    };
    miravolt_api::ObjectKey several;
    several.set_objecttype(miravolt_api::ObjectType_Asset);
    // A command for several assets has the ids as a text in its key. This one holds 112 and 13 but
    // not 12, although the characters 12 do occur in it; the next one does hold 12, in second
    // place.
    several.set_stringvalue("[112, 13]");
    tagged(several, "tag_asset_as_inspected_for_multiple");
    several.set_stringvalue("[13, 12]");
    tagged(several, "tag_asset_as_inspected_for_multiple");
    tagged(key(miravolt_api::ObjectType_Asset, 12), "tag_asset_as_inspected");
    // The same trap for single keys: 112 ends in 12 but is another asset.
    tagged(key(miravolt_api::ObjectType_Asset, 112), "tag_asset_as_inspected");
    auto condition = std::make_shared<miravolt_api::NewConditionInspectionCommand>();
    *condition->mutable_inspection() = inspection;
    // This command has two keys: the asset it belongs to and, second, the condition history entry
    // it creates.
    stashCommand(meta::RecordKey(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 12),
                                 key(miravolt_api::ObjectType_ConditionHistory, 77), std::nullopt,
                                 "new_condition_inspection"),
                 condition);

    miravolt_api::FindQuery query;
    *query.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_Asset, 12);
    query.set_context("DefectInspectionsForAsset");
    // Both queries run while the other zone is in force, as the dates are written when the list is
    // built.
    const auto defects = runTask(repository.getViewFindResultData(query));
    query.set_context("AssetConditionHistoriesForAsset");
    const auto conditions = runTask(repository.getViewFindResultData(query));
    // The zone is put back before the assertions, since a failing ASSERT leaves the test at once
    // and would keep the changed zone for later tests.
    qputenv("TZ", zone);
    tzset();

    const auto &tags = dynamic_cast<const miravolt_api::FindResult &>(*defects).recordset();
    ASSERT_EQ(tags.rows_size(), 2) << "the asset's own tag and the selection holding 12, not 112";
    EXPECT_EQ(tags.rows(0).columns(0).stringvalue(), "01/03/2024");
    EXPECT_EQ(tags.rows(0).columns(1).stringvalue(), "Inspected by Ana");
    // The type is left unknown for a tag in the defect list, although the inspection has one; the
    // condition history below does show it.
    EXPECT_TRUE(tags.rows(0).columns(4).unknownvalue());
    EXPECT_EQ(tags.rows(0).columns(2).objectkeyvalue().int32value(), 12) << "the first key";
    // The row of a selection keeps the key of the whole selection and not one reduced to asset 12.
    EXPECT_EQ(tags.rows(1).columns(2).objectkeyvalue().stringvalue(), "[13, 12]");
    // The parent column is a number, and a key made of several ids has no single number to put
    // there.
    EXPECT_TRUE(tags.rows(1).columns(3).unknownvalue()) << "no parent";
    const auto &history = dynamic_cast<const miravolt_api::FindResult &>(*conditions).recordset();
    // Just the condition inspection belongs here; the four tags stashed above go into the other
    // history.
    ASSERT_EQ(history.rows_size(), 1);
    EXPECT_EQ(history.rows(0).columns(2).objectkeyvalue().int32value(), 77) << "the second key";
    // Code 3 looked up in the list InspectionType.
    EXPECT_EQ(history.rows(0).columns(4).stringvalue(), "Visual");
}

TEST_F(OfflineDataTest, AMapMergeReadsItsObjectsAndTheLiveStashWithOneStatementEach)
{
    Chunk map;
    map.mutable_mapobjectsresultdata()->set_filterormapviewid(4);
    auto *stored = map.mutable_mapobjectsresultdata()->mutable_mapobjectsdata()->mutable_mapobjectsrecordset();
    // Enough objects that a statement for each of them would show clearly in the count.
    for (int id = 1; id <= 1000; ++id)
        *stored->add_objects()->mutable_objectkey() = key(miravolt_api::ObjectType_Asset, id);
    checkIn(map);
    // Steps of 50 from 1 up to 951, which makes 20 assets with a command.
    for (int id = 1; id <= 1000; id += 50) {
        const meta::RecordKey command(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, id), std::nullopt,
                                      std::nullopt, "delete_object");
        runTask(repository.checkin(std::make_shared<const record::CommandRecordState>(
            2, command, meta::StashItemStatus::SavedModifiedForLater, record::CommandRecordFormState::fresh(command))));
    }

    miravolt_api::FindQuery query;
    query.set_mapviewid(4);
    // Filter 0 switches the merge with the stash on; without it the stash would not be read and
    // the count would prove less.
    query.add_selectedfilterids(0);
    // Taken after the check-ins, so their statements are not part of the difference.
    const int before = statementsRun();
    const auto answer = runTask(repository.getViewFindResultData(query));
    // The number must stay at three however many objects and commands there are: the matching of
    // objects to stash entries has to happen in memory.
    EXPECT_EQ(statementsRun() - before, 3) << "the map view's row, its objects and the live stash";
    const auto &set = dynamic_cast<const miravolt_api::FindMapObjectsResult &>(*answer).mapobjectsrecordset();
    ASSERT_EQ(set.objects_size(), 1000);
    // The 20 stashed commands mark 20 objects, so the small number of statements has not been
    // reached by skipping the merge.
    EXPECT_EQ(std::count_if(set.objects().begin(), set.objects().end(), [](const auto &o) { return o.group() == -1; }), 20);
}

TEST_F(OfflineDataTest, ActionListsAddTheActionsCreatedAndRelatedOffline)
{
    const auto columns = typedList({{"__TITLE", miravolt_api::ValueType_String},
                                    {"ID", miravolt_api::ValueType_ObjectKey},
                                    {"Asset Description", miravolt_api::ValueType_String},
                                    {"__TYPEID", miravolt_api::ValueType_Int32},
                                    {"Notes", miravolt_api::ValueType_String}});
    miravolt_api::DefectEntity defect;
    defect.set_defectid(8);
    *defect.mutable_relatedactionlistfindresult() = columns;
    // The stored row has a value in the Notes column, which no new row will have.
    auto *storedRow = defect.mutable_relatedactionlistfindresult()->mutable_recordset()->add_rows();
    for (const auto &cell : {text("Stored"), keyCell(miravolt_api::ObjectType_Action, 29), text("Pumps"), number(1),
                             text("n")})
        *storedRow->add_columns() = cell;
    Chunk defects;
    *defects.mutable_listdefectsentitydata()->add_listdefectsentitydata() = defect;
    checkIn(defects);
    // A stored action with its own entity. When it is related offline, its row in the list has to
    // be built from this entity, since the defect's stored list does not have it.
    miravolt_api::ActionEntity cleaning;
    cleaning.set_actionid(30);
    cleaning.mutable_assetid()->set_value(5);
    cleaning.mutable_record()->mutable_actiondescription()->set_value("Clean");
    cleaning.mutable_record()->set_actiontype(miravolt_api::ActionType(2));
    // A copy that differs in its id, so it would show as a second row named Clean if its relation
    // were read.
    miravolt_api::ActionEntity painting = cleaning;
    painting.set_actionid(31);
    Chunk actions;
    *actions.mutable_listactionsentitydata()->add_listactionsentitydata() = cleaning;
    *actions.mutable_listactionsentitydata()->add_listactionsentitydata() = painting;
    checkIn(actions);
    // The actions hold just the number of their asset; the name in the list comes from this
    // header.
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 5, "Pump station")}));

    // An action created from the defect, one created for asset 5 and related to the defect,
    // and stored action 30 related to it; a second relate command is not read.
    const auto defectKey = key(miravolt_api::ObjectType_Defect, 8);
    const auto own = createdOffline(miravolt_api::ObjectType_Action, 1000);
    const auto forAsset = createdOffline(miravolt_api::ObjectType_Action, 2000);
    miravolt_api::ActionEntity inspect;
    inspect.mutable_assetid()->set_value(5);
    inspect.mutable_record()->mutable_actiondescription()->set_value("Inspect");
    // The parent is the defect, so this action belongs to the defect's list without any relate
    // command.
    stashRecord(meta::RecordKey(meta::RecordType::Object, own, std::nullopt, defectKey, "new_action_for_defect"), inspect);
    miravolt_api::ActionEntity replace;
    replace.mutable_assetid()->set_value(5);
    replace.mutable_record()->mutable_actiondescription()->set_value("Replace");
    // The parent is asset 5 here. It comes into the defect's list through the relate command
    // below, and into the asset's list through its parent.
    stashRecord(meta::RecordKey(meta::RecordType::Object, forAsset, std::nullopt, key(miravolt_api::ObjectType_Asset, 5),
                                "new_action_for_asset"),
                replace, {{"ActionDescription", "Replace seal"}});
    stashRelate("relate_action_to_defect", defectKey, {{defectKey, forAsset}});
    // The relation is stashed from the action's side, with the action as the command's object and
    // the defect second in the pair. The defect's list has to find it from that direction too.
    stashRelate("relate_defect_to_action", key(miravolt_api::ObjectType_Action, 30),
                {{key(miravolt_api::ObjectType_Action, 30), defectKey}});
    // A further command of the same kind, for action 31. Just the first one is used, so this
    // action must not appear.
    stashRelate("relate_defect_to_action", key(miravolt_api::ObjectType_Action, 31),
                {{key(miravolt_api::ObjectType_Action, 31), defectKey}});

    miravolt_api::FindQuery query;
    query.set_context("ActionsRelatedToDefect");
    *query.mutable_parameterobjectkey() = defectKey;
    const auto answer = runTask(repository.getViewFindResultData(query));
    const auto &set = dynamic_cast<const miravolt_api::FindResult &>(*answer).recordset();
    // One stored, one stored but related offline, and two created offline. A fifth row would mean
    // that the second relate command was read.
    ASSERT_EQ(set.rows_size(), 4);
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto &row : set.rows())
            out.push_back(row.columns(0).stringvalue());
        return out;
    }();
    EXPECT_EQ(titles, (std::vector<std::string>{"Stored", "Clean", "Inspect", "Replace seal"}))
        << "stored rows, stored related actions, then the stashed ones";
    EXPECT_EQ(set.rows(1).columns(1).objectkeyvalue().int32value(), 30);
    // The text is looked up from the asset number 5 in the action's entity.
    EXPECT_EQ(set.rows(1).columns(2).stringvalue(), "Pump station");
    // The type column takes the action type, 2, from the entity's record.
    EXPECT_EQ(set.rows(1).columns(3).int32value(), 2);
    EXPECT_TRUE(set.rows(1).columns(4).unknownvalue());
    // The row keeps the key with the creation time, which is the one name the new action has until
    // it is sent.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(set.rows(3).columns(1).objectkeyvalue(), forAsset));
    EXPECT_EQ(set.rows(2).columns(2).stringvalue(), "Pump station");

    // An asset's list has no relate lookups: only its own new actions.
    miravolt_api::AssetEntity asset;
    asset.set_assetid(5);
    *asset.mutable_relatedactionlistfindresult() = columns;
    Chunk assets;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(assets);
    query.set_context("ActionsRelatedToAsset");
    *query.mutable_parameterobjectkey() = key(miravolt_api::ObjectType_Asset, 5);
    const auto ofAsset = runTask(repository.getViewFindResultData(query));
    const auto &assetSet = dynamic_cast<const miravolt_api::FindResult &>(*ofAsset).recordset();
    // Inspect also names asset 5 in its entity, but its parent is the defect. The parent decides,
    // so it is not in this list.
    ASSERT_EQ(assetSet.rows_size(), 1);
    EXPECT_EQ(assetSet.rows(0).columns(0).stringvalue(), "Replace seal");
}

TEST_F(OfflineDataTest, DefectListsAddTheDefectsCreatedAndRelatedOffline)
{
    // The same four columns serve the asset's and the action's defect list, so the rows of both
    // can be compared by the same indexes.
    const auto columns = typedList({{"__TITLE", miravolt_api::ValueType_String},
                                    {"ID", miravolt_api::ValueType_ObjectKey},
                                    {"Asset Description", miravolt_api::ValueType_String},
                                    {"__PARENTID", miravolt_api::ValueType_Int32}});
    miravolt_api::AssetEntity asset;
    asset.set_assetid(5);
    *asset.mutable_relateddefectlistfindresult() = columns;
    miravolt_api::ActionEntity action;
    action.set_actionid(30);
    *action.mutable_relateddefectlistfindresult() = columns;
    auto *storedRow = action.mutable_relateddefectlistfindresult()->mutable_recordset()->add_rows();
    for (const auto &cell : {text("Leak"), keyCell(miravolt_api::ObjectType_Defect, 8), text("Pump station"), number(5)})
        *storedRow->add_columns() = cell;
    miravolt_api::DefectEntity leak;
    leak.set_defectid(8);
    leak.set_assetid(5);
    leak.mutable_record()->set_defectdescription("Leak");
    // A second stored defect of asset 5. It must appear in neither list: no stored list has it,
    // and the command that relates it is not read.
    miravolt_api::DefectEntity stain = leak;
    stain.set_defectid(9);
    stain.mutable_record()->set_defectdescription("Stain");
    Chunk chunk;
    *chunk.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(chunk);
    // The chunk is used again, so it is emptied first and then holds one kind of data per
    // check-in.
    chunk.Clear();
    *chunk.mutable_listactionsentitydata()->add_listactionsentitydata() = action;
    checkIn(chunk);
    chunk.Clear();
    *chunk.mutable_listdefectsentitydata()->add_listdefectsentitydata() = leak;
    *chunk.mutable_listdefectsentitydata()->add_listdefectsentitydata() = stain;
    checkIn(chunk);
    checkIn(assetHeaders({header(miravolt_api::ObjectType_Asset, 5, "Pump station")}));

    // Asset 5: a defect created under it and one under an asset inspection created offline.
    const auto assetKey = key(miravolt_api::ObjectType_Asset, 5);
    const auto crackKey = createdOffline(miravolt_api::ObjectType_Defect, 1000);
    const auto inspectionKey = createdOffline(miravolt_api::ObjectType_AssetInspection, 2000);
    const auto rustKey = createdOffline(miravolt_api::ObjectType_Defect, 3000);
    miravolt_api::DefectEntity crack;
    crack.set_assetid(5);
    crack.mutable_record()->set_defectdescription("Crack");
    stashRecord(meta::RecordKey(meta::RecordType::Object, crackKey, std::nullopt, assetKey, "new_defect_for_asset"), crack);
    miravolt_api::AssetInspectionEntity inspection;
    // The inspection has no content of its own. It is stashed for its key and parent, which link
    // the defect under it to asset 5.
    stashRecord(meta::RecordKey(meta::RecordType::Object, inspectionKey, std::nullopt, assetKey, "New Asset Inspection"),
                inspection);
    miravolt_api::DefectEntity rust = crack;
    rust.mutable_record()->set_defectdescription("Rust");
    // The parent is the inspection, which has no id either. The asset's list has to go two steps:
    // from the asset to its new inspections and from those to their defects.
    stashRecord(meta::RecordKey(meta::RecordType::Object, rustKey, std::nullopt, inspectionKey,
                                "new_defect_for_asset_inspection"),
                rust, {{"DefectDescription", "Rust on flange"}});

    miravolt_api::FindQuery query;
    query.set_context("DefectsRelatedToAsset");
    *query.mutable_parameterobjectkey() = assetKey;
    const auto ofAsset = runTask(repository.getViewFindResultData(query));
    const auto &assetSet = dynamic_cast<const miravolt_api::FindResult &>(*ofAsset).recordset();
    // One defect by each of the two ways. The stored defects 8 and 9 belong to asset 5 as well,
    // but they are not in its stored list and are not added.
    ASSERT_EQ(assetSet.rows_size(), 2);
    EXPECT_EQ(assetSet.rows(0).columns(0).stringvalue(), "Crack");
    EXPECT_EQ(assetSet.rows(1).columns(0).stringvalue(), "Rust on flange");
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(assetSet.rows(1).columns(1).objectkeyvalue(), rustKey));
    // Both rows name asset 5 and its number, also the one whose parent is the inspection, because
    // the asset is read from the defect's entity.
    for (const auto &row : assetSet.rows()) {
        EXPECT_EQ(row.columns(2).stringvalue(), "Pump station");
        EXPECT_EQ(row.columns(3).int32value(), 5);
    }

    // Action 30: stored defect 8 related again shows twice; of two relate commands only the
    // first is read; the defect created offline comes from its stash item.
    const auto actionKey = key(miravolt_api::ObjectType_Action, 30);
    // Defect 8 is in the stored list already and is related once more. The merge adds rows without
    // looking for repeats.
    stashRelate("relate_defect_to_action", actionKey, {{actionKey, key(miravolt_api::ObjectType_Defect, 8)}});
    // Stashed for action 31 although its pair names action 30, so the pair would fit the query. It
    // stays out because just the first relate command is read.
    stashRelate("relate_defect_to_action", key(miravolt_api::ObjectType_Action, 31),
                {{actionKey, key(miravolt_api::ObjectType_Defect, 9)}});
    // The opposite direction: the command belongs to the new defect and names the action second.
    stashRelate("relate_action_to_defect", crackKey, {{crackKey, actionKey}});
    query.set_context("DefectsRelatedToAction");
    *query.mutable_parameterobjectkey() = actionKey;
    const auto ofAction = runTask(repository.getViewFindResultData(query));
    const auto &actionSet = dynamic_cast<const miravolt_api::FindResult &>(*ofAction).recordset();
    std::vector<std::string> titles;
    for (const auto &row : actionSet.rows())
        titles.push_back(row.columns(0).stringvalue());
    // The stored row, the repeat of defect 8 and the new defect. Stain is missing, as the second
    // command is not read.
    EXPECT_EQ(titles, (std::vector<std::string>{"Leak", "Leak", "Crack"}));
    ASSERT_EQ(actionSet.rows_size(), 3);
    // Row 1 is the added Leak, built from the defect's entity, so its asset name has been looked
    // up and not copied from the stored row.
    EXPECT_EQ(actionSet.rows(1).columns(2).stringvalue(), "Pump station");
}

TEST_F(OfflineDataTest, RequestListsAddTheRequestsRelatedOffline)
{
    const auto columns = typedList({{"__TITLE", miravolt_api::ValueType_String},
                                    {"ID", miravolt_api::ValueType_ObjectKey},
                                    {"First Name", miravolt_api::ValueType_String},
                                    {"Last Name", miravolt_api::ValueType_String},
                                    {"Request", miravolt_api::ValueType_String}});
    miravolt_api::ActionEntity action;
    action.set_actionid(30);
    *action.mutable_relatedrequestlistfindresult() = columns;
    // The request stores the requestor's name as one text, while the list has a column each for
    // the first and the last name, so the reader has to split it.
    miravolt_api::RequestEntity tap;
    tap.set_arqid(9);
    tap.set_referenceid("R-9");
    tap.mutable_record()->set_requestorname("Jane Doe");
    tap.mutable_record()->set_requestdetail("Leaking tap");
    Chunk chunk;
    *chunk.mutable_listactionsentitydata()->add_listactionsentitydata() = action;
    checkIn(chunk);
    chunk.Clear();
    *chunk.mutable_listrequestsentitydata()->add_listrequestsentitydata() = tap;
    checkIn(chunk);

    // Request 9 and a request created offline related to action 30 by two commands (both
    // read); a relate command stashed for the action names request 9 once more.
    const auto actionKey = key(miravolt_api::ObjectType_Action, 30);
    const auto tapKey = key(miravolt_api::ObjectType_Request, 9);
    const auto noiseKey = createdOffline(miravolt_api::ObjectType_Request, 1000);
    // The source entity is empty, so all that is shown of this request has to come from the edits.
    stashRecord(meta::RecordKey(meta::RecordType::Object, noiseKey), miravolt_api::RequestEntity(),
                {{"RequestorName", "Cher"}, {"RequestDetail", "Noise"}});
    // The two commands of this kind belong to different requests and are both used, unlike the
    // relate commands of the action and defect lists, where the first one alone counts.
    stashRelate("relate_action_to_request", tapKey, {{tapKey, actionKey}});
    stashRelate("relate_action_to_request", noiseKey, {{noiseKey, actionKey}});
    // The same relation once more from the action's side, which gives request 9 a second row.
    stashRelate("relate_request_to_action", actionKey, {{actionKey, tapKey}});

    miravolt_api::FindQuery query;
    query.set_context("RequestsRelatedToAction");
    *query.mutable_parameterobjectkey() = actionKey;
    const auto answer = runTask(repository.getViewFindResultData(query));
    const auto &set = dynamic_cast<const miravolt_api::FindResult &>(*answer).recordset();
    // Request 9, the new request and request 9 again: the commands stashed for the requests come
    // first, the one stashed for the action last.
    ASSERT_EQ(set.rows_size(), 3);
    EXPECT_EQ(set.rows(0).columns(0).stringvalue(), "R-9");
    // The name is divided at the space, first word here and second word in the next column.
    EXPECT_EQ(set.rows(0).columns(2).stringvalue(), "Jane");
    EXPECT_EQ(set.rows(0).columns(3).stringvalue(), "Doe");
    EXPECT_EQ(set.rows(0).columns(4).stringvalue(), "Leaking tap");
    EXPECT_EQ(set.rows(1).columns(0).stringvalue(), "") << "no reference before it is sent";
    EXPECT_EQ(set.rows(1).columns(2).stringvalue(), "Cher");
    // The cell must hold an empty text that has been set. An unknown cell would read as an empty
    // text too, so the value alone would not show the difference.
    ASSERT_TRUE(set.rows(1).columns(3).has_stringvalue()) << "one word: no last name";
    EXPECT_EQ(set.rows(1).columns(3).stringvalue(), "");
    EXPECT_EQ(set.rows(1).columns(4).stringvalue(), "Noise");
    EXPECT_EQ(set.rows(2).columns(1).objectkeyvalue().int32value(), 9);

    // An asset inspection created offline: the columns of a stored action's request list,
    // and the requests related to it offline.
    const auto inspectionKey = createdOffline(miravolt_api::ObjectType_AssetInspection, 2000);
    // The command belongs to the stored request and names the new inspection second, so the
    // inspection's list finds it by its creation-time key.
    stashRelate("relate_request_to_asset_inspection", tapKey, {{tapKey, inspectionKey}});
    query.set_context("RequestsRelatedToAssetInspection");
    *query.mutable_parameterobjectkey() = inspectionKey;
    const auto ofInspection = runTask(repository.getViewFindResultData(query));
    const auto &inspectionSet = dynamic_cast<const miravolt_api::FindResult &>(*ofInspection).recordset();
    // No inspection with a request list is stored. The five columns are borrowed from action 30,
    // the stored object that has one.
    EXPECT_EQ(inspectionSet.columns_size(), 5);
    // Just the request related to the inspection: the three relations to action 30 are still in
    // the stash and must not leak in.
    ASSERT_EQ(inspectionSet.rows_size(), 1);
    EXPECT_EQ(inspectionSet.rows(0).columns(0).stringvalue(), "R-9");
}

} // namespace
