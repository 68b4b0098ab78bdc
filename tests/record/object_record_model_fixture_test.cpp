// The object record model and the new-object defaults against the fixture server: asset 3
// built from its form with its attribute set and the system lists, and the round trip of a
// New_Form_Load hook.
#include "record/object_record_model.h"

#include "api/extension_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/change.h"
#include "record/extension_configurations.h"

#include "record_fixture_session.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using namespace miravolt_api;
using record::ObjectRecordModel;
using record_testing::RecordFixtureTest;
using testing_support::runTask;

// Runs the object record model against the fixture server and checks both the built form and the
// calls the server recorded. A test loads a model, builds its record and then reads the server's
// journal, so a change in the number or content of requests shows up as well as a change in the
// form. The metadata registry and the extension configurations are shared by the whole process:
// the constructor installs the first, and the destructor clears both. The new-asset test also
// fills the extension configurations before it asks the model for its changes.
class ObjectRecordModelFixtureTest : public RecordFixtureTest {
protected:
    ObjectRecordModelFixtureTest()
    {
        // The static keeps one loaded registry for the whole run, so later tests install the same
        // object instead of loading the metadata again.
        static const std::shared_ptr<const meta::MetadataRegistry> registry = runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
    }
    ~ObjectRecordModelFixtureTest() override
    {
        // One test stores configurations here. Clearing them after each test keeps its hook out of
        // the tests that follow.
        record::extensionConfigurations().setResult({});
        meta::MetadataRegistry::setApplication(nullptr);
    }

    // The built record of `key` after one load.
    record::RecordFormDescription build(const ObjectKey &key)
    {
        ObjectRecordModel model(meta::RecordKey(meta::RecordType::Object, key));
        const meta::Result<> loaded = runTask(model.load());
        // ASSERT macros need a function that returns void, so a helper with a return value uses
        // EXPECT. The streamed text is evaluated just on failure, when there is an error to read.
        EXPECT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
        const auto built = runTask(model.buildRecord());
        EXPECT_TRUE(built.isSuccess()) << built.error()->toString();
        return *built.value();
    }

    // Returns the caption of the first field item with this name, or nullopt when the form has no
    // such field. The tests therefore use it both to compare captions and to ask whether a field
    // is present.
    std::optional<std::string> captionOf(const record::RecordFormDescription &form, const std::string &name)
    {
        for (const record::FormFieldData &item : form.formItems().fieldItems()) {
            if (item.field().name() == name)
                return item.field().formAttribute()->caption();
        }
        return std::nullopt;
    }
};

TEST_F(ObjectRecordModelFixtureTest, BuildsAsset3WithItsAttributeSetAndTheSystemLists)
{
    const record::RecordFormDescription form = build(meta::objectKeyFor(ObjectType_Asset, {.id = 3}));
    EXPECT_EQ(std::get<std::string>(form.record()["AssetDescription"]), "Inlet Pump 1");
    EXPECT_EQ(captionOf(form, "Attribute2"), "Rated flow (l/s)");
    EXPECT_EQ(captionOf(form, "Attribute1"), "Condition of impeller");
    EXPECT_FALSE(captionOf(form, "Attribute4")); // governed by the set, not in it
    EXPECT_TRUE(captionOf(form, "Dimension1"));
    // Groups to leave out are carried beside the field items, so this is checked on the collection
    // and not through captionOf().
    EXPECT_TRUE(form.formItems().excludeGroups.contains("Valuation"));

    const QJsonArray lists = server.journal(QStringLiteral("KnowledgeBaseService/GetCodeLists"));
    // Load and build together ask for the code lists once. ASSERT stops the test here if the
    // journal is empty, before lists[0] is read.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].toObject()["request"].toObject()["System"].toBool());
    EXPECT_EQ(server.journal(QStringLiteral("KnowledgeBaseService/ListAttributeSets")).size(), 1);
}

TEST_F(ObjectRecordModelFixtureTest, AFailedSystemListsCallFailsTheBuildWithItsError)
{
    // The fault has to be in place before load(), which makes the call. It hits the lists alone,
    // so the asset itself can still be fetched.
    server.injectFault({{"method", "KnowledgeBaseService/GetCodeLists"},
                        {"kind", "status"},
                        {"code", "unavailable"},
                        {"message", "The code lists are not available"}});
    ObjectRecordModel model(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3})));
    EXPECT_TRUE(runTask(model.load()).isFailure());
    // Building after a failed load has to report that load's error again, not succeed with nothing
    // in it.
    const auto built = runTask(model.buildRecord());
    ASSERT_TRUE(built.isFailure()) << "an empty success here left the controller nothing to build";
    // Searches for the text instead of comparing, because toString() may put more around the
    // message.
    EXPECT_NE(built.error()->toString().find("The code lists are not available"), std::string::npos)
        << built.error()->toString();
}

TEST_F(ObjectRecordModelFixtureTest, ANewAssetTakesTheAnswerOfItsNewFormLoadHook)
{
    // The configured extensions, as the extension store loads them.
    const google::protobuf::Empty empty;
    // The lambda holds a reference to the local request, which is fine because runTask() finishes
    // the call before the statement ends.
    const auto configurations = runTask(api::currentApiClient().call(
        [&empty](const api::Api &api) { return api.extensionService().getExtensionConfigurations(empty); }));
    ASSERT_TRUE(configurations.isSuccess()) << configurations.error()->toString();
    record::extensionConfigurations().setResult(*configurations.value());

    // The answer mixes the shapes a hook may send: a key with a small first letter, a date wrapped
    // in an object with "value", a bare number, and a changed name that has no entry under
    // "Updated".
    server.updateSettings({{"newFormLoadHookAnswer",
                            QString::fromUtf8(QJsonDocument(QJsonObject{
                                {"Changes", QJsonArray{"AssetDescription", "YearCreated", "Dimension1", "NotAField"}},
                                {"Updated",
                                 QJsonObject{{"assetDescription", "X"},
                                             {"YearCreated", QJsonObject{{"value", "2024-03-10T00:00:00Z"}}},
                                             {"Dimension1", 12.5}}},
                            }).toJson(QJsonDocument::Compact))}});

    // A key without an id stands for an asset that does not exist yet, which is why the model also
    // gets a function that supplies its first message.
    const ObjectKey key = meta::objectKeyFor(ObjectType_Asset);
    // The object page prepares the entity a new asset starts from.
    ObjectRecordModel model(meta::RecordKey(meta::RecordType::Object, key),
                            [](meta::RecordKey) -> QCoro::Task<ObjectRecordModel::MessagePtr> {
                                co_return std::make_shared<const AssetEntity>();
                            });
    const meta::Result<> loaded = runTask(model.load());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
    // The record is copied into a local in the same statement, since the result of buildRecord()
    // is a temporary that ends with it.
    const meta::Record record = runTask(model.buildRecord()).value()->record();
    const meta::ChangeMap changes = runTask(model.applyNew(record.recordKey(), record));

    const QJsonArray hooks = server.journal(QStringLiteral("POST /hooks/new-form-load"));
    ASSERT_EQ(hooks.size(), 1);
    const QJsonObject body = hooks[0].toObject()["request"].toObject();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order the body
    // was sent in.
    EXPECT_EQ(body.keys(), (QStringList{"current", "id", "original", "username"}));
    // toInt() also gives 0 for a missing value. The check of the keys above is what proves that
    // "id" was sent.
    EXPECT_EQ(body["id"].toInt(), 0);
    EXPECT_EQ(body["username"].toString(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(body["original"].toObject().contains("AssetDescription"));

    // The names follow the order of "Changes" in the answer. "NotAField" is dropped without
    // failing the other three.
    EXPECT_EQ(changes.names(), (std::vector<std::string>{"AssetDescription", "YearCreated", "Dimension1"}));
    // The value came under "assetDescription", so the key in the answer does not need the capital
    // letter of the field name.
    EXPECT_EQ(changes["AssetDescription"]->toString(), "Update(ChangeType.value,StringValue(X))");
    // Midnight UTC on 2024-03-10 is 19792 days after 1970-01-01, and 19792 * 86400 = 1710028800.
    EXPECT_EQ(changes["YearCreated"]->toString(), "Update(ChangeType.value,DateValue(seconds: 1710028800) = 2024-03-10 00:00)");
    EXPECT_EQ(changes["Dimension1"]->toString(), "Update(ChangeType.value,NumberValue(12.5))");
    server.reset();
}

} // namespace
