// Object loading: the dispatch table against a recording channel, the messages new objects
// start from, the offline copy first while offline, documents, and the empty messages and
// forms of the object types.
#include "record/object_record_service.h"

#include "meta/metadata/metadata_registry.h"
#include "meta/values/date_format.h"
#include "record/extension_configurations.h"

#include "fake_offline_data.h"
#include "record_test_support.h"
#include "support/fake_clock.h"

#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "wire/forms/numbered_json.h"

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::ObjectRecordService;
using MessagePtr = ObjectRecordService::MessagePtr;
using testing_support::runTask;

// Drives the object record service through one fetch call per case and checks where the answer
// came from: the recording channel, a message made locally, the prepared source, or the offline
// copy. Object keys choose the route by type and by whether they carry a number, a text or no id.
// The connected tests queue a reply before each fetch that should reach the server, and the others
// end by checking that no path was recorded. The offline flag, the local data and the extension
// configurations are shared state that a test sets before it fetches.
ObjectKey idKey(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// Builds a key that is identified by text, for types whose key holds two parts such as "4,17", and
// for several selected objects such as "[4, 7]".
ObjectKey textKey(ObjectType type, std::string value)
{
    ObjectKey key;
    key.set_objecttype(type);
    key.set_stringvalue(std::move(value));
    return key;
}

// A key with a type and no id, which is how a new object is asked for.
ObjectKey newKey(ObjectType type)
{
    return meta::objectKeyFor(type);
}

class ObjectRecordServiceTest : public RecordServiceTest {
protected:
    // The source is the message a caller has prepared for a new object. The default null means
    // that none was prepared.
    meta::Result<MessagePtr> fetch(const ObjectKey &key, MessagePtr source = nullptr)
    {
        return runTask(ObjectRecordService::fetchObject(key, std::move(source)));
    }

    // "Asset" style: the message's type name, or the failure's description.
    std::string outcome(const meta::Result<MessagePtr> &result)
    {
        if (result.isFailure())
            return client_testing::describe(result.error());
        // A success can still hold a null message, so both the value and the pointer in it are
        // checked before the type name is read. "empty success" keeps that case apart from a real
        // message.
        return result.value() && *result.value() ? (*result.value())->GetDescriptor()->name() : "empty success";
    }

    // A message of zero bytes parses as the default instance of a protobuf type without required
    // fields, so one helper can answer the get calls of different types.
    void replyEmpty() { calls().queueReply({.messages = {QByteArray()}}); }
};

TEST_F(ObjectRecordServiceTest, OneGetCallPerType)
{
    // One case of the dispatch table. A row may leave checkRequest empty, and then its path alone
    // is compared.
    struct Row {
        ObjectKey key;
        std::string path;
        std::function<void(const QByteArray &)> checkRequest;
    };
    const auto int32Of = [](int expected) {
        // The expected number is captured by value, because the returned function is called long
        // after int32Of() has returned.
        return [expected](const QByteArray &bytes) {
            google::protobuf::Int32Value request;
            ASSERT_TRUE(request.ParseFromArray(bytes.constData(), int(bytes.size())));
            EXPECT_EQ(request.value(), expected);
        };
    };
    const auto empty = [](const QByteArray &bytes) { EXPECT_TRUE(bytes.isEmpty()); };
    const ObjectKey user = idKey(ObjectType_User, 5);
    // Two rows show how odd keys are sent. The hierarchy id -1 goes out unchanged, and the log
    // book has a text key, so the number in its request is 0.
    const std::vector<Row> rows{
        {idKey(ObjectType_Asset, 12), "/miravolt_api.AssetService/GetAsset", int32Of(12)},
        {textKey(ObjectType_DefectHistory, "4,17"), "/miravolt_api.DefectService/XGetDefectHistory",
         [](const QByteArray &bytes) {
             google::protobuf::StringValue request;
             request.ParseFromArray(bytes.constData(), int(bytes.size()));
             EXPECT_EQ(request.value(), "4,17");
         }},
        {textKey(ObjectType_ConditionHistory, "3/2024"), "/miravolt_api.AssetService/GetAssetConditionHistory", {}},
        {idKey(ObjectType_AttributeSet, 4), "/miravolt_api.KnowledgeBaseService/GetAttributeSetById",
         [](const QByteArray &bytes) {
             GetAttributeSetQuery request;
             request.ParseFromArray(bytes.constData(), int(bytes.size()));
             EXPECT_EQ(request.attributesetkey().int32value(), 4);
             // The attribute type sent is the type of the key itself, and the optional flag below
             // is left unset, not sent as false.
             EXPECT_EQ(request.attributetype(), ObjectType_AttributeSet);
             EXPECT_FALSE(request.has_includeunsetfields());
         }},
        {idKey(ObjectType_Hierarchy, -1), "/miravolt_api.UserHierarchyService/GetUserHierarchy", int32Of(-1)},
        {textKey(ObjectType_LogBook, "x"), "/miravolt_api.LogBookService/LoadLogBook", int32Of(0)},
        {textKey(ObjectType_Settings, "any"), "/miravolt_api.SystemService/GetSettings", empty},
        {user, "/miravolt_api.AccountService/GetUser",
         [user](const QByteArray &bytes) {
             GetUserQuery request;
             request.ParseFromArray(bytes.constData(), int(bytes.size()));
             // Protobuf messages have no equality operator, so the two keys are compared by their
             // serialized bytes.
             EXPECT_EQ(request.userobjectkey().SerializeAsString(), user.SerializeAsString());
             EXPECT_FALSE(request.has_username());
         }},
        {idKey(ObjectType_EmailMergeEditor, 1), "/miravolt_api.MailMergeTextService/GetAllEmailTemplates", empty},
        {idKey(ObjectType_ResourceE, 2), "/miravolt_api.ResourceService/GetResource", int32Of(2)},
        {idKey(ObjectType_Contractor, 2), "/miravolt_api.ContractorService/GetContractor", int32Of(2)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        replyEmpty();
        EXPECT_TRUE(fetch(rows[i].key).isSuccess()) << rows[i].path;
        // Calls add up over the loop, so row i must leave i + 1 of them. This catches a row that
        // makes no call or two, before index i is read.
        ASSERT_EQ(calls().calls().size(), i + 1);
        EXPECT_EQ(paths()[i], rows[i].path);
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (rows[i].checkRequest)
            rows[i].checkRequest(calls().calls()[i].requests.at(0));
    }

    // The method name depends on the connected version. The same key that used
    // GetAssetConditionHistory in the table now goes to the name with an X in front.
    connect("4.3.9");
    replyEmpty();
    fetch(textKey(ObjectType_ConditionHistory, "3/2024"));
    EXPECT_EQ(paths().back(), "/miravolt_api.AssetService/XGetAssetConditionHistory");
}

TEST_F(ObjectRecordServiceTest, TheAnswerIsTheResponseAndNothingIsCached)
{
    AssetEntity asset;
    asset.set_assetid(3);
    // Two equal replies are queued because both fetches are expected to use one.
    reply(asset);
    reply(asset);
    const auto first = fetch(idKey(ObjectType_Asset, 3));
    fetch(idKey(ObjectType_Asset, 3));
    // The first star opens the result, the second the message pointer. A dynamic_cast to a
    // reference throws if the type is wrong, which fails the test.
    EXPECT_EQ(dynamic_cast<const AssetEntity &>(**first.value()).assetid(), 3);
    EXPECT_EQ(paths().size(), 2u);
}

TEST_F(ObjectRecordServiceTest, Failures)
{
    // An asset id of 0 counts as new, and without a source there is nothing to start from.
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_Asset, 0))), "Err unimplemented fetchObject for Asset(0) is not implemented");
    // Users are fetched by number, so a text key ends as not found before a request is made.
    EXPECT_EQ(outcome(fetch(textKey(ObjectType_User, "ann"))), "Err not_found Record not found for User(ann)");
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_FleetForecast, 1))),
              "Err unimplemented fetchObject for FleetForecast(1) is not implemented");
    // Checked before the next failure is queued, so it covers the three cases above: they were
    // decided without the server.
    EXPECT_TRUE(paths().empty());
    fail(api::StatusCode::NotFound, QStringLiteral("asset with id '99' not found"));
    const auto missing = fetch(idKey(ObjectType_Asset, 99));
    ASSERT_TRUE(missing.isFailure());
    // The server's own text is kept as it is, and the status still lets notFound() recognise the
    // error.
    EXPECT_EQ(missing.error()->message(), "asset with id '99' not found");
    EXPECT_TRUE(meta::notFound(*missing.error()));
}

TEST_F(ObjectRecordServiceTest, NewObjectsStartWithoutACall)
{
    const auto asset = std::make_shared<const AssetEntity>();
    // Compares addresses: a new asset is the given source itself, not a copy of it.
    EXPECT_EQ(fetch(newKey(ObjectType_Asset), asset).value()->get(), asset.get());
    EXPECT_EQ(outcome(fetch(newKey(ObjectType_Asset))).substr(0, 17), "Err unimplemented");
    // A source of another message type is treated like a missing one.
    EXPECT_EQ(outcome(fetch(newKey(ObjectType_Asset), std::make_shared<const ActionEntity>())).substr(0, 17),
              "Err unimplemented");
    const auto request = fetch(newKey(ObjectType_Request), std::make_shared<const RequestEntity>());
    EXPECT_EQ(outcome(request), "RequestEntity");
    // The source had no record set, yet the answer has one, so a request is completed and not just
    // handed back like an asset.
    EXPECT_TRUE(dynamic_cast<const RequestEntity &>(**request.value()).has_record());
    // These types need no source. Each starts from a message made by the service with its record
    // already present.
    for (ObjectType type : {ObjectType_Contractor, ObjectType_ActionCategory, ObjectType_Location,
                            ObjectType_OrganisationUnit, ObjectType_Function, ObjectType_User, ObjectType_Group}) {
        const auto started = fetch(newKey(type));
        ASSERT_TRUE(started.isSuccess()) << type;
        // The types share no common accessor for the record, so the field is looked up by name
        // through reflection.
        const auto *recordField = (*started.value())->GetDescriptor()->FindFieldByName("Record");
        // HasField() needs a real field descriptor, so a missing field has to stop the test here.
        ASSERT_TRUE(recordField) << type;
        EXPECT_TRUE((*started.value())->GetReflection()->HasField(**started.value(), recordField)) << type;
    }
    EXPECT_EQ(outcome(fetch(newKey(ObjectType_MapView))), "MapViewRecord");
    for (ObjectType type : {ObjectType_Resource, ObjectType_ResourceL, ObjectType_ResourceE, ObjectType_ResourceM,
                            ObjectType_ResourceC})
        EXPECT_EQ(outcome(fetch(idKey(type, 0))), "ResourceEntity");
    EXPECT_TRUE(paths().empty());
}

TEST_F(ObjectRecordServiceTest, FinancialUtilitiesAndExtensionsWithoutACall)
{
    // The clock is held still, so the dates the service fills in can be compared exactly with the
    // same moment.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC));
    const auto nowSeconds = meta::dateTimeToTimestamp(clock.now()).seconds();
    // The date is filled in whether the key has an id (1 here), no id (batch valuation) or the id
    // 0 (post transactions).
    const auto expiry = fetch(idKey(ObjectType_ExpiryDateCalculator, 1));
    EXPECT_EQ(dynamic_cast<const ExpiryDateRecalculationProcessParameters &>(**expiry.value()).transactiondate().seconds(),
              nowSeconds);
    EXPECT_EQ(dynamic_cast<const RevaluationProcessParameters &>(**fetch(newKey(ObjectType_BatchValuation)).value())
                  .valuationdate()
                  .seconds(),
              nowSeconds);
    EXPECT_EQ(dynamic_cast<const PostTransactionsProcessParametersMarkAsPosting &>(
                  **fetch(idKey(ObjectType_PostTransactions, 0)).value())
                  .postdate()
                  .seconds(),
              nowSeconds);
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_BatchRollBack, 0))), "BatchRollbackProcessParameters");
    const auto given = std::make_shared<const IndexationUpdateProcessParameters>();
    // A prepared source takes precedence over a message made by the service, and the same pointer
    // comes back.
    EXPECT_EQ(fetch(idKey(ObjectType_BatchIndexation, 0), given).value()->get(), given.get());

    GetExtensionConfigurationsResult held;
    // One extension is enough to tell the held configurations from an empty default, which would
    // have size 0.
    held.mutable_getextensionconfigurations()->add_extensions();
    record::extensionConfigurations().setResult(held);
    const auto extensions = fetch(idKey(ObjectType_ExtensionConfiguration, 1));
    EXPECT_EQ(dynamic_cast<const GetExtensionConfigurationsResult &>(**extensions.value())
                  .getextensionconfigurations()
                  .extensions_size(),
              1);
    // The configurations are shared by the process, so they are emptied again for the tests that
    // follow.
    record::extensionConfigurations().setResult({});
    EXPECT_TRUE(paths().empty());
}

TEST_F(ObjectRecordServiceTest, MultipleSelections)
{
    const ObjectKey selection = textKey(ObjectType_Asset, "[4, 7]");
    // "Empty" is the name of the protobuf message type, not the "empty success" text of outcome().
    // While connected, a selection of several objects gets a message without content.
    EXPECT_EQ(outcome(fetch(selection)), "Empty");
    offline = true;
    // The same key has no offline answer, and it is not sent to the server either.
    EXPECT_EQ(outcome(fetch(selection)), "Err unimplemented fetchObject for Asset([4, 7]) is not implemented");
    EXPECT_TRUE(paths().empty());
}

TEST_F(ObjectRecordServiceTest, OfflineTheOfflineCopyAnswersFirst)
{
    FakeOfflineData local;
    offline = true;
    AssetEntity stored;
    stored.set_assetid(12);
    stored.mutable_record()->set_assetdescription("Stored pump");
    // Details are stored under the type and id as text, so this entry answers for asset 12 alone.
    local.details["Asset(12)"] = wire::toNumberedJson(stored);
    ContractorEntity brightline;
    brightline.set_contractorid(2);
    local.contractors[2] = brightline;

    const auto asset = fetch(idKey(ObjectType_Asset, 12));
    EXPECT_EQ(dynamic_cast<const AssetEntity &>(**asset.value()).record().assetdescription(), "Stored pump");
    const auto action = fetch(idKey(ObjectType_Action, 5));
    // Action 5 is not stored, and the answer is still a message with a record. Unlike an asset, a
    // missing action does not lead to a request.
    EXPECT_TRUE(dynamic_cast<const ActionEntity &>(**action.value()).has_record());
    // An asset type offline is a success with a null message, so callers have to check the pointer
    // as well as the result.
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_AssetType, 3))), "empty success");
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_Settings, 0))), "SettingsRecord");
    EXPECT_EQ(dynamic_cast<const ContractorEntity &>(**fetch(idKey(ObjectType_Contractor, 2)).value()).contractorid(), 2);
    // The contractor list is stored but has no number 9, so the answer is a blank contractor with
    // id 0. A list that is not stored at all goes to the server instead, as the end of this test
    // shows.
    EXPECT_EQ(dynamic_cast<const ContractorEntity &>(**fetch(idKey(ObjectType_Contractor, 9)).value()).contractorid(), 0);
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_AssetInspection, 4))), "AssetInspectionEntity");
    const auto newInspection = std::make_shared<const AssetInspectionEntity>();
    // For a new inspection the prepared source is returned unchanged, while the existing one above
    // gets a message without a source.
    EXPECT_EQ(fetch(newKey(ObjectType_AssetInspection), newInspection).value()->get(), newInspection.get());
    // An existing map view cannot be read offline, but a new one can be started, as the next line
    // shows.
    EXPECT_EQ(outcome(fetch(idKey(ObjectType_MapView, 4))).substr(0, 17), "Err unimplemented");
    EXPECT_EQ(outcome(fetch(newKey(ObjectType_MapView))), "MapViewRecord");
    for (ObjectType type : {ObjectType_StandardAction, ObjectType_LogBook, ObjectType_User})
        EXPECT_EQ(outcome(fetch(idKey(type, 4))),
                  "Err unimplemented fetchObject for " + meta::objectKeyString(idKey(type, 4)) + " is not implemented");
    // Nothing has been sent so far, so the paths compared at the end come from the four fetches
    // below.
    EXPECT_TRUE(paths().empty());

    // Nothing stored: assets, defects, requests and unlisted contractors go to the server.
    for (const ObjectKey &key : {idKey(ObjectType_Asset, 13), idKey(ObjectType_Defect, 1), idKey(ObjectType_Request, 1)}) {
        // Being offline does not stop these fetches: when the local copy has nothing, the call is
        // still made and uses this reply.
        replyEmpty();
        EXPECT_TRUE(fetch(key).isSuccess());
    }
    // Contractor 2 is still in the map, but the list now counts as not stored, so the map is not
    // used.
    local.contractorListStored = false;
    replyEmpty();
    fetch(idKey(ObjectType_Contractor, 2));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/miravolt_api.AssetService/GetAsset",
                                                 "/miravolt_api.DefectService/GetDefect",
                                                 "/miravolt_api.RequestService/GetRequest",
                                                 "/miravolt_api.ContractorService/GetContractor"}));
}

TEST_F(ObjectRecordServiceTest, StoredDetailsThatDoNotReadFail)
{
    FakeOfflineData local;
    offline = true;
    local.details["Asset(12)"] = "not json";
    const auto broken = fetch(idKey(ObjectType_Asset, 12));
    ASSERT_TRUE(broken.isFailure());
    // rfind() with position 0 looks for the text at the very start, so 0 means "begins with". The
    // reason given by the parser follows the colon and is left open.
    EXPECT_EQ(client_testing::describe(broken.error()).rfind(
                  "Err failed_precondition could not read the offline copy of Asset(12): ", 0),
              0u)
        << client_testing::describe(broken.error());
    // A stored copy that cannot be read is an error of its own. The service does not go on to the
    // server as it does when nothing is stored.
    EXPECT_TRUE(paths().empty());
}

Document document(int id)
{
    Document out;
    out.set_documentid(id);
    return out;
}

TEST_F(ObjectRecordServiceTest, DocumentLists)
{
    GetDocumentsResult three;
    for (int id : {1, 2, 3})
        *three.add_documents() = document(id);
    reply(three);
    // Created before the fetch, so that the line with the number of documents is caught.
    meta::ConsoleCapture console;
    const auto online = runTask(ObjectRecordService::fetchDocumentList(idKey(ObjectType_Asset, 3)));
    EXPECT_EQ(online.value()->size(), 3u);
    EXPECT_TRUE(console.contains("found 3 documents"));
    const auto query = request<GetDocumentsQuery>(0);
    EXPECT_EQ(query.objectkey().int32value(), 3);
    // Sizes cannot be negative, so a sum of 0 proves that the three filter lists are empty.
    EXPECT_EQ(query.withdocumentids_size() + query.withuploadstatus_size() + query.withcreatetimes_size(), 0);
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_TRUE(runTask(ObjectRecordService::fetchDocumentList(idKey(ObjectType_Asset, 3))).isFailure());

    FakeOfflineData local;
    offline = true;
    GetDocumentsResult stored;
    *stored.add_documents() = document(1);
    *stored.add_documents() = document(2);
    // Documents added on this device are kept apart from those stored from the server, and both
    // are filed under the same key text.
    GetDocumentsResult added;
    *added.add_documents() = document(9);
    local.storedDocuments["Asset(3)"] = stored;
    local.addedDocuments["Asset(3)"] = added;
    const auto offlineList = runTask(ObjectRecordService::fetchDocumentList(idKey(ObjectType_Asset, 3)));
    std::vector<int> ids;
    for (const Document &d : *offlineList.value())
        ids.push_back(d.documentid());
    // The two lists are joined, stored documents first and added ones after them.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 9}));
    // An object found in neither list gives a success with an empty list, not an error.
    EXPECT_TRUE(runTask(ObjectRecordService::fetchDocumentList(idKey(ObjectType_Asset, 4))).value()->empty());
    // The two calls are the successful and the failed fetch made while connected. The offline part
    // added none.
    EXPECT_EQ(paths().size(), 2u);
}

TEST(ObjectRecordServiceForms, EmptyMessagesAndForms)
{
    const auto inspection = ObjectRecordService::getEmptyFetchObject(ObjectType_AssetInspection);
    // The empty inspection is filled one level deeper than the others: its record already holds an
    // inspection.
    EXPECT_TRUE(dynamic_cast<const AssetInspectionEntity &>(*inspection).record().has_inspection());
    EXPECT_TRUE(dynamic_cast<const AssetEntity &>(*ObjectRecordService::getEmptyFetchObject(ObjectType_Asset)).has_record());
    EXPECT_TRUE(dynamic_cast<const DefectEntity &>(*ObjectRecordService::getEmptyFetchObject(ObjectType_Defect)).has_record());
    EXPECT_TRUE(ObjectRecordService::getEmptyFetchObject(ObjectType_ExtensionConfiguration));
    // Types without an empty message give a null pointer, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(ObjectRecordService::getEmptyFetchObject(ObjectType_Request));

    std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
    // formMetadata() looks forms up in the installed registry, so this has to come first. The
    // empty messages above were made without it.
    meta::MetadataRegistry::setApplication(registry);
    EXPECT_EQ(ObjectRecordService::formMetadata(ObjectType_Asset).formId(), "asset_view");
    EXPECT_ANY_THROW(ObjectRecordService::formMetadata(ObjectType_Document));
    // The type does have a form id in the form registry, but that form is not in the shipped
    // metadata, so the lookup throws.
    EXPECT_ANY_THROW(ObjectRecordService::formMetadata(ObjectType_FleetForecast));
    // Leaves no registry behind for tests that expect to start without one.
    meta::MetadataRegistry::setApplication(nullptr);
}

} // namespace
