// The field items of a form and the headers and fields a record form draws from them.
#include "record/form_items.h"

#include "meta/log/console.h"
#include "meta/values/key_value.h"
#include "meta/values/string_value.h"

#include "form_tree_builders.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace record_testing;
using record::FormItemCollection;

// Gives each field its own name as its value, so a test can tell from the value which field was
// resolved.
meta::ValuePtr pathValue(const record::FormFieldData &item)
{
    return std::make_shared<const meta::StringValue>(item.field().name());
}

// "H:General", "S:Location" (sub-group), "…*" when collapsed, "F:a" for a field.
std::vector<std::string> drawn(const FormItemCollection &items)
{
    std::vector<std::string> out;
    for (const record::FormItemData &entry : items.buildVisibleItems()) {
        // Sub-group headers get "S:" and the others "H:"; the star comes from the collapsed flag
        // of that very header, so a sub-group shows its own star.
        if (const auto *header = std::get_if<record::FormHeaderData>(&entry))
            out.push_back(std::string(header->isSubGroup ? "S:" : "H:") + header->name + (header->collapsed ? "*" : ""));
        else
            out.push_back("F:" + std::get<record::FormFieldData>(entry).name());
    }
    return out;
}

using Strings = std::vector<std::string>;

// General [a b] General [c] Details{Location [d] Size [e]} Other [f] General [g] Tabbed@t1 [h]
TreeBuilder sampleTree()
{
    TreeBuilder tree;
    tree.fields(tree.root, "General", Strings{"a", "b"});
    tree.fields(tree.root, "General", Strings{"c"});
    auto details = tree.group(tree.root, "Details");
    tree.fields(details, "Location", Strings{"d"});
    tree.fields(details, "Size", Strings{"e"});
    tree.fields(tree.root, "Other", Strings{"f"});
    tree.fields(tree.root, "General", Strings{"g"});
    // Sits on tab t1, so h and its header are missing from the cases that set no tab and stand
    // alone in the case that does.
    tree.fields(tree.root, "Tabbed", Strings{"h"}, "t1");
    return tree;
}

// Neighbouring lists of the same group share a header: the first two General lists draw as one
// header over a, b and c. The General list after Other is not joined to them and gets a header of
// its own over g.
TEST(FormItemsTest, VisibleItemsFollowTheViewState)
{
    struct Case {
        const char *name;
        std::function<void(FormItemCollection &)> state;
        Strings expected;
    };
    // Headers depend on what is left below them. Hiding a, b, c and g removes both General
    // headers, while collapsing Details hides d and e but keeps its own header and those of its
    // sub-groups, all marked collapsed. Excluding a group removes its header together with its
    // fields.
    const std::vector<Case> cases{
        {"as built", [](FormItemCollection &) {},
         {"H:General", "F:a", "F:b", "F:c", "H:Details", "S:Location", "F:d", "S:Size", "F:e", "H:Other", "F:f",
          "H:General", "F:g"}},
        {"all fields of a group hidden",
         [](FormItemCollection &c) {
             // g belongs to the later General list; leaving it out would keep that second header
             // on screen.
             for (const char *name : {"a", "b", "c", "g"})
                 c.hideField(name);
         },
         {"H:Details", "S:Location", "F:d", "S:Size", "F:e", "H:Other", "F:f"}},
        {"collapsed group", [](FormItemCollection &c) { c.collapsedGroups.insert("Details"); },
         {"H:General", "F:a", "F:b", "F:c", "H:Details*", "S:Location*", "S:Size*", "H:Other", "F:f", "H:General",
          "F:g"}},
        {"excluded sub-group", [](FormItemCollection &c) { c.excludeGroup("Location"); },
         {"H:General", "F:a", "F:b", "F:c", "H:Details", "S:Size", "F:e", "H:Other", "F:f", "H:General", "F:g"}},
        {"excluded group",
         [](FormItemCollection &c) {
             // Takes the sub-groups Location and Size along with it, whereas excluding just
             // Location leaves Details and Size in place.
             c.excludeGroup("Details");
             c.excludeGroup("General");
         },
         {"H:Other", "F:f"}},
        {"a tab", [](FormItemCollection &c) { c.tabID = "t1"; }, {"H:Tabbed", "F:h"}},
    };
    for (const Case &c : cases) {
        // Tree and collection are made afresh for each case, since the view state is changed on
        // the collection itself.
        const TreeBuilder tree = sampleTree();
        FormItemCollection items(tree.root, pathValue);
        c.state(items);
        EXPECT_EQ(drawn(items), c.expected) << c.name;
    }

    TreeBuilder single;
    single.fields(single.root, "Only", Strings{"a"});
    // Groups named in the last argument are left out from the start. The header goes as well, so
    // the result is empty rather than a lone collapsed header.
    FormItemCollection onlyGroup(single.root, pathValue, {}, {"Only"});
    EXPECT_TRUE(onlyGroup.buildVisibleItems().empty());
}

// A field in a sub-group is filed under its top-level group: Street sits in Details, then
// Location, yet its group is "Details" and its key is "test_form.Details.Street".
TEST(FormItemsTest, FieldItemsNameTheirGroupFieldAndKey)
{
    TreeBuilder tree;
    auto details = tree.group(tree.root, "Details");
    // Opened before the bad field is added and before the collection is built, so the message is
    // caught whichever step writes it.
    meta::ConsoleCapture console;
    tree.fields(details, "Location", {meta::Field(textAttribute("Street")),
                                      meta::Field(std::make_shared<const meta::BadAttribute>("no such field"))});
    // A group whose name is just blanks. Its field still counts among the three items, but the
    // name does not appear in allGroups.
    tree.fields(tree.root, "  ", Strings{"x"});
    const FormItemCollection items(tree.root, pathValue);
    ASSERT_EQ(items.fieldItems().size(), 3u);
    const record::FormFieldData &street = items.fieldItems()[0];
    EXPECT_EQ(street.group(), "Details");
    EXPECT_EQ(street.name(), "Street");
    EXPECT_EQ(street.key(), "test_form.Details.Street");
    EXPECT_EQ(street.value()->formattedValue(), "Street");
    // A bad attribute does not drop the field; it stays in the list under a name made from its
    // index, here 1.
    const record::FormFieldData &bad = items.fieldItems()[1];
    EXPECT_EQ(bad.name(), "bad field at index 1");
    EXPECT_TRUE(console.contains("INVALID FIELD: test_form.Details.bad field at index 1"));
    EXPECT_EQ(items.allGroups(), (std::set<std::string>{"Details"}));

    const auto visible = items.buildVisibleItems();
    // Entry 0 is the Details header, so Location is entry 1. Its key joins the form id and its own
    // name and ends in "true" for a sub-group; Details is not part of it.
    const auto &subGroup = std::get<record::FormHeaderData>(visible.at(1));
    EXPECT_EQ(subGroup.key(), "test_form.Location.true");
}

// The steps are chosen so that order shows. Dropping the first item removes a, and keeping the
// first of the rest leaves b; the other way round, a alone would be kept and then dropped, leaving
// nothing.
TEST(FormItemsTest, TransformersRunInListOrder)
{
    const TreeBuilder tree = sampleTree();
    std::vector<record::FieldItemTransformer> steps{
        [](std::vector<record::FormFieldData> items) {
            items.erase(items.begin());
            return items;
        },
        [](std::vector<record::FormFieldData> items) {
            // Needs at least one item, because begin() + 1 is not valid on an empty list.
            items.erase(items.begin() + 1, items.end());
            return items;
        }};
    const record::FieldItemTransformer combined = record::combineFormItemTransformer(steps);
    // Emptying the list before the transformer is used shows that it holds its own steps and does
    // not refer to the caller's vector.
    steps.clear();
    const FormItemCollection items(tree.root, pathValue, combined);
    ASSERT_EQ(items.fieldItems().size(), 1u);
    EXPECT_EQ(items.fieldItems()[0].name(), "b");
}

// Three situations are covered: a key value gives its int32 id, here 2; a value of another kind
// gives no id; and a form without the field gives no id either.
TEST(FormItemsTest, ContractorIdOnlyFromAnObjectKey)
{
    TreeBuilder tree;
    tree.fields(tree.root, "General", Strings{"ContractorID", "SubContractorID"});
    miravolt_api::ObjectKey contractor;
    contractor.set_objecttype(miravolt_api::ObjectType_Contractor);
    contractor.set_int32value(2);
    // The return type is spelled out because the two branches return pointers to different value
    // classes.
    const FormItemCollection items(tree.root, [&](const record::FormFieldData &item) -> meta::ValuePtr {
        if (item.name() == "ContractorID")
            return std::make_shared<const meta::KeyValue>(std::make_shared<const miravolt_api::ObjectKey>(contractor));
        return std::make_shared<const meta::StringValue>("not a key");
    });
    EXPECT_EQ(items.recordContractorID(), 2);
    EXPECT_EQ(items.recordSubContractorID(), std::nullopt);
    TreeBuilder none;
    none.fields(none.root, "General", Strings{"Other"});
    EXPECT_EQ(FormItemCollection(none.root, pathValue).recordContractorID(), std::nullopt);
}

} // namespace
