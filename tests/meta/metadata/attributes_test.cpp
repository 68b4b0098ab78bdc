/*
 * Checks how attributes combine what they are given: the metadata of an object's attribute, the
 * settings of a form field, rules passed in by code, and the column of a record. The helpers below
 * build the first two with fixed values, so that expected texts such as "AssetID (Asset.AssetID)"
 * can be written out. Two pieces of state are shared by the whole process, the API version check
 * and the application registry. Tests that need them install them first, since the version check
 * decides whether a form field is hidden and the registry lets inline attributes find their
 * foreign objects.
 */
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/metadata/value_type_names.h"
#include "registry_fixture.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

using namespace miravolt_api;

namespace {

// Metadata with a parameter, a parameter type, a length of 40 and an input type already filled in,
// so that the copy tests can tell kept values from lost ones. The arguments cover the members that
// differ between tests.
meta::ObjectAttributeData data(std::string path, std::optional<std::string> dataType = {},
                               std::optional<std::string> caption = {}, bool readOnly = false,
                               std::optional<std::string> foreignTable = {},
                               std::optional<std::string> foreignColumn = {})
{
    return meta::ObjectAttributeData{.path = std::move(path), .dataType = std::move(dataType),
                                     .parameter = "Param", .parameterType = "CodeListID", .caption = std::move(caption),
                                     .length = 40, .inputType = "multiline", .foreignTable = std::move(foreignTable),
                                     .readOnly = readOnly, .foreignColumn = std::move(foreignColumn)};
}

// The caption override is separate from the caption inside the metadata, and tests pass both to
// see which one wins. By default the look-up is an empty function.
std::shared_ptr<const meta::ObjectAttribute> attribute(meta::ObjectAttributeData metadata,
                                                       std::optional<std::string> captionOverride = {},
                                                       meta::AttributeLookup lookup = {})
{
    return std::make_shared<meta::ObjectAttribute>(std::move(lookup), std::move(metadata), ObjectType_Asset,
                                                   std::move(captionOverride));
}

// Always the field Asset.AssetID, which is where the "(Asset.AssetID)" in the expected captions
// comes from.
std::shared_ptr<const meta::AttrData> field(std::optional<std::string> alias = {},
                                            std::optional<std::string> caption = {}, bool readOnly = false,
                                            bool hidden = false, std::optional<std::string> apiVersion = {})
{
    return std::make_shared<meta::AttrData>("Asset", "AssetID", std::move(alias), std::move(caption), readOnly,
                                            hidden, std::move(apiVersion));
}

// Sets the server's API version for a test: older than every version above it.
class ApiVersion {
public:
    // Installs a comparison that captures the server's version by value, because it is called long
    // after this constructor has returned. The check it replaces is kept for the destructor.
    explicit ApiVersion(std::string server)
        : m_previous(meta::setOlderThanApiVersion([server](const std::string &version) {
              const auto parts = [](const std::string &text) {
                  std::vector<int> numbers;
                  std::size_t start = 0;
                  while (start < text.size()) {
                      const std::size_t dot = text.find('.', start);
                      // For the last part dot is npos, so the count is far too large, and substr
                      // cuts it at the end of the text. Each part must start with a number, or
                      // stoi throws.
                      numbers.push_back(std::stoi(text.substr(start, dot - start)));
                      start = dot == std::string::npos ? text.size() : dot + 1;
                  }
                  return numbers;
              };
              // Vectors compare element by element as numbers: 4.3.6 is older than 4.3.7, and 4.9
              // is older than 4.10, which a text comparison would get wrong. An empty version
              // gives an empty list, and no server is older than that.
              return parts(server) < parts(version);
          }))
    {
    }
    // Puts the former check back, so a version set in one test or block does not reach the next.
    ~ApiVersion() { meta::setOlderThanApiVersion(m_previous); }

private:
    meta::OlderThanApiVersion m_previous;
};

} // namespace

TEST(ObjectAttribute, ValueTypeFromTheDataType)
{
    // The prefix "ValueType_" is optional, but case counts: Int32 is known and int32 is not.
    // Currency is read as a decimal. A missing, empty or bare-prefix name ends as Unknown instead
    // of failing.
    const std::vector<std::pair<std::optional<std::string>, ValueType>> cases{
        {"Currency", ValueType_Decimal},   {"Decimal", ValueType_Decimal},
        {"Int32", ValueType_Int32},        {"ValueType_Int32", ValueType_Int32},
        {"int32", ValueType_Unknown},      {std::nullopt, ValueType_Unknown},
        {"AttributeSet", ValueType_AttributeSet}, {"ValueType_", ValueType_Unknown},
        {"Unknown", ValueType_Unknown},    {"", ValueType_Unknown},
    };
    for (const auto &[dataType, expected] : cases)
        EXPECT_EQ(attribute(data("A", dataType))->valueType(), expected) << dataType.value_or("(none)");
    EXPECT_EQ(meta::parseValueType("ExtensionConfiguration"), ValueType_ExtensionConfiguration);
}

TEST(ObjectAttribute, ParameterTypeFromItsName)
{
    // Parameter types follow the same pattern: the short and the prefixed name are both accepted,
    // case counts, and an unmatched name gives Unknown.
    EXPECT_EQ(meta::parseObjectAttributeParameterType("CodeListName"), 2);
    EXPECT_EQ(meta::parseObjectAttributeParameterType("ObjectAttributeParameterType_ShapeStyleValue"),
              ObjectAttributeParameterType_ShapeStyleValue);
    EXPECT_EQ(meta::parseObjectAttributeParameterType("codelistname"), ObjectAttributeParameterType_Unknown);
    EXPECT_EQ(meta::parseObjectAttributeParameterType("Nope"), ObjectAttributeParameterType_Unknown);
}

// Separates two questions. canHaveForeignObject depends on the table and column named in the
// metadata, while hasForeignObject also needs the look-up to find the attribute in the registry.
TEST(ObjectAttribute, ForeignObjectNeedsTableColumnAndLookUp)
{
    testing_support::FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    const auto registry = testing_support::loadRegistry(assets);
    const meta::MiravoltObjectMeta &asset = *registry->objects().find(ObjectType_Asset);

    // The complete case: the table leads to a type, the column gives the path, and the registry
    // holds that attribute.
    const auto typeId = asset.getAttribute("TypeID");
    EXPECT_TRUE(typeId->canHaveForeignObject());
    EXPECT_EQ(typeId->foreignObjectType(), ObjectType_AssetType);
    EXPECT_EQ(typeId->foreignObjectPath(), "AssetTypeID");
    EXPECT_TRUE(typeId->hasForeignObject());
    EXPECT_EQ(typeId->foreignObjectAttribute()->path(), "AssetTypeID");

    // An empty column counts as none, so even a known table yields neither a type nor a path.
    const auto owner = asset.getAttribute("Owner"); // tblAsset with an empty column
    EXPECT_FALSE(owner->canHaveForeignObject());
    EXPECT_EQ(owner->foreignObjectType(), ObjectType_None);
    EXPECT_FALSE(owner->foreignObjectPath());
    EXPECT_FALSE(owner->hasForeignObject());

    const auto calc = asset.getAttribute("Calc"); // tblFilter: a type the registry has no metadata of
    EXPECT_EQ(calc->foreignObjectType(), ObjectType_ExpiryDateCalculator);
    EXPECT_TRUE(calc->canHaveForeignObject());
    EXPECT_FALSE(calc->hasForeignObject()) << "the look-up must find the attribute";

    // With a table name that maps to no type, the type is None and a foreign object is ruled out.
    EXPECT_EQ(asset.getAttribute("Other")->foreignObjectType(), ObjectType_None); // tblNope
    EXPECT_FALSE(asset.getAttribute("Other")->canHaveForeignObject());
}

TEST(ObjectAttribute, CopyWithReplacesCaptionParameterAndParameterType)
{
    // Counts calls to the look-up. It answers null because only the fact of the call matters here.
    int lookups = 0;
    const auto original = attribute(data("AssetID", "Int32", "Metadata caption", true, "tblTypes", "AssetTypeID"),
                                    "Override", [&lookups](ObjectType, const std::string &) {
                                        ++lookups;
                                        return nullptr;
                                    });
    const auto copy = original->copyWith("New caption", "NewParam", ObjectAttributeParameterType_EnumerationValue);
    // The new caption takes the place of the override; the caption in the metadata stays as it
    // was.
    EXPECT_EQ(copy->caption(), "New caption");
    EXPECT_EQ(copy->metadata().caption, "Metadata caption");
    EXPECT_EQ(copy->metadata().parameter, "NewParam");
    EXPECT_EQ(copy->parameter(), "NewParam");
    // The enumeration value is stored as its full prefixed name, unlike the short "CodeListID" the
    // metadata started with.
    EXPECT_EQ(copy->metadata().parameterType, "ObjectAttributeParameterType_EnumerationValue");
    EXPECT_EQ(copy->metadata().dataType, "Int32");
    EXPECT_EQ(copy->metadata().length, 40);
    EXPECT_EQ(copy->metadata().inputType, "multiline");
    EXPECT_TRUE(copy->metadata().readOnly);
    EXPECT_EQ(copy->metadata().foreignColumn, "AssetTypeID");
    EXPECT_EQ(copy->objectType(), ObjectType_Asset);
    // The original is not asked for its foreign object in this test, so the one counted call comes
    // from the copy.
    copy->foreignObjectAttribute();
    EXPECT_EQ(lookups, 1) << "the copy keeps the look-up";

    // With no caption given the old override is not carried over, and the metadata's caption shows
    // again. The parameter is kept when left out, whereas the parameter type is cleared.
    const auto kept = original->copyWith(std::nullopt);
    EXPECT_EQ(kept->metadata().parameter, "Param");
    EXPECT_FALSE(kept->metadata().parameterType);
    EXPECT_EQ(kept->caption(), "Metadata caption");
}

// The caption is taken from the field first, then from the attribute's override, then from the
// metadata. If none is set, it is made from the alias or path followed by object and path in
// brackets.
TEST(FormAttribute, CaptionAliasAndInputType)
{
    const auto withCaption = attribute(data("AssetID", "Int32", "Metadata"), "Override");
    EXPECT_EQ(meta::FormAttribute(field({}, "Field"), "asset_view", withCaption).caption(), "Field");
    EXPECT_EQ(meta::FormAttribute(field(), "asset_view", withCaption).caption(), "Override");
    EXPECT_EQ(meta::FormAttribute(field(), "asset_view", attribute(data("AssetID", {}, "Metadata"))).caption(),
              "Metadata");
    const auto bare = attribute(data("AssetID"));
    EXPECT_EQ(meta::FormAttribute(field(), "asset_view", bare).caption(), "AssetID (Asset.AssetID)");
    // The empty text already ends the search, so "Meta" is not used, and the generated caption
    // appears in its place.
    EXPECT_EQ(meta::FormAttribute(field({}, ""), "asset_view", attribute(data("AssetID", {}, "Meta"))).caption(),
              "AssetID (Asset.AssetID)")
        << "an empty caption in the document is the result, and counts as none";
    EXPECT_EQ(meta::FormAttribute(field("Id"), "asset_view", bare).caption(), "Id (Asset.AssetID)");

    // An empty alias counts as none and gives way to the attribute's path.
    EXPECT_EQ(meta::FormAttribute(field(""), "asset_view", bare).alias(), "AssetID");
    EXPECT_EQ(meta::FormAttribute(field("Id"), "asset_view", bare).alias(), "Id");

    EXPECT_EQ(meta::FormAttribute(field(), "f", bare).inputType(), "multiline");
    // The last two arguments set the change-indicator flag and the field's own input type, which
    // takes precedence over "multiline" from the metadata.
    const auto icon = std::make_shared<meta::AttrData>("Asset", "AssetID", std::nullopt, std::nullopt, false, false,
                                                      std::nullopt, true, "icon_style");
    const meta::FormAttribute iconField(icon, "f", bare);
    EXPECT_EQ(iconField.inputType(), "icon_style");
    EXPECT_TRUE(iconField.disableChangeIndicator());
}

// A field is hidden if any one of three things says so: its own flag, the rule passed in, or a
// server older than the version it asks for.
TEST(FormAttribute, Hidden)
{
    const auto plain = attribute(data("AssetID"));
    const auto hiddenRule = [](const meta::Record *) { return true; };
    {
        // 4.3.6 lies just below the 4.3.7 used by the gated field. For the ungated fields the
        // server must be set as well, or they would all count as hidden.
        ApiVersion server("4.3.6");
        EXPECT_TRUE(meta::FormAttribute(field({}, {}, false, true), "f", plain).calculateHidden(nullptr));
        EXPECT_TRUE(meta::FormAttribute(field(), "f", plain, {.calculateHidden = hiddenRule}).calculateHidden(nullptr));
        EXPECT_FALSE(meta::FormAttribute(field(), "f", plain, {.calculateHidden = [](const meta::Record *) {
                                             return false;
                                         }}).calculateHidden(nullptr));
        EXPECT_FALSE(meta::FormAttribute(field(), "f", plain).calculateHidden(nullptr));
        // Neither flag nor rule is set here, so the version alone hides the field.
        const meta::FormAttribute gated(field({}, {}, false, false, "4.3.7"), "f", plain);
        EXPECT_TRUE(gated.checkForApiVersion());
        EXPECT_TRUE(gated.calculateHidden(nullptr));
    }
    // The bound is inclusive: a server at exactly 4.3.7 shows the field, as a later one does.
    for (const char *newer : {"4.3.7", "4.4.0"}) {
        ApiVersion server(newer);
        EXPECT_FALSE(meta::FormAttribute(field({}, {}, false, false, "4.3.7"), "f", plain).calculateHidden(nullptr))
            << newer;
    }
    // Without a session every version is newer than the server, even the empty one.
    EXPECT_TRUE(meta::FormAttribute(field(), "f", plain).calculateHidden(nullptr));
}

// Read-only is also decided by any one of several sources: the attribute's metadata, the field's
// flag, an accessor without a setter, or the rule. A rule answering false cannot lift what another
// source has set.
TEST(FormAttribute, ReadOnly)
{
    const auto editable = attribute(data("AssetID"));
    const auto readOnly = attribute(data("AssetID", {}, {}, true));
    const meta::RecordRule no = [](const meta::Record *) { return false; };
    const meta::RecordRule yes = [](const meta::Record *) { return true; };
    // An accessor with only a getter offers no way to write a value back.
    const meta::FieldAccessor getterOnly([](const google::protobuf::Message &) { return std::any(1); });
    const meta::FieldAccessor withSetter([](const google::protobuf::Message &) { return std::any(1); },
                                         [](google::protobuf::Message &, const std::any &) {});

    EXPECT_TRUE(meta::FormAttribute(field(), "f", readOnly).calculateReadOnly(nullptr));
    EXPECT_TRUE(meta::FormAttribute(field({}, {}, true), "f", editable).calculateReadOnly(nullptr));
    EXPECT_TRUE(meta::FormAttribute(field({}, {}, true), "f", editable).readOnly());
    // The rule says no, yet the field stays read-only because its accessor has no setter.
    EXPECT_TRUE(meta::FormAttribute(field(), "f", editable, {.accessor = getterOnly, .calculateReadOnly = no})
                    .calculateReadOnly(nullptr));
    EXPECT_FALSE(meta::FormAttribute(field(), "f", editable, {.accessor = withSetter}).calculateReadOnly(nullptr));
    EXPECT_TRUE(meta::FormAttribute(field(), "f", editable, {.calculateReadOnly = yes}).calculateReadOnly(nullptr));
    EXPECT_FALSE(meta::FormAttribute(field(), "f", editable, {.calculateReadOnly = no}).calculateReadOnly(nullptr));
    // With no accessor at all the field is editable; only an accessor that lacks a setter makes it
    // read-only.
    EXPECT_FALSE(meta::FormAttribute(field(), "f", editable).calculateReadOnly(nullptr));
}

TEST(FormAttribute, CopyWithReplacesOnlyWhatIsGiven)
{
    // Needed for the last check: without a version set, the version check alone would hide the
    // copy, whatever its hiding rule says.
    ApiVersion server("5.0");
    const meta::FieldAccessor getterOnly([](const google::protobuf::Message &) { return std::any(1); });
    const meta::FormAttribute original(field("Id"), "asset_view", attribute(data("AssetID")),
                                       {.accessor = getterOnly,
                                        .calculateHidden = [](const meta::Record *) { return true; },
                                        .length = 7});
    const auto other = attribute(data("Name", "String"));
    // The arguments are the attribute, the hiding rule and the read-only rule. The hiding rule is
    // left out here and must come from the original.
    const auto copy = original.copyWith(other, std::nullopt, meta::RecordRule([](const meta::Record *) { return true; }));
    EXPECT_EQ(copy->objectAttribute(), other);
    // The path follows the new attribute, while the alias comes from the field's own data and
    // stays.
    EXPECT_EQ(copy->path(), "Name");
    EXPECT_EQ(copy->alias(), "Id");
    EXPECT_EQ(copy->formId(), "asset_view");
    EXPECT_EQ(copy->length(), 7);
    EXPECT_TRUE(copy->accessor());
    EXPECT_TRUE(copy->calculateHidden(nullptr)) << "the hiding rule is kept";
    EXPECT_TRUE(copy->hasCalculateReadOnly());
    // An empty attribute pointer means keep the original's, and the new hiding rule replaces the
    // one that answered true.
    const auto unhidden = original.copyWith({}, meta::RecordRule([](const meta::Record *) { return false; }));
    EXPECT_EQ(unhidden->objectAttribute(), original.objectAttribute());
    EXPECT_FALSE(unhidden->calculateHidden(nullptr));
}

TEST(FormAttribute, InlineAttributesNeedNoDocument)
{
    testing_support::FakeAssetBundle assets;
    testing_support::addSyntheticObjects(assets);
    std::shared_ptr<const meta::MetadataRegistry> registry = testing_support::loadRegistry(assets);
    // Inline attributes resolve foreign objects through this process-wide registry, so it has to
    // be set before hasForeignObject is asked below.
    meta::MetadataRegistry::setApplication(registry);

    // With no options given, the data type is the full name of the value type, the object is None,
    // and a fixed text stands in for the form's id.
    const auto amount = meta::FormAttribute::makeInline("Amount", ValueType_Decimal, "Amount");
    EXPECT_EQ(amount->objectAttribute()->metadata().dataType, "ValueType_Decimal");
    EXPECT_EQ(amount->objectAttribute()->valueType(), ValueType_Decimal);
    EXPECT_EQ(amount->formId(), "(no form id)");
    EXPECT_EQ(amount->objectType(), ObjectType_None);
    EXPECT_EQ(amount->fieldData().object, "None");
    EXPECT_FALSE(amount->readOnly());
    EXPECT_EQ(amount->caption(), "Amount");

    // The dataType option wins over the value type argument: the metadata says Int64, not
    // ValueType_Int32. The hidden and read-only options also reach the field data.
    const auto type = meta::FormAttribute::makeInline(
        "TypeID", ValueType_Int32, std::nullopt,
        {.dataType = "Int64", .foreignColumn = "AssetTypeID", .foreignTable = "tblTypes", .hidden = true,
         .objectType = ObjectType_Asset, .parameterType = ObjectAttributeParameterType_CodeID, .readOnly = true,
         .required = true});
    const meta::ObjectAttributeData &m = type->objectAttribute()->metadata();
    EXPECT_EQ(m.dataType, "Int64");
    EXPECT_EQ(m.parameterType, "ObjectAttributeParameterType_CodeID");
    EXPECT_TRUE(m.readOnly && m.required);
    // Options that were not given leave these flags false and the decimal places unset.
    EXPECT_FALSE(m.primaryKey || m.isNullable || m.isHierarchyField || m.decimalPlaces);
    EXPECT_TRUE(type->fieldData().hidden && type->fieldData().readOnly);
    EXPECT_EQ(type->fieldData().object, "Asset");
    EXPECT_EQ(type->caption(), "TypeID (Asset.TypeID)");
    EXPECT_TRUE(type->objectAttribute()->hasForeignObject()) << "resolved through the application registry";

    // Clearing the registry also changes the answer of an attribute that had resolved before, so
    // the look-up result is not held on to. It leaves no registry behind for later tests either.
    meta::MetadataRegistry::setApplication(nullptr);
    EXPECT_FALSE(type->objectAttribute()->hasForeignObject());
}

TEST(RecordColumnViewAttribute, TypeAndPathFromTheRelationOrTheAlias)
{
    // A column with a relation takes its type and path from there: the path is "Code", and the
    // alias "Parent" is ignored.
    RecordColumn related;
    related.set_alias("Parent");
    related.set_valuetype(ValueType_String);
    related.mutable_relation()->set_objecttype(ObjectType_AssetType);
    related.mutable_relation()->set_path("Code");
    int lookups = 0;
    const meta::RecordColumnViewAttribute relation(related, [&lookups](ObjectType type, const std::string &path) {
        ++lookups;
        EXPECT_EQ(type, ObjectType_AssetType);
        EXPECT_EQ(path, "Code");
        return nullptr;
    });
    EXPECT_EQ(relation.objectType(), ObjectType_AssetType);
    EXPECT_EQ(relation.path(), "Code");
    EXPECT_EQ(relation.valueType(), ValueType_String);
    EXPECT_FALSE(relation.parameter());
    // The look-up receives the relation's type and path, which the lambda checks, and runs once
    // for this one request.
    relation.objectAttribute();
    EXPECT_EQ(lookups, 1);

    // A relation that has a path but no object type gives None.
    RecordColumn untyped;
    untyped.mutable_relation()->set_path("X");
    EXPECT_EQ(meta::RecordColumnViewAttribute(untyped, {}).objectType(), ObjectType_None);

    RecordColumn plain;
    plain.set_alias("Count");
    plain.set_valuetype(ValueType_Int32);
    // The identity flag overrides the declared value type, so the column reports ObjectKey
    // although it was set to Int32.
    plain.set_identity(true);
    const meta::RecordColumnViewAttribute column(plain, [&lookups](ObjectType, const std::string &) {
        ++lookups;
        return nullptr;
    });
    EXPECT_EQ(column.objectType(), ObjectType_None);
    EXPECT_EQ(column.path(), "Count");
    EXPECT_EQ(column.valueType(), ValueType_ObjectKey);
    EXPECT_FALSE(column.objectAttribute());
    EXPECT_EQ(lookups, 1) << "no relation, no look-up";
    EXPECT_EQ(column.toString(), "RecordColumnViewAttribute(ValueType_ObjectKey, Count)");
}

// Two attributes are equal when object type and path agree, whatever their classes: a form
// attribute equals a plain reference to the same attribute. Their hashes must agree as well, or
// unordered containers would treat equal attributes as different keys.
TEST(MiravoltAttribute, TextsEqualityAndHash)
{
    const auto id = attribute(data("AssetID", "ValueType_Int32"));
    const meta::FormAttribute form(field(), "asset_view", id);
    const meta::AttributeReference reference(ObjectType_Asset, "AssetID");
    EXPECT_EQ(id->toString(), "ObjectAttribute(Asset.AssetID, ValueType_Int32)");
    EXPECT_EQ(form.toString(), "FormAttribute(asset_view.AssetID, ObjectAttribute(Asset.AssetID, ValueType_Int32))");
    EXPECT_EQ(reference.toString(), "AttributeReference(Asset,AssetID)");
    EXPECT_EQ(meta::BadAttribute("it broke").toString(), "BadAttribute(it broke)");
    EXPECT_EQ(meta::BadAttribute("x").objectType(), ObjectType_None);
    EXPECT_EQ(meta::BadAttribute("x").path(), "");

    EXPECT_TRUE(form == reference);
    EXPECT_TRUE(reference == *id);
    EXPECT_EQ(std::hash<meta::MiravoltAttribute>()(form), std::hash<meta::MiravoltAttribute>()(reference));
    // Changing either half, the type or the path, is enough to make them unequal.
    EXPECT_FALSE(reference == meta::AttributeReference(ObjectType_AssetType, "AssetID"));
    EXPECT_FALSE(reference == meta::AttributeReference(ObjectType_Asset, "Name"));
}

TEST(Field, OwnerDefaultsToAKeyOfTheAttributesType)
{
    // With no owner given, the field makes an ObjectKey that carries the attribute's object type
    // but no key value.
    const meta::Field f(std::make_shared<meta::AttributeReference>(ObjectType_Defect, "DefectID"));
    const auto *key = dynamic_cast<const ObjectKey *>(f.owner().get());
    // Stops the test before the pointer is used, since the cast gives null if the owner is some
    // other message.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->objecttype(), ObjectType_Defect);
    EXPECT_EQ(key->key_value_case(), ObjectKey::KEY_VALUE_NOT_SET);
    EXPECT_FALSE(f.attributeSetField());

    const auto owner = std::make_shared<ObjectKey>();
    // This compares pointers: an owner that is passed in is shared, not copied.
    EXPECT_EQ(meta::Field(f.attribute(), owner).owner(), owner);
}
