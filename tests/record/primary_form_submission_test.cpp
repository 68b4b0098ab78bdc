// The primary form submission: the call chosen by the object type, the identity of the types
// sent in place, and their side effects (headers dropped, action categories created,
// extension configurations reloaded).
#include "record/change_set_submission.h"
#include "record/extension_configurations.h"
#include "record/object_record_service.h"

#include "meta/future/future_value_store.h"
#include "meta/runtime/store.h"
#include "meta/values/extension_configuration_value.h"
#include "meta/values/integer_value.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/action_category.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <google/protobuf/util/time_util.h>

#include <gtest/gtest.h>

namespace {

using miravolt_api::ObjectType;
using record::ObjectRecordService;
using record_testing::text;

// Turns the raw bytes of a recorded request back into its message. The message type appears only
// in the return type, so a caller has to name it, as in
// parse<miravolt_api::AttributeSetChangeSet>(b).
template <typename Message>
Message parse(const QByteArray &bytes)
{
    Message message;
    message.ParseFromArray(bytes.constData(), int(bytes.size()));
    return message;
}

// Records the keys whose future values are cleared.
class ClearedFutures : public meta::StoreBase {
public:
    ClearedFutures()
    {
        // The handler captures this, so the object has to stay in place while it listens. keys is
        // initialised before the constructor body runs, so it is ready when the handler is
        // registered. An instance sees the clears dispatched during its life and must therefore be
        // created before the submission under test.
        on(meta::clearFutureValue, [this](const std::string &key) { keys.push_back(key); });
    }
    std::vector<std::string> keys;
};

// The order in each test is to queue an answer with reply, accept or fail, then submit, then look
// at what calls() and paths() recorded. The base class keeps that log for the whole test, so a
// test with several submissions has to remember the count before each one.
class PrimaryFormSubmissionTest : public record_testing::RecordServiceTest {
protected:
    // Builds a record with one stored field holding "a" and one pending update of it to "b". The
    // change set thus has exactly one entry, with "a" as the original and "b" as the updated
    // value; the Settings row and the creation test check for these two letters. The parent is
    // needed for a new action category alone.
    static meta::Record changed(const miravolt_api::ObjectKey &key, const std::string &field,
                                std::optional<miravolt_api::ObjectKey> parent = std::nullopt)
    {
        const meta::RecordKey recordKey(meta::RecordType::Object, key, std::nullopt, parent);
        return meta::Record(recordKey,
                            std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{{field, text("a")}},
                                                                      recordKey.storageKey()),
                            meta::Revision())
            .updated({{field, meta::makeUpdate(text("b"))}});
    }

    record::ChangeSetAnswer submit(const miravolt_api::ObjectKey &key, const meta::Record &record)
    {
        // Runs the coroutine to its end, so the answer is there when submit returns. Work that the
        // submission leaves to the event loop may still be outstanding; tests that look for it
        // call processPendingEvents first.
        return testing_support::runTask(ObjectRecordService::submitPrimaryFormRecord(key, record));
    }

    void accept()
    {
        // Queues the server's acceptance, so this has to come before the submit it answers.
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        reply(accepted);
    }

};

TEST_F(PrimaryFormSubmissionTest, EachTypeGoesToItsCallWithItsIdentity)
{
    using Check = std::function<bool(const QByteArray &)>;
    // version is the server version the row connects with, since the same type can be sent
    // differently to different servers. field must be one the type's change set knows. identity
    // looks into the request sent; where it is null, the row checks the path and the success of
    // the answer.
    struct Row {
        ObjectType type;
        std::string version;
        std::string field;
        std::string path;
        Check identity;
    };
    const std::vector<Row> rows{
        {ObjectType::ObjectType_StandardInspection, "4.4.3", "StdInspectionDescription",
         "/miravolt_api.StandardInspectionService/UpdateStandardInspection",
         [](const QByteArray &b) { return parse<miravolt_api::StandardInspectionRecordChangeSet>(b).stdinspectionid() == 1; }},
        {ObjectType::ObjectType_StandardDefect, "4.4.3", "StdDefectDescription",
         "/miravolt_api.StandardDefectService/UpdateStandardDefect",
         [](const QByteArray &b) { return parse<miravolt_api::StandardDefectRecordChangeSet>(b).stddefectid() == 1; }},
        {ObjectType::ObjectType_StandardAction, "4.4.3", "Account", "/miravolt_api.StandardActionService/UpdateStandardAction",
         [](const QByteArray &b) { return parse<miravolt_api::StandardActionRecordChangeSet>(b).stdactionid() == 1; }},
        {ObjectType::ObjectType_AssetType, "4.4.3", "TypeDescription", "/miravolt_api.AssetTypeService/UpdateAssetType",
         [](const QByteArray &b) { return parse<miravolt_api::AssetTypeRecordChangeSet>(b).typeid_() == 1; }},
        {ObjectType::ObjectType_AttributeSet, "4.3.4", "Name", "/miravolt_api.KnowledgeBaseService/UpdateAttributeSet",
         [](const QByteArray &b) {
             const auto set = parse<miravolt_api::AttributeSetChangeSet>(b);
             // From 4.3.4 the attribute set is named by an object key. The second half matters as
             // much as the first: the numeric id must be left out, so that the request carries one
             // identity and not two.
             return set.attributeobjectkey().int32value() == 1 && !set.has_attributeid();
         }},
        {ObjectType::ObjectType_AttributeSet, "4.3.3", "Name", "/miravolt_api.KnowledgeBaseService/UpdateAttributeSet",
         [](const QByteArray &b) {
             const auto set = parse<miravolt_api::AttributeSetChangeSet>(b);
             // The mirror of the row above: a 4.3.3 server gets the numeric id and no object key.
             // The two rows stand on either side of the version switch, so moving the switch
             // breaks one of them.
             return set.attributeid() == 1 && !set.has_attributeobjectkey();
         }},
        {ObjectType::ObjectType_Settings, "4.4.3", "SupportEmail", "/miravolt_api.SystemService/UpdateSettings",
         [](const QByteArray &b) {
             const auto set = parse<miravolt_api::SettingsChangeSet>(b);
             // This row also checks the payload: one changed field, with the value before and
             // after the edit, here "a" and "b" as changed() built them.
             return set.settingobjectkey().int32value() == 1 && set.changes_size() == 1 &&
                    set.updated().supportemail().value() == "b" && set.original().supportemail().value() == "a";
         }},
        {ObjectType::ObjectType_ActionCategory, "4.4.3", "CategoryDescription",
         "/miravolt_api.ActionCategoryService/UpdateActionCategory",
         [](const QByteArray &b) { return parse<miravolt_api::ActionCategoryChangeSet>(b).categoryobjectkey().int32value() == 1; }},
        // The rows handed to the submitters.
        {ObjectType::ObjectType_Asset, "4.4.3", "AssetDescription", "/miravolt_api.AssetService/UpdateAsset", nullptr},
        {ObjectType::ObjectType_Action, "4.4.3", "ActionDescription", "/miravolt_api.ActionService/UpdateAction", nullptr},
        {ObjectType::ObjectType_Defect, "4.4.3", "DefectDescription", "/miravolt_api.DefectService/UpdateDefect", nullptr},
        {ObjectType::ObjectType_Request, "4.4.3", "RequestDetail", "/miravolt_api.RequestService/UpdateRequest", nullptr},
        {ObjectType::ObjectType_AssetInspection, "4.4.3", "Inspector",
         "/miravolt_api.AssetInspectionService/UpdateAssetInspection", nullptr},
        {ObjectType::ObjectType_Contractor, "4.4.3", "ContractorName", "/miravolt_api.ContractorService/UpdateContractor", nullptr},
        {ObjectType::ObjectType_MapView, "4.4.3", "Name", "/miravolt_api.MapViewService/UpdateMapView", nullptr},
        {ObjectType::ObjectType_Location, "4.4.3", "Location", "/miravolt_api.LocationSetService/UpdateLocationSet", nullptr},
        {ObjectType::ObjectType_Hierarchy, "4.4.3", "HierarchyDescription",
         "/miravolt_api.UserHierarchyService/UpdateUserHierarchy", nullptr},
        {ObjectType::ObjectType_OrganisationUnit, "4.4.3", "OBSName",
         "/miravolt_api.OrganisationUnitService/UpdateOrganisationUnit", nullptr},
        {ObjectType::ObjectType_Function, "4.4.3", "FunctionDescription", "/miravolt_api.FunctionService/UpdateFunction", nullptr},
        {ObjectType::ObjectType_ResourceM, "4.4.3", "ResourceDescription", "/miravolt_api.ResourceService/UpdateResourceType", nullptr},
        {ObjectType::ObjectType_EmailMergeEditor, "4.4.3", "wo.text", "/miravolt_api.MailMergeTextService/SaveEmailTemplate", nullptr},
        {ObjectType::ObjectType_User, "4.4.3", "FullName", "/miravolt_api.AccountService/UpdateUser", nullptr},
        {ObjectType::ObjectType_Group, "4.4.3", "GroupName", "/miravolt_api.AccountService/UpdateGroup", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path + " on " + row.version);
        connect(row.version);
        const auto key = meta::objectKeyFor(row.type, {.id = 1});
        // The log grows from row to row, so its size before the submission is the index of the
        // request this row is about to make.
        const std::size_t before = calls().calls().size();
        // The e-mail template call is answered with an empty message, the others with a change set
        // result. The queued answer has to be of the type the call expects.
        if (row.type == ObjectType::ObjectType_EmailMergeEditor)
            reply(google::protobuf::Empty());
        else
            accept();
        const record::ChangeSetAnswer answer = submit(key, changed(key, row.field));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        // Exactly one call per submission. This has to be an ASSERT, because the lines below read
        // the last path and the request at index before.
        ASSERT_EQ(paths().size(), before + 1);
        EXPECT_EQ(paths().back(), row.path);
        // Calling an empty std::function throws, so rows without an identity check are skipped
        // here.
        if (row.identity) {
            EXPECT_TRUE(row.identity(calls().calls().at(before).requests.at(0)));
        }
    }

    // A type without a call.
    const auto code = meta::objectKeyFor(ObjectType::ObjectType_Code, {.id = 5});
    // Taken afresh after the table, so that the last check can show that the refusal came without
    // a request going out.
    const std::size_t before = calls().calls().size();
    const record::ChangeSetAnswer refused = submit(code, changed(code, "Description"));
    ASSERT_TRUE(refused.isFailure());
    // The message names the method and the key, Code(5), which is what a maintainer sees after
    // adding a type without giving it a call.
    EXPECT_EQ(refused.error()->toString().find("submitPrimaryFormRecord for Code(5) is not implemented") != std::string::npos,
              true)
        << refused.error()->toString();
    EXPECT_EQ(calls().calls().size(), before);
}

// loadedRecord gives stored values without updates, so there is nothing to send. No answer is
// queued either; the single check after the loop covers the eight types together.
TEST_F(PrimaryFormSubmissionTest, WithoutPendingChangesTheTypesSentHereAreAcceptedWithoutACall)
{
    for (const ObjectType type :
         {ObjectType::ObjectType_StandardInspection, ObjectType::ObjectType_StandardDefect, ObjectType::ObjectType_StandardAction,
          ObjectType::ObjectType_AssetType, ObjectType::ObjectType_AttributeSet, ObjectType::ObjectType_Settings,
          ObjectType::ObjectType_ActionCategory, ObjectType::ObjectType_ExtensionConfiguration}) {
        SCOPED_TRACE(miravolt_api::ObjectType_Name(type));
        const auto key = meta::objectKeyFor(type, {.id = 1});
        const record::ChangeSetAnswer answer = submit(key, record_testing::loadedRecord(key, {{"Name", text("a")}}));
        ASSERT_TRUE(answer.isSuccess());
        EXPECT_TRUE(answer.value()->accepted());
        // The local acceptance carries no key, unlike the answers for a created action category or
        // for saved extension configurations, which the tests below check.
        EXPECT_FALSE(answer.value()->has_objectkey());
    }
    EXPECT_TRUE(calls().calls().empty());
}

TEST_F(PrimaryFormSubmissionTest, AStandardInspectionWithANewAttributeSetDropsItsHeadersAfterASuccessOnly)
{
    // Has to exist before the first submission, or a clear sent by the failing one would go
    // unseen.
    ClearedFutures cleared;
    const auto key = meta::objectKeyFor(ObjectType::ObjectType_StandardInspection, {.id = 8});
    // The stored attribute set 1 is changed to 2. This change is what makes the headers out of
    // date, so the record must hold it as a pending update and not as a stored value.
    const meta::Record record = record_testing::loadedRecord(key, {{"AttributeID", std::make_shared<const meta::IntegerValue>(1)}})
                                    .updated({{"AttributeID", meta::makeUpdate(std::make_shared<const meta::IntegerValue>(2))}});
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_TRUE(submit(key, record).isFailure());
    // Lets queued work run before looking. Without it the empty list would prove little, as a
    // clear could still be waiting in the event loop.
    testing_support::processPendingEvents();
    EXPECT_TRUE(cleared.keys.empty());

    accept();
    // The same record is submitted again, now with an accepting server, so the answer is the one
    // difference between the two halves of the test.
    EXPECT_TRUE(submit(key, record).isSuccess());
    testing_support::processPendingEvents();
    // Compares the whole list: one clear, for the headers of inspection 8 and no other key.
    EXPECT_EQ(cleared.keys, std::vector<std::string>{"Headers(StandardInspection(8))"});
}

TEST_F(PrimaryFormSubmissionTest, ANewActionCategoryIsCreatedUnderItsParentOrTheRoot)
{
    // A key with the type but no id stands for a category that does not exist yet, which is why
    // the create call is expected in place of the update call.
    const auto fresh = meta::objectKeyFor(ObjectType::ObjectType_ActionCategory);
    const auto parent = meta::objectKeyFor(ObjectType::ObjectType_ActionCategory, {.id = 3});
    for (const std::optional<miravolt_api::ObjectKey> &under : {std::optional<miravolt_api::ObjectKey>(), std::optional(parent)}) {
        SCOPED_TRACE(under ? "under 3" : "at the root");
        google::protobuf::Int32Value id;
        // The server answers a creation with the bare new id, not with a change set result. The
        // submission has to build the answer from it, so 12 comes back as the id in the answer's
        // object key.
        id.set_value(12);
        reply(id);
        const std::size_t at = calls().calls().size();
        const record::ChangeSetAnswer answer = submit(fresh, changed(fresh, "CategoryDescription", under));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(paths().back(), "/miravolt_api.ActionCategoryService/CreateActionCategory");
        const auto command = request<miravolt_api::CreateActionCategoryCommand>(at);
        EXPECT_EQ(command.parentobjectkey().objecttype(), ObjectType::ObjectType_ActionCategory);
        // At the root the parent id is 0, under a category it is that category's 3.
        EXPECT_EQ(command.parentobjectkey().int32value(), under ? 3 : 0);
        // Reading an unset id gives 0 as well, so the line above cannot tell an explicit 0 from a
        // missing one. This line can: the root has to be sent as a set 0.
        EXPECT_TRUE(command.parentobjectkey().has_int32value());
        EXPECT_EQ(command.actioncategoryrecord().categorydescription().value(), "b");
        EXPECT_TRUE(answer.value()->accepted());
        EXPECT_EQ(answer.value()->objectkey().int32value(), 12);
        EXPECT_EQ(answer.value()->objectkey().objecttype(), ObjectType::ObjectType_ActionCategory);
        // The answer names a parent when the record had one. For a category at the root the field
        // stays unset, although the command did carry a parent key with id 0.
        EXPECT_EQ(answer.value()->has_parentobjectkey(), under.has_value());
    }
    // A failure of the creation is passed on with its status.
    fail(api::StatusCode::PermissionDenied, QStringLiteral("not yours"));
    const record::ChangeSetAnswer refused = submit(fresh, changed(fresh, "CategoryDescription"));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_NE(refused.error()->toString().find("not yours"), std::string::npos);
}

TEST_F(PrimaryFormSubmissionTest, ExtensionConfigurationsAreSavedWithTheTimeAndReloadedAfterASuccess)
{
    // A fixed time makes the edit time in the request predictable, so it can be compared exactly
    // further down.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 2), QTime(8, 15), Qt::UTC));
    meta::ScopedClock scoped(clock);
    int reloads = 0;
    // The reload function is held by a process-wide object and refers to the local counter, so it
    // has to be taken out again at the end of the test.
    record::extensionConfigurations().setReload([&reloads]() -> QCoro::Task<void> {
        ++reloads;
        co_return;
    });
    const auto key = meta::objectKeyFor(ObjectType::ObjectType_ExtensionConfiguration, {.id = 1});
    auto configurations = std::make_shared<miravolt_api::GetExtensionConfigurations>();
    // One entry, against the empty list stored below. The difference makes this a pending change,
    // and the count of 1 is later looked for in the request.
    configurations->add_extensions();
    const meta::Record record =
        record_testing::loadedRecord(
            key, {{"GetExtensionConfigurations", std::make_shared<const meta::ExtensionConfigurationValue>(
                                                     std::make_shared<miravolt_api::GetExtensionConfigurations>())}})
            .updated({{"GetExtensionConfigurations",
                       meta::makeUpdate(std::make_shared<const meta::ExtensionConfigurationValue>(configurations))}});

    fail(api::StatusCode::Unavailable, QStringLiteral("gone"));
    EXPECT_TRUE(submit(key, record).isFailure());
    // A failed save must leave the configurations in use alone, so no reload has happened yet.
    EXPECT_EQ(reloads, 0);

    reply(google::protobuf::Empty());
    // The failed attempt is in the log too, so the index of the second request is taken from the
    // log's size.
    const std::size_t at = calls().calls().size();
    const record::ChangeSetAnswer answer = submit(key, record);
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(paths().back(), "/miravolt_api.ExtensionService/SaveExtensionConfigurations");
    const auto set = request<miravolt_api::ExtensionConfigurationChangeSet>(at);
    // Compared in milliseconds, the unit both the protobuf timestamp and QDateTime can be brought
    // to.
    EXPECT_EQ(google::protobuf::util::TimeUtil::TimestampToMilliseconds(set.lastedit()), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(set.updated().getextensionconfigurations().extensions_size(), 1);
    EXPECT_TRUE(answer.value()->accepted());
    // Generated messages have no equality operator, so the keys are compared in serialized form.
    EXPECT_EQ(answer.value()->objectkey().SerializeAsString(), key.SerializeAsString());
    // Removes the function that refers to this test's counter; a later reload would otherwise
    // write to a variable that is gone.
    record::extensionConfigurations().setReload({});
}

} // namespace
