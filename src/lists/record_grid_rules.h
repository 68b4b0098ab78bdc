#pragma once

// The rules of the wide list's two grids, free of widgets: which leading columns a grid has,
// when it selects several rows, how a row is keyed for the selection, the column bounds, the
// select-all state, and the second tap that clears a single selection.

#include "lists/cell_value.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <optional>
#include <string>
#include <vector>

namespace lists {

class MultipleSelectionController;

// A leading cell of a grid row (all have the empty column name).
enum class LeadingColumn {
    // The check box alone ("Select" of the plain table; the check-box column of the resizable grid).
    CheckBox,
    // The object icon (in its done variant), after the check box when several rows are selected.
    DoneIcon,
    // The stash glyph of a row not saved yet.
    Stash,
    // The comment button or task menu of a valuation transaction.
    Valuation,
};

// Where the grid stands.
struct GridPlace {
    bool insideObjectListPage = false;
    bool insideObjectListView = false;
    bool insideObjectPage = false;
};

// The plain table: an Asset list on the object list page, or any list inside an object page.
bool materialMultiSelect(miravolt_api::ObjectType type, const GridPlace &place);
// The resizable grid: never for valuation transactions; inside a list page or list view; else
// for fleet forecasts or inside an object page.
bool resizableMultiSelect(miravolt_api::ObjectType type, const GridPlace &place);

// The types whose resizable grid has a check-box column of its own.
bool showsCheckBoxColumn(miravolt_api::ObjectType type);
// The types whose grids show the object icon: Action, Defect, Asset, AssetInspection.
bool addsIconColumn(miravolt_api::ObjectType type);

struct LeadingColumnInputs {
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    bool hasDoneColumn = false;
    bool api4112OrNewer = false;
    bool multiSelect = false;
    bool hasStashRows = false;
    bool hasRows = false;
};

// The plain table's leading columns, left to right: "Select" with multi-selection, then the
// icon when the record set has "__DONE", the type takes an icon and the API is 4.1.12 or newer.
std::vector<LeadingColumn> materialLeadingColumns(const LeadingColumnInputs &in);
// The resizable grid's, left to right (only with rows): the check box (multi-selection on a
// FleetForecast, AssetType, LogBook or CyclicAction list), the valuation tasks, the stash
// glyph, and the done icon ("__DONE", an icon type or multi-selection, API 4.1.12).
std::vector<LeadingColumn> resizableLeadingColumns(const LeadingColumnInputs &in);

struct WidthBounds {
    int minimum = 0;
    int maximum = 0;
};
WidthBounds leadingColumnBounds(LeadingColumn column);
// 75 to 700; 40 to 700 for an empty title.
WidthBounds dataColumnBounds(const std::string &title);

// The key that tells grid rows apart: for a cyclic action with an asset, a CyclicAction key
// whose string value names the action and the asset ("12:3"); none otherwise.
std::optional<miravolt_api::ObjectKey> uniqueKeyOf(const CellValue &cell);

// What a row hands the multiple selection: the row's own key (the second key of a FleetForecast
// row) and as second key the row's unique key, else its second key. The selection holds the
// second key when there is one.
struct SelectionArguments {
    miravolt_api::ObjectKey key;
    std::optional<miravolt_api::ObjectKey> key2;

    const miravolt_api::ObjectKey &heldKey() const { return key2 ? *key2 : key; }
};
// None for a FleetForecast row without its log book.
std::optional<SelectionArguments> selectionArgumentsOf(const CellValue &cell, miravolt_api::ObjectType listType);

enum class SelectAllState { None, Some, All };
// Over the selection keys of the rows (rows without a key left out).
SelectAllState selectAllState(const std::vector<miravolt_api::ObjectKey> &rowKeys,
                              const MultipleSelectionController &selection);

// A tap on row `tappedRow` (the header counted as row 0) while `selectedIndex` (−1: none) is
// selected: the page row to deselect when it is the selected row and only one row can be
// selected; none when the grid handles the tap itself.
std::optional<int> rowToDeselect(int selectedIndex, int tappedRow, bool multiSelect);

// The row's text: a Filter key's integer id in the "ID" column, else the value's text; trimmed.
std::string appropriateText(const std::string &columnTitle, const CellValue &cell);

// The valuation transaction rows whose boolean at `position` (counting the leading cells) is
// true get the comment button; other rows, and rows without such a cell, the task menu.
bool valuationShowsCommentButton(const std::vector<CellValue> &cells, int leadingCells, int position = 8);

} // namespace lists
