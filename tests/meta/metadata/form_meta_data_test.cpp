/*
 * Decodes form documents written as YAML text and checks the typed nodes or the error that comes
 * out. The text is parsed, turned into ordered JSON and handed to meta::decodeFormMeta; one helper
 * returns the decoded top node, the other the message of the MetaError. The tests go from a full
 * document to lists that are left out, then to kinds in the wrong place and values of the wrong
 * shape. In the failing cases a fault deep inside the document fails the whole decode, so no
 * partial result comes back.
 */
#include "meta/metadata/form_meta_data.h"

#include "meta/metadata/meta_error.h"
#include "meta/metadata/yaml_to_json.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

namespace {

// Empty text skips the parser and becomes an empty object, because YAML::Load would give a null
// node for it and not a map. The decoder then sees a document that has no kind.
std::shared_ptr<const meta::FormMetaData> decode(const std::string &yaml)
{
    const nlohmann::ordered_json json =
        yaml.empty() ? nlohmann::ordered_json::object() : meta::yamlToJson(YAML::Load(yaml));
    return meta::decodeFormMeta(json);
}

// Only MetaError is caught. A slip in the YAML syntax of a test text throws a parser exception
// instead and shows up as a test error, not as a message to compare.
std::string failure(const std::string &yaml)
{
    try {
        decode(yaml);
    } catch (const meta::MetaError &e) {
        return e.what();
    }
    // A decode that succeeds gives text that matches none of the expected messages, so the
    // comparison fails and prints it.
    return "(no failure)";
}

} // namespace

TEST(FormMetaData, DecodesEveryKind)
{
    // The YAML starts at the left margin because spaces inside a raw string belong to the
    // document, where indentation has meaning. The ref inside Sub also carries the keys case and
    // path, which must not stop the decode.
    const auto top = decode(R"(
kind: groups
name: Asset
groups:
  - kind: fields
    name: Identity
    tabID: general
    fields:
      - kind: attr
        object: Asset
        path: AssetID
        alias: ID
        caption: Asset id
        read_only: true
        hidden: true
        apiVersion: "4.3.7"
        disable_change_indicator: true
        input_type: multiline
      - {kind: attr, object: ObjectType_Asset, path: Name}
      - kind: expr
        alias: Age
        caption: Age
        expression: now - created
        data_type: Int32
        parameters: [{object: Asset, path: Created}]
  - {kind: subgroups, name: Sub, subgroups: [{kind: ref, source: asset_location, case: x, path: y}]}
  - {kind: ref, source: asset_user_fields}
)");
    const auto *groups = dynamic_cast<const meta::GroupListData *>(top.get());
    // A node of another kind makes the cast give null, and ASSERT ends the test before the pointer
    // is used.
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->name, "Asset");
    ASSERT_EQ(groups->groups.size(), 3u);

    const auto *fields = dynamic_cast<const meta::FieldListData *>(groups->groups[0].get());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->tabId, "general");
    ASSERT_EQ(fields->fields.size(), 3u);
    const auto *attr = dynamic_cast<const meta::AttrData *>(fields->fields[0].get());
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr->object, "Asset");
    EXPECT_EQ(attr->path, "AssetID");
    EXPECT_EQ(attr->alias, "ID");
    EXPECT_EQ(attr->caption, "Asset id");
    EXPECT_TRUE(attr->readOnly && attr->hidden && attr->disableChangeIndicator);
    EXPECT_EQ(attr->apiVersion, "4.3.7");
    EXPECT_EQ(attr->inputType, "multiline");
    const auto *plain = dynamic_cast<const meta::AttrData *>(fields->fields[1].get());
    ASSERT_TRUE(plain);
    // Keys left out of the document stay unset, and the flags are false by default. A single value
    // that is set makes the whole condition true and fails the line.
    EXPECT_FALSE(plain->alias || plain->caption || plain->apiVersion || plain->inputType);
    EXPECT_FALSE(plain->readOnly || plain->hidden || plain->disableChangeIndicator);
    const auto *expr = dynamic_cast<const meta::ExprData *>(fields->fields[2].get());
    ASSERT_TRUE(expr);
    EXPECT_EQ(expr->alias, "Age");

    const auto *sub = dynamic_cast<const meta::SubGroupListData *>(groups->groups[1].get());
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->subgroups.size(), 1u);
    // Casting to a reference needs no null check: a node of another kind throws std::bad_cast,
    // which fails the test.
    EXPECT_EQ(dynamic_cast<const meta::FormRefData &>(*sub->subgroups[0]).source, "asset_location");
    EXPECT_EQ(dynamic_cast<const meta::FormRefData &>(*groups->groups[2]).source, "asset_user_fields");
}

TEST(FormMetaData, MissingListsAreEmpty)
{
    // The name is kept in all three texts because it is required; only the list and, for fields,
    // the tab id are missing. The last branch casts to a reference, so a node of some other type
    // throws instead of passing unnoticed.
    for (const char *kind : {"fields", "groups", "subgroups"}) {
        const auto top = decode(std::string("{kind: ") + kind + ", name: N}");
        if (const auto *f = dynamic_cast<const meta::FieldListData *>(top.get()))
            EXPECT_TRUE(f->fields.empty() && !f->tabId);
        else if (const auto *g = dynamic_cast<const meta::GroupListData *>(top.get()))
            EXPECT_TRUE(g->groups.empty());
        else
            EXPECT_TRUE(dynamic_cast<const meta::SubGroupListData &>(*top).subgroups.empty());
    }
}

TEST(FormMetaData, InvalidKindsNameTheirPath)
{
    // The message gives the kind that was found, or ?kind if there was none, and then the keys
    // from the inside out. A formula field in a list under groups therefore ends in "formula >
    // fields > groups", while a fault at the top has no keys after it. Both ref and attr are valid
    // kinds deeper down, but not as the top node.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{kind: ref, source: x}", "invalid kind: in FormMeta: , ref"},
        {"{kind: attr, object: Asset, path: X}", "invalid kind: in FormMeta: , attr"},
        {"", "invalid kind: in FormMeta: , ?kind"},
        {"{kind: groups, name: G, groups: [{kind: fields, name: F, fields: [{kind: formula}]}]}",
         "invalid kind: in Field: , formula > fields > groups"},
        {"{kind: groups, name: G, groups: [{kind: subgroups, name: S, subgroups: [{kind: attr}]}]}",
         "invalid kind: in GroupItem: , attr > subgroups > groups"},
        {"{kind: fields, name: F, fields: [{object: Asset, path: X}]}", "invalid kind: in Field: , ?kind > fields"},
    };
    for (const auto &[yaml, text] : cases)
        EXPECT_EQ(failure(yaml), text) << yaml;
}

TEST(FormMetaData, WrongShapesFailTheWholeForm)
{
    // Each text breaks one rule and keeps the rest valid, so the error can only come from that
    // rule. The quoted 'yes' is text where hidden needs a boolean, one parameter lacks its path,
    // and the last entry has a number as its kind. Just the type of the error is checked, not its
    // message.
    for (const char *yaml : {
             "{kind: fields, name: 12}",                                          // number for text
             "{kind: fields}",                                                    // name required
             "{kind: fields, name: F, tabID: 3}",                                 // number for text
             "{kind: fields, name: F, fields: {kind: attr}}",                     // no list
             "{kind: fields, name: F, fields: [plain]}",                          // entry no map
             "{kind: fields, name: F, fields: [{kind: attr, object: Asset}]}",    // path required
             "{kind: fields, name: F, fields: [{kind: attr, object: Asset, path: P, hidden: 'yes'}]}",
             "{kind: fields, name: F, fields: [{kind: expr, alias: A, caption: C}]}", // no expression
             "{kind: fields, name: F, fields: [{kind: expr, alias: A, caption: C, expression: E, parameters: [{object: Asset}]}]}",
             "{kind: groups, name: G, groups: [{kind: ref}]}",                    // source required
             "{kind: 5, name: G}",
         })
        EXPECT_THROW(decode(yaml), meta::MetaError) << yaml;
}
