// The filter builder page's controller: new conditions, drops onto items, the output
// fields and who may edit a filter.
#include "query/view_editor_controller.h"

#include "criterion_tree_text.h"
#include "query_session.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using query::CriterionItemData;
using query::CriterionItemPtr;
using query::HoverState;
using query::ViewEditorController;
using query_testing::Tree;
using query_testing::shape;
using query_testing::text;

// A field dragged from the view field panel.
CriterionItemPtr fieldItem(miravolt_api::ValueType type, const std::string &path)
{
    // `path` serves as both the attribute's path and the field name, so one string tells the items
    // apart. The criterion is left empty, so the operator has to be chosen by the controller, and
    // the join "Or" has to survive the drop.
    miravolt_api::ViewField field;
    field.mutable_objectattribute()->set_path(path);
    field.mutable_objectattribute()->set_valuetype(type);
    field.mutable_objectattribute()->set_objecttype(miravolt_api::ObjectType_Asset);
    return CriterionItemData::create(miravolt_api::Criterion(), "Or", {.fieldName = path, .viewField = field});
}

TEST(ViewEditorControllerTest, NewConditionsStartWithTheOperatorOfTheirType)
{
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    EXPECT_EQ(controller.filter.filtername(), "New Filter");
    struct Case {
        miravolt_api::ValueType type;
        miravolt_api::CompareOperator op;
    };
    // Covers a type with a text operator, one with plain equality, a hierarchy, and geography
    // data, for which the operator stays NotSet.
    for (const Case c : {Case{miravolt_api::ValueType_String, miravolt_api::CompareOperator_StringContains},
                         Case{miravolt_api::ValueType_Int32, miravolt_api::CompareOperator_EqualTo},
                         Case{miravolt_api::ValueType_Hierarchy, miravolt_api::CompareOperator_DescendentOf},
                         Case{miravolt_api::ValueType_GeographyData, miravolt_api::CompareOperator_NotSet}}) {
        const CriterionItemPtr dragged = fieldItem(c.type, "F" + std::to_string(int(c.type)));
        controller.addItem(dragged);
        const CriterionItemPtr added = controller.items().back();
        EXPECT_EQ(added->criterionController->state().compareOperator(), c.op) << miravolt_api::ValueType_Name(c.type);
        // The controller adds a new item with an ID of its own, so the same field can be dragged
        // in more than once. 36 is the length of a UUID written with hyphens: 32 digits and 4
        // hyphens.
        EXPECT_NE(added->id, dragged->id);
        EXPECT_EQ(added->id.size(), 36u);
        EXPECT_EQ(added->criterion->join(), "Or");
        EXPECT_EQ(added->parentItem(), controller.root());
    }
    EXPECT_EQ(controller.items().size(), 4u);
    // Items are appended, so the newest one carries the last-item flag.
    EXPECT_TRUE(controller.items().back()->isLastItem);
    EXPECT_TRUE(controller.isFilterEdited());
}

TEST(ViewEditorControllerTest, DropsOntoItemsByWhereThePointerIs)
{
    struct Case {
        const char *start;
        char dragged;
        // The target: a leaf, or the group holding this leaf when `group`.
        char target;
        bool group;
        HoverState state;
        const char *result;
    };
    // The results show shape alone: commas between siblings, brackets around a group. In the first
    // case A is dropped on B, leaves its old place and forms a group with B where B stood: "(B,
    // A), C". Dropping on the top or bottom edge puts the item before or after the target instead,
    // so C on the top of A gives "C, A, B".
    const std::vector<Case> cases{
        {"A and B and C", 'A', 'B', false, HoverState::HOVERING_ON, "(B, A), C"},
        {"A or (B or C) and D", 'A', 'B', true, HoverState::HOVERING_ON, "(B, C, A), D"},
        {"A or (B or C)", 'A', 'B', true, HoverState::HOVERING_ON, "A, (B, C)"}, // the root's only two
        {"(A or B) and C", 'A', 'B', false, HoverState::HOVERING_ON, "(A, B), C"},
        {"(A or B) and C", 'A', 'B', false, HoverState::HOVERING_BOTTOM, "(B, A), C"},
        {"A and (B or C)", 'B', 'A', false, HoverState::HOVERING_ON, "A, (B, C)"},
        {"A and B and C", 'C', 'A', false, HoverState::HOVERING_TOP, "C, A, B"},
        {"A and B and (C or D)", 'A', 'D', false, HoverState::HOVERING_BOTTOM, "B, (C, D, A)"},
        {"A and B", 'A', 'B', false, HoverState::NOT_HOVERING, "A, B"},
        {"A and B", 'A', 'A', false, HoverState::HOVERING_TOP, "A, B"},
    };
    for (const Case &c : cases) {
        ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
        const Tree tree(c.start);
        // The parsed tree has a root of its own, so its top items are moved under the controller's
        // root. Both directions have to be set, the parent and the list of children, because a
        // drop takes the item out of one place and puts it into another.
        for (const CriterionItemPtr &item : tree.root->subItems) {
            item->parent = controller.root();
            controller.root()->subItems.push_back(item);
        }
        // A group has no letter, so it is reached through a leaf: in "A or (B or C) and D" the
        // target 'B' with `group` set means the group (B, C).
        const CriterionItemPtr target = c.group ? tree[c.target]->parentItem() : tree[c.target];
        // "A and (B or C)" with B onto A: the group is dragged.
        const CriterionItemPtr dragged = std::string(c.start) == "A and (B or C)" ? tree['B']->parentItem() : tree[c.dragged];
        // A drop takes its target and position from the last hover, so both have to be set before
        // onDragAccept.
        controller.setHoveredItemData(target);
        controller.setLastHoveredState(c.state);
        controller.onDragAccept(dragged);
        EXPECT_EQ(shape(controller.root()), c.result) << c.start << " / " << query::hoverStateText(c.state);
        // The filter counts as edited after each of these drops, even where the shape stays the
        // same, as with A dropped on itself.
        EXPECT_TRUE(controller.isFilterEdited());
    }
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    // The flag is cleared first, so that the check below sees the effect of the drop. Without a
    // target nothing is added, yet the filter still becomes edited.
    controller.setFilterEdited(false);
    controller.onDragAccept(fieldItem(miravolt_api::ValueType_String, "X")); // no target
    EXPECT_TRUE(controller.isFilterEdited());
    EXPECT_TRUE(controller.items().empty());
}

TEST(ViewEditorControllerTest, OutputFieldsMoveAndToggle)
{
    ViewEditorController controller("Assets", 0, miravolt_api::QueryBuilderFilter);
    std::vector<miravolt_api::ViewField> fields(3);
    for (int i = 0; i < 3; ++i)
        fields[std::size_t(i)].set_fieldid(i + 1);
    for (const miravolt_api::ViewField &field : fields)
        controller.handleViewFieldSelection(field);
    const auto ids = [&] {
        std::vector<int> out;
        for (const miravolt_api::ViewField &field : controller.selectedViewFields)
            out.push_back(field.fieldid());
        return out;
    };
    // The spy is attached after the three selections, so that it counts the moves alone. The first
    // field can't go up and the last can't go down, and neither attempt may emit `changed`.
    QSignalSpy notified(&controller, &ViewEditorController::changed);
    controller.moveUp(fields[0]);
    controller.moveDown(fields[2]);
    EXPECT_EQ(notified.count(), 0);
    // Starting from 1, 2, 3, moving field 1 down gives 2, 1, 3. Field 3 then goes to the top, 3,
    // 2, 1, and back to the bottom, 2, 1, 3.
    controller.moveDown(fields[0]);
    EXPECT_EQ(ids(), (std::vector<int>{2, 1, 3}));
    controller.moveToTop(fields[2]);
    EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
    controller.moveToBottom(fields[2]);
    EXPECT_EQ(ids(), (std::vector<int>{2, 1, 3}));
    // Selecting a field that is already selected takes it out: 2, 1, 3 becomes 1, 3.
    controller.handleViewFieldSelection(fields[1]);
    EXPECT_FALSE(controller.isViewFieldSelected(fields[1]));
    EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
    controller.clearSelectedViewFields();
    EXPECT_TRUE(controller.selectedViewFields.empty());

    miravolt_api::ViewContext pumps;
    pumps.set_context("Pumps");
    *pumps.add_viewfields() = fields[0];
    miravolt_api::ViewContext valves;
    valves.set_context("Valves");
    *valves.add_viewfields() = fields[1];
    controller.availableViews = {pumps, valves};
    controller.querySelectedViews.resize(1);
    controller.querySelectedViews[0].set_qview("Valves");
    controller.querySelectedFields.resize(1);
    controller.querySelectedFields[0].set_fieldid(1);
    // Views are matched by name and fields by ID, independently of each other. The stored view
    // "Valves" is selected, and field 1 is found although it belongs to "Pumps", which isn't
    // selected.
    controller.setViewsSelectedIfAvailable();
    ASSERT_EQ(controller.selectedViews.size(), 1u);
    EXPECT_EQ(controller.selectedViews[0].context(), "Valves");
    EXPECT_EQ(ids(), (std::vector<int>{1}));

    // An attribute ID of 0 means none and becomes -1 in the key, while 7 is passed on as it is.
    controller.setAssetAttributeID(0);
    EXPECT_EQ(controller.assetAttributeSetKey().int32value(), -1);
    controller.setAssetAttributeID(7);
    EXPECT_EQ(controller.assetAttributeSetKey().int32value(), 7);
}

TEST(ViewEditorControllerTest, OnlyAdministratorsAndOwnersEditQueryFilters)
{
    // The store is in force from here on but holds no session until connectOffline is called,
    // which gives the first check its case.
    query_testing::ConnectedSession session;
    ViewEditorController query("Assets", 5, miravolt_api::QueryBuilderFilter);
    // The owner is in capitals and the user name "jane" is not, so the match further down has to
    // ignore case.
    query.updateFilter({.owner = "JANE"});
    ViewEditorController view("Assets", 5, miravolt_api::FilterType_UserView);
    view.updateFilter({.owner = "JANE"});
    EXPECT_TRUE(query.readOnly()); // no session
    session.connectOffline({.applicationUsername = "jane"});
    EXPECT_FALSE(query.readOnly());
    // The controllers aren't rebuilt between the sessions, so readOnly has to look at the current
    // session when it is called.
    session.connectOffline({.applicationUsername = "bob"});
    EXPECT_TRUE(query.readOnly());
    // Ownership doesn't restrict a user view: bob may edit the one that belongs to JANE.
    EXPECT_FALSE(view.readOnly());
    session.connectOffline({.isAdmin = true, .applicationUsername = "bob"});
    EXPECT_FALSE(query.readOnly());
}

} // namespace
