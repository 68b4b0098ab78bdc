/*
 * Decides what the controls around a list offer and where they stand, from plain values passed in
 * by the caller. The functions keep no state: choosing a sort order or a filter returns a new
 * value, which the caller has to store.
 */
#include "lists/list_control_rules.h"

#include "lists/record_data_source.h"

#include <array>
#include <string_view>

namespace lists {

namespace {

// Title and subtitle get readable captions of their own in the full menu, so leaving their aliases
// out of the column loop also prevents double entries there.
constexpr std::array<std::string_view, 5> fixedAliases = {"__PARENTID", "__TITLE", "__TYPEID", "__DONE", "__SUBTITLE1"};

bool isFixedAlias(const std::string &alias)
{
    for (const std::string_view fixed : fixedAliases)
        if (alias == fixed)
            return true;
    return false;
}

} // namespace

std::vector<SortMenuEntry> sortMenuEntries(const std::vector<std::string> &columnNames, bool compact)
{
    std::vector<SortMenuEntry> entries;
    if (!compact) {
        entries.push_back({"Title", "__TITLE"});
        entries.push_back({"Subtitle", "__SUBTITLE1"});
    }
    // The order of the columns is kept, and an alias that occurs twice yields two entries.
    for (const std::string &alias : columnNames)
        if (fieldCanBeDisplayed(alias) && !isFixedAlias(alias))
            entries.push_back({alias, alias});
    return entries;
}

SortParameters sortParametersAfterChoosing(const SortParameters &current, const std::string &alias)
{
    return alias == current.column ? current.toggleSortOrder() : current.changeColumn(alias);
}

std::string countBadgeText(int count, bool more)
{
    if (count == 0)
        return "no records";
    return std::to_string(count) + (more ? " or more" : " total");
}

bool countBadgeHasFilters(bool hasCallback, const std::vector<std::string> &filters, bool insideObjectListPage)
{
    return hasCallback && !filters.empty() && !insideObjectListPage;
}

std::set<std::string> toggleFilter(std::set<std::string> selected, const std::string &name)
{
    // erase returns how many names it removed; 0 means the name was not selected, so it is added.
    // Toggling the same name twice gives back the original set.
    if (!selected.erase(name))
        selected.insert(name);
    return selected;
}

bool supportsMaps(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect ||
           type == miravolt_api::ObjectType_Asset || type == miravolt_api::ObjectType_Request;
}

bool mapButtonShown(miravolt_api::ObjectType type, bool mapsEnabled, bool loaded, bool api420OrNewer,
                    bool anyGeography)
{
    if (!supportsMaps(type) || !mapsEnabled || !loaded)
        return false;
    // From API 4.2.0 on the button does not depend on the loaded rows; before that at least one
    // must have a geography value.
    return api420OrNewer || anyGeography;
}

HudPlacement hudPlacement(bool insideObjectListPage, bool workstation, bool isSelector, bool loaded,
                          bool mapButtonWanted)
{
    HudPlacement placement;
    // In workstation mode, a loaded list outside an object list page has no picker and its map
    // button sits at 100. Inside such a page the picker shows and the map button is hidden,
    // whatever the caller wanted.
    const bool hidePicker = !insideObjectListPage && workstation;
    placement.showPicker = loaded && !hidePicker;
    placement.showMapButton = mapButtonWanted && !isSelector && !(workstation && insideObjectListPage);
    placement.mapBottom = hidePicker ? 100 : 40;
    return placement;
}

} // namespace lists
