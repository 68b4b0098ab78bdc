// The canvas and field panel rules: drop zones, a condition row's parts and tooltip, the join
// toggle, the field list width, date choices, field identifiers, sections and field clicks.
#include "query/criterion_canvas_rules.h"

#include "criterion_tree_text.h"
#include "query/field_criterion_holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using query::CriterionItemPtr;
using query::ViewEditorController;

// Returned through a pointer because the controller is a QObject, which can be neither copied nor
// moved.
std::unique_ptr<ViewEditorController> newController(const std::string &context = "Assets")
{
    return std::make_unique<ViewEditorController>(context, 0, miravolt_api::FilterType_UserView);
}

// Fills a view field the way the rules read it. For path "AssetID" the context path is
// "v_Assets.AssetID", the caption "Assets|AssetID" and, unless a label is passed, the label is
// "AssetID" too.
miravolt_api::ViewField field(const std::string &path, miravolt_api::ValueType type, int id = 0,
                              const std::string &label = "")
{
    miravolt_api::ViewField f;
    f.mutable_objectattribute()->set_path(path);
    f.mutable_objectattribute()->set_objecttype(miravolt_api::ObjectType_Asset);
    f.mutable_objectattribute()->set_valuetype(type);
    f.mutable_objectattribute()->set_caption("Assets|" + path);
    f.set_contextpath("v_Assets." + path);
    f.set_fieldid(id);
    f.set_label(label.empty() ? path : label);
    f.set_qview("Assets");
    return f;
}

// A condition on `f` with operator `op` and start value `value`.
CriterionItemPtr condition(const ViewEditorController &controller, const miravolt_api::ViewField &f,
                           miravolt_api::CompareOperator op, std::optional<miravolt_api::AnyValue> value = {})
{
    // Starts from the condition the panel itself would prepare, then changes the operator. The
    // update functions return a new state and leave the item as it was, so the result has to be
    // handed back with setState.
    CriterionItemPtr item = query::prepareFieldCondition(controller, f);
    query::FieldCriterionModelState state = item->criterionController->state().updateCompareOperator(op);
    if (value)
        state = state.updateValue(*value, false);
    item->criterionController->setState(state);
    return item;
}

// Walks through the combinations of dragged item, hovered item and pointer position, and checks
// both kinds of drop area for each.
TEST(DropZones, FollowTheDraggedAndTheHoveredItem)
{
    auto controller = newController();
    query_testing::Tree tree("A and (B or C) and D");
    const CriterionItemPtr a = tree['A'];
    // The root's parts are A, the group (B or C) and D, so index 1 is the group.
    const CriterionItemPtr group = tree.root->subItems[1];
    const CriterionItemPtr b = tree['B'];
    struct Case {
        const char *what;
        CriterionItemPtr item;
        CriterionItemPtr dragged;
        bool inside;
        CriterionItemPtr hovered;
        bool zones;
        bool groupZones;
    };
    // Zones show when the pointer is inside, the item is the hovered one, and a different single
    // condition is being dragged. Dragging a group shows nothing in these rows. A null dragged
    // item stands for a field from the list, which has no condition yet.
    const std::vector<Case> cases = {
        {"condition over condition", a, tree['D'], true, a, true, false},
        {"pointer outside", a, tree['D'], false, a, false, false},
        {"not the hovered item", a, tree['D'], true, tree['D'], false, false},
        {"dragged onto itself", a, a, true, a, false, false},
        {"group dragged over a condition", a, group, true, a, false, false},
        {"group dragged over a condition in a group", b, group, true, b, false, false},
        {"condition over a group", group, a, true, group, false, true},
        {"group over itself", group, group, true, group, false, false},
        {"field from the list", a, nullptr, true, a, false, false},
    };
    for (const Case &c : cases) {
        // Both are set anew for each row, since the controller keeps them from the row before.
        controller->setDraggedItemData(c.dragged);
        controller->setHoveredItemData(c.hovered);
        EXPECT_EQ(query::showDropArea(*controller, c.item, c.inside), c.zones) << c.what;
        EXPECT_EQ(query::showGroupDropArea(*controller, c.item, c.inside), c.groupZones) << c.what;
    }
    EXPECT_EQ(query::dropZoneLabel(""), QStringLiteral("Drop Here"));
    EXPECT_EQ(query::dropZoneLabel("Drop Above"), QStringLiteral("Drop Above"));
    // With no known width none is returned. A width of 300 gives 286, which is 14 less, and 0
    // gives 236 instead of a negative width.
    EXPECT_EQ(query::dropZoneWidth(std::nullopt), std::nullopt);
    EXPECT_EQ(query::dropZoneWidth(0), 236);
    EXPECT_EQ(query::dropZoneWidth(300), 286);
}

TEST(ConditionRow, PartsFollowTheTypeAndTheOperator)
{
    auto controller = newController();
    struct Case {
        miravolt_api::ValueType type;
        miravolt_api::CompareOperator op;
        bool operatorShown;
        bool inputs;
        bool range;
        bool dates;
    };
    // The type and the operator act separately. Boolean hides the operator but keeps its input;
    // NotSet, NotEmpty and InSpatialSelection need no value and hide the inputs; RangeInclusive
    // adds the range view; Date and DateTime add the date choices, with or without a range.
    const std::vector<Case> cases = {
        {miravolt_api::ValueType_String, miravolt_api::CompareOperator_EqualTo, true, true, false, false},
        {miravolt_api::ValueType_Boolean, miravolt_api::CompareOperator_EqualTo, false, true, false, false},
        {miravolt_api::ValueType_String, miravolt_api::CompareOperator_NotSet, true, false, false, false},
        {miravolt_api::ValueType_String, miravolt_api::CompareOperator_NotEmpty, true, false, false, false},
        {miravolt_api::ValueType_Int32, miravolt_api::CompareOperator_InSpatialSelection, true, false, false, false},
        {miravolt_api::ValueType_Int32, miravolt_api::CompareOperator_RangeInclusive, true, true, true, false},
        {miravolt_api::ValueType_Date, miravolt_api::CompareOperator_EqualTo, true, true, false, true},
        {miravolt_api::ValueType_DateTime, miravolt_api::CompareOperator_RangeInclusive, true, true, true, true},
    };
    for (const Case &c : cases) {
        const CriterionItemPtr item = condition(*controller, field("F", c.type), c.op);
        EXPECT_EQ(query::showCompareOperator(*item), c.operatorShown) << c.type;
        EXPECT_EQ(query::showInputViews(*item), c.inputs) << c.type << " " << c.op;
        EXPECT_EQ(query::showRangeView(*item), c.range) << c.op;
        EXPECT_EQ(query::showDateChoiceSelection(*item), c.dates) << c.type;
    }
    // A condition without field has an unknown type: no inputs.
    const CriterionItemPtr bare = query::CriterionItemData::create(miravolt_api::Criterion(), "And");
    EXPECT_FALSE(query::showInputViews(*bare));

    // An operator not offered for the type shows the first one offered.
    const CriterionItemPtr text = condition(*controller, field("F", miravolt_api::ValueType_String),
                                            miravolt_api::CompareOperator_None);
    const std::vector<miravolt_api::CompareOperator> offered = query::offeredOperators(*text);
    // Guards the call to front() below, which is undefined on an empty vector.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(std::count(offered.begin(), offered.end(), miravolt_api::CompareOperator_None), 0);
    EXPECT_EQ(query::shownOperator(*text), offered.front());
}

TEST(ConditionRow, TooltipReadsPathOperatorAndValue)
{
    auto controller = newController();
    // The value has to be set as an int32 to match the type of the field it is compared with.
    miravolt_api::AnyValue seven;
    seven.set_int32value(7);
    EXPECT_EQ(query::queryMessage(*condition(*controller, field("AssetID", miravolt_api::ValueType_Int32),
                                             miravolt_api::CompareOperator_EqualTo, seven)),
              "v_Assets.AssetID = 7");
    // The text ends in a space because the operator is followed by an empty value. The comparison
    // is exact, so trimming the tooltip would fail here.
    EXPECT_EQ(query::queryMessage(*condition(*controller, field("AssetDescription", miravolt_api::ValueType_String),
                                             miravolt_api::CompareOperator_NotSet)),
              "v_Assets.AssetDescription Is Null ");
}

// The join word is kept in two places, on the item and on its criterion, and the toggle has to
// keep them in step.
TEST(JoinToggle, FlipsTheJoinAndTheCriterionsJoin)
{
    auto controller = newController();
    query_testing::Tree tree("A and (B or C) and D");
    const CriterionItemPtr a = tree['A'];
    // The button stands between an item and the next one in the same group. A and B have a
    // successor; C and D are last in their groups, and the root has no neighbour.
    EXPECT_TRUE(query::showsJoinButton(*a));
    EXPECT_TRUE(query::showsJoinButton(*tree['B']));
    EXPECT_FALSE(query::showsJoinButton(*tree['C']));
    EXPECT_FALSE(query::showsJoinButton(*tree['D']));
    EXPECT_FALSE(query::showsJoinButton(*tree.root));

    int notified = 0;
    QObject::connect(controller.get(), &ViewEditorController::changed, [&] { ++notified; });
    query::toggleJoin(*controller, a);
    EXPECT_EQ(a->join, "Or");
    EXPECT_EQ(a->criterion->join(), "Or");
    EXPECT_TRUE(controller->isFilterEdited());
    // At least one signal is required, without fixing how many a single toggle sends.
    EXPECT_GE(notified, 1);
    query::toggleJoin(*controller, a);
    EXPECT_EQ(a->criterion->join(), "And");
    // A last item's criterion has no join.
    query::toggleJoin(*controller, tree['D']);
    // The item's own join still flips for a last item, while its criterion keeps the empty join.
    EXPECT_EQ(tree['D']->join, "Or");
    EXPECT_EQ(tree['D']->criterion->join(), "");
}

TEST(FieldListWidth, IsClampedTo230To700)
{
    // The third line shows that the list starts at 404, as 404 + 16 = 420. From there -500 would
    // give -96 and is raised to 230, and 900 would give 1304 and is cut to 700.
    EXPECT_EQ(query::resizedFieldListWidth(query::initialFieldListWidth, -500), 230);
    EXPECT_EQ(query::resizedFieldListWidth(query::initialFieldListWidth, 900), 700);
    EXPECT_EQ(query::resizedFieldListWidth(query::initialFieldListWidth, 16), 420);
}

TEST(DateChoices, FieldChoicesReplaceTheEarlierOnesWhileServerChoicesArePresent)
{
    auto controller = newController();
    // Two views with three fields, of which one should yield a choice: Install Date is a DateTime
    // in the controller's context. Cost has the wrong type, and Due belongs to another view.
    miravolt_api::ViewContext assets;
    assets.set_context("Assets");
    *assets.add_viewfields() = field("InstallDate", miravolt_api::ValueType_DateTime, 57, "Install Date");
    *assets.add_viewfields() = field("Cost", miravolt_api::ValueType_Decimal, 58, "Cost");
    miravolt_api::ViewContext actions;
    actions.set_context("Actions");
    *actions.add_viewfields() = field("Due", miravolt_api::ValueType_DateTime, 90, "Due");
    controller->availableViews = {assets, actions};

    // No server entries yet: nothing computed.
    query::updateFieldDateChoices(*controller);
    EXPECT_TRUE(controller->dateChoices.empty());

    miravolt_api::DateChoice today;
    today.set_id("1");
    today.set_name("Today");
    // Adding the same choice twice leaves one entry.
    query::addDateChoice(*controller, today);
    query::addDateChoice(*controller, today);
    ASSERT_EQ(controller->dateChoices.size(), 1u);
    // The second round must replace the choices of the first and not append to them, so the total
    // stays at two: Today and Install Date.
    for (int round = 0; round < 2; ++round)
        query::updateFieldDateChoices(*controller);
    ASSERT_EQ(controller->dateChoices.size(), 2u);
    // The id joins the view's context and the field id with a semicolon, here Assets and 57.
    EXPECT_EQ(controller->dateChoices[1].id(), "Assets;57");
    EXPECT_EQ(controller->dateChoices[1].name(), "Install Date");
}

TEST(FieldIdentifiers, NameAFieldOfAKnownView)
{
    // A valid identifier is a whole number, one @ and a view name. The bad rows have no @, two of
    // them, a number that is not one, and no number.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"12@Assets", true}, {"12", false}, {"a@b@c", false}, {"x@Assets", false}, {"@Assets", false}};
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(query::parseFieldIdentifier(text).has_value(), valid) << text;
    EXPECT_EQ(query::parseFieldIdentifier("12@Assets")->fieldId, 12);
    EXPECT_EQ(query::parseFieldIdentifier("12@Assets")->view, "Assets");

    auto controller = newController();
    miravolt_api::ViewContext assets;
    assets.set_context("Assets");
    *assets.add_viewfields() = field("A", miravolt_api::ValueType_String, 7);
    *assets.add_viewfields() = field("B", miravolt_api::ValueType_String, 12);
    controller->availableViews = {assets};
    // The result follows the order of the identifiers, so 12 comes before 7 although the view
    // lists 7 first. The other three are skipped without an error: "12" has no view, field 9 is
    // not in Assets, and no Defects view is available.
    const std::vector<miravolt_api::ViewField> found =
        query::fieldsForIdentifiers(*controller, {"12@Assets", "7@Assets", "12", "9@Assets", "7@Defects"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].fieldid(), 12);
    EXPECT_EQ(found[1].fieldid(), 7);
}

TEST(FieldPanels, TooltipsSearchSectionsAndPreparedConditions)
{
    // The tooltip is the second part between dots, or the whole text when there is no dot. That is
    // why "a.b.c" gives "b" and not "c".
    EXPECT_EQ(query::fieldTooltip("v_Assets.AssetID"), "AssetID");
    EXPECT_EQ(query::fieldTooltip("AssetID"), "AssetID");
    EXPECT_EQ(query::fieldTooltip("a.b.c"), "b");

    const std::vector<miravolt_api::ViewField> fields = {field("X", miravolt_api::ValueType_String, 1, "Install Date"),
                                                         field("Y", miravolt_api::ValueType_String, 2, "Cost")};
    // The search looks at labels and ignores case, so "DATE" finds "Install Date". Both context
    // paths contain "v_Assets", yet searching for it finds nothing. An empty text keeps all
    // fields.
    EXPECT_EQ(query::searchedFields(fields, "DATE").size(), 1u);
    EXPECT_EQ(query::searchedFields(fields, "").size(), 2u);
    EXPECT_EQ(query::searchedFields(fields, "v_Assets").size(), 0u);
    miravolt_api::ViewContext view;
    *view.add_viewfields() = fields[0];
    *view.add_viewfields() = fields[1];
    EXPECT_EQ(query::sortedByLabel(view)[0].label(), "Cost");

    // The arguments are the section now open, the section that changed, and whether it opened; -1
    // means none is open. Opening 3 while 2 is open moves to 3, so one section is open at a time.
    // Closing 2 while 3 is open changes nothing.
    EXPECT_EQ(query::expandedAfter(-1, 2, true), 2);
    EXPECT_EQ(query::expandedAfter(2, 3, true), 3);
    EXPECT_EQ(query::expandedAfter(2, 2, false), -1);
    EXPECT_EQ(query::expandedAfter(3, 2, false), 3);

    auto controller = newController();
    EXPECT_TRUE(query::sectionStartsOpen(*controller, 1, 1));
    EXPECT_FALSE(query::sectionStartsOpen(*controller, 0, 1));

    const CriterionItemPtr prepared = query::prepareFieldCondition(*controller, fields[0]);
    // The item shows the field's label, while the criterion keeps the path "X" and the caption
    // "Assets|X" from the object attribute.
    EXPECT_EQ(prepared->fieldName, "Install Date");
    EXPECT_EQ(prepared->join, "And");
    EXPECT_EQ(prepared->criterion->viewfield().fieldname(), "X");
    EXPECT_EQ(prepared->criterion->viewfield().caption(), "Assets|X");
    EXPECT_EQ(prepared->criterionController->state().compareOperator(), miravolt_api::CompareOperator_EqualTo);
    EXPECT_EQ(prepared->filter->context(), "Assets");
}

TEST(FieldPanels, ClicksChangeTheSelectionAndEmptyTheSqlWithTheLastField)
{
    auto controller = newController("Queries");
    miravolt_api::ViewContext assets;
    assets.set_context("Assets");
    miravolt_api::ViewField a = field("A", miravolt_api::ValueType_String, 1);
    *assets.add_viewfields() = a;
    controller->availableViews = {assets};
    controller->selectedViews = {assets};
    controller->setQuerySQL("select A");

    // With false the click marks the filter as edited but does not add the field to the selection.
    query::handleFieldClick(*controller, a, false);
    EXPECT_TRUE(controller->isFilterEdited());
    EXPECT_TRUE(controller->selectedViewFields.empty());
    // With true the click toggles the field. The first one adds it and keeps the SQL; the second
    // removes the last field, and the SQL is emptied with it.
    query::handleFieldClick(*controller, a, true);
    ASSERT_EQ(controller->selectedViewFields.size(), 1u);
    EXPECT_EQ(controller->querySQL(), "select A");
    query::handleFieldClick(*controller, a, true);
    EXPECT_EQ(controller->querySQL(), "");

    // Restores the selection and the SQL, because the clicks above have emptied both.
    controller->selectedViewFields = {a};
    controller->setQuerySQL("select A");
    // Clicking a view that is already selected removes it together with its fields. That leaves no
    // field, so the SQL is emptied here as well; the next click selects the view again.
    query::handleAvailableViewClick(*controller, assets);
    EXPECT_TRUE(controller->selectedViews.empty());
    EXPECT_TRUE(controller->selectedViewFields.empty());
    EXPECT_EQ(controller->querySQL(), "");
    query::handleAvailableViewClick(*controller, assets);
    EXPECT_EQ(controller->selectedViews.size(), 1u);
}

} // namespace
