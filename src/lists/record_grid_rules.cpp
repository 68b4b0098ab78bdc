/*
 * Turns an object type, the grid's place and facts about the record set into the layout and
 * selection behaviour of a grid. The leading-column functions take the multi-selection answer as
 * an input and return the columns in screen order. For the selection, a cell's two keys are first
 * joined into a unique key where that applies, then packed with the row's own key. The functions
 * keep no state between calls; the selection controller is read just to work out the select-all
 * state.
 */
#include "lists/record_grid_rules.h"

#include "lists/multiple_selection_controller.h"
#include "meta/values/boolean_value.h"

#include <QString>

#include <algorithm>

namespace lists {

namespace {

using miravolt_api::ObjectType;

std::string trimmed(const std::string &text)
{
    // Most texts begin and end with a printable ASCII character other than the blank, so
    // have no white space at either end to take off: they are kept as they are.
    const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
    // Bytes of a multi-byte UTF-8 character fail the test whether char is signed or not, so such
    // texts take the slower path, where QString also strips Unicode spaces.
    if (text.empty() || (plain(text.front()) && plain(text.back())))
        return text;
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace

bool materialMultiSelect(ObjectType type, const GridPlace &place)
{
    if (place.insideObjectListPage && type == miravolt_api::ObjectType_Asset)
        return true;
    return place.insideObjectPage;
}

bool resizableMultiSelect(ObjectType type, const GridPlace &place)
{
    // Tested before the place, so a valuation list stays single-selection even inside a list page
    // or an object page.
    if (type == miravolt_api::ObjectType_ValuationTransaction)
        return false;
    if (place.insideObjectListPage || place.insideObjectListView)
        return true;
    return type == miravolt_api::ObjectType_FleetForecast || place.insideObjectPage;
}

bool showsCheckBoxColumn(ObjectType type)
{
    return type == miravolt_api::ObjectType_FleetForecast || type == miravolt_api::ObjectType_AssetType ||
           type == miravolt_api::ObjectType_LogBook || type == miravolt_api::ObjectType_CyclicAction;
}

bool addsIconColumn(ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect ||
           type == miravolt_api::ObjectType_Asset || type == miravolt_api::ObjectType_AssetInspection;
}

std::vector<LeadingColumn> materialLeadingColumns(const LeadingColumnInputs &in)
{
    std::vector<LeadingColumn> columns;
    if (in.multiSelect)
        columns.push_back(LeadingColumn::CheckBox);
    // A Request list never takes the icon (it is not an icon type).
    if (in.hasDoneColumn && addsIconColumn(in.type) && in.api4112OrNewer)
        columns.push_back(LeadingColumn::DoneIcon);
    return columns;
}

std::vector<LeadingColumn> resizableLeadingColumns(const LeadingColumnInputs &in)
{
    std::vector<LeadingColumn> columns;
    // Without rows there are no leading columns at all, whatever the other inputs say.
    if (!in.hasRows)
        return columns;
    // Each shown column goes in front of those before it: on screen 4, 3, 2, 1.
    if (in.hasDoneColumn && (addsIconColumn(in.type) || in.multiSelect) && in.api4112OrNewer)
        columns.insert(columns.begin(), LeadingColumn::DoneIcon);
    if (in.hasStashRows)
        columns.insert(columns.begin(), LeadingColumn::Stash);
    if (in.type == miravolt_api::ObjectType_ValuationTransaction)
        columns.insert(columns.begin(), LeadingColumn::Valuation);
    // The last insert ends up leftmost. A multi-selecting CyclicAction list with stash rows, a
    // done column and a new enough API goes from DoneIcon to Stash, DoneIcon and ends as CheckBox,
    // Stash, DoneIcon. A Defect list gets no check-box column here, even with multi-selection.
    if (in.multiSelect && showsCheckBoxColumn(in.type))
        columns.insert(columns.begin(), LeadingColumn::CheckBox);
    return columns;
}

WidthBounds leadingColumnBounds(LeadingColumn column)
{
    switch (column) {
    case LeadingColumn::CheckBox:
    case LeadingColumn::DoneIcon:
        return {40, 90};
    case LeadingColumn::Stash:
        return {80, 90};
    case LeadingColumn::Valuation:
        return {30, 40};
    }
    // Reached just by a value outside the enumerators.
    return {40, 90};
}

WidthBounds dataColumnBounds(const std::string &title)
{
    // The title is trimmed first, so one made of blanks counts as empty and may shrink to 40.
    return {trimmed(title).empty() ? 40 : 75, 700};
}

std::optional<miravolt_api::ObjectKey> uniqueKeyOf(const CellValue &cell)
{
    if (cell.objectKey.objecttype() != miravolt_api::ObjectType_CyclicAction || !cell.objectKey2)
        return std::nullopt;
    // The second key of a cyclic row carries the asset's integer id only: the action's id and
    // the asset's together tell two rows of one cyclic action apart.
    const auto idText = [](const miravolt_api::ObjectKey &key) {
        switch (key.key_value_case()) {
        case miravolt_api::ObjectKey::kInt32Value:
            return std::to_string(key.int32value());
        case miravolt_api::ObjectKey::kStringValue:
            return key.stringvalue();
        default:
            return std::string();
        }
    };
    miravolt_api::ObjectKey unique;
    unique.set_objecttype(miravolt_api::ObjectType_CyclicAction);
    // The separator keeps the ids apart: 1 and 23 give "1:23", while 12 and 3 give "12:3". Joined
    // without it, both would read "123". A key holding neither an integer nor a string adds an
    // empty part.
    unique.set_stringvalue(idText(cell.objectKey) + ":" + idText(*cell.objectKey2));
    return unique;
}

std::optional<SelectionArguments> selectionArgumentsOf(const CellValue &cell, ObjectType listType)
{
    // The unique key takes precedence, because two rows of one cyclic action share their first key
    // and would otherwise be told apart by the asset's key alone.
    std::optional<miravolt_api::ObjectKey> key2 = uniqueKeyOf(cell);
    if (!key2)
        key2 = cell.objectKey2;
    // The second key becomes the row's own key here, so a row without one has nothing to select.
    // It is also passed on as key2 unless a unique key has taken that place.
    if (listType == miravolt_api::ObjectType_FleetForecast) {
        if (!cell.objectKey2)
            return std::nullopt;
        return SelectionArguments{*cell.objectKey2, key2};
    }
    return SelectionArguments{cell.objectKey, key2};
}

SelectAllState selectAllState(const std::vector<miravolt_api::ObjectKey> &rowKeys,
                              const MultipleSelectionController &selection)
{
    const auto selected = std::count_if(rowKeys.begin(), rowKeys.end(),
                                        [&](const miravolt_api::ObjectKey &key) { return selection.isSelected(key); });
    // The check for an empty list comes first: with no keys, 0 selected equals 0 rows and would
    // read as All.
    if (!rowKeys.empty() && std::size_t(selected) == rowKeys.size())
        return SelectAllState::All;
    return selected > 0 ? SelectAllState::Some : SelectAllState::None;
}

std::optional<int> rowToDeselect(int selectedIndex, int tappedRow, bool multiSelect)
{
    // The header shifts tapped rows by one: with index 2 selected, a tap on row 3 hits the same
    // row and gives back 2. A tap on row 4 gives none.
    if (selectedIndex != -1 && tappedRow == selectedIndex + 1 && !multiSelect)
        return tappedRow - 1;
    return std::nullopt;
}

std::string appropriateText(const std::string &columnTitle, const CellValue &cell)
{
    // For a Filter key that holds no integer, int32value() gives the protobuf default, so the text
    // is "0".
    if (trimmed(columnTitle) == "ID" && cell.objectKey.objecttype() == miravolt_api::ObjectType_Filter)
        return std::to_string(cell.objectKey.int32value());
    return trimmed(cell.toString());
}

bool valuationShowsCommentButton(const std::vector<CellValue> &cells, int leadingCells, int position)
{
    // A row shorter than the position has no such flag: the task menu is shown.
    const int index = position - leadingCells;
    if (index < 0 || index >= int(cells.size()))
        return false;
    // With one leading cell, position 8 reads cell 7. The cast gives null for a cell of another
    // value type, and a boolean without a value counts as false.
    const auto flag = std::dynamic_pointer_cast<const meta::BooleanValue>(cells[std::size_t(index)].value());
    return flag && flag->value().value_or(false);
}

} // namespace lists
