/*
 * Loads the object and form metadata the way start-up does and checks the reads, the console
 * messages and the look-ups on the result. Documents go into a FakeAssetBundle first, then runTask
 * runs the load coroutine to its end and hands back the registry. A document that is missing or
 * cannot be decoded costs only its own entry and leaves a message. A test that looks at messages
 * has to create its ConsoleCapture before the load, since they are printed while it runs. The
 * later tests cover object type names, attribute searches and the registry shared by the
 * application.
 */
#include "meta/metadata/metadata_registry.h"

#include "meta/metadata/object_type_names.h"
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace miravolt_api;
using testing_support::FakeAssetBundle;

namespace {

// Turns Qt text into std::string, so it can be compared with plain literals and is readable in a
// failure.
std::string str(const QString &text) { return text.toStdString(); }

} // namespace

TEST(MetadataRegistryLoad, ReadsEveryDocumentOnceInTurnAndLeavesOutWhatFails)
{
    FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    // Valid YAML, but without attributes, so it fails when the object is built and not when it is
    // parsed.
    assets.addObject(QStringLiteral("resource_m"), "title: no attributes\n");
    assets.addForm(QStringLiteral("asset_view"), "{kind: fields, name: General}");
    assets.addForm(QStringLiteral("asset_identity"), "{kind: ref, source: x}");
    // This id is read twice, and the bundle serves the two versions in turn, which lets the test
    // tell which read ends up in the registry.
    assets.addForm(QStringLiteral("function_view"), "{kind: fields, name: First}");
    assets.addForm(QStringLiteral("function_view"), "{kind: fields, name: Second}");

    meta::ConsoleCapture console;
    const auto registry = testing_support::runTask(meta::MetadataRegistry::load(assets.bundle()));

    const std::vector<QString> &reads = assets.reads();
    // 36 object documents and 99 forms. ASSERT is needed because the lines below index up to 134.
    ASSERT_EQ(reads.size(), 135u);
    EXPECT_EQ(assets.maxInFlight(), 1) << "reads overlapped";
    EXPECT_EQ(str(reads[0]), "lib/meta/objects/log_book.yaml");
    EXPECT_EQ(str(reads[1]), "lib/meta/objects/document_container.yaml");
    EXPECT_EQ(str(reads[2]), "lib/meta/objects/attribute_set.yaml");
    EXPECT_EQ(str(reads[24]), "lib/meta/objects/resource_m.yaml");
    EXPECT_EQ(str(reads[35]), "lib/meta/objects/email_merge_editor.yaml");
    EXPECT_EQ(str(reads[36]), "lib/meta/forms/asset_type_view.yaml");
    EXPECT_EQ(str(reads[134]), "lib/meta/forms/standard_defect_form_configuration.yaml");
    EXPECT_EQ(std::set<QString>(reads.begin(), reads.begin() + 36).size(), 36u);
    // 99 form reads but 96 different paths: the three ids checked next are each read a second
    // time, and 96 + 3 = 99.
    EXPECT_EQ(std::set<QString>(reads.begin() + 36, reads.end()).size(), 96u);
    for (const char *twice : {"attribute_set_view", "replacement_cost_modification", "function_view"})
        EXPECT_EQ(std::count(reads.begin(), reads.end(),
                             QStringLiteral("lib/meta/forms/%1.yaml").arg(QLatin1String(twice))),
                  2)
            << twice;

    // Object types: only the two documents with attributes; a failing one names its type.
    EXPECT_EQ(registry->objects().objectTypes(), (std::vector<ObjectType>{ObjectType_Asset, ObjectType_AssetType}));
    EXPECT_TRUE(console.contains("ObjectType_LogBook, err: "));
    EXPECT_TRUE(console.contains("ObjectType_ResourceM, err: \"attributes\" is missing\n"));
    EXPECT_FALSE(console.contains("ObjectType_Asset, err"));
    // The none value of the enum is not treated as a type to load, so it must not appear among the
    // failures.
    EXPECT_FALSE(console.contains("ObjectType_None"));

    // Forms: the decodable ones, the later copy of a repeated id winning.
    EXPECT_EQ(registry->forms().formIds(), (std::vector<std::string>{"asset_view", "function_view"}));
    // Holds the text from the second read, so a later result replaces the earlier one under the
    // same id.
    EXPECT_EQ(dynamic_cast<const meta::FieldListData &>(registry->forms().find("function_view")->top()).name, "Second");
    EXPECT_TRUE(console.contains("form asset_identity, err: invalid kind: in FormMeta: , ref "));
    // No document was added for this form. A missing file ends up like a map without a kind, so it
    // fails in the decoder and not with a message of its own.
    EXPECT_TRUE(console.contains("form tree_header, err: invalid kind: in FormMeta: , ?kind "));

    // Back references.
    const meta::MiravoltFormMeta *form = registry->forms().find("asset_view");
    // These compare addresses: the form and the object must point to the parts of this very
    // registry, which they use for their look-ups.
    EXPECT_EQ(form->registry(), &registry->forms());
    EXPECT_EQ(form->objectRegistry(), &registry->objects());
    EXPECT_EQ(registry->objects().find(ObjectType_Asset)->registry(), &registry->objects());
}

TEST(MetadataRegistryLoad, AMissingObjectDocumentLeavesOnlyThatTypeOut)
{
    FakeAssetBundle assets;
    // Gives every type except Asset the smallest document that still loads, one attribute with
    // just a path. That leaves 36 - 1 = 35 types.
    for (const ObjectType type : meta::MetadataRegistry::objectTypesToLoad())
        if (type != ObjectType_Asset)
            assets.add(meta::MiravoltObjectMeta::assetPath(type), "attributes: [{path: ID}]");
    meta::ConsoleCapture console;
    const auto registry = testing_support::runTask(meta::MetadataRegistry::load(assets.bundle()));
    EXPECT_EQ(registry->objects().objectTypes().size(), 35u);
    EXPECT_FALSE(registry->objects().find(ObjectType_Asset));
    // The missing file leaves two messages, one from the bundle when the read fails and one from
    // building the type without attributes.
    EXPECT_TRUE(console.contains("lib/meta/objects/asset.yaml not found\n"));
    EXPECT_TRUE(console.contains("ObjectType_Asset, err: \"attributes\" is missing\n"));
}

TEST(MetadataRegistryLoad, PrintsTheFailuresInDocumentOrderThoughTheParsesRunTogether)
{
    FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    // Three ways to fail are mixed on purpose: text that does not parse, a list where a map is
    // needed, and a form with a kind that is not allowed at the top. The forms chosen are the
    // first and the last one read, so the order is checked across the whole list.
    assets.addObject(QStringLiteral("log_book"), "attributes: [unclosed");
    assets.addObject(QStringLiteral("attribute_set"), "- a list, no map");
    assets.addForm(QStringLiteral("asset_type_view"), "{kind: fields, name: [");
    assets.addForm(QStringLiteral("asset_view"), "{kind: fields, name: General}");
    assets.addForm(QStringLiteral("standard_defect_form_configuration"), "{kind: ref, source: x}");

    meta::ConsoleCapture console;
    const auto registry = testing_support::runTask(meta::MetadataRegistry::load(assets.bundle()));

    // The parse and build messages of each document come in document order (what the bundle
    // itself prints while reading comes before them: here the missing documents).
    EXPECT_TRUE(console.contains("lib/meta/objects/document_container.yaml not found"));
    // Only the relative order matters; messages of other documents may stand in between.
    const std::vector<std::string> inOrder{
        "unable to read metadata 'lib/meta/objects/log_book.yaml' from bundle ",
        "ObjectType_LogBook, err: ",
        "ObjectType_DocumentContainer, err: ",
        "unable to read metadata 'lib/meta/objects/attribute_set.yaml' from bundle ",
        "the document is no map",
        "ObjectType_AttributeSet, err: ",
        "unable to read metadata 'lib/meta/forms/asset_type_view.yaml' from bundle ",
        "form asset_type_view, err: ",
        "form standard_defect_form_configuration, err: invalid kind: in FormMeta: , ref ",
    };
    std::size_t at = 0;
    for (const std::string &part : inOrder) {
        // Each search starts behind the previous match, so a message that was printed too early is
        // not found. ASSERT stops the loop on a miss, because adding to npos would wrap round and
        // give a meaningless start for the next search.
        const std::size_t found = console.text().find(part, at);
        ASSERT_NE(found, std::string::npos) << "not after the message before it: " << part;
        at = found + part.size();
    }
    EXPECT_EQ(registry->objects().objectTypes(), (std::vector<ObjectType>{ObjectType_Asset, ObjectType_AssetType}));
    EXPECT_EQ(registry->forms().formIds(), (std::vector<std::string>{"asset_view"}));
}

TEST(MiravoltFormMeta, LoadsTheLowerCaseFileAndKeepsTheId)
{
    FakeAssetBundle assets;
    assets.addForm(QStringLiteral("asset_view"), "{kind: groups, name: Asset}");
    // The lower-case form of the id is used for the path alone; the form itself keeps the id as it
    // was given.
    const auto form = testing_support::runTask(meta::MiravoltFormMeta::load("Asset_View", assets.bundle()));
    EXPECT_EQ(str(assets.reads().at(0)), "lib/meta/forms/asset_view.yaml");
    EXPECT_EQ(form->formId(), "Asset_View");
    EXPECT_EQ(dynamic_cast<const meta::GroupListData &>(form->top()).name, "Asset");
}

TEST(ObjectTypeNames, NamesInEveryCase)
{
    EXPECT_EQ(meta::objectTypeName(ObjectType_AssetType), "AssetType");
    EXPECT_EQ(meta::objectTypeName(ObjectType_AssetType, {.snakeCase = true}), "asset_type");
    EXPECT_EQ(meta::objectTypeName(ObjectType_AssetType, {.sentenceCase = true}), "Asset type");
    // If both options are set, snake case wins and the sentence form is ignored.
    EXPECT_EQ(meta::objectTypeName(ObjectType_AssetType, {.sentenceCase = true, .snakeCase = true}), "asset_type");
    EXPECT_EQ(meta::objectTypeName(ObjectType_LogBook, {.snakeCase = true}), "log_book");
    EXPECT_EQ(meta::objectTypeName(ObjectType_ResourceM, {.snakeCase = true}), "resource_m");
    EXPECT_EQ(meta::objectTypeName(ObjectType_None), "None");
    EXPECT_EQ(str(meta::MiravoltObjectMeta::assetPath(ObjectType_ReplacementCostModification)),
              "lib/meta/objects/replacement_cost_modification.yaml");

    // The prefix may be left out or joined with a dot or an underscore, and letter case does not
    // matter. The rest has to match the whole name: a space inside it or an extra letter at the
    // end gives ObjectType_None.
    const std::vector<std::pair<std::string, ObjectType>> fromName{
        {"ObjectType_LogBook", ObjectType_LogBook}, {"logbook", ObjectType_LogBook},
        {"ObjectType.LogBook", ObjectType_LogBook}, {"OBJECTTYPE_ASSET", ObjectType_Asset},
        {"Asset", ObjectType_Asset},                {"log book", ObjectType_None},
        {"", ObjectType_None},                      {"AssetTypes", ObjectType_None},
    };
    for (const auto &[text, type] : fromName)
        EXPECT_EQ(meta::objectTypeFromName(text), type) << text;
}

TEST(MiravoltObjectMeta, FindsAttributesByPathParameterAndAcrossTheRegistry)
{
    FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    const auto registry = testing_support::loadRegistry(assets);
    const meta::MiravoltObjectMeta &asset = *registry->objects().find(ObjectType_Asset);
    const meta::MiravoltObjectMeta &type = *registry->objects().find(ObjectType_AssetType);

    EXPECT_EQ(asset.attributes().size(), 9u);
    EXPECT_EQ(asset.getAttribute("AssetID")->caption(), "Asset ID") << "the first match in document order";
    EXPECT_FALSE(asset.getAttribute("AssetName"));
    // With the second argument true, the search also accepts the name of a parameter, so AssetName
    // finds the attribute whose path is Name. Without it the same text finds nothing.
    EXPECT_EQ(asset.getAttribute("AssetName", true)->path(), "Name");
    EXPECT_EQ(asset.getAttribute("AssetID", true)->caption(), "Asset ID");
    EXPECT_FALSE(asset.getAttribute("Nope", true));

    // The look-up answers for any type, whatever the receiving metadata.
    EXPECT_EQ(type.lookup(ObjectType_Asset, "Name")->objectType(), ObjectType_Asset);
    EXPECT_EQ(asset.lookup(ObjectType_AssetType, "Code")->caption(), "Type code");
    // The type asked for decides the result. Asset has a Name of its own, but it is not used as a
    // substitute when AssetType lacks one.
    EXPECT_FALSE(asset.lookup(ObjectType_AssetType, "Name"));
    // No metadata is loaded for Action, and the look-up answers with nothing instead of failing.
    EXPECT_FALSE(asset.lookup(ObjectType_Action, "AssetID"));
    EXPECT_FALSE(asset.lookup(ObjectType_Asset, "AssetName")) << "by path alone";
}

TEST(MiravoltObjectMeta, AnAttributeKeptBeyondItsRegistryFindsNothing)
{
    FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    auto registry = testing_support::loadRegistry(assets);
    // The shared pointer keeps the attribute alive on its own after the registry has been
    // destroyed.
    const std::shared_ptr<const meta::ObjectAttribute> typeId =
        registry->objects().find(ObjectType_Asset)->getAttribute("TypeID");
    // Shows that the link from TypeID to AssetTypeID works while the registry exists; without this
    // check the empty result below would prove little.
    ASSERT_EQ(typeId->foreignObjectAttribute()->path(), "AssetTypeID");

    // A form built before a new sign-in may still hold it when the old metadata goes.
    registry.reset();
    // The attribute reaches the other type through the registry, so it has to notice that the
    // registry is gone and must not follow an old pointer.
    EXPECT_FALSE(typeId->foreignObjectAttribute());
}

TEST(MetadataRegistry, TheApplicationLookUpUsesTheRegistryStartUpSets)
{
    FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    std::shared_ptr<const meta::MetadataRegistry> registry = testing_support::loadRegistry(assets);
    // Relies on no registry being set yet. The setting belongs to the whole process, so a test
    // that leaves one behind would break this line.
    EXPECT_FALSE(meta::MetadataRegistry::applicationLookup(ObjectType_Asset, "Name"));
    meta::MetadataRegistry::setApplication(registry);
    EXPECT_EQ(meta::MetadataRegistry::applicationLookup(ObjectType_Asset, "Name")->caption(), "Name");
    // Clears the shared setting again, so that tests run later in the same process start without a
    // registry.
    meta::MetadataRegistry::setApplication(nullptr);
}
