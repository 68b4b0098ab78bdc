// The steps every change-set submission shares: no call without a pending change, the names,
// the new and the stored values of the changed fields, a field the record message lacks left
// out of Changes, a failed message answered without a call, and the key of a created object.
#include "record/change_set_submission.h"
#include "record/object_record_service.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/values/string_value.h"
#include "support/run_task.h"

#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/accounts.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/functions.pb.h"
#include "miravolt_software/api_v4/location_sets.pb.h"
#include "miravolt_software/api_v4/organisation_units.pb.h"
#include "miravolt_software/api_v4/user_hierarchy.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"

#include <gtest/gtest.h>

namespace {

using miravolt_api::AssetRecord;
using miravolt_api::AssetRecordChangeSet;
using record_testing::text;

// Runs the shared submission steps with callbacks of its own in place of a service, so a test can
// look at the message that would have been sent.
class ChangeSetSubmissionTest : public ::testing::Test {
protected:
    ChangeSetSubmissionTest()
    {
        // The error sender is global. The lambda holds a pointer to this fixture, so the earlier
        // sender is kept and put back by the destructor; otherwise a later error would reach a
        // destroyed object.
        m_previous = meta::setRecordErrorSender([this](const meta::RecordKey &, const meta::FailurePtr &e) {
            errors.push_back(e->toString());
        });
    }
    ~ChangeSetSubmissionTest() override { meta::setRecordErrorSender(std::move(m_previous)); }

    const miravolt_api::ObjectKey key = record_testing::key(miravolt_api::ObjectType_Asset, 3);

    // The record has three loaded fields and no pending change. No test here changes Location,
    // which makes it the sample of an unchanged field.
    meta::Record stored()
    {
        return record_testing::loadedRecord(
            key, {{"AssetDescription", text("Pump")}, {"AssetNotes", text("old notes")}, {"Location", text("Bay 1")}});
    }

    // The three callbacks belong together: setIdentity and send cast to AssetRecordChangeSet
    // without a check, which holds because makeMessage creates exactly that type. They also use
    // this fixture, so it has to outlive the submission.
    record::ChangeSetSubmission submission()
    {
        return {.makeMessage = [] { return std::make_unique<AssetRecordChangeSet>(); },
                .setIdentity = [this](google::protobuf::Message &m) {
                    *static_cast<AssetRecordChangeSet &>(m).mutable_assetobjectkey() = key;
                },
                .send = [this](record::ChangeSetMessage message) -> QCoro::Task<record::ChangeSetAnswer> {
                    // The shared pointer keeps the message alive after the submission has ended,
                    // for the tests to examine.
                    sent.push_back(std::static_pointer_cast<const AssetRecordChangeSet>(message));
                    miravolt_api::ChangeSetResult answer;
                    answer.set_accepted(true);
                    *answer.mutable_objectkey() = key;
                    co_return record::ChangeSetAnswer::success(answer);
                }};
    }

    // Names the record message as a type argument, since the fields are checked against
    // AssetRecord, and runs the task to its end before returning.
    record::ChangeSetAnswer submit(const meta::Record &record)
    {
        return testing_support::runTask(record::submitChangeSet(meta::ChangeSet::of<AssetRecord>(key, record), submission()));
    }

    std::vector<std::shared_ptr<const AssetRecordChangeSet>> sent;
    std::vector<std::string> errors;

private:
    meta::RecordErrorSender m_previous;
};

// The answer is an accepted one that the submission makes itself. Had it come from the send
// callback, it would carry the object key, so the absent key is a second sign that no call was
// made.
TEST_F(ChangeSetSubmissionTest, WithoutAPendingChangeNothingIsSent)
{
    const record::ChangeSetAnswer answer = submit(stored());
    ASSERT_TRUE(answer.isSuccess());
    EXPECT_TRUE(answer.value()->accepted());
    EXPECT_FALSE(answer.value()->has_objectkey());
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChangeSetSubmissionTest, ChangedFieldsTravelWithTheirNewAndStoredValues)
{
    // One field gets a new value and one is cleared, since the two look different in the message:
    // both are named in Changes, but the cleared one has no value in Updated.
    const meta::Record record = stored().updated({{"AssetDescription", meta::makeUpdate(text("Pump 2"))},
                                                  {"AssetNotes", meta::makeCleared()}});
    const record::ChangeSetAnswer answer = submit(record);
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    ASSERT_EQ(sent.size(), 1u);
    const AssetRecordChangeSet &set = *sent[0];
    EXPECT_EQ(std::vector<std::string>(set.changes().begin(), set.changes().end()),
              (std::vector<std::string>{"AssetDescription", "AssetNotes"}));
    EXPECT_EQ(set.updated().assetdescription(), "Pump 2");
    EXPECT_FALSE(set.updated().has_assetnotes()) << "a cleared field has no new value";
    // The stored value is sent for both kinds of change. For a cleared field it is the one place
    // where its old content still appears.
    EXPECT_EQ(set.original().assetnotes().value(), "old notes");
    EXPECT_EQ(set.original().assetdescription(), "Pump");
    EXPECT_FALSE(set.updated().has_location());
    EXPECT_FALSE(set.original().has_location()) << "an unchanged field is named nowhere";
    EXPECT_FALSE(set.has_lastedit());
    // Protobuf messages have no equality operator, so the serialized bytes are compared.
    EXPECT_EQ(set.assetobjectkey().SerializeAsString(), key.SerializeAsString());
}

// A name in Changes without a new value means a cleared field, as the test before this one shows.
// NoSuchField cannot be set in the message, so its name must be left out too, or its change would
// be read as a clearing.
TEST_F(ChangeSetSubmissionTest, AFieldTheRecordMessageLacksIsNotSentAsACleared)
{
    const meta::Record record = record_testing::loadedRecord(key, {{"AssetDescription", text("Pump")}, {"NoSuchField", text("a")}})
                                    .updated({{"NoSuchField", meta::makeUpdate(text("b"))},
                                              {"AssetDescription", meta::makeUpdate(text("Pump 2"))}});
    // Has to be in place before the submission, because the line it looks for is written while the
    // message is being built.
    meta::ConsoleCapture console;
    const record::ChangeSetAnswer answer = submit(record);
    ASSERT_TRUE(answer.isSuccess());
    ASSERT_EQ(sent.size(), 1u);
    // The field that does exist is still sent: one unknown name does not stop the rest of the
    // change set.
    EXPECT_EQ(std::vector<std::string>(sent[0]->changes().begin(), sent[0]->changes().end()),
              (std::vector<std::string>{"AssetDescription"}));
    EXPECT_TRUE(console.contains("change_set: field NoSuchField could not be set in AssetRecord"));
}

// Unlike a field the message does not have, which is skipped, a value of the wrong kind stops the
// whole submission. The failure is the answer and the send callback is not reached.
TEST_F(ChangeSetSubmissionTest, AMessageThatCannotBeBuiltIsTheAnswerAndNothingIsSent)
{
    // A text where the record message holds a number.
    const meta::Record record = record_testing::loadedRecord(key, {{"TypeID", text("x")}})
                                    .updated({{"TypeID", meta::makeUpdate(text("not a number"))}});
    const record::ChangeSetAnswer answer = submit(record);
    EXPECT_TRUE(answer.isFailure());
    EXPECT_TRUE(sent.empty());
}

// A create call answers with a bare number. The result built from it is accepted and carries a
// full key, here function 41, so callers can treat it like the answer to an update. The parent key
// is set just when one is passed in.
TEST(CreatedObjectResultTest, TheNewIdComesBackAsTheTypesKey)
{
    google::protobuf::Int32Value id;
    id.set_value(41);
    const miravolt_api::ChangeSetResult plain = record::createdObjectResult(miravolt_api::ObjectType_Function, id);
    EXPECT_TRUE(plain.accepted());
    EXPECT_EQ(plain.objectkey().objecttype(), miravolt_api::ObjectType_Function);
    EXPECT_EQ(plain.objectkey().int32value(), 41);
    EXPECT_FALSE(plain.has_parentobjectkey());
    const auto parent = record_testing::key(miravolt_api::ObjectType_Function, 9);
    const miravolt_api::ChangeSetResult under = record::createdObjectResult(miravolt_api::ObjectType_Function, id, parent);
    EXPECT_EQ(under.parentobjectkey().int32value(), 9);
}

// These tests go through ObjectRecordService itself, with queued replies and recorded calls in
// place of the callbacks used above.
class SubmitterTest : public record_testing::RecordServiceTest {};

// Submits the same change on either side of the version limit. Path and values must stay the same;
// what differs is how the defect is named.
TEST_F(SubmitterTest, NamesTheDefectByKeyFrom430AndByIdBefore)
{
    const auto defect = record_testing::key(miravolt_api::ObjectType_Defect, 8);
    const meta::Record record = record_testing::loadedRecord(defect, {{"DefectDescription", text("Leak")}})
                                    .updated({{"DefectDescription", meta::makeUpdate(text("Big leak"))}});
    struct Case {
        std::string version;
        bool byKey;
    };
    // 4.2.9 lies directly below 4.3.0, so the pair pins the limit from both sides.
    for (const Case &c : {Case{"4.3.0", true}, Case{"4.2.9", false}}) {
        SCOPED_TRACE(c.version);
        connect(c.version);
        // Calls pile up over the loop, so the count before the submission is also the index of the
        // call it will make.
        const std::size_t before = calls().calls().size();
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        reply(accepted);
        const record::ChangeSetAnswer answer =
            testing_support::runTask(record::ObjectRecordService::submitObjectTypeDefectData(defect, record));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_TRUE(answer.value()->accepted());
        ASSERT_EQ(paths().size(), before + 1);
        EXPECT_EQ(paths().back(), "/miravolt_api.DefectService/UpdateDefect");
        const auto set = request<miravolt_api::DefectRecordChangeSet>(before);
        // Exactly one of the two names is filled in. By key, the number keeps its default 0; by
        // id, it is 8 and no key is present.
        EXPECT_EQ(set.has_defectobjectkey(), c.byKey);
        EXPECT_EQ(set.defectid(), c.byKey ? 0 : 8);
        EXPECT_EQ(set.updated().defectdescription(), "Big leak");
        EXPECT_EQ(set.original().defectdescription(), "Leak");
    }
    // A failure of the call comes back as it is.
    fail(api::StatusCode::PermissionDenied, QStringLiteral("no"));
    // The session is still connected as 4.2.9, the last case of the loop. The failure has to keep
    // the text of the refused call.
    const record::ChangeSetAnswer refused =
        testing_support::runTask(record::ObjectRecordService::submitObjectTypeDefectData(defect, record));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_NE(refused.error()->toString().find("no"), std::string::npos);

    // A new defect is not sent here.
    const std::size_t sentBefore = calls().calls().size();
    // A key made from the type alone has no id, which marks the object as new.
    const auto fresh = meta::objectKeyFor(miravolt_api::ObjectType_Defect);
    const record::ChangeSetAnswer notBuilt = testing_support::runTask(record::ObjectRecordService::submitObjectTypeDefectData(
        fresh, record_testing::loadedRecord(fresh, {{"DefectDescription", text("x")}})
                   .updated({{"DefectDescription", meta::makeUpdate(text("y"))}})));
    // The failure arises before a call is made, so the number of calls is unchanged. Functions and
    // contractors behave differently: for them a new key leads to a create call.
    EXPECT_TRUE(notBuilt.isFailure());
    EXPECT_EQ(calls().calls().size(), sentBefore);
}

// One table drives the update of each type listed. A row says which method to call, on which
// server version, where the call must go, and how to read from the raw request whether the object
// was named by key.
TEST_F(SubmitterTest, EachTypeSendsItsChangeSetWithItsUpdateCall)
{
    using Submit = QCoro::Task<record::ChangeSetAnswer> (*)(miravolt_api::ObjectKey, meta::Record);
    struct Row {
        miravolt_api::ObjectType type;
        std::string field;
        Submit submit;
        std::string version;
        std::string path;
        // Whether the change set names the object by its key (else by its id).
        std::function<bool(const QByteArray &)> namedByKey;
    };
    // The empty message passed in serves to choose the type. It is filled from the bytes and
    // returned, so a row can test a member of it in a single expression.
    auto parsed = [](auto message, const QByteArray &bytes) {
        message.ParseFromArray(bytes.constData(), int(bytes.size()));
        return message;
    };
    // The inspection is listed for both versions because its naming depends on the version. Group,
    // user and resource are tried on 4.2.9 to show that they use the key there already, and the
    // last three on 4.3.0 to show that they still go by id.
    const std::vector<Row> rows{
        {miravolt_api::ObjectType_AssetInspection, "Inspection.Inspector", &record::ObjectRecordService::submitAssetInspectionData,
         "4.3.0", "/miravolt_api.AssetInspectionService/UpdateAssetInspection",
         [&](const QByteArray &b) { return parsed(miravolt_api::AssetInspectionRecordChangeSet(), b).has_assetinspectionobjectkey(); }},
        {miravolt_api::ObjectType_AssetInspection, "Inspection.Inspector", &record::ObjectRecordService::submitAssetInspectionData,
         "4.2.9", "/miravolt_api.AssetInspectionService/UpdateAssetInspection",
         [&](const QByteArray &b) { return parsed(miravolt_api::AssetInspectionRecordChangeSet(), b).has_assetinspectionobjectkey(); }},
        {miravolt_api::ObjectType_Group, "GroupName", &record::ObjectRecordService::submitGroupData, "4.2.9",
         "/miravolt_api.AccountService/UpdateGroup",
         [&](const QByteArray &b) { return parsed(miravolt_api::GroupRecordChangeSet(), b).has_groupobjectkey(); }},
        {miravolt_api::ObjectType_User, "FullName", &record::ObjectRecordService::submitUserData, "4.2.9",
         "/miravolt_api.AccountService/UpdateUser",
         [&](const QByteArray &b) { return parsed(miravolt_api::UserRecordChangeSet(), b).has_userobjectkey(); }},
        {miravolt_api::ObjectType_ResourceL, "ResourceDescription", &record::ObjectRecordService::submitResourceLibraryData, "4.2.9",
         "/miravolt_api.ResourceService/UpdateResourceType",
         [&](const QByteArray &b) { return parsed(miravolt_api::ResourceRecordChangeSet(), b).has_resourcetypekey(); }},
        // Named by their id, which the identity check reads as "not by key" when it is 5.
        {miravolt_api::ObjectType_OrganisationUnit, "OBSName", &record::ObjectRecordService::submitOrganisationUnitData,
         "4.3.0", "/miravolt_api.OrganisationUnitService/UpdateOrganisationUnit",
         [&](const QByteArray &b) { return parsed(miravolt_api::UpdateOrganisationUnitRecordChangeSet(), b).organisationunitid() != 5; }},
        {miravolt_api::ObjectType_Hierarchy, "HierarchyDescription", &record::ObjectRecordService::submitHierarchyData,
         "4.3.0", "/miravolt_api.UserHierarchyService/UpdateUserHierarchy",
         [&](const QByteArray &b) { return parsed(miravolt_api::UpdateUserHierarchyRecordChangeSet(), b).userhierarchyid() != 5; }},
        {miravolt_api::ObjectType_Location, "Location", &record::ObjectRecordService::submitLocationData, "4.3.0",
         "/miravolt_api.LocationSetService/UpdateLocationSet",
         [&](const QByteArray &b) { return parsed(miravolt_api::UpdateLocationRecordChangeSet(), b).locationid() != 5; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path + " on " + row.version);
        connect(row.version);
        const std::size_t before = calls().calls().size();
        // The id is 5 in all rows, and the three rows named by id rely on that: their check
        // compares the sent id with 5.
        const auto key = record_testing::key(row.type, 5);
        const meta::Record record = record_testing::loadedRecord(key, {{row.field, text("a")}})
                                        .updated({{row.field, meta::makeUpdate(text("b"))}});
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        reply(accepted);
        const record::ChangeSetAnswer answer = testing_support::runTask(row.submit(key, record));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        // Must hold before the request is read below, since that uses the old count as its index.
        ASSERT_EQ(paths().size(), before + 1);
        EXPECT_EQ(paths().back(), row.path);
        const bool byId = row.type == miravolt_api::ObjectType_OrganisationUnit ||
                          row.type == miravolt_api::ObjectType_Hierarchy || row.type == miravolt_api::ObjectType_Location;
        // Inspection on 4.3.0 gives true and on 4.2.9 false; a group on 4.2.9 gives true, as the
        // version matters for inspections alone; a location gives false whatever the version.
        const bool expectKey =
            !byId && (row.version == "4.3.0" || row.type != miravolt_api::ObjectType_AssetInspection);
        // The raw bytes are handed over because each row's message is of a different type, known
        // to that row's lambda.
        EXPECT_EQ(row.namedByKey(calls().calls().at(before).requests.at(0)), expectKey);
    }
}

// The submit method decides by the key: without an id it creates the object, with one it updates
// it. The create calls answer with a number, which must come back as a key of the right type.
TEST_F(SubmitterTest, NewFunctionsAndContractorsAreCreatedAndComeBackUnderTheirNewKeys)
{
    const auto fresh = meta::objectKeyFor(miravolt_api::ObjectType_Function);
    const auto parent = record_testing::key(miravolt_api::ObjectType_Function, 9);
    // Builds a record that was never loaded: its stored text is empty and its one value is a
    // pending update. The parent is not a field of the record but part of its key, and that is
    // where the submission has to take it from.
    auto newRecord = [&](std::optional<miravolt_api::ObjectKey> under) {
        const meta::RecordKey recordKey(meta::RecordType::Object, fresh, std::nullopt, under);
        return meta::Record(recordKey,
                            std::make_shared<const meta::RecordValue>(
                                meta::RecordFieldMap{{"FunctionDescription", text("")}}, recordKey.storageKey()),
                            meta::Revision())
            .updated({{"FunctionDescription", meta::makeUpdate(text("Pumping"))}});
    };
    // The same creation is tried without a parent and under function 9. The parent must appear in
    // the command and again in the answer, or in neither.
    for (const std::optional<miravolt_api::ObjectKey> &under : {std::optional<miravolt_api::ObjectKey>(), std::optional(parent)}) {
        SCOPED_TRACE(under ? "under 9" : "at the top");
        const std::size_t before = calls().calls().size();
        google::protobuf::Int32Value id;
        id.set_value(41);
        // The reply is the new id alone, not a change-set result, so the accepted answer below has
        // been built from it.
        reply(id);
        const record::ChangeSetAnswer answer =
            testing_support::runTask(record::ObjectRecordService::submitFunctionData(fresh, newRecord(under)));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(paths().back(), "/miravolt_api.FunctionService/CreateFunction");
        ASSERT_EQ(paths().size(), before + 1);
        const auto command = request<miravolt_api::CreateFunctionCommand>(before);
        // Reading an unset wrapper message gives its default, so 0 stands for a function at the
        // top.
        EXPECT_EQ(command.parentid().value(), under ? 9 : 0);
        EXPECT_EQ(command.changeset().updated().functiondescription(), "Pumping");
        EXPECT_TRUE(answer.value()->accepted());
        EXPECT_EQ(answer.value()->objectkey().int32value(), 41);
        EXPECT_EQ(answer.value()->objectkey().objecttype(), miravolt_api::ObjectType_Function);
        EXPECT_EQ(answer.value()->has_parentobjectkey(), under.has_value());
    }

    const auto contractor = meta::objectKeyFor(miravolt_api::ObjectType_Contractor);
    // The contractor's record key is given a parent on purpose. It must not show up in the answer,
    // so its absence there proves something.
    const meta::RecordKey contractorKey(meta::RecordType::Object, contractor, std::nullopt, parent);
    const meta::Record record =
        meta::Record(contractorKey,
                     std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{{"ContractorName", text("")}}, ""),
                     meta::Revision())
            .updated({{"ContractorName", meta::makeUpdate(text("Acme"))}});
    const std::size_t before = calls().calls().size();
    google::protobuf::Int32Value id;
    id.set_value(7);
    // Another id than the 41 used for the functions, so an answer left over from the loop could
    // not pass for this one.
    reply(id);
    const record::ChangeSetAnswer created =
        testing_support::runTask(record::ObjectRecordService::submitContractorData(contractor, record));
    ASSERT_TRUE(created.isSuccess()) << created.error()->toString();
    EXPECT_EQ(paths().back(), "/miravolt_api.ContractorService/CreateContractor");
    EXPECT_EQ(request<miravolt_api::CreateContractorCommand>(before).changeset().updated().contractorname(), "Acme");
    EXPECT_EQ(created.value()->objectkey().int32value(), 7);
    EXPECT_FALSE(created.value()->has_parentobjectkey()) << "contractors are not hierarchical";

    // An existing function is updated by its id.
    const auto existing = record_testing::key(miravolt_api::ObjectType_Function, 5);
    // An update is answered with a change-set result, where the create calls above were answered
    // with a number.
    miravolt_api::ChangeSetResult accepted;
    accepted.set_accepted(true);
    reply(accepted);
    // Queuing a reply makes no call, so the count taken here is still the index of the update that
    // follows.
    const std::size_t updateAt = calls().calls().size();
    const record::ChangeSetAnswer updated = testing_support::runTask(record::ObjectRecordService::submitFunctionData(
        existing, record_testing::loadedRecord(existing, {{"FunctionDescription", text("a")}})
                      .updated({{"FunctionDescription", meta::makeUpdate(text("b"))}})));
    ASSERT_TRUE(updated.isSuccess());
    EXPECT_EQ(paths().back(), "/miravolt_api.FunctionService/UpdateFunction");
    // The update names the function by the number from its key, here 5, and goes to the update
    // path although the same method was used to create.
    EXPECT_EQ(request<miravolt_api::UpdateFunctionRecordChangeSet>(updateAt).functionid(), 5);
}

} // namespace
