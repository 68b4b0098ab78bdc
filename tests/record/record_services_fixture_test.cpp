// The header, code field and attribute set services against the fixture server.
#include "record/attribute_set.h"
#include "record/code_field_service.h"
#include "record/header_service.h"

#include "record_fixture_session.h"

#include "meta/keys/object_key.h"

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

} // namespace
