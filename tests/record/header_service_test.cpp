// The header service: the look-up order, the collection's list semantics, loads through the
// future-value store online and offline, fetchHeader, the classifying header of a record, and
// the collection emptied with the session cache.
#include "record/header_service.h"

#include "meta/future/clear_session_cache.h"
#include "record/hierarchy_node_lookup.h"
#include "api/signin/current_api_client.h"

#include "fake_offline_data.h"
#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <gtest/gtest.h>

namespace {

using namespace record_testing;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_ActionCategory;
using miravolt_api::ObjectType_Asset;
using miravolt_api::ObjectType_AssetType;
using record::HeaderService;
using record::headerCollection;
using testing_support::runTask;

// The one request path that a header load is expected to send.
const std::string getObjectHeaders = "/miravolt_api.ViewService/GetObjectHeaders";

// Packs headers into the server's reply message; an empty list makes a successful reply that
// carries no headers.
miravolt_api::FindObjectHeadersResult headers(std::vector<miravolt_api::ObjectHeader> list)
{
    miravolt_api::FindObjectHeadersResult result;
    for (auto &one : list)
        *result.add_headers() = one;
    return result;
}

// Wraps each test in a cleared header collection and, afterwards, an empty hierarchy look-up. Both
// are shared by the whole process, so leftovers would let a later test find headers it did not
// load.
class HeaderServiceTest : public RecordServiceTest {
protected:
    HeaderServiceTest() { headerCollection().clear(); }
    ~HeaderServiceTest() override
    {
        headerCollection().clear();
        // The look-up installed by a test is replaced by an empty one rather than by whatever was
        // there before.
        record::installHierarchyNodeLookup({});
    }

    // Reads through getHeader alone, which sends no request, so "(none)" means that none of the
    // local sources knows the key.
    std::string nameOf(const miravolt_api::ObjectKey &objectKey)
    {
        const auto found = HeaderService::getHeader(objectKey);
        return found ? found->objectname() : "(none)";
    }

    // Takes the client that is current at construction. The base fixture's constructor has already
    // run by then, so the order of base and member matters.
    HeaderService service{api::currentApiClient()};
};

TEST_F(HeaderServiceTest, LooksUpTheAdHocActionThenTheHierarchiesThenTheCollection)
{
    EXPECT_EQ(nameOf(record::adHocObjectKey()), "<none>");
    EXPECT_EQ(record::adHocObjectKey().objecttype(), ObjectType_Action);
    EXPECT_EQ(record::adHocObjectKey().int32value(), -1);

    // Asset 3 is known to both sources and Asset 4 just to the collection, so the names show which
    // source wins and that a miss in the hierarchies falls through.
    headerCollection().put(header(ObjectType_Asset, 3, "From the collection"));
    headerCollection().put(header(ObjectType_Asset, 4, "Only collected"));
    record::installHierarchyNodeLookup([](const miravolt_api::ObjectKey &objectKey) {
        return objectKey.int32value() == 3 ? std::optional(header(ObjectType_Asset, 3, "From the hierarchy"))
                                           : std::nullopt;
    });
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 3)), "From the hierarchy");
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 4)), "Only collected");
    // Id 4 is collected, but as an Asset; the type is part of the key, so an AssetType with the
    // same id is not found.
    EXPECT_EQ(nameOf(key(ObjectType_AssetType, 4)), "(none)");
}

// The third put has the key of the first. The new header takes the first position, giving "one
// again", "two", rather than moving to the end or adding a third entry.
TEST_F(HeaderServiceTest, APutOfAnEqualKeyReplacesInPlace)
{
    auto &collection = headerCollection();
    collection.put(header(ObjectType_Asset, 1, "one"));
    collection.put(header(ObjectType_Asset, 2, "two"));
    collection.put(header(ObjectType_Asset, 1, "one again"));
    std::vector<std::string> names;
    for (const auto &one : collection.headersOfType(ObjectType_Asset))
        names.push_back(one.objectname());
    EXPECT_EQ(names, (std::vector<std::string>{"one again", "two"}));
    // A key that differs only in a member set to its default is another key.
    miravolt_api::ObjectKey bare;
    bare.set_objecttype(ObjectType_Asset);
    EXPECT_FALSE(collection.get(bare));
}

TEST_F(HeaderServiceTest, LoadsTheHeadersOfAKeyIntoTheCollection)
{
    // Making the value sends nothing yet. The reply is queued further down, and a single request
    // is counted even though load is called twice.
    const auto value = service.load(key(ObjectType_Asset, 12));
    EXPECT_EQ(value.key(), "Headers(Asset(12))");
    // A loaded value counts as fresh for ten minutes; asking with reload sets the age to zero, so
    // an earlier load is not good enough.
    EXPECT_EQ(value.maxAge(), std::chrono::seconds(600));
    EXPECT_EQ(value.persistValue(), meta::PersistValue::InMemory);
    EXPECT_EQ(service.load(key(ObjectType_Asset, 12), {.reload = true}).maxAge(), meta::Duration::zero());

    reply(headers({header(ObjectType_Asset, 12, "Pump 12")}));
    const auto state = runTask(value.stateWithValue());
    ASSERT_EQ(state->status(), meta::FutureValueStatus::ok);
    EXPECT_EQ(paths(), std::vector<std::string>{getObjectHeaders});
    const auto sent = request<miravolt_api::GetObjectHeadersQuery>(0);
    ASSERT_EQ(sent.objectkeys_size(), 1);
    EXPECT_EQ(sent.objectkeys(0).int32value(), 12);
    // The optional flag is left unset in the query, which differs from sending it as false.
    EXPECT_FALSE(sent.has_x_includerelatedcontexts());
    // The load's effect on the collection is what matters here: getHeader now finds the name
    // without a further request.
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 12)), "Pump 12");
}

// Covers two kinds of failure: a successful reply without headers, which turns into a not_found
// error naming the type, and an error from the server, whose message is passed on.
TEST_F(HeaderServiceTest, FailedLoadsLeaveTheCollectionAsItWas)
{
    headerCollection().put(header(ObjectType_Asset, 12, "Kept"));
    reply(headers({}));
    const auto root = runTask(service.load(key(ObjectType_Asset, 0)).stateWithValue());
    ASSERT_TRUE(root->failure());
    EXPECT_EQ(client_testing::describe(root->failure()), "Err not_found No Assets available");

    // Key 12 is the one already collected, so this shows that a failed load neither removes nor
    // blanks the earlier header.
    fail(api::StatusCode::Internal, QStringLiteral("database down"));
    const auto failed = runTask(service.load(key(ObjectType_Asset, 12)).stateWithValue());
    ASSERT_TRUE(failed->failure());
    EXPECT_EQ(failed->failure()->message(), "database down");
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 12)), "Kept");
}

// The local copy does not replace the request: offline, the stored header is collected first, then
// the server is asked once. The load itself ends in failure, yet the name can be read.
TEST_F(HeaderServiceTest, OfflineTheLocalHeaderIsCollectedBeforeTheServerIsAsked)
{
    FakeOfflineData local;
    local.headers.push_back(header(ObjectType_Asset, 12, "Local pump"));
    offline = true;
    fail(api::StatusCode::Internal, QStringLiteral("no server"));
    const auto state = runTask(service.load(key(ObjectType_Asset, 12)).stateWithValue());
    EXPECT_TRUE(state->failure());
    EXPECT_EQ(paths().size(), 1u);
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 12)), "Local pump");
}

TEST_F(HeaderServiceTest, FetchHeader)
{
    // Id 0 is answered with no header at once, without a request.
    EXPECT_FALSE(runTask(record::fetchHeader(ObjectType_Asset, 0)));
    EXPECT_TRUE(paths().empty());

    reply(headers({header(ObjectType_Asset, 3, "Inlet Pump 1")}));
    const auto first = runTask(record::fetchHeader(ObjectType_Asset, 3));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectname(), "Inlet Pump 1");
    // A fresh cached load is used; `reload` loads again.
    EXPECT_EQ(runTask(record::fetchHeader(ObjectType_Asset, 3))->objectname(), "Inlet Pump 1");
    // Still one request: the second fetch was served from the cached load.
    EXPECT_EQ(paths().size(), 1u);
    reply(headers({header(ObjectType_Asset, 3, "Renamed pump")}));
    EXPECT_EQ(runTask(record::fetchHeader(ObjectType_Asset, 3, true))->objectname(), "Renamed pump");
    EXPECT_EQ(paths().size(), 2u);
    // After a failed reload the value of the earlier load answers.
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_EQ(runTask(record::fetchHeader(ObjectType_Asset, 3, true))->objectname(), "Renamed pump");

    // From here on the offline store holds Asset 5, an id that was not loaded before, so the name
    // can come from nowhere else.
    FakeOfflineData local;
    local.headers.push_back(header(ObjectType_Asset, 5, "Offline valve"));
    offline = true;
    EXPECT_EQ(runTask(record::fetchHeader(ObjectType_Asset, 5))->objectname(), "Offline valve");
    // The third request is the failed reload: one first load, one reload, one failed reload. The
    // offline fetch added none, unlike service.load, which asks the server even when offline.
    EXPECT_EQ(paths().size(), 3u);
}

// The record's type decides which field is read and which type the id then stands for: CategoryID
// of an Action gives an ActionCategory, TypeID of an Asset an AssetType, and StdInspectionID of an
// AssetInspection a StandardInspection. The value may be a plain integer or a whole key.
TEST_F(HeaderServiceTest, TheClassifyingHeaderOfARecord)
{
    headerCollection().put(header(ObjectType_ActionCategory, 7, "Inspection"));
    headerCollection().put(header(ObjectType_AssetType, 3, "Pump"));
    headerCollection().put(header(miravolt_api::ObjectType_StandardInspection, 4, "Annual check"));
    struct Case {
        const char *name;
        meta::Record record;
        std::string expected;
    };
    const miravolt_api::ObjectKey inspection = key(miravolt_api::ObjectType_AssetInspection, 9);
    // The Defect case carries CategoryID 7, the same value that names "Inspection" for an Action,
    // to show that the field alone does not count.
    const std::vector<Case> cases{
        {"action category", loadedRecord(key(ObjectType_Action, 1), {{"CategoryID", integer(7)}}), "Inspection"},
        {"asset type as a key", loadedRecord(key(ObjectType_Asset, 1), {{"TypeID", keyValue(key(ObjectType_AssetType, 3))}}),
         "Pump"},
        {"standard inspection", loadedRecord(inspection, {{"StdInspectionID", integer(4)}}), "Annual check"},
        {"other type", loadedRecord(key(miravolt_api::ObjectType_Defect, 1), {{"CategoryID", integer(7)}}), "(none)"},
        {"value missing", loadedRecord(key(ObjectType_Asset, 1), {{"AssetDescription", text("x")}}), "(none)"},
        {"not loaded", meta::Record::empty(meta::RecordKey(meta::RecordType::Object, key(ObjectType_Asset, 1))),
         "(none)"},
    };
    // Every header asked for is answered from the fresh loads below.
    for (int i = 0; i < 3; ++i)
        reply(headers({}));
    // The three replies fit the first three cases, which are the ones with a classifying id. They
    // carry no headers, so the expected names are those put into the collection above.
    for (const Case &c : cases) {
        const auto found = runTask(record::setHeaderForRecordController(c.record));
        EXPECT_EQ(found ? found->objectname() : "(none)", c.expected) << c.name;
    }
}

TEST_F(HeaderServiceTest, ClearingTheSessionCacheEmptiesTheCollection)
{
    headerCollection().put(header(ObjectType_Asset, 12, "Other database's pump"));
    // The dispatch is awaited to its end, so the emptying has happened before the name is read.
    runTask([]() -> QCoro::Task<void> { co_await meta::clearSessionCache.dispatch(); }());
    EXPECT_EQ(nameOf(key(ObjectType_Asset, 12)), "(none)");
}

} // namespace
