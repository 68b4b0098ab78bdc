// The object record model: its load steps and calls, what buildRecord answers after failures
// and a changed attribute-set key, and its three field-item transformers.
#include "record/object_record_model.h"

#include "meta/log/console.h"
#include "meta/metadata/attribute_reference.h"
#include "wire/forms/numbered_json.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/values/string_value.h"

#include "fake_offline_data.h"
#include "form_tree_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::ObjectRecordModel;
using testing_support::runTask;

// Checks the object record model call by call against queued replies, and its field-item
// transformers on hand-built form trees. The fixture tests queue the replies a load will consume,
// run load() and buildRecord() to their end, and compare the request paths and progress steps.
// Replies must be queued in the order the model asks: the asset, the field names of its attribute
// set, the sets, then the code lists. The transformer tests need neither fixture nor channel: each
// transformer is a function made from its configuration and applied to a list of field items.
const std::string getAsset = "/miravolt_api.AssetService/GetAsset";
const std::string fieldNamesPath = "/miravolt_api.KnowledgeBaseService/GetAttributeSetFieldNames";
const std::string listSets = "/miravolt_api.KnowledgeBaseService/ListAttributeSets";
const std::string codeLists = "/miravolt_api.KnowledgeBaseService/GetCodeLists";

meta::RecordKey objectKey(ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

class ObjectRecordModelTest : public RecordServiceTest {
protected:
    ObjectRecordModelTest()
    {
        // Loaded by the first test that builds this fixture and kept by the static. Each test
        // installs it and the destructor takes it out again, so nothing later depends on it by
        // accident.
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
    }
    ~ObjectRecordModelTest() override { meta::MetadataRegistry::setApplication(nullptr); }

    // With the default 0 the attribute id stays unset, which is different from an id set to 0. A
    // test that needs a set key passes a number, as replyAsset(1) does.
    void replyAsset(int attributeId = 0)
    {
        AssetEntity asset;
        asset.set_assetid(3);
        asset.mutable_record()->set_assetdescription("Inlet Pump 1");
        if (attributeId)
            asset.mutable_attributeid()->set_value(attributeId);
        reply(asset);
    }
    // Queues two replies, because the attribute set step makes two calls: the governed field names
    // first, then the sets. Swapping them would give each call the other's message type.
    void replySet()
    {
        GetAttributeSetFieldNamesResponse names;
        auto *entry = names.add_fieldnames();
        entry->set_objecttype(ObjectType_Asset);
        entry->add_fieldnames("Attribute1");
        reply(names);
        reply(AttributeSetsResult());
    }
    void replyLists() { reply(GetCodeListsResult()); }

    long countOf(const std::string &path)
    {
        // The paths are held in a local so that begin() and end() belong to the same vector.
        const std::vector<std::string> sent = paths();
        return std::count(sent.begin(), sent.end(), path);
    }

    // Turns the progress items into short texts such as "Record ok". A status other than success,
    // an unfinished step included, reads "not ok".
    std::vector<std::string> steps(const ObjectRecordModel &model)
    {
        std::vector<std::string> out;
        // The tracker's items reach its model after the event-loop turn they were published in.
        testing_support::processPendingEvents();
        // The cast is needed because progressModel() is called on a const model here. Nothing is
        // changed through it.
        for (const auto &step : const_cast<ObjectRecordModel &>(model).progressModel().items())
            out.push_back(step.key + (step.status == meta::ProgressStatus::success ? " ok" : " not ok"));
        return out;
    }
};

TEST_F(ObjectRecordModelTest, LoadsTheAssetItsSetAndTheSystemLists)
{
    ObjectRecordModel model(objectKey(ObjectType_Asset, 3));
    replyAsset();
    replySet();
    replyLists();
    const meta::Result<> loaded = runTask(model.load());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
    EXPECT_EQ(paths(), (std::vector<std::string>{getAsset, fieldNamesPath, listSets, codeLists}));
    // Requests are numbered from 0 in call order, so 3 is the code lists call, the last of the
    // four paths above.
    EXPECT_TRUE(request<GetCodeListsQuery>(3).system());
    const auto built = runTask(model.buildRecord());
    ASSERT_TRUE(built.isSuccess()) << built.error()->toString();
    EXPECT_EQ(std::get<std::string>(built.value()->record()["AssetDescription"]), "Inlet Pump 1");
    EXPECT_EQ(steps(model), (std::vector<std::string>{"Record ok", "Attribute Set ok", "Prepare ok"}));

    // Every load fetches again.
    replyAsset();
    replySet();
    replyLists();
    runTask(model.load());
    // One call from the first load and one from the second: a loaded asset does not spare the next
    // load its request.
    EXPECT_EQ(countOf(getAsset), 2);
}

TEST_F(ObjectRecordModelTest, ARequestHasNoAttributeSetStep)
{
    ObjectRecordModel model(objectKey(ObjectType_Request, 1));
    reply(RequestEntity());
    // Two replies are enough, since a request has no attribute set and goes from the record
    // straight to the code lists.
    replyLists();
    ASSERT_TRUE(runTask(model.load()).isSuccess());
    runTask(model.buildRecord());
    EXPECT_EQ(steps(model), (std::vector<std::string>{"Record ok", "Prepare ok"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/miravolt_api.RequestService/GetRequest", codeLists}));
}

TEST_F(ObjectRecordModelTest, FailuresBuildNoFormAndALaterFailureKeepsThePreviousOne)
{
    ObjectRecordModel model(objectKey(ObjectType_Asset, 3));
    fail(api::StatusCode::NotFound, QStringLiteral("asset with id '3' not found"));
    EXPECT_TRUE(runTask(model.load()).isFailure());
    // Nothing has been loaded before, so there is no earlier form to fall back on and the build
    // repeats the load's error.
    const auto failed = runTask(model.buildRecord());
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error()->message(), "asset with id '3' not found");

    replyAsset();
    replySet();
    // The asset and its set arrive this time, and the last call alone fails. That is still enough
    // to fail the whole load.
    fail(api::StatusCode::Internal, QStringLiteral("lists down"));
    EXPECT_EQ(runTask(model.load()).error()->message(), "lists down");

    replyAsset();
    replySet();
    replyLists();
    ASSERT_TRUE(runTask(model.load()).isSuccess());
    // After a complete load, a failing one returns its error but leaves the earlier data in place,
    // so the build below succeeds.
    fail(api::StatusCode::Internal, QStringLiteral("down again"));
    EXPECT_TRUE(runTask(model.load()).isFailure());
    EXPECT_TRUE(runTask(model.buildRecord()).isSuccess());
}

TEST_F(ObjectRecordModelTest, ANewAttributeSetKeyReloadsOnTheNextBuild)
{
    ObjectRecordModel model(objectKey(ObjectType_Asset, 3));
    replyAsset(1);
    replySet();
    replyLists();
    runTask(model.load());
    // The key comes from the attribute id of the loaded asset, here the 1 given to replyAsset().
    EXPECT_EQ(model.attributeSetKey()->objectKey().int32value(), 1);
    EXPECT_FALSE(model.reloadRequired());
    // Going from set 1 to set 2 just marks the model. The reload waits for the next buildRecord(),
    // so the reply for it is queued afterwards.
    model.setAttributeSetKey(record::AttributeSetKey(ObjectType_Asset, meta::objectKeyFor(ObjectType_AttributeSet, {.id = 2})));
    EXPECT_TRUE(model.reloadRequired());
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    // The build starts the reload itself and fails with it. Unlike a failed load() with an
    // unchanged key, the earlier form is not used.
    EXPECT_TRUE(runTask(model.buildRecord()).isFailure());
    // The mark is cleared even though the reload failed.
    EXPECT_FALSE(model.reloadRequired());
    // One request came from load() and one from the reload inside buildRecord().
    EXPECT_EQ(countOf(getAsset), 2);
    EXPECT_TRUE(model.commands().empty());
    EXPECT_TRUE(ObjectRecordModel(meta::RecordKey(meta::RecordType::Object, ObjectKey())).commands().empty());
}

TEST_F(ObjectRecordModelTest, OfflineNoSystemListsAreAsked)
{
    FakeOfflineData local;
    offline = true;
    AssetEntity stored;
    stored.set_assetid(3);
    // Stored details are found by type and id written as "Asset(3)", and hold the message as
    // numbered JSON text.
    local.details["Asset(3)"] = wire::toNumberedJson(stored);
    local.attributeFieldNames[ObjectType_Asset] = {"Attribute1"};
    ObjectRecordModel model(objectKey(ObjectType_Asset, 3));
    const meta::Result<> loaded = runTask(model.load());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
    // No reply was queued, so the load had to be served from the local data, and the code lists
    // were left out without failing it.
    EXPECT_TRUE(paths().empty());
}

// Field items of two field lists; Attribute fields carry set fields with these Orders.
std::vector<record::FormFieldData> items(const TreeBuilder &tree)
{
    // The collection asks this function for the value of each field. Giving back the field's own
    // name means no record is needed.
    record::FormItemCollection collection(tree.root, [](const record::FormFieldData &item) -> meta::ValuePtr {
        return std::make_shared<const meta::StringValue>(item.field().name());
    });
    return collection.fieldItems();
}

std::vector<std::string> names(const std::vector<record::FormFieldData> &list)
{
    std::vector<std::string> out;
    for (const auto &item : list)
        out.push_back(item.name());
    return out;
}

// Ties the field to the asset type, which is also the attribute type of the sets and the object
// type of the lists tested below.
meta::Field inlineAssetField(const std::string &path)
{
    meta::FormAttributeInlineOptions options;
    options.objectType = ObjectType_Asset;
    return meta::Field(textAttribute(path, std::move(options)));
}

TEST(ObjectRecordModelTransformers, TheAttributeSetFilterKeepsGroupsAndOrdersByOrder)
{
    TreeBuilder tree;
    // This list is mixed: AssetDescription is not governed by the set, A3 and A9 are. The second
    // list has governed fields alone, and the two are ordered by different rules.
    tree.fields(tree.root, "General", {inlineAssetField("AssetDescription"), inlineAssetField("A3"), inlineAssetField("A9")});
    tree.fields(tree.root, "Attributes", {inlineAssetField("A1"), inlineAssetField("A2"), inlineAssetField("A4")});
    AttributeSet set;
    set.set_attributeid(1);
    set.set_attributetype(ObjectType_Asset);
    // Adds one field definition to the set. The order given here is what the filter sorts by.
    const auto add = [&](const char *name, int order) {
        auto *field = set.add_fields();
        field->set_fieldname(name);
        field->set_order(order);
    };
    add("A1", 2);
    add("A2", 1);
    add("A4", 1);
    add("A3", 1);
    // The first argument names the governed fields, the second defines those that are in use. A9
    // is in the first but not in the second, so it goes.
    const record::AttributeSetModel model({"A1", "A2", "A3", "A4", "A9"}, set);
    // In "Attributes" the orders are A1=2, A2=1 and A4=1. Sorting gives A2, A4, A1, where the tie
    // between A2 and A4 keeps their metadata order.
    const auto filtered = record::filterByAttributeSet(model)(items(tree));
    // A9 is governed and undefined; the mixed list keeps metadata order.
    EXPECT_EQ(names(filtered), (std::vector<std::string>{"AssetDescription", "A3", "A2", "A4", "A1"}));

    // With an empty set the same five names are governed and none is defined, so just the
    // ungoverned field is left.
    const record::AttributeSetModel none({"A1", "A2", "A3", "A4", "A9"}, record::AttributeSetModel::emptyAttributeSet(ObjectType_Asset));
    EXPECT_EQ(names(record::filterByAttributeSet(none)(items(tree))), std::vector<std::string>{"AssetDescription"});
}

TEST(ObjectRecordModelTransformers, CustomConfigurations)
{
    TreeBuilder tree;
    tree.fields(tree.root, "General", {inlineAssetField("AssetDescription"), inlineAssetField("Other")});
    // Names the field "Other" but changes nothing about it. It stands first in the list, and its
    // match keeps the wildcard after it from applying.
    record::RecordInputConfiguration plain{.id = "plain", .attributes = {inlineAssetField("Other").attribute()}};
    record::RecordInputConfiguration wildcard{
        .id = "all",
        .hidden = [](const meta::Record *) { return true; },
        .captionRewrite = [](const google::protobuf::Message &, const meta::Field &) {
            return std::optional<std::string>("Renamed");
        },
        .attributes = {std::make_shared<const meta::AttributeReference>(ObjectType_None, "_._")}};
    const auto source = std::make_shared<const AssetEntity>();
    // AssetDescription finds no entry of its own and takes the wildcard, which renames and hides
    // it.
    const auto out = record::configureCustomFields(
        std::make_shared<const record::RecordInputConfigurations>(std::vector{plain, wildcard}), source)(items(tree));
    EXPECT_EQ(out[0].field().objectAttribute()->caption(), "Renamed");
    // Null is accepted here because the hidden function above does not look at its record.
    EXPECT_TRUE(out[0].field().formAttribute()->calculateHidden(nullptr));
    // A second items() call on the same tree gives the untouched attribute to compare with.
    EXPECT_EQ(out[1].field().attribute(), items(tree)[1].field().attribute());
}

TEST(ObjectRecordModelTransformers, SystemListCaptions)
{
    meta::FormAttributeInlineOptions options;
    options.objectType = ObjectType_Asset;
    // The parameter is the name of a code list, and the parameter type says so. Together they link
    // the field to the list whose description becomes its caption.
    options.parameter = "Condition";
    options.parameterType = ObjectAttributeParameterType_CodeListName;
    TreeBuilder tree;
    tree.fields(tree.root, "General", {meta::Field(textAttribute("Condition", options))});
    auto lists = std::make_shared<std::vector<CodeList>>(1);
    (*lists)[0].mutable_codelistname()->set_value("Condition");
    (*lists)[0].set_description("Condition Rating");
    const auto out = record::configureFieldsBySystemLists(lists)(items(tree));
    EXPECT_EQ(out[0].field().objectAttribute()->caption(), "Condition Rating");
    // The capture has to exist before the transformer runs, or the message would be missed.
    meta::ConsoleCapture console;
    // Lists that were not loaded are passed as null. The transformer still runs, and reports the
    // list name it could not find on the console.
    record::configureFieldsBySystemLists(nullptr)(items(tree));
    EXPECT_TRUE(console.contains("could not find systemListName Condition"));
}

} // namespace
