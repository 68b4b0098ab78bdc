// The header, code field and attribute set services against the fixture server.
#include "record/attribute_set.h"
#include "record/code_field_service.h"
#include "record/object_record_service.h"
#include "record/header_service.h"

#include "fake_offline_data.h"
#include "record_builders.h"
#include "record_fixture_session.h"

#include "meta/keys/object_key.h"
#include "meta/results/service_error.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using record_testing::RecordFixtureTest;
using testing_support::runTask;

TEST_F(RecordFixtureTest, LoadsAnAssetHeaderAndACodeList)
{
    // The collection is shared beyond this test, and a header left in it could be answered without
    // a call. Clearing it first makes the journal count of exactly one meaningful.
    record::headerCollection().clear();
    const auto header = runTask(record::fetchHeader(miravolt_api::ObjectType_Asset, 3));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->objectname(), "Inlet Pump 1");
    EXPECT_EQ(header->typekey().int32value(), 3);
    EXPECT_EQ(server.journal(QStringLiteral("ViewService/GetObjectHeaders")).size(), 1);

    record::CodeFieldService service;
    const auto state = runTask(service.loadList(record::CodeListId::named("condition")).stateWithValue());
    ASSERT_FALSE(state->failure()) << state->failure()->toString();
    const record::CodeListPtr list = *state->value();
    // The list is asked for as "condition" but carries the name "Condition", so the id and the
    // name in the answer differ in case.
    EXPECT_EQ(list->codelistname().value(), "Condition");
    EXPECT_EQ(list->items_size(), 5);
    // Asked of the same service object, after its list has loaded; the item is looked up in what
    // that object now holds.
    EXPECT_EQ(service.getItem(3)->description(), "Fair");
    // Leaves the shared collection empty for whatever test runs next.
    record::headerCollection().clear();
}

TEST_F(RecordFixtureTest, LoadsTheAttributeSetOfAnAsset)
{
    // The key pairs an object type with the key of the attribute set. No single asset is named, so
    // the model belongs to the type.
    const record::AttributeSetKey key(miravolt_api::ObjectType_Asset,
                                      meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = 1}));
    const auto model = runTask(record::AttributeSetService::loadAttributeSetModel(key));
    ASSERT_TRUE(model.isSuccess()) << model.error()->toString();
    EXPECT_EQ(model.value()->toString(), "AttributeSetModel(ObjectType_Asset, 1, 3/5)");
    EXPECT_EQ(model.value()->attributeSet().excludedgroups(0), "Valuation");
    // Stops the test when the field is absent, because the next line dereferences the result.
    ASSERT_TRUE(model.value()->getField("Attribute1"));
    EXPECT_EQ(model.value()->getField("Attribute1")->listvalue().codelistid(), 1);
}

TEST_F(RecordFixtureTest, OpensObjectsOfTheRegister)
{
    using namespace miravolt_api;
    // The service returns one general message type for every kind of object. At the checks below
    // the first star opens the result and the second the message pointer; the reference cast then
    // throws if the entity is of another kind.
    const auto open = [](ObjectType type, int id) {
        return runTask(record::ObjectRecordService::fetchObject(meta::objectKeyFor(type, {.id = id})));
    };
    const auto asset = open(ObjectType_Asset, 3);
    ASSERT_TRUE(asset.isSuccess()) << asset.error()->toString();
    EXPECT_EQ(dynamic_cast<const AssetEntity &>(**asset.value()).record().assetdescription(), "Inlet Pump 1");
    const auto action = open(ObjectType_Action, 1);
    ASSERT_TRUE(action.isSuccess()) << action.error()->toString();
    EXPECT_EQ(dynamic_cast<const ActionEntity &>(**action.value()).record().actiondescription().value(),
              "Quarterly pump service");
    const auto defect = open(ObjectType_Defect, 2);
    ASSERT_TRUE(defect.isSuccess()) << defect.error()->toString();
    EXPECT_EQ(dynamic_cast<const DefectEntity &>(**defect.value()).record().defectdescription(), "Weeping flange joint");
    const auto request = open(ObjectType_Request, 1);
    ASSERT_TRUE(request.isSuccess()) << request.error()->toString();
    EXPECT_EQ(dynamic_cast<const RequestEntity &>(**request.value()).referenceid(), "R-1");
    const auto contractor = open(ObjectType_Contractor, 2);
    ASSERT_TRUE(contractor.isSuccess()) << contractor.error()->toString();
    EXPECT_EQ(dynamic_cast<const ContractorEntity &>(**contractor.value()).contractorid(), 2);

    // An id the server does not have must come back as a failure that notFound() recognises, with
    // the object type and id in its text, and not as an empty message.
    const auto missing = open(ObjectType_Action, 99);
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(meta::notFound(*missing.error()));
    EXPECT_EQ(missing.error()->message(), "action with id '99' not found");
}

TEST_F(RecordFixtureTest, SavesAndCreatesObjectsAndPassesRefusalsOn)
{
    using record::ObjectRecordService;
    using record_testing::text;
    // Makes a record with a single field whose stored value is empty and whose pending value is
    // `value`, so the change set of a submit has one field to carry.
    auto changed = [](const miravolt_api::ObjectKey &key, const std::string &field, const std::string &value,
                      std::optional<miravolt_api::ObjectKey> parent = std::nullopt) {
        // The parent goes in fourth place, after the empty third argument. The default of no
        // parent is what the defect case below relies on.
        const meta::RecordKey recordKey(meta::RecordType::Object, key, std::nullopt, parent);
        return meta::Record(recordKey,
                            std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{{field, text("")}},
                                                                      recordKey.storageKey()),
                            meta::Revision())
            .updated({{field, meta::makeUpdate(text(value))}});
    };

    // Request 1: its change set reaches the server.
    const auto request1 = meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1});
    const auto updated =
        runTask(ObjectRecordService::submitPrimaryFormRecord(request1, changed(request1, "RequestDetail", "Pressure restored")));
    ASSERT_TRUE(updated.isSuccess()) << updated.error()->toString();
    EXPECT_TRUE(updated.value()->accepted());
    const QJsonArray journal = server.journal(QStringLiteral("RequestService/UpdateRequest"));
    ASSERT_EQ(journal.size(), 1);
    const QJsonObject sent = journal[0].toObject()["request"].toObject();
    // The request lists the names of the changed fields in "Changes" and their new values in
    // "Updated"; the edited field has to turn up in both.
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("RequestDetail")});
    EXPECT_EQ(sent["Updated"].toObject()["RequestDetail"].toString(), QStringLiteral("Pressure restored"));
    EXPECT_EQ(sent["RequestObjectKey"].toObject()["int32Value"].toInt(), 1);

    // A defect made for asset 4 by the new-defect command.
    record_testing::FakeOfflineData offlineCopy;
    // A key without an id stands for an object the server has not created yet.
    const auto defect = meta::objectKeyFor(miravolt_api::ObjectType_Defect);
    const auto asset4 = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 4});
    // The submitted record has no parent of its own, so asset 4 and the creating command can reach
    // the service only through this stash entry. It must be in place before the submit.
    offlineCopy.stashEntries.insert_or_assign(
        meta::objectKeyString(defect),
        store::StashEntryInfo{meta::RecordKey(meta::RecordType::Object, defect, std::nullopt, asset4, "new_defect_for_asset")});
    const auto created =
        runTask(ObjectRecordService::submitPrimaryFormRecord(defect, changed(defect, "DefectDescription", "Cracked casing")));
    ASSERT_TRUE(created.isSuccess()) << created.error()->toString();
    EXPECT_EQ(created.value()->objectkey().objecttype(), miravolt_api::ObjectType_Defect);
    // The server chooses the id, so the test sets only a lower bound: 100 passes, 99 does not.
    EXPECT_GE(created.value()->objectkey().int32value(), 100);
    const QJsonArray creations = server.journal(QStringLiteral("AssetService/CreateDefectForAsset"));
    ASSERT_EQ(creations.size(), 1);
    EXPECT_EQ(creations[0].toObject()["request"].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);

    // A refusal comes back with its status.
    server.injectFault(QJsonObject{{"method", "RequestService/UpdateRequest"}, {"kind", "status"},
                                   {"code", "permission_denied"}, {"message", "requests are read-only"}});
    // The same object and field were accepted above, so the injected fault is what makes this
    // submit fail.
    const auto refused =
        runTask(ObjectRecordService::submitPrimaryFormRecord(request1, changed(request1, "RequestDetail", "Again")));
    ASSERT_TRUE(refused.isFailure());
    // A failure of another type gives a null pointer here, and the assertion stops the test before
    // status() is read.
    const auto *service = dynamic_cast<const meta::ServiceError *>(refused.error().get());
    ASSERT_NE(service, nullptr) << refused.error()->toString();
    EXPECT_EQ(service->status(), meta::ServiceStatus::permission_denied);
    EXPECT_NE(refused.error()->toString().find("requests are read-only"), std::string::npos);
}

} // namespace
