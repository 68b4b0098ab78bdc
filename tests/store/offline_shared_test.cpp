// What screens and services read from the offline copy: wrapped lists and filters, stash
// headers, the opening of offline rows, download job keys, the offline base layer and the
// small entity accessors.
#include "store/offline_shared.h"
#include "store/sql_record_repository.h"

#include "record/command_state.h"
#include "record/object_state.h"
#include "record/state_readers.h"

#include "offline_keys.h"
#include "settings_fixture.h"
#include "support/fake_connectivity_service.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api/network/network_status.h"
#include "api/session/package_info.h"
#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/session_access.h"
#include "meta/settings/settings_store.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace store;
using namespace store_testing;
using testing_support::runTask;
using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

namespace {

// Sets the name field even when the name passed has no text, so a stored header without a name can
// be told apart from an object that has no stored header at all. The stash header cases for
// standard actions 13 and 14 rely on that difference.
miravolt_api::ObjectHeader sharedHeader(const miravolt_api::ObjectKey &objectKey, const std::string &name, int depth = 0)
{
    miravolt_api::ObjectHeader h;
    *h.mutable_objectkey() = objectKey;
    h.set_objectname(name);
    h.set_depth(depth);
    return h;
}

// Fields of a record: texts, and keys (an absent key: a KeyValue holding none).
meta::RecordFieldMap fieldsOf(const std::map<std::string, std::string> &texts,
                              const std::map<std::string, std::optional<miravolt_api::ObjectKey>> &keys = {})
{
    // The texts are added first and the keys after them. Each value is held by a shared pointer to
    // const, so a record state built from the map cannot change it.
    std::vector<meta::RecordFieldMap::Entry> fields;
    for (const auto &[name, value] : texts)
        fields.emplace_back(name, std::make_shared<const meta::StringValue>(value));
    // An absent key still adds its field, with a KeyValue around a null pointer. This lets a case
    // say "StdActionID is there but empty", which differs from leaving the field out.
    for (const auto &[name, value] : keys)
        fields.emplace_back(name, std::make_shared<const meta::KeyValue>(
                                      value ? std::make_shared<const miravolt_api::ObjectKey>(*value) : nullptr));
    return meta::RecordFieldMap(fields);
}

// Wraps the fields as an object record saved for later, with a default Revision. This is the shape
// the tests hand both to the repository's check-in and directly to getHeaderName, so the two paths
// see the same kind of state.
meta::RecordStatePtr objectState(const meta::RecordKey &recordKey, const meta::RecordFieldMap &fields)
{
    return std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = 2, .status = meta::StashItemStatus::SavedModifiedForLater},
        meta::Record(recordKey, std::make_shared<const meta::RecordValue>(fields, ""), meta::Revision()));
}

// Gives each test its own data directory, a repository on it and a fake session. The tests write
// through `repository` and read back through the free functions of the offline layer; `records`
// names the same "records.db", so both sides meet in one database. The hooks are process-wide,
// which is why SetUp keeps the previous ones and TearDown puts them back.
class OfflineSharedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the readers returns the ones in place before the test. This has to come before
        // the install on the next line, or the readers to restore would be lost.
        previousReaders = setStateReaders({});
        record::installRecordStateReaders();
        session.apiSession = true;
        // The version the tests treat as the current server. OfflineRowsOpenTheirPages switches to
        // 4.1.20 for its older-server cases, so behaviour tied to 4.1.21 is on by default here.
        session.apiVersion = "4.1.21";
        previousSession = meta::setSessionAccess(&session);
        // Runs the repository's set-up to its end before any test checks data in.
        runTask(repository.init());
    }
    void TearDown() override
    {
        // The installed access points at the `session` member, so it has to be replaced before the
        // fixture is destroyed.
        meta::setSessionAccess(previousSession);
        setStateReaders(previousReaders);
        // Some tests install a lambda that reports offline mode as active. Installing an empty set
        // drops it, so that the next test does not start in offline mode.
        api::SessionDependencies::install({});
    }
    void checkIn(const Chunk &chunk) { runTask(repository.checkInOfflineData(chunk)); }
    // Puts the headers into one chunk and checks it in once, so a test gets its headers stored
    // together as a single download would deliver them.
    void checkInHeaders(const std::vector<miravolt_api::ObjectHeader> &headers)
    {
        Chunk chunk;
        for (const auto &h : headers)
            *chunk.mutable_objectheaderlist()->add_objectheaderlist() = h;
        checkIn(chunk);
    }

    // Members are built in the order of declaration and destroyed in reverse. The data directory
    // therefore exists before the repository and the record store are given their file name, and
    // it outlives both. Keep it first.
    testing_support::TempAppData appData;
    SqlRecordRepository repository{"records.db"};
    meta::InMemoryPreferenceStore preferences;
    // Holds a reference to `preferences`, so it must stay below it.
    meta::ScopedSettingsStore settings{preferences};
    ScopedRecordStore records{"records.db"};
    settings_testing::FakeSession session;
    meta::SessionAccess *previousSession = nullptr;
    StateReaders previousReaders;
};

// Checks in one chunk for each kind of data, then reads each kind back through its own fetch
// function. Hits must carry the stored content; misses must be a success without a value, not an
// error.
TEST_F(OfflineSharedTest, FetchesWrapWhatIsStored)
{
    Chunk view;
    // The list is stored under view id 9, the id the query below asks for; id 10 is never stored
    // and serves as the miss.
    view.mutable_viewlistfindresultdata()->set_filterormapviewid(9);
    view.mutable_viewlistfindresultdata()->mutable_viewlistfinddata()->mutable_filtername()->set_value("Saved");
    checkIn(view);
    Chunk map;
    map.mutable_mapobjectsresultdata()->set_filterormapviewid(4);
    map.mutable_mapobjectsresultdata()->mutable_mapobjectsdata()->mutable_mapobjectsrecordset()->add_objects()->set_objectname("Pin");
    checkIn(map);
    Chunk filters;
    // Two filters under the context "Assets". The later read by that context must give both, while
    // "Actions", which has no entry, gives no value.
    auto *assets = filters.mutable_listfiltersstreamdata()->add_listfiltersresultdata();
    assets->set_context("Assets");
    assets->add_filters()->set_filterid(1);
    assets->add_filters()->set_filterid(2);
    checkIn(filters);
    Chunk mapFilterChunk;
    auto *maps = mapFilterChunk.mutable_listfiltersstreamdata()->add_listfiltersresultdata();
    // Map view filters are stored in the same kind of chunk as list filters and differ only by
    // context. fetchMapViewFilterDataFromLocalDB takes no argument, yet it must return filter 3
    // and not filters 1 and 2 of "Assets".
    maps->set_context("MapViews");
    maps->add_filters()->set_filterid(3);
    checkIn(mapFilterChunk);
    Chunk codes;
    auto *condition = codes.mutable_codelistsresult()->add_lists();
    // One code list with both an id and a name, because the reader accepts either: the string
    // "Condition" and the integer 40 must lead to the same list.
    condition->set_codelistid(40);
    condition->mutable_codelistname()->set_value("Condition");
    checkIn(codes);
    Chunk names;
    auto *first = names.mutable_attributesetfieldnameslist()->add_fieldnames();
    first->set_objecttype(miravolt_api::ObjectType_Asset);
    first->add_fieldnames("Old");
    // A second entry for the same object type in the same chunk. The entries are not merged: the
    // later one replaces the earlier, so reading back Asset gives "New" alone.
    auto *later = names.mutable_attributesetfieldnameslist()->add_fieldnames();
    later->set_objecttype(miravolt_api::ObjectType_Asset);
    later->add_fieldnames("New");
    checkIn(names);

    miravolt_api::FindQuery query;
    query.set_filterid(9);
    const auto list = runTask(fetchViewFromLocalDB(query));
    // Two things are checked: the task succeeded, and it has a value. The miss below passes the
    // first and fails the second.
    ASSERT_TRUE(list.isSuccess() && list.value());
    EXPECT_EQ(list.value()->filtername().value(), "Saved");
    query.set_filterid(10);
    const auto none = runTask(fetchViewFromLocalDB(query));
    EXPECT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value()) << "nothing stored: a success without value";
    miravolt_api::FindQuery mapQuery;
    mapQuery.set_mapviewid(4);
    const auto objects = runTask(fetchMapObjectsFromLocalDB(mapQuery));
    ASSERT_TRUE(objects.value());
    EXPECT_EQ(objects.value()->mapobjectsrecordset().objects(0).objectname(), "Pin");
    // `query` has a filter id but no map view id, so it finds no map objects even though map view
    // 4 is stored.
    EXPECT_FALSE(runTask(fetchMapObjectsFromLocalDB(query)).value());

    miravolt_api::ListFiltersQuery filterQuery;
    filterQuery.set_context("Assets");
    EXPECT_EQ(runTask(fetchViewFilterList(filterQuery)).value()->size(), 2u);
    filterQuery.set_context("Actions");
    EXPECT_FALSE(runTask(fetchViewFilterList(filterQuery)).value());
    const auto mapFilters = runTask(fetchMapViewFilterDataFromLocalDB());
    ASSERT_TRUE(mapFilters.value());
    EXPECT_EQ(mapFilters.value()->at(0).filterid(), 3);

    // The argument is typed explicitly because its type decides the lookup: a std::string goes by
    // name, a std::int32_t by id.
    EXPECT_EQ(runTask(getCodeFieldListFromLocalDB(std::string("Condition"))).at(0).codelistid(), 40);
    EXPECT_EQ(runTask(getCodeFieldListFromLocalDB(std::int32_t(40))).size(), 1u);
    const auto fieldNames = runTask(loadAttributeSetFieldNamesFromLocalDB());
    ASSERT_TRUE(fieldNames.value());
    EXPECT_EQ(fieldNames.value()->at(miravolt_api::ObjectType_Asset), std::vector<std::string>{"New"});
}

// Covers the header made for a stashed record in two ways: first through a real check-in with the
// header hook installed, then by calling getHeaderName on a table of states. The check-in comes
// first because its result, a stashed parent at depth 3, is what the nested cases of the table
// build on.
TEST_F(OfflineSharedTest, StashHeadersOfAssetsActionsAndDefects)
{
    // Stored: asset 5 at depth 2; standard action 12 "Service" and standard action 13 whose
    // header has no name; standard defect 20 "Crack".
    checkInHeaders({sharedHeader(key(miravolt_api::ObjectType_Asset, 5), "Pump station", 2),
                    sharedHeader(key(miravolt_api::ObjectType_StandardAction, 12), "Service"),
                    sharedHeader(key(miravolt_api::ObjectType_StandardAction, 13), ""),
                    sharedHeader(key(miravolt_api::ObjectType_StandardDefect, 20), "Crack")});
    // A new asset stashed under asset 5, with the header the check-in made for it.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    // With the hook in place and offline mode active, the check-in below also makes and stores a
    // header. The hook is taken out again straight after, so the rest of the test calls
    // getHeaderName only directly.
    installStashHeaderName();
    const auto parent = createdOffline(miravolt_api::ObjectType_Asset, 1000);
    // The record has no stored header of its own, so its name comes from AssetDescription and its
    // depth from the parent in the record key: asset 5 is at depth 2, which puts this one at 2 + 1
    // = 3.
    runTask(repository.checkin(objectState(
        meta::RecordKey(meta::RecordType::Object, parent, std::nullopt, key(miravolt_api::ObjectType_Asset, 5), "new_asset"),
        fieldsOf({{"AssetDescription", "Impeller"}}))));
    setStashHeaderName({});
    // Read back by the object key alone, to show that the header was stored with the stash item
    // and is there for children to look up.
    const auto stashedParent = runTask(repository.getStashItemObjectHeaderData(parent));
    ASSERT_TRUE(stashedParent);
    EXPECT_EQ(stashedParent->objectname(), "Impeller");
    EXPECT_EQ(stashedParent->depth(), 3);

    const auto typeKey = key(miravolt_api::ObjectType_AssetType, 3);
    const auto child = createdOffline(miravolt_api::ObjectType_Asset, 2000);
    const auto action = createdOffline(miravolt_api::ObjectType_Action, 3000);
    const auto defect = createdOffline(miravolt_api::ObjectType_Defect, 4000);
    const auto asset5 = key(miravolt_api::ObjectType_Asset, 5);
    // Typed, so that the field map receives a key field without a key. A bare std::nullopt would
    // not say as clearly which kind of field is meant.
    const std::optional<miravolt_api::ObjectKey> none;
    // One state and the header expected for it. An absent `objectName` means a header with no
    // field set at all, which is different from a header whose name has no text. `typeKey` and
    // `depth` default to "no type" and 0, which is what actions and defects without a standard
    // entry give.
    struct Case {
        std::string name;
        meta::RecordKey recordKey;
        meta::RecordFieldMap fields;
        std::optional<std::string> objectName; // none: the empty header
        std::optional<miravolt_api::ObjectKey> typeKey = std::nullopt;
        int depth = 0;
    };
    // The rules the table fixes: only object records without a second key get a header. A stored
    // asset keeps its stored name and depth 2. A new asset needs a description and a parent with a
    // header; under the stashed parent at depth 3 it gets 3 + 1 = 4. For a defect, the standard
    // defect wins over the description. A standard action or defect with no stored header gives
    // "New Action" or "New Defect" but keeps its key as the type; a stored header without a name
    // gives the empty header.
    const std::vector<Case> cases{
        {"a command", meta::RecordKey(meta::RecordType::Command, asset5, std::nullopt, std::nullopt, "x"), {}, {}},
        {"a second key", meta::RecordKey(meta::RecordType::Object, asset5, key(miravolt_api::ObjectType_Defect, 1)), {}, {}},
        {"a stored asset", meta::RecordKey(meta::RecordType::Object, asset5), {}, "Pump station", {}, 2},
        {"an asset without a stored header", meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_Asset, 6)), {}, {}},
        {"a new asset under a new asset",
         meta::RecordKey(meta::RecordType::Object, child, std::nullopt, parent, "new_asset"),
         fieldsOf({{"AssetDescription", "Vane"}}, {{"TypeID", typeKey}}), "Vane", typeKey, 4},
        {"a new asset without a description",
         meta::RecordKey(meta::RecordType::Object, child, std::nullopt, parent, "new_asset"), fieldsOf({}), {}},
        {"a new asset whose parent has no header",
         meta::RecordKey(meta::RecordType::Object, child, std::nullopt, key(miravolt_api::ObjectType_Asset, 6), "new_asset"),
         fieldsOf({{"AssetDescription", "Vane"}}), {}},
        {"a new asset without a parent", meta::RecordKey(meta::RecordType::Object, child),
         fieldsOf({{"AssetDescription", "Vane"}}), {}},
        {"an action by its description", meta::RecordKey(meta::RecordType::Object, action),
         fieldsOf({{"ActionDescription", "Clean"}}, {{"StdActionID", none}}), "Clean"},
        {"an action by its standard action", meta::RecordKey(meta::RecordType::Object, action),
         fieldsOf({}, {{"StdActionID", key(miravolt_api::ObjectType_StandardAction, 12)}}), "Service",
         key(miravolt_api::ObjectType_StandardAction, 12)},
        {"a standard action without a header", meta::RecordKey(meta::RecordType::Object, action),
         fieldsOf({}, {{"StdActionID", key(miravolt_api::ObjectType_StandardAction, 14)}}), "New Action",
         key(miravolt_api::ObjectType_StandardAction, 14)},
        {"a standard action whose header has no name", meta::RecordKey(meta::RecordType::Object, action),
         fieldsOf({}, {{"StdActionID", key(miravolt_api::ObjectType_StandardAction, 13)}}), {}},
        {"an action typed by TypeID", meta::RecordKey(meta::RecordType::Object, action),
         fieldsOf({{"ActionDescription", "Clean"}}, {{"TypeID", typeKey}}), "Clean", typeKey},
        {"a defect by its standard defect", meta::RecordKey(meta::RecordType::Object, defect),
         fieldsOf({{"DefectDescription", "ignored"}}, {{"StdDefectID", key(miravolt_api::ObjectType_StandardDefect, 20)}}),
         "Crack", key(miravolt_api::ObjectType_StandardDefect, 20)},
        {"a standard defect without a header", meta::RecordKey(meta::RecordType::Object, defect),
         fieldsOf({}, {{"StdDefectID", key(miravolt_api::ObjectType_StandardDefect, 21)}}), "New Defect",
         key(miravolt_api::ObjectType_StandardDefect, 21)},
        {"a defect by its description", meta::RecordKey(meta::RecordType::Object, defect),
         fieldsOf({{"DefectDescription", "Rust"}}), "Rust"},
        {"a defect without a name", meta::RecordKey(meta::RecordType::Object, defect), fieldsOf({}), ""},
        {"another type", meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_Request, 1)),
         fieldsOf({{"RequestDetail", "x"}}), {}},
    };
    for (const Case &c : cases) {
        // Adds the case name to any failure inside the loop, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.name);
        const miravolt_api::ObjectHeader made = runTask(getHeaderName(objectState(c.recordKey, c.fields)));
        if (!c.objectName) {
            // A size of zero means that no field was set, not even the object key. Comparing only
            // the name would let a half-filled header pass.
            EXPECT_EQ(made.ByteSizeLong(), 0u) << made.DebugString();
            continue;
        }
        // Tests for presence, not text, because a defect without a name must still get a header
        // with its name field set.
        EXPECT_TRUE(made.has_objectname());
        EXPECT_EQ(made.objectname(), *c.objectName);
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(made.objectkey(), c.recordKey.objectKey()));
        // Checked only where the record key has a parent; actions and defects in the table have
        // none.
        if (c.recordKey.parentObjectKey()) {
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(made.parentkey(), *c.recordKey.parentObjectKey()));
        }
        if (c.typeKey) {
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(made.typekey(), *c.typeKey)) << made.DebugString();
        } else {
            // Reading an unset message field gives its default instance, so this holds both when
            // the type key is missing and when it carries no integer id.
            EXPECT_FALSE(made.typekey().has_int32value());
        }
        EXPECT_EQ(made.depth(), c.depth);
    }
}

// Making the header is secondary to keeping the edit: when the reads behind the header fail, the
// check-in must still finish and the record must still be stashed.
TEST_F(OfflineSharedTest, AnEditIsStashedEvenWhenItsHeaderCannotBeRead)
{
    // With the simple stash set, the record store's offline readers refuse every read.
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableSimpleStash()->update(true))).wait());
    // Lets events queued by the setting change run before the check-in depends on the new value.
    testing_support::processPendingEvents();
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    installStashHeaderName();
    const auto asset = key(miravolt_api::ObjectType_Asset, 5);
    // The hook is installed and offline mode is active, so this check-in does try to make a
    // header. The failure of that attempt must not come out of the task.
    EXPECT_NO_THROW(runTask(repository.checkin(objectState(meta::RecordKey(meta::RecordType::Object, asset), {}))));
    setStashHeaderName({});
    EXPECT_TRUE(runTask(repository.getStatus(meta::RecordKey(meta::RecordType::Object, asset))));
    // A header entry exists, but it is empty: the failed read leaves a header with no fields, not
    // a missing one.
    const auto stored = runTask(repository.getStashItemObjectHeaderData(asset));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ByteSizeLong(), 0u);
}

// A header found offline is handed to the caller's sink and the result points back at that sink.
// Asset 6 has no stored header, so the result is nullopt and the sink is left alone.
TEST_F(OfflineSharedTest, TheOfflineHeaderGoesIntoTheCollection)
{
    checkInHeaders({sharedHeader(key(miravolt_api::ObjectType_Asset, 5), "Pump station")});
    // Records only the names put into it, which is enough to show how often `put` was called and
    // with which header.
    struct Collection final : HeaderSink {
        std::vector<std::string> names;
        void put(const miravolt_api::ObjectHeader &h) override { names.push_back(h.objectname()); }
    } collection;
    const auto found = runTask(fetchHeaderFromLocalDB(key(miravolt_api::ObjectType_Asset, 5), collection));
    // The outer optional says whether a header was found; the value inside is the result that
    // carries the sink. Both have to be there before the pointer is read.
    ASSERT_TRUE(found && found->value());
    EXPECT_EQ(*found->value(), &collection);
    EXPECT_EQ(collection.names, std::vector<std::string>{"Pump station"});
    EXPECT_EQ(runTask(fetchHeaderFromLocalDB(key(miravolt_api::ObjectType_Asset, 6), collection)), std::nullopt);
    // Still the one name from the first fetch, so the miss did not call `put`.
    EXPECT_EQ(collection.names.size(), 1u);
}

// Opens rows by key and compares which route was called and with what. The data set up first
// covers the sources a row can come from: a stored entity, stashed objects with and without a
// title, and a stashed command.
TEST_F(OfflineSharedTest, OfflineRowsOpenTheirPages)
{
    miravolt_api::AssetEntity asset;
    asset.set_assetid(12);
    Chunk assets;
    *assets.mutable_listassetsentitydata()->add_listassetsentitydata() = asset;
    checkIn(assets);
    const auto named = createdOffline(miravolt_api::ObjectType_Asset, 1000);
    const auto unnamed = createdOffline(miravolt_api::ObjectType_Asset, 2000);
    runTask(repository.checkin(objectState(meta::RecordKey(meta::RecordType::Object, named), {})));
    // The title is set after the check-in because it belongs to the stashed record. `unnamed` gets
    // none, so its page has to fall back to the key's string form.
    runTask(repository.updateTitle(meta::RecordKey(meta::RecordType::Object, named), "Pump X"));
    runTask(repository.checkin(objectState(meta::RecordKey(meta::RecordType::Object, unnamed), {})));
    // A stashed inspection is present on purpose: its case expects nothing to open, and without
    // this record the result could be put down to a missing row.
    runTask(repository.checkin(objectState(meta::RecordKey(meta::RecordType::Object, key(miravolt_api::ObjectType_Inspection, 3)), {})));
    const auto history = createdOffline(miravolt_api::ObjectType_ConditionHistory, 3000);
    // The record belongs to asset 12 and carries the condition history only as its second key.
    // Opening the history's key must therefore find this command through that second key and open
    // its form, not an object page.
    const meta::RecordKey inspection(meta::RecordType::Command, key(miravolt_api::ObjectType_Asset, 12), history,
                                     std::nullopt, "new_condition_inspection");
    runTask(repository.checkin(std::make_shared<const record::CommandRecordState>(
        2, inspection, meta::StashItemStatus::SavedModifiedForLater, record::CommandRecordFormState::fresh(inspection))));

    // The route lambdas hold this by reference, so the previous routes have to be restored before
    // it goes out of scope.
    std::vector<std::string> opened;
    // Each route writes one line with its kind, the record key and, for pages, the title. A wrong
    // route, a wrong key and an extra call all show up in the same comparison.
    const auto previous = setOfflineRoutes({
        .showObject = [&](QObject *, std::string title, meta::RecordKey recordKey) -> QCoro::Task<void> {
            opened.push_back("page " + recordKey.toString() + " \"" + title + "\"");
            co_return;
        },
        .openCommandViewObjectForm = [&](QObject *, meta::RecordKey recordKey) -> QCoro::Task<void> {
            opened.push_back("form " + recordKey.toString());
            co_return;
        },
    });
    // Builds the expected line in the same format as the showObject route above. Change the two
    // together.
    const auto page = [](const miravolt_api::ObjectKey &objectKey, const std::string &title) {
        return "page " + meta::RecordKey(meta::RecordType::Object, objectKey).toString() + " \"" + title + "\"";
    };
    const auto asset12 = key(miravolt_api::ObjectType_Asset, 12);
    const auto defect8 = key(miravolt_api::ObjectType_Defect, 8);
    const auto stored77 = key(miravolt_api::ObjectType_ConditionHistory, 77);
    struct Case {
        std::string name;
        miravolt_api::ObjectKey objectKey;
        std::optional<miravolt_api::ObjectKey> key2;
        std::string version;
        std::vector<std::string> expected;
    };
    // The server version changes the outcome in three pairs. With a second key, 4.1.21 opens
    // defect 8 while 4.1.20 stays with asset 12. A condition history created offline opens its
    // form on 4.1.21 and nothing on 4.1.20, and the stored history 77 likewise opens its page only
    // on 4.1.21. Neither defect 8 nor history 77 is checked in by this test, yet both open,
    // whereas the unknown asset 99 does not.
    const std::vector<Case> cases{
        {"a stored object", asset12, std::nullopt, "4.1.21", {page(asset12, "")}},
        {"neither stored nor stashed", key(miravolt_api::ObjectType_Asset, 99), std::nullopt, "4.1.21", {}},
        {"a second key", asset12, defect8, "4.1.21", {page(defect8, "")}},
        {"a second key on an older server", asset12, defect8, "4.1.20", {page(asset12, "")}},
        {"created offline, titled", named, std::nullopt, "4.1.21", {page(named, "Pump X")}},
        {"created offline, untitled", unnamed, std::nullopt, "4.1.21", {page(unnamed, meta::objectKeyString(unnamed))}},
        {"a condition history created offline", history, std::nullopt, "4.1.21", {"form " + inspection.toString()}},
        {"a condition history created offline, older server", history, std::nullopt, "4.1.20", {}},
        {"a stored condition history", stored77, std::nullopt, "4.1.21", {page(stored77, "Inspection History")}},
        {"a stored condition history, older server", stored77, std::nullopt, "4.1.20", {}},
        {"an inspection", key(miravolt_api::ObjectType_Inspection, 3), std::nullopt, "4.1.21", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The installed session access points at this object, so the new version applies to the
        // next call without installing it again.
        session.apiVersion = c.version;
        // Needed for each case, since cases that open nothing are checked by an empty list.
        opened.clear();
        runTask(openOfflineObject(nullptr, c.objectKey, c.key2));
        EXPECT_EQ(opened, c.expected);
    }
    setOfflineRoutes(previous);
}

// A download job's record key is built from its command. For a list view the object key holds the
// type of the context and the view filter becomes the parent; for a map view the map view itself
// is the object key and there is no parent.
TEST_F(OfflineSharedTest, DownloadJobsAreKeyedByTheirViewOrMapView)
{
    // The type of a context comes from a hook, replaced here by a fixed mapping: "MapViewData"
    // gives MapView and every other context gives Asset. The former hook is put back at the end.
    const auto previous = setContextObjectType([](const std::string &context) {
        return context == "MapViewData" ? miravolt_api::ObjectType_MapView : miravolt_api::ObjectType_Asset;
    });
    miravolt_api::JobState job;
    // Points into `job`, so the changes made through it further down alter the same job before the
    // second key is built.
    auto *command = job.mutable_creation_details()->mutable_download_offline_data_command();
    command->set_context("Assets");
    command->set_viewfilterid(7);
    const meta::RecordKey filterKey = createRecordKeyFromJobState(job);
    EXPECT_EQ(filterKey.type(), meta::RecordType::Command);
    EXPECT_EQ(filterKey.objectKey().objecttype(), miravolt_api::ObjectType_Asset);
    // The object key of a list download holds text, not an id; the view is told apart by its
    // filter, which sits in the parent key.
    EXPECT_EQ(filterKey.objectKey().stringvalue(), "[]");
    EXPECT_FALSE(filterKey.objectKey2());
    ASSERT_TRUE(filterKey.parentObjectKey());
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*filterKey.parentObjectKey(),
                                                                   key(miravolt_api::ObjectType_Filter, 7)));
    EXPECT_EQ(filterKey.typeParameter(), "offline_data_download");

    command->set_context("MapViewData");
    // The view filter id 7 from the first half is still set. The key must follow the map view id 4
    // all the same, and the filter must not turn up as a parent.
    command->mutable_findquery()->set_mapviewid(4);
    const meta::RecordKey mapKey = createRecordKeyFromJobState(job);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(mapKey.objectKey(), key(miravolt_api::ObjectType_MapView, 4)));
    EXPECT_FALSE(mapKey.parentObjectKey());
    setContextObjectType(previous);
}

// Tile stores held in memory; the first listings can be made to fail.
class FakeTileStores final : public TileCacheStores {
public:
    // What the offline base layer asks of a store: how many tiles it has, and the metadata written
    // when it was downloaded.
    struct Store {
        std::int64_t tiles = 0;
        std::map<std::string, std::string> metadata;
    };
    std::map<std::string, Store> stores;
    // Counts down with each listing that fails, so 1 means that the first call throws and the next
    // one succeeds.
    int failingListings = 0;
    bool failInitialise = false;
    int initialised = 0;

    QCoro::Task<std::vector<std::string>> storeNames() override
    {
        // Throws before the names are gathered, which the caller sees when it awaits the task.
        // This stands for stores that have not been set up yet.
        if (failingListings > 0) {
            --failingListings;
            throw std::runtime_error("not set up");
        }
        std::vector<std::string> names;
        for (const auto &entry : stores)
            names.push_back(entry.first);
        co_return names;
    }
    // Uses `at`, so asking for a store that does not exist throws instead of quietly adding an
    // empty one. The same holds for the metadata.
    QCoro::Task<std::int64_t> tileCount(std::string store) override { co_return stores.at(store).tiles; }
    QCoro::Task<std::map<std::string, std::string>> metadata(std::string store) override
    {
        co_return stores.at(store).metadata;
    }
    QCoro::Task<void> initialise() override
    {
        // Counted before the possible failure, so failed attempts are included in the number the
        // test checks.
        ++initialised;
        if (failInitialise)
            throw std::runtime_error("disk full");
        co_return;
    }
    // Not used by the offline base layer.
    QCoro::Task<void> createStore(std::string) override { co_return; }
    QCoro::Task<void> setMetadata(std::string, std::map<std::string, std::string>) override { co_return; }
    QCoro::Task<void> deleteStore(std::string) override { co_return; }
    QCoro::Task<void> resetStore(std::string) override { co_return; }
    QCoro::Task<std::optional<StoredTile>> readTile(std::string, int, int, int) override { co_return std::nullopt; }
    QCoro::Task<void> writeTiles(std::string, std::vector<TileWrite>, std::int64_t) override { co_return; }
    QCoro::Task<std::vector<StoredTileTime>> tileTimes(std::string, int, int, int, int, int) override { co_return {}; }
};

// A constant package source, so the user agent package name of the built layer can be compared
// with a known value.
class FixedPackageInfo final : public api::PackageInfoSource {
public:
    api::PackageInfo load() const override { return {.appName = "Miravolt", .packageName = "com.example.miravolt"}; }
};

// Walks through the states a tile store can be in. No store or no tiles gives no layer; tiles
// without metadata, or from another address, give the current layer unchanged; matching metadata
// gives a layer with a cache. The same `source` and `tiles` are changed step by step, so the order
// of the blocks matters.
TEST_F(OfflineSharedTest, TheOfflineBaseLayerReadsTheTilesOfTheCurrentLayer)
{
    FakeTileStores tiles;
    const auto previousStores = setTileCacheStores(&tiles);
    FixedPackageInfo package;
    api::PackageInfoSource::install(&package);
    MapBaseLayerDataSource source;
    // Also the name under which the layer's tile store is looked up.
    source.currentLayerId = "streets";
    source.currentLayer.urlTemplate = "https://{s}.tiles.example/{z}/{x}/{y}.png";
    // Two options, so that the cached layer can show which it keeps: `accessKey` is carried over
    // and `style` is not.
    source.currentLayer.additionalOptions = {{"accessKey", "k1"}, {"style", "dark"}};
    source.currentLayer.maxZoom = 19;
    source.currentLayer.minZoom = 2;
    source.currentLayer.subdomains = {"a", "b"};
    // Metadata is text throughout. The numbers are parsed when the layer is built: "30" becomes 30
    // days and "5000" a length of 5000. The source address has to equal the layer's template for
    // the store to be used.
    const std::map<std::string, std::string> downloaded{{"sourceURL", source.currentLayer.urlTemplate},
                                                        {"behaviour", "cacheOnly"},
                                                        {"validDuration", "30"},
                                                        {"maxLength", "5000"}};
    // Starts from an empty list on each call, so every result shows only what that one build
    // added.
    const auto build = [&] {
        std::vector<MapTileLayer> layers;
        runTask(buildOfflineMapTileLayers(source, layers));
        return layers;
    };

    EXPECT_TRUE(build().empty()) << "no store of the layer";
    // The metadata is complete here; the tile count of 0 alone rules the store out.
    tiles.stores["streets"] = {0, downloaded};
    EXPECT_TRUE(build().empty()) << "a store without tiles";
    // Ten tiles but no metadata, so there is no source address to match and the result is the
    // current layer as it stands, without a cache.
    tiles.stores["streets"] = {10, {}};
    EXPECT_EQ(build(), std::vector<MapTileLayer>{source.currentLayer}) << "no metadata";
    auto moved = downloaded;
    moved["sourceURL"] = "https://old.example/{z}/{x}/{y}.png";
    tiles.stores["streets"] = {10, moved};
    EXPECT_EQ(build(), std::vector<MapTileLayer>{source.currentLayer}) << "tiles of another address";

    tiles.stores["streets"] = {10, downloaded};
    // The first listing throws, the builder initialises the stores once and the second listing
    // succeeds. The earlier builds listed without failing, so the count goes from 0 to exactly 1.
    tiles.failingListings = 1;
    const auto layers = build();
    EXPECT_EQ(tiles.initialised, 1) << "a failed listing sets the stores up and lists again";
    ASSERT_EQ(layers.size(), 1u);
    const MapTileLayer &layer = layers[0];
    EXPECT_EQ(layer.urlTemplate, source.currentLayer.urlTemplate);
    EXPECT_EQ(layer.additionalOptions, (std::map<std::string, std::string>{{"accessKey", "k1"}}));
    // Has to hold before the cache fields below are read through it.
    ASSERT_TRUE(layer.cache);
    EXPECT_EQ(layer.cache->storeName, "streets");
    EXPECT_EQ(layer.cache->behaviour, MapTileLayer::CacheBehaviour::CacheOnly);
    EXPECT_EQ(layer.cache->validDuration, std::chrono::days(30));
    EXPECT_EQ(layer.cache->maxLength, 5000);
    EXPECT_EQ(layer.maxZoom, 19);
    EXPECT_EQ(layer.minZoom, 2);
    EXPECT_EQ(layer.subdomains, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(layer.userAgentPackageName, "com.example.miravolt");
    EXPECT_EQ(layer.panBuffer, 3);

    // Same store with the other behaviour and a duration of 0, to show that both values come from
    // the metadata and that zero is kept as zero days.
    auto onlineFirst = downloaded;
    onlineFirst["behaviour"] = "onlineFirst";
    onlineFirst["validDuration"] = "0";
    tiles.stores["streets"] = {10, onlineFirst};
    // With no options in the source, the built layer still has an `accessKey` entry.
    source.currentLayer.additionalOptions.clear();
    const auto second = build();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].cache->behaviour, MapTileLayer::CacheBehaviour::OnlineFirst);
    EXPECT_EQ(second[0].cache->validDuration, std::chrono::days(0));
    EXPECT_EQ(second[0].additionalOptions, (std::map<std::string, std::string>{{"accessKey", ""}}));

    // A failing set-up is reported, not raised.
    tiles.failInitialise = true;
    // The set-up throws inside the task, but initTileCacheStore must not pass that on. The count
    // rises from 1 to 2, which proves that the attempt was made.
    EXPECT_NO_THROW(runTask(initTileCacheStore()));
    EXPECT_EQ(tiles.initialised, 2);

    // Both hooks hold pointers to locals of this test, so they have to be replaced before it ends.
    api::PackageInfoSource::install(nullptr);
    setTileCacheStores(previousStores);
}

// An entity's own place or style is used only when its deciding field is set: the latitude for
// coordinates, the style type for a map style. Otherwise the parent's is returned.
TEST_F(OfflineSharedTest, PlaceAndStyleFallBackToTheParents)
{
    miravolt_api::ActionEntity action;
    action.mutable_record()->mutable_parentlocationcoordinates()->mutable_value()->set_latitude(-36);
    // Only a longitude is set, so the entity has its own coordinates message but not a usable one.
    // The parent's latitude of -36 must still be returned.
    action.mutable_record()->mutable_locationcoordinates()->mutable_value()->set_longitude(174);
    EXPECT_EQ(getLocationCoordinates(action).value().latitude(), -36) << "own coordinates without a latitude";
    action.mutable_record()->mutable_locationcoordinates()->mutable_value()->set_latitude(-37);
    EXPECT_EQ(getLocationCoordinates(action).value().latitude(), -37);
    action.mutable_parentmapstyle()->set_styletype("parent");
    // Creates the entity's own style without a type. The message being present is not enough, so
    // the parent's style still applies until a type is set.
    action.mutable_mapstyle();
    EXPECT_EQ(getParentMapStyle(action).styletype(), "parent");
    action.mutable_mapstyle()->set_styletype("own");
    EXPECT_EQ(getParentMapStyle(action).styletype(), "own");

    miravolt_api::DefectEntity defect;
    defect.mutable_record()->mutable_parentlocationcoordinates()->mutable_value()->set_latitude(-36);
    EXPECT_EQ(getLocationCoordinates(defect).value().latitude(), -36);
    // Zero is a real latitude, on the equator. The choice has to depend on the field being set and
    // not on its value, or this defect would be moved to its parent's -36.
    defect.mutable_record()->mutable_locationcoordinates()->mutable_value()->set_latitude(0);
    EXPECT_EQ(getLocationCoordinates(defect).value().latitude(), 0) << "a latitude of 0 is set";
    defect.mutable_parentmapstyle()->set_styletype("parent");
    EXPECT_EQ(getParentMapStyle(defect).styletype(), "parent");
}

// The stored network status changes, and its signal is emitted, only when a check gives a
// different answer from the one held.
TEST_F(OfflineSharedTest, TheNetworkCheckFollowsTheConnectivityService)
{
    testing_support::FakeConnectivityService connectivity({"wifi"});
    api::ScopedNetworkStatus network(connectivity);
    int changes = 0;
    // Counts the signals, to tell a check that confirms the status from one that changes it.
    QObject::connect(&network.store(), &api::NetworkStatus::networkAvailableChanged, [&](bool) { ++changes; });
    runTask(checkNetworkForClient());
    EXPECT_TRUE(network.store().networkAvailable());
    // The first check finds "wifi" and the network is available as before, so nothing is
    // announced.
    EXPECT_EQ(changes, 0);
    // The fake now reports "none", so the next check turns the status to unavailable and the count
    // goes from 0 to 1.
    connectivity.setCurrent({"none"});
    runTask(checkNetworkForClient());
    EXPECT_FALSE(network.store().networkAvailable());
    EXPECT_EQ(changes, 1);
}

} // namespace
