// The header, code field and attribute set services against the fixture server.
#include "record/attribute_set.h"
#include "record/code_field_service.h"
#include "record/object_record_service.h"
#include "record/header_service.h"

#include "record_fixture_session.h"

#include "meta/keys/object_key.h"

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
    EXPECT_EQ(list->codelistname().value(), "Condition");
    EXPECT_EQ(list->items_size(), 5);
    EXPECT_EQ(service.getItem(3)->description(), "Fair");
    record::headerCollection().clear();
}

TEST_F(RecordFixtureTest, LoadsTheAttributeSetOfAnAsset)
{
    const record::AttributeSetKey key(miravolt_api::ObjectType_Asset,
                                      meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = 1}));
    const auto model = runTask(record::AttributeSetService::loadAttributeSetModel(key));
    ASSERT_TRUE(model.isSuccess()) << model.error()->toString();
    EXPECT_EQ(model.value()->toString(), "AttributeSetModel(ObjectType_Asset, 1, 3/5)");
    EXPECT_EQ(model.value()->attributeSet().excludedgroups(0), "Valuation");
    ASSERT_TRUE(model.value()->getField("Attribute1"));
    EXPECT_EQ(model.value()->getField("Attribute1")->listvalue().codelistid(), 1);
}

TEST_F(RecordFixtureTest, OpensObjectsOfTheRegister)
{
    using namespace miravolt_api;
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

    const auto missing = open(ObjectType_Action, 99);
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(meta::notFound(*missing.error()));
    EXPECT_EQ(missing.error()->message(), "action with id '99' not found");
}

} // namespace
