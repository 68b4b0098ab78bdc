// The widget-free rules of the record grids: row colours, the cell decoration, the leading
// columns and their bounds, multi-selection, row keys, and the valuation flag.
#include "lists/hoverable_data_cell.h"
#include "lists/multiple_selection_controller.h"
#include "lists/record_data_source.h"
#include "lists/record_grid_rules.h"
#include "lists/row_colors.h"
#include "meta/values/boolean_value.h"
#include "meta/values/string_value.h"

#include "record_set_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace lists;
using namespace miravolt_api;
using lists_testing::objectKey;

// Each case goes through RowColorStateProperty, and the ones that are neither selected nor hovered
// go through makeRowColor as well, so both ways to a row's colour have to agree.
TEST(RowColorsTest, TintsAlternateAndMarkSelectedAndHoveredRows)
{
    struct Case {
        const char *what;
        ObjectType type;
        int row;
        bool dark;
        bool newBrand;
        bool selected;
        bool hovered;
        // Compared with alpha included, in QRgb's 0xAARRGGBB order. The last three dark tints are
        // see-through: 0x99 is 153 of 255, or 60 percent opaque.
        QRgb expected;
    };
    // Even rows carry the type's tint and odd rows the plain ground: light asset rows 0, 1 and 2
    // give E6DFF2, FFFFFF and E6DFF2. The selected colour depends on parity too, as a selected
    // defect is F07575 on row 0 and E6E6E6 on row 1.
    const Case cases[] = {
        {"asset 0, light old", ObjectType_Asset, 0, false, false, false, false, 0xFFE6DFF2},
        {"asset 1, light old", ObjectType_Asset, 1, false, false, false, false, 0xFFFFFFFF},
        {"asset 2, light old", ObjectType_Asset, 2, false, false, false, false, 0xFFE6DFF2},
        {"asset 0, dark beats new brand", ObjectType_Asset, 0, true, true, false, false, 0xFF42384F},
        {"asset 1, dark", ObjectType_Asset, 1, true, true, false, false, 0xFF212121},
        {"asset 2, dark", ObjectType_Asset, 2, true, true, false, false, 0xFF42384F},
        {"asset 0, light new brand", ObjectType_Asset, 0, false, true, false, false, 0xFFF0EDF7},
        {"selected odd defect", ObjectType_Defect, 1, false, false, true, false, 0xFFE6E6E6},
        {"selected even defect", ObjectType_Defect, 0, false, false, true, false, 0xFFF07575},
        {"selected odd asset", ObjectType_Asset, 1, false, false, true, false, 0xFFD9CFEB},
        {"selected odd, dark", ObjectType_Asset, 1, true, false, true, false, 0xFF000000},
        {"selected even location", ObjectType_Location, 0, false, false, true, false, 0xFFCDE8FF},
        {"selected wins over hovered", ObjectType_Request, 0, false, false, true, true, 0xFF92CB92},
        {"hovered action", ObjectType_Action, 0, false, false, false, true, 0xFFE5F3FF},
        {"hovered location, dark", ObjectType_Location, 1, true, false, false, true, 0xFF424242},
        {"location 0", ObjectType_Location, 0, false, false, false, false, 0xFFEEEEEE},
        {"location 1", ObjectType_Location, 1, false, false, false, false, 0xFFFFFFFF},
        {"dark action tint", ObjectType_Action, 0, true, false, false, false, 0x99905126},
        {"dark cyclic action tint", ObjectType_CyclicAction, 0, true, false, false, false, 0x99905126},
        {"dark asset type tint", ObjectType_AssetType, 2, true, false, false, false, 0x993C6D86},
    };
    for (const Case &c : cases) {
        const QColor resolved = RowColorStateProperty(c.type, c.row, c.dark).resolve(c.selected, c.hovered, c.newBrand);
        EXPECT_EQ(resolved.rgba(), c.expected) << c.what << ": " << std::hex << resolved.rgba();
        // makeRowColor takes no selected or hovered state, so only the plain cases can be put to
        // it.
        if (!c.selected && !c.hovered) {
            EXPECT_EQ(makeRowColor(RowColorTheme::of(c.dark, c.newBrand), c.type, c.row).rgba(), c.expected) << c.what;
        }
    }
}

// The first flag is focus, the second the resizable grid. Focus replaces the row colour with a
// fixed one and draws the primary colour round all sides; without it the row colour stays and only
// the bottom edge is drawn.
TEST(HoverableDataCellTest, FocusMarksTheCellAndOnlyAColourPropertyPaints)
{
    const QColor primary = QColor::fromRgba(0xFF215389);
    const QColor divider = QColor::fromRgba(0x1F000000);
    const QColor row = QColor::fromRgba(0xFFF07575);

    const CellDecoration focused = hoverableCellDecoration(row, true, false, primary, divider);
    EXPECT_EQ(focused.background->rgba(), 0xFFCDE8FFu);
    EXPECT_EQ(focused.border, CellBorder::All);
    EXPECT_EQ(focused.borderColor, primary);

    const CellDecoration plain = hoverableCellDecoration(row, false, false, primary, divider);
    EXPECT_EQ(*plain.background, row);
    EXPECT_EQ(plain.border, CellBorder::Bottom);
    EXPECT_EQ(hoverableCellDecoration(row, false, true, primary, divider).border, CellBorder::None)
        << "no divider in the resizable grid";
    // Without a row colour the background stays an empty optional, so here it is tested and not
    // dereferenced.
    EXPECT_FALSE(hoverableCellDecoration(std::nullopt, false, false, primary, divider).background);
}

TEST(RecordGridRulesTest, LeadingColumnsOfBothGrids)
{
    using L = LeadingColumn;
    // One set of inputs is put to both grids because their rules differ: a cyclic action list with
    // multi-select but no rows keeps its check boxes in the plain table and has no leading column
    // in the resizable grid. Comparing vectors checks the order of the columns as well.
    struct Case {
        const char *what;
        LeadingColumnInputs in;
        std::vector<L> material;
        std::vector<L> resizable;
    };
    const Case cases[] = {
        {"asset list, multi-select", {ObjectType_Asset, true, true, true, false, true}, {L::CheckBox, L::DoneIcon}, {L::DoneIcon}},
        {"request list never takes the icon in the plain table", {ObjectType_Request, true, true, false, false, true}, {}, {}},
        {"request list with multi-select", {ObjectType_Request, true, true, true, false, true}, {L::CheckBox}, {L::DoneIcon}},
        {"before API 4.1.12", {ObjectType_Action, true, false, false, false, true}, {}, {}},
        {"no rows: no extra columns", {ObjectType_CyclicAction, true, true, true, true, false}, {L::CheckBox}, {}},
        {"every extra column: 4, 3, 2, 1", {ObjectType_CyclicAction, true, true, true, true, true}, {L::CheckBox}, {L::CheckBox, L::Stash, L::DoneIcon}},
        {"valuation transactions lead with their tasks", {ObjectType_ValuationTransaction, false, true, false, false, true}, {}, {L::Valuation}},
        {"fleet forecast check boxes", {ObjectType_FleetForecast, false, true, true, false, true}, {L::CheckBox}, {L::CheckBox}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(materialLeadingColumns(c.in), c.material) << c.what;
        EXPECT_EQ(resizableLeadingColumns(c.in), c.resizable) << c.what;
    }
    EXPECT_EQ(leadingColumnBounds(L::CheckBox).minimum, 40);
    EXPECT_EQ(leadingColumnBounds(L::CheckBox).maximum, 90);
    EXPECT_EQ(leadingColumnBounds(L::Stash).minimum, 80);
    EXPECT_EQ(leadingColumnBounds(L::Valuation).maximum, 40);
    EXPECT_EQ(dataColumnBounds("Description").minimum, 75);
    // A title of blanks alone counts as empty, which lowers the minimum from 75 to 40.
    EXPECT_EQ(dataColumnBounds("  ").minimum, 40);
    EXPECT_EQ(dataColumnBounds("Description").maximum, 700);
}

TEST(RecordGridRulesTest, MultiSelectionByPlace)
{
    // A default GridPlace has no place set. It separates the types that need a place from the
    // fleet forecast, which is multi-select in the resizable grid even here.
    const GridPlace nowhere;
    const GridPlace listPage{.insideObjectListPage = true};
    const GridPlace objectPage{.insideObjectPage = true};
    EXPECT_TRUE(materialMultiSelect(ObjectType_Asset, listPage));
    // On the same list page the resizable grid does give an Action list multi-selection; the plain
    // table gives it on an object page.
    EXPECT_FALSE(materialMultiSelect(ObjectType_Action, listPage));
    EXPECT_TRUE(materialMultiSelect(ObjectType_Action, objectPage));
    EXPECT_FALSE(materialMultiSelect(ObjectType_Asset, nowhere));

    EXPECT_TRUE(resizableMultiSelect(ObjectType_Action, listPage));
    EXPECT_TRUE(resizableMultiSelect(ObjectType_Action, GridPlace{.insideObjectListView = true}));
    EXPECT_FALSE(resizableMultiSelect(ObjectType_ValuationTransaction, listPage));
    EXPECT_TRUE(resizableMultiSelect(ObjectType_FleetForecast, nowhere));
    EXPECT_TRUE(resizableMultiSelect(ObjectType_Defect, objectPage));
    EXPECT_FALSE(resizableMultiSelect(ObjectType_Defect, nowhere));
}

TEST(RecordGridRulesTest, CyclicRowsOfOneActionAreToldApartByTheirAsset)
{
    CellValue first;
    first.objectKey = objectKey(ObjectType_CyclicAction, 12);
    first.objectKey2 = objectKey(ObjectType_CyclicAction, 3);
    // The copy keeps the own key 12, so the second keys 3 and 4 are all that differs between the
    // two rows.
    CellValue second = first;
    second.objectKey2 = objectKey(ObjectType_CyclicAction, 4);

    const auto a = selectionArgumentsOf(first, ObjectType_CyclicAction);
    const auto b = selectionArgumentsOf(second, ObjectType_CyclicAction);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->heldKey().stringvalue(), b->heldKey().stringvalue());
    // An unset protobuf string reads as empty, so this shows that a cyclic row's held key is a
    // string, where the asset row below holds an int32.
    EXPECT_FALSE(a->heldKey().stringvalue().empty());

    MultipleSelectionController selection;
    selection.addRemoveObjectKeysOnSelection(a->key, a->key2);
    EXPECT_TRUE(selection.isSelected(a->key, a->key2));
    EXPECT_FALSE(selection.isSelected(b->key, b->key2));

    // Other rows: the second key, else the own key; a fleet forecast row needs its log book.
    CellValue asset;
    asset.objectKey = objectKey(ObjectType_Asset, 5);
    EXPECT_EQ(selectionArgumentsOf(asset, ObjectType_Asset)->heldKey().int32value(), 5);
    // Without a second key the result is empty. With log book 9 the selection key becomes 9, and
    // the row's own 8 is not used for it.
    CellValue forecast;
    forecast.objectKey = objectKey(ObjectType_FleetForecast, 8);
    EXPECT_FALSE(selectionArgumentsOf(forecast, ObjectType_FleetForecast));
    forecast.objectKey2 = objectKey(ObjectType_LogBook, 9);
    EXPECT_EQ(selectionArgumentsOf(forecast, ObjectType_FleetForecast)->key.int32value(), 9);
}

TEST(RecordGridRulesTest, SelectAllStatesAndTheSecondTap)
{
    MultipleSelectionController selection;
    const std::vector<ObjectKey> keys{objectKey(ObjectType_Asset, 1), objectKey(ObjectType_Asset, 2)};
    // No keys gives None and not All, although nothing is left unselected. Of two keys, one
    // selected gives Some and both give All.
    EXPECT_EQ(selectAllState({}, selection), SelectAllState::None);
    EXPECT_EQ(selectAllState(keys, selection), SelectAllState::None);
    selection.addRemoveObjectKeysOnSelection(keys[0]);
    EXPECT_EQ(selectAllState(keys, selection), SelectAllState::Some);
    selection.addRemoveObjectKeysOnSelection(keys[1]);
    EXPECT_EQ(selectAllState(keys, selection), SelectAllState::All);

    // The row comes back when the second number is one above the first: 2 with 3 gives 2, while 2
    // with 4 gives nothing. The pair -1 and 0 also differs by one, yet -1 names no row and the
    // result stays empty.
    EXPECT_EQ(rowToDeselect(2, 3, false), 2);
    EXPECT_FALSE(rowToDeselect(2, 3, true)) << "ordinary selection with multi-select";
    EXPECT_FALSE(rowToDeselect(2, 4, false));
    EXPECT_FALSE(rowToDeselect(-1, 0, false));
}

TEST(RecordGridRulesTest, CellTextsAndTheValuationFlag)
{
    CellValue filter;
    filter.objectKey = objectKey(ObjectType_Filter, 42);
    // The blanks round the column name are ignored, so " ID " yields the object key as text. A
    // cell without a field yields an empty text under another name.
    EXPECT_EQ(appropriateText(" ID ", filter), "42");
    EXPECT_EQ(appropriateText("Name", filter), "");
    // A cell's text loses the white space at its ends, a non-breaking space too.
    RecordColumn name;
    name.set_alias("Name");
    name.set_valuetype(ValueType_String);
    // White space inside the text stays, as in "Pump 1". A non-breaking space takes two bytes in
    // UTF-8, and both must go or the comparison fails.
    for (const auto &[text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Pump", "Pump"}, {" Pump 1\t", "Pump 1"}, {"\u00A0Pump\u00A0", "Pump"}, {"P\u00A0", "P"}, {"  ", ""}}) {
        CellValue cell;
        cell.field = DisplayFieldState{toField(name), std::make_shared<meta::StringValue>(text)};
        EXPECT_EQ(appropriateText("Name", cell), shown) << text;
    }

    // The flag sits at index 8 of nine cells. With no leading cell it is found there; with one,
    // the place moves down to index 7, which has no field. Once the row is cut to five cells,
    // index 7 lies past its end and the answer is false.
    std::vector<CellValue> row(9);
    RecordColumn flag;
    flag.set_alias("CommentsOnly");
    flag.set_valuetype(ValueType_Boolean);
    row[8].field = DisplayFieldState{toField(flag), std::make_shared<meta::BooleanValue>(true)};
    EXPECT_TRUE(valuationShowsCommentButton(row, 0));
    EXPECT_FALSE(valuationShowsCommentButton(row, 1)) << "position 8 counts the leading cell";
    row.resize(5);
    EXPECT_FALSE(valuationShowsCommentButton(row, 1)) << "a shorter row shows the task menu";
}

} // namespace
