/*
 * Builds trees from form metadata and checks their nodes, links and messages. The fixture loads a
 * registry from documents in memory; a form found there by id then builds its tree, resolving
 * fields against the object metadata and refs against the other forms. A field or ref that cannot
 * be resolved becomes a bad field or a placeholder inside the tree, while a nesting that is not
 * supported throws MetaError for the whole tree. Lists hold the children and parent links lead
 * back up, so a test has to keep the root while it walks upwards. The last tests put nodes
 * together by hand, without a registry.
 */
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/bad_form_collection.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/metadata/meta_error.h"
#include "registry_fixture.h"

#include <gtest/gtest.h>

using namespace miravolt_api;

namespace {

// asset_view: a group list holding a field list with good and bad fields, references to a
// field-list form, a sub-group-list form and a missing form, and a sub-group list.
class FormTreeTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The load asks the bundle for a fixed list of form ids
    // and cannot discover others, so the odd shapes below borrow ids from that list; a form under
    // an invented id would never be read.
    void SetUp() override
    {
        // Gives metadata for Asset and AssetType only, which is why the Action field below cannot
        // be resolved.
        testing_support::addSyntheticObjects(assets);
        // The tests pick groups and fields by position, so a new entry belongs at the end of its
        // list or the indexes have to change with it. No form may be called nowhere, as that ref
        // has to fail.
        assets.addForm(QStringLiteral("asset_view"), R"(
kind: groups
name: Asset
groups:
  - kind: fields
    name: Identity
    tabID: general
    fields:
      - {kind: attr, object: Asset, path: AssetID}
      - {kind: attr, object: Asset, path: NoSuchPath}
      - {kind: expr, alias: Age, caption: Age, expression: x}
      - {kind: attr, object: Action, path: ActionID}
      - {kind: attr, object: Nonsense, path: ActionID}
      - {kind: attr, object: objecttype_asset, path: Name, caption: Asset name}
  - {kind: ref, source: asset_identity}
  - {kind: ref, source: asset_location}
  - {kind: ref, source: nowhere}
  - kind: subgroups
    name: Sub
    subgroups:
      - {kind: fields, name: S1}
      - {kind: fields, name: S2}
      - {kind: ref, source: asset_identity}
      - {kind: ref, source: nowhere}
)");
        // Referenced from both the group list and the sub-group list of asset_view, because the
        // two places give its node a different parent.
        assets.addForm(QStringLiteral("asset_identity"),
                       "{kind: fields, name: Ident, fields: [{kind: attr, object: AssetType, path: Code}]}");
        assets.addForm(QStringLiteral("asset_location"),
                       "{kind: subgroups, name: Location, subgroups: [{kind: fields, name: L1}]}");
        // Shapes the tree does not support.
        assets.addForm(QStringLiteral("asset_condition"),
                       "{kind: groups, name: G, groups: [{kind: fields, name: F}, {kind: groups, name: Inner}]}");
        assets.addForm(QStringLiteral("asset_dimensions"),
                       "{kind: subgroups, name: S, subgroups: [{kind: groups, name: Inner}]}");
        assets.addForm(QStringLiteral("asset_warranty_details"),
                       "{kind: subgroups, name: S, subgroups: [{kind: subgroups, name: Inner}]}");
        // References in a circle, directly and through another form.
        assets.addForm(QStringLiteral("asset_tree_header"),
                       "{kind: subgroups, name: Self, subgroups: [{kind: ref, source: asset_tree_header}]}");
        assets.addForm(QStringLiteral("asset_user_fields"),
                       "{kind: groups, name: A, groups: [{kind: ref, source: asset_system_user_fields}]}");
        assets.addForm(QStringLiteral("asset_system_user_fields"),
                       "{kind: groups, name: B, groups: [{kind: fields, name: BF}, {kind: ref, source: asset_user_fields}]}");
        // Comes last because the documents are read during the load; one added later would not be
        // in the registry.
        registry = testing_support::loadRegistry(assets);
    }

    // The id must belong to a form that was loaded, since the result of find is dereferenced
    // directly.
    const meta::MiravoltFormMeta &form(const std::string &id) { return *registry->forms().find(id); }

    testing_support::FakeAssetBundle assets;
    std::unique_ptr<meta::MetadataRegistry> registry;
};

// Returns a reference into the node, so the caller has to keep the shared pointer, or the tree
// that holds it, for as long as the reference is used. The pointer must not be null: on a failed
// cast the name of the node goes into the exception.
template <typename Node>
const Node &as(const std::shared_ptr<const meta::FormTreeNode> &node)
{
    const auto *typed = dynamic_cast<const Node *>(node.get());
    if (!typed)
        throw std::logic_error("unexpected node kind for " + node->name());
    return *typed;
}

std::string badMessage(const meta::Field &field)
{
    const auto *bad = dynamic_cast<const meta::BadAttribute *>(field.attribute().get());
    // A good attribute yields its own text in brackets, so a failed comparison shows what was
    // found in place of the bad one.
    return bad ? bad->message() : "(not bad: " + field.attribute()->toString() + ")";
}

// The forms passed in have decoded without trouble; their nesting is refused only when the tree is
// built, so the call to tree() has to be inside the try block.
std::string treeFailure(const meta::MiravoltFormMeta &form)
{
    try {
        form.tree();
    } catch (const meta::MetaError &e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST_F(FormTreeTest, FieldListsHoldResolvedAndBadFields)
{
    const auto root = form("asset_view").tree();
    // The top node has no parent and is its own root.
    EXPECT_EQ(root->root(), root);
    EXPECT_FALSE(root->parent());
    const auto &group = as<meta::FormTreeGroup>(root);
    EXPECT_EQ(group.name(), "Asset");
    EXPECT_EQ(group.formId(), "asset_view");
    const auto items = group.items();
    ASSERT_EQ(items.size(), 5u);

    const auto &identity = as<meta::FormTreeFields>(items[0]);
    EXPECT_EQ(identity.name(), "Identity");
    EXPECT_EQ(identity.tabId(), "general");
    EXPECT_EQ(identity.parent(), root);
    // The local list keeps the fields and their attributes alive while the raw pointers below are
    // in use.
    const std::vector<meta::Field> fields = identity.items();
    ASSERT_EQ(fields.size(), 6u);
    const auto *id = dynamic_cast<const meta::FormAttribute *>(fields[0].attribute().get());
    ASSERT_TRUE(id);
    EXPECT_EQ(id->formId(), "asset_view");
    // Compares pointers, so the field must share the attribute held by the registry and not own an
    // equal copy.
    EXPECT_EQ(id->objectAttribute(), registry->objects().find(ObjectType_Asset)->getAttribute("AssetID"));
    // The message depends on how far the look-up gets. Asset is known but has no NoSuchPath, which
    // gives the text about a null attribute. Action has no metadata and Nonsense is no object
    // type, and both end in the same text about AttrData.
    EXPECT_EQ(badMessage(fields[1]),
              "in asset_view: a field (Asset.NoSuchPath) that references attribute of type null is not supported.");
    EXPECT_EQ(badMessage(fields[2]), "in asset_view: A field of type ExprData is not supported");
    EXPECT_EQ(badMessage(fields[3]), "in asset_view: A field of type AttrData is not supported");
    EXPECT_EQ(badMessage(fields[4]), "in asset_view: A field of type AttrData is not supported");
    // The object is written as objecttype_asset and is still found, so neither the prefix nor the
    // letter case matters. The caption set in the form replaces the one from the metadata, which
    // is "Name".
    const auto *name = dynamic_cast<const meta::FormAttribute *>(fields[5].attribute().get());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->caption(), "Asset name");
}

TEST_F(FormTreeTest, ReferencesExpandInPlace)
{
    const auto root = form("asset_view").tree();
    const auto items = as<meta::FormTreeGroup>(root).items();

    // A field-list form: a separate tree.
    const auto &ident = as<meta::FormTreeFields>(items[1]);
    EXPECT_EQ(ident.name(), "Ident");
    EXPECT_EQ(ident.formId(), "asset_identity");
    EXPECT_FALSE(ident.parent());
    // Without a parent the expanded node is its own root, so walking up from it does not lead to
    // asset_view.
    EXPECT_EQ(ident.root(), items[1]);

    // A sub-group-list form: below a parentless copy of the group.
    const auto &location = as<meta::FormTreeGroup>(items[2]);
    EXPECT_EQ(location.name(), "Location");
    EXPECT_EQ(location.formId(), "asset_location");
    // The copy has the group's name and form id but neither its parent nor its items. Going up
    // from Location therefore ends at the copy and does not reach the real root.
    const auto copy = location.parent();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, root);
    EXPECT_EQ(copy->name(), "Asset");
    EXPECT_EQ(copy->formId(), "asset_view");
    EXPECT_FALSE(copy->parent());
    EXPECT_TRUE(as<meta::FormTreeGroup>(copy).items().empty());

    // A missing form: a placeholder with one bad field.
    const auto &missing = as<meta::BadFormCollection>(items[3]);
    // The placeholder is named after the source of the ref but carries the id of the form that
    // contains the ref. Unlike the expanded forms, it hangs below the real group.
    EXPECT_EQ(missing.name(), "nowhere");
    EXPECT_EQ(missing.formId(), "asset_view");
    EXPECT_EQ(missing.parent(), root);
    ASSERT_EQ(missing.items().size(), 1u);
    // The text after "in form" is the name of the group, Asset, and not the form id asset_view.
    EXPECT_EQ(badMessage(missing.items()[0]), "in form Asset, ref nowhere was not found");
}

TEST_F(FormTreeTest, NodesInsideASubGroupListPointToCopiesOfIt)
{
    const auto root = form("asset_view").tree();
    // Kept in a variable because the checks below compare parents with this very node.
    const auto subItem = as<meta::FormTreeGroup>(root).items()[4];
    const auto &sub = as<meta::FormTreeGroup>(subItem);
    EXPECT_EQ(sub.parent(), root);
    const auto items = sub.items();
    ASSERT_EQ(items.size(), 4u);
    // Stops before the fourth item, the placeholder, whose parent is the real list and not a copy
    // of it.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto parent = items[i]->parent();
        ASSERT_TRUE(parent) << i;
        EXPECT_NE(parent, subItem) << i;
        EXPECT_EQ(parent->name(), "Sub") << i;
        EXPECT_EQ(parent->parent(), root) << "the copy keeps the sub-group's own parent";
        // Each copy keeps the parent of the list, so the way up still ends at the real root
        // although it passes through a copy.
        EXPECT_EQ(items[i]->root(), root);
    }
    EXPECT_NE(items[0]->parent(), items[1]->parent()) << "one copy per item";
    // Here the expanded field list does get a parent, while the same ref placed directly in the
    // group list gives a node without one.
    EXPECT_EQ(items[2]->name(), "Ident");
    EXPECT_EQ(items[2]->formId(), "asset_identity");
    EXPECT_EQ(as<meta::BadFormCollection>(items[3]).parent(), subItem);
    EXPECT_EQ(badMessage(as<meta::BadFormCollection>(items[3]).items()[0]), "in form Sub, ref nowhere was not found");
}

TEST_F(FormTreeTest, FieldListsInDocumentOrder)
{
    const auto root = form("asset_view").tree();
    std::vector<std::string> names;
    for (const auto &list : root->toFieldLists())
        names.push_back(list->name());
    // The walk goes depth first: Identity and Ident, then L1 from inside Location, the first
    // placeholder, and last the four entries of Sub. Groups are not listed themselves, but
    // placeholders count as field lists.
    EXPECT_EQ(names, (std::vector<std::string>{"Identity", "Ident", "L1", "nowhere", "S1", "S2", "Ident", "nowhere"}));
    const auto sub = as<meta::FormTreeGroup>(root).items()[4];
    EXPECT_EQ(sub->toFieldLists().size(), 4u);
    const auto fieldList = as<meta::FormTreeGroup>(root).items()[0];
    // A field list answers with just itself.
    EXPECT_EQ(fieldList->toFieldLists(), (std::vector<std::shared_ptr<const meta::FormTreeNode>>{fieldList}));
}

TEST_F(FormTreeTest, UnsupportedShapesFailTheWholeTree)
{
    // The first group of this form is valid, yet its second one fails the whole tree; nothing is
    // replaced by a placeholder here.
    EXPECT_EQ(treeFailure(form("asset_condition")), "A field of type GroupListData is not supported");
    EXPECT_EQ(treeFailure(form("asset_dimensions")), "A field of type GroupListData is not supported");
    EXPECT_EQ(treeFailure(form("asset_warranty_details")), "A field of type SubGroupListData is not supported");
}

TEST_F(FormTreeTest, ACircleOfReferencesEndsInAPlaceholder)
{
    // The form being built already counts as included, so its ref to itself becomes a placeholder
    // at once and is not expanded a first time.
    const auto self = form("asset_tree_header").tree();
    const auto selfItems = as<meta::FormTreeGroup>(self).items();
    ASSERT_EQ(selfItems.size(), 1u);
    const auto &repeat = as<meta::BadFormCollection>(selfItems[0]);
    EXPECT_EQ(repeat.name(), "asset_tree_header");
    EXPECT_EQ(badMessage(repeat.items()[0]), "in form Self, ref asset_tree_header refers back to a form that includes it");

    // asset_user_fields → asset_system_user_fields → asset_user_fields.
    const auto outer = form("asset_user_fields").tree();
    const auto inner = as<meta::FormTreeGroup>(outer).items().at(0);
    EXPECT_EQ(inner->name(), "B");
    const auto innerItems = as<meta::FormTreeGroup>(inner).items();
    ASSERT_EQ(innerItems.size(), 2u);
    EXPECT_EQ(as<meta::BadFormCollection>(innerItems[1]).name(), "asset_user_fields");

    // Starting from the other form, the repeat is the other one.
    const auto fromInner = form("asset_system_user_fields").tree();
    // B lists BF first, so the ref to the other form is at index 1. The inner items() result is a
    // temporary that lives until the end of this statement; the outer call returns its own list,
    // which is safe to keep.
    const auto again = as<meta::FormTreeGroup>(as<meta::FormTreeGroup>(fromInner).items().at(1)).items();
    EXPECT_EQ(as<meta::BadFormCollection>(again.at(0)).name(), "asset_system_user_fields");
}

TEST_F(FormTreeTest, TreeWithParentAttachesTheTopNode)
{
    // The link is made from the child upwards only. A caller that wants the node among the items
    // of the parent has to append it as well.
    const auto parent = std::make_shared<meta::FormTreeGroup>("Outer");
    const auto node = form("asset_location").treeWithParent(parent);
    EXPECT_EQ(node->name(), "Location");
    EXPECT_EQ(node->parent(), parent);
    EXPECT_EQ(node->root(), parent);
    EXPECT_TRUE(parent->items().empty()) << "attaching lists nothing in the parent";
}

TEST(FormTreeNodes, CopiesAndItems)
{
    const auto group = std::make_shared<meta::FormTreeGroup>("G", nullptr, "asset_view");
    // The group must exist first, since it is passed as the parent; being a parent does not list
    // the node, so append follows.
    const auto fields = std::make_shared<meta::FormTreeFields>(
        "F", group, "asset_view", "tab",
        std::vector<meta::Field>{meta::Field(std::make_shared<meta::BadAttribute>("x"))});
    group->append(fields);

    // Clearing the local list must leave the group untouched.
    auto items = group->items();
    items.clear();
    EXPECT_EQ(group->items().size(), 1u) << "the list returned is a copy";

    // Called without an argument, clone gives a node with no parent and no items.
    const auto clone = group->clone();
    EXPECT_EQ(clone->name(), "G");
    EXPECT_EQ(clone->formId(), "asset_view");
    EXPECT_TRUE(clone->items().empty());
    EXPECT_FALSE(clone->parent());
    // The argument becomes the parent of the copy whatever its kind, here even a child of the
    // group being cloned.
    EXPECT_EQ(group->clone(fields)->parent(), fields);

    const auto fieldsCopy = fields->clone();
    EXPECT_EQ(fieldsCopy->name(), "F");
    EXPECT_EQ(fieldsCopy->formId(), "asset_view");
    EXPECT_EQ(fieldsCopy->tabId(), "tab");
    EXPECT_FALSE(fieldsCopy->parent());
    EXPECT_TRUE(fieldsCopy->items().empty());

    const meta::BadFormCollection placeholder("missing", group, "asset_view", fields->items());
    const auto placeholderCopy = placeholder.clone();
    EXPECT_EQ(placeholderCopy->name(), "missing");
    EXPECT_EQ(placeholderCopy->formId(), "");
    EXPECT_TRUE(placeholderCopy->items().empty());

    EXPECT_EQ(meta::FormTreeGroup("no id").formId(), "");
}

TEST(FormTreeNodes, ATreeIsFreedWithItsRoot)
{
    // Weak pointers watch the nodes without keeping them alive.
    std::weak_ptr<const meta::FormTreeNode> child;
    std::weak_ptr<const meta::FormTreeNode> copy;
    {
        auto root = std::make_shared<meta::FormTreeGroup>("Root");
        auto sub = std::make_shared<meta::FormTreeGroup>("Sub", root);
        auto subCopy = sub->clone(root);
        // The copy is in no list of items, yet the field list uses it as its parent. Handing it to
        // sub gives it an owner that lives as long as the tree.
        sub->retain(subCopy);
        auto fields = std::make_shared<meta::FormTreeFields>("F", subCopy, std::nullopt, std::nullopt,
                                                             std::vector<meta::Field>());
        sub->append(fields);
        root->append(sub);
        child = fields;
        copy = subCopy;
        // The way up is fields, subCopy, root, since the clone was given root as its parent.
        EXPECT_EQ(fields->root(), root);
    }
    // All local pointers are gone here. If both the lists and the parent links owned their nodes,
    // root and sub would keep each other alive and these pointers would not expire.
    EXPECT_TRUE(child.expired());
    EXPECT_TRUE(copy.expired());
}
