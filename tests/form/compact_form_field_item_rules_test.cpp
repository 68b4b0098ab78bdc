/*
 * Checks the decisions behind a form row's look as plain values, with no widget created. A case
 * fills in an Inputs, builds the rules from it and asks for the background, the frame, the arrow,
 * the long-press text or the compact arrangement. Whether the view is compact is not part of the
 * Inputs: it is handed to the queries that depend on it, so one rules object answers for both
 * views.
 */
#include "form/compact_form_field_item_rules.h"

#include <gtest/gtest.h>

using form::CompactFormFieldItemRules;
using Background = CompactFormFieldItemRules::Background;

namespace {

// Describes a row backed by a field state. The other inputs keep their defaults, so a case sets
// just the flag it is about.
CompactFormFieldItemRules::Inputs field(miravolt_api::ValueType type, std::string path = "AssetNotes")
{
    return {.hasFieldState = true, .valueType = type, .fieldPath = std::move(path)};
}

} // namespace

TEST(CompactFormFieldItemRulesTest, BackgroundPrefersTheHighlight)
{
    // The four rows cover both flags in full. The first one fixes the order: a row both
    // highlighted and read-only has to report Highlighted, which fails if read-only is tested
    // first.
    struct Case {
        bool highlighted, readOnly;
        Background expected;
    } cases[] = {{true, true, Background::Highlighted},
                 {true, false, Background::Highlighted},
                 {false, true, Background::ReadOnly},
                 {false, false, Background::None}};
    for (const auto &c : cases) {
        auto in = field(miravolt_api::ValueType_String);
        in.highlighted = c.highlighted;
        in.readOnly = c.readOnly;
        EXPECT_EQ(CompactFormFieldItemRules(in).background(), c.expected) << c.highlighted << c.readOnly;
    }
}

TEST(CompactFormFieldItemRulesTest, FrameAndArrowFollowTypePathAndState)
{
    using namespace miravolt_api;
    struct Case {
        const char *name;
        CompactFormFieldItemRules::Inputs in;
        bool framed, filled, arrow;
    };
    auto readOnlyState = field(ValueType_String);
    // This flag belongs to the field state and fills the frame, while readOnly below belongs to
    // the item and leaves the frame unfilled as long as there is a field state.
    readOnlyState.fieldStateReadOnly = true;
    auto readOnlyItemEditableState = field(ValueType_String);
    readOnlyItemEditableState.readOnly = true;
    auto readOnlyHierarchy = field(ValueType_Hierarchy, "LocationID");
    readOnlyHierarchy.readOnly = true;
    auto forcedArrow = field(ValueType_String);
    forcedArrow.showDropDownArrow = true;
    auto withStateHidden = field(ValueType_String);
    withStateHidden.hideDecoration = true;
    // Type alone does not decide: a code has no frame until its path is EstQuantity, and a code
    // list has the arrow for Crew but not for the two CMPPC paths.
    const Case cases[] = {
        {"text", field(ValueType_String), true, false, false},
        {"boolean", field(ValueType_Boolean), false, false, false},
        {"date", field(ValueType_Date), false, false, false},
        {"date time", field(ValueType_DateTime), false, false, false},
        {"code", field(ValueType_Code), false, false, false},
        {"EstQuantity code", field(ValueType_Code, "EstQuantity"), true, false, false},
        {"ActualQuantity boolean", field(ValueType_Boolean, "TaskActualQuantity"), true, false, false},
        {"read-only state fills", readOnlyState, true, true, false},
        {"the fill follows the state, not the item", readOnlyItemEditableState, true, false, false},
        {"hierarchy", field(ValueType_Hierarchy, "LocationID"), true, false, true},
        {"object key", field(ValueType_ObjectKey, "ParentID"), true, false, true},
        {"code list", field(ValueType_CodeList, "Crew"), true, false, true},
        {"actioning officer list", field(ValueType_CodeList, "CMPPCActioningOfficer"), true, false, false},
        {"complete list", field(ValueType_CodeList, "CMPPCCompleteList"), true, false, false},
        {"read-only hierarchy", readOnlyHierarchy, true, false, false},
        {"arrow asked for", forcedArrow, true, false, true},
        {"hideDecoration with a field state", withStateHidden, true, false, false},
        {"no field state", {}, true, false, false},
        {"no field state, hideDecoration", {.hideDecoration = true}, false, false, false},
        {"no field state, read-only", {.readOnly = true}, true, true, false},
    };
    for (const auto &c : cases) {
        const CompactFormFieldItemRules rules(c.in);
        EXPECT_EQ(rules.framed(), c.framed) << c.name;
        // An unframed row has no fill to compare, so its filled entry in the table is not looked
        // at.
        if (rules.framed()) {
            EXPECT_EQ(rules.frameReadOnly(), c.filled) << c.name;
        }
        EXPECT_EQ(rules.showsDropDownArrow(), c.arrow) << c.name;
    }
}

TEST(CompactFormFieldItemRulesTest, LongPressShowsThePathOfAFieldOnly)
{
    EXPECT_EQ(CompactFormFieldItemRules(field(miravolt_api::ValueType_String, "AssetNotes")).longPressText(),
              std::optional<std::string>("AssetNotes"));
    // Without a field state there is no path, and an empty path counts the same: both give no text
    // instead of an empty one.
    EXPECT_EQ(CompactFormFieldItemRules({}).longPressText(), std::nullopt);
    EXPECT_EQ(CompactFormFieldItemRules(field(miravolt_api::ValueType_String, "")).longPressText(), std::nullopt);
}

TEST(CompactFormFieldItemRulesTest, CompactViewWithHideDecorationShowsTheBareInput)
{
    // The bare input needs both conditions: this same object answers false once the view is not
    // compact.
    const CompactFormFieldItemRules hidden({.hideDecoration = true});
    EXPECT_TRUE(hidden.bareInput(true));
    EXPECT_FALSE(hidden.actionBarBesideInput(true));
    EXPECT_FALSE(hidden.bareInput(false));
    const CompactFormFieldItemRules plain({});
    EXPECT_TRUE(plain.actionBarBesideInput(true));
    EXPECT_FALSE(plain.actionBarBesideInput(false));
}
