// Attribute sets: the key of an entity's set, loading a model online and offline, and what a
// model says about and does to a form's fields.
#include "record/attribute_set.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_attribute.h"

#include "fake_offline_data.h"
#include "form_tree_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <gtest/gtest.h>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::AttributeSetKey;
using record::AttributeSetModel;
using testing_support::runTask;

// The entities store the id in different ways: the standard action inside its record, the
// inspection as a plain number, the others in a wrapper message. The action gets none, so its key
// has id 0 and counts as empty, yet a key is still returned.
TEST(AttributeSetKeyTest, FromTheSixEntities)
{
    StandardActionEntity standard;
    standard.mutable_record()->mutable_attributeid()->set_value(7);
    DefectEntity defect;
    defect.mutable_attributeid()->set_value(4);
    AssetTypeEntity assetType;
    assetType.mutable_attributeid()->set_value(5);
    AssetInspectionEntity inspection;
    inspection.set_attributeid(6);
    AssetEntity asset;
    asset.mutable_attributeid()->set_value(12);
    ActionEntity action;
    const std::vector<std::tuple<const google::protobuf::Message *, ObjectType, int>> cases{
        {&standard, ObjectType_StandardAction, 7}, {&defect, ObjectType_Defect, 4},
        {&assetType, ObjectType_AssetType, 5},     {&inspection, ObjectType_AssetInspection, 6},
        {&asset, ObjectType_Asset, 12},            {&action, ObjectType_Action, 0}};
    for (const auto &[message, type, id] : cases) {
        // The message is passed as the protobuf base type, so the key has to be picked by the
        // message's actual type.
        const auto key = AttributeSetKey::selectFromMessage(*message);
        ASSERT_TRUE(key) << message->GetTypeName();
        // Two object types are in play: the key remembers the type of the entity, while the object
        // key inside it is of type AttributeSet.
        EXPECT_EQ(key->objectType(), type);
        EXPECT_EQ(key->objectKey().objecttype(), ObjectType_AttributeSet);
        EXPECT_EQ(key->objectKey().int32value(), id);
        EXPECT_EQ(key->isEmpty(), id == 0);
    }
    // A message outside the six gives no key at all, which is different from the empty key of an
    // entity without a set.
    EXPECT_FALSE(AttributeSetKey::selectFromMessage(ObjectHeader()));
    const auto twelve = AttributeSetKey::selectFromMessage(asset);
    // The text names the set but not the entity type, so two unequal keys can print alike.
    // Equality does compare the type, as the last check shows with set 12 under another type.
    EXPECT_EQ(twelve->toString(), "AttributeSetKey(AttributeSet(12))");
    EXPECT_EQ(*twelve, AttributeSetKey(ObjectType_Asset, twelve->objectKey()));
    EXPECT_NE(*twelve, AttributeSetKey(ObjectType_Action, twelve->objectKey()));
}

// The three fields differ on purpose: Attribute1 has a caption and a code list, Attribute2 a
// weighted list and no caption, Attribute3 nothing but its name. The id 12 matches the key used by
// the service tests.
AttributeSet pumpSet()
{
    AttributeSet set;
    set.set_attributeid(12);
    set.set_attributetype(ObjectType_Asset);
    auto *colour = set.add_fields();
    colour->set_fieldname("Attribute1");
    colour->set_caption("Colour");
    colour->mutable_listvalue()->set_codelistid(2);
    auto *weight = set.add_fields();
    weight->set_fieldname("Attribute2");
    weight->mutable_weightedvalue()->set_codelistid(3);
    set.add_fields()->set_fieldname("Attribute3");
    return set;
}

// Numbering starts at 1, so columns(3) gives Attribute1 to Attribute3, exactly the fields of
// pumpSet.
std::vector<std::string> columns(int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("Attribute" + std::to_string(i));
    return names;
}

meta::Field fieldOf(const std::string &path, ObjectType type = ObjectType_Asset)
{
    meta::FormAttributeInlineOptions options;
    options.objectType = type;
    return meta::Field(textAttribute(path, std::move(options)));
}

TEST(AttributeSetModelTest, GovernedFieldsAndTheirRewrite)
{
    // Twenty columns are known and the set uses three, hence "3/20". The gap is needed below for a
    // column that is known but not used.
    const AttributeSetModel model(columns(20), pumpSet());
    EXPECT_EQ(model.toString(), "AttributeSetModel(ObjectType_Asset, 12, 3/20)");
    // The model rules over the known columns alone. AssetDescription is not one of them and stays
    // available; Attribute9 is one, but the set does not use it, so it is not.
    EXPECT_TRUE(model.isAvailable(fieldOf("AssetDescription")));
    EXPECT_TRUE(model.isAvailable(fieldOf("Attribute1")));
    EXPECT_FALSE(model.isAvailable(fieldOf("Attribute9")));
    // The object type counts too: the asset set does not cover an action's Attribute1, but it does
    // cover a standard action's.
    EXPECT_FALSE(model.isAvailable(fieldOf("Attribute1", ObjectType_Action)));
    EXPECT_TRUE(model.isAvailable(fieldOf("Attribute1", ObjectType_StandardAction)));

    // The plain text attribute comes back as one with a code list. The list id 2 is carried as the
    // text "2", with the parameter type saying how to read it.
    const meta::Field colour = model.modifyField(fieldOf("Attribute1"));
    const auto object = colour.objectAttribute();
    EXPECT_EQ(object->metadata().parameter, "2");
    EXPECT_EQ(object->metadata().parameterType, "ObjectAttributeParameterType_CodeListID");
    EXPECT_EQ(object->caption(), "Colour");
    ASSERT_TRUE(colour.attributeSetField());
    EXPECT_EQ(colour.objectAttribute()->objectType(), ObjectType_Asset);
    EXPECT_EQ(model.modifyField(fieldOf("Attribute2")).objectAttribute()->metadata().parameter, "3");
    // A field outside the known columns comes back with the same attribute, not a rewritten one.
    const meta::Field untouched = fieldOf("AssetDescription");
    EXPECT_EQ(model.modifyField(untouched).attribute(), untouched.attribute());
}

// Names are given for assets alone, and three of them, so the loaded models below end in "/3".
GetAttributeSetFieldNamesResponse fieldNames()
{
    GetAttributeSetFieldNamesResponse response;
    auto *asset = response.add_fieldnames();
    asset->set_objecttype(ObjectType_Asset);
    for (const std::string &name : columns(3))
        asset->add_fieldnames(name);
    return response;
}

AttributeSetsResult sets(std::vector<AttributeSet> all)
{
    AttributeSetsResult result;
    for (auto &set : all)
        *result.add_attributesets() = set;
    return result;
}

class AttributeSetServiceTest : public RecordServiceTest {
protected:
    // Turns both outcomes into text, so a test can compare a failure and a model in the same way.
    std::string load(const AttributeSetKey &key)
    {
        const auto model = runTask(record::AttributeSetService::loadAttributeSetModel(key));
        return model.isFailure() ? client_testing::describe(model.error()) : model.value()->toString();
    }

    AttributeSetKey assetKey{ObjectType_Asset, meta::objectKeyFor(ObjectType_AttributeSet, {.id = 12})};
};

// Replies are used in the order they are queued, so the names come before the sets, as the service
// asks for them. Two loads make four calls, which shows that neither answer is kept.
TEST_F(AttributeSetServiceTest, LoadsNamesAndTheSetEachTime)
{
    for (int i = 0; i < 2; ++i) {
        reply(fieldNames());
        reply(sets({pumpSet()}));
        EXPECT_EQ(load(assetKey), "AttributeSetModel(ObjectType_Asset, 12, 3/3)");
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"/miravolt_api.KnowledgeBaseService/GetAttributeSetFieldNames",
                                                 "/miravolt_api.KnowledgeBaseService/ListAttributeSets",
                                                 "/miravolt_api.KnowledgeBaseService/GetAttributeSetFieldNames",
                                                 "/miravolt_api.KnowledgeBaseService/ListAttributeSets"}));
    // Index 1 is the second call of the first load, the one that asks for the set.
    const auto query = request<ListAttributeSetsQuery>(1);
    ASSERT_EQ(query.attributesetkeys_size(), 1);
    EXPECT_EQ(query.attributesetkeys(0).int32value(), 12);
    EXPECT_EQ(query.objecttype(), ObjectType_Asset);
}

// Tells errors from an absent set: an unsupported type and a failed call give a failure, while an
// ambiguous answer gives an empty model.
TEST_F(AttributeSetServiceTest, WhatCountsAsNoSet)
{
    reply(fieldNames());
    EXPECT_EQ(load(AttributeSetKey(ObjectType_Request, assetKey.objectKey())),
              "Err unimplemented AttributeSet.attributeType=ObjectType_Request is not implemented");
    reply(fieldNames());
    // Two sets for one key are not resolved by taking the first. The model has id 0 and uses none
    // of the three columns.
    reply(sets({pumpSet(), pumpSet()}));
    EXPECT_EQ(load(assetKey), "AttributeSetModel(ObjectType_Asset, 0, 0/3)");
    reply(fieldNames());
    fail(api::StatusCode::PermissionDenied, QStringLiteral("no knowledge base"));
    EXPECT_EQ(load(assetKey).find("no knowledge base") != std::string::npos, true);
    const auto empty = AttributeSetModel::emptyAttributeSet(ObjectType_Asset);
    EXPECT_EQ(empty.attributedescription(), "<not set>");
}

// The local copy knows the column names first and the set later. A set that is not there gives the
// empty model, not an error, and the next load finds the added one.
TEST_F(AttributeSetServiceTest, OfflineFromTheOfflineCopy)
{
    FakeOfflineData local;
    local.attributeFieldNames[ObjectType_Asset] = columns(3);
    offline = true;
    EXPECT_EQ(load(assetKey), "AttributeSetModel(ObjectType_Asset, 0, 0/3)");
    local.attributeSets[12] = pumpSet();
    EXPECT_EQ(load(assetKey), "AttributeSetModel(ObjectType_Asset, 12, 3/3)");
    // Holds for both loads above: offline, the service must not fall back on a call.
    EXPECT_TRUE(paths().empty());
}

} // namespace
