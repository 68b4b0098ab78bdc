#pragma once

// The rules of the controls around a list, free of widgets: the sort-order menu, the count
// badge, the predefined-filter menu, the map button and where the floating controls sit.

#include "lists/sort_parameters.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <set>
#include <string>
#include <vector>

namespace lists {

class RecordDataSource;

struct SortMenuEntry {
    std::string caption;
    std::string value;
    bool operator==(const SortMenuEntry &) const = default;
};

// "Title" and "Subtitle" first unless compact, then every displayable alias other than the
// five fixed metadata ones, captioned with itself.
std::vector<SortMenuEntry> sortMenuEntries(const std::vector<std::string> &columnNames, bool compact);
// Choosing the current column reverses the direction; another keeps it.
SortParameters sortParametersAfterChoosing(const SortParameters &current, const std::string &alias);

// "no records" for 0 (even with more), "N or more" with more, else "N total".
std::string countBadgeText(int count, bool more);
// The badge opens the filter menu: a callback, at least one filter, not on an object list page.
bool countBadgeHasFilters(bool hasCallback, const std::vector<std::string> &filters, bool insideObjectListPage);
// One choice of the filter menu: a selected name goes, another comes.
std::set<std::string> toggleFilter(std::set<std::string> selected, const std::string &name);

// Lists of actions, defects, assets and requests can be mapped.
bool supportsMaps(miravolt_api::ObjectType type);
// The map button shows: the type maps, maps are enabled, loading is done and (before API
// 4.2.0) some row has a geography value.
bool mapButtonShown(miravolt_api::ObjectType type, bool mapsEnabled, bool loaded, bool api420OrNewer,
                    bool anyGeography);

// Where the floating controls stand, as distances from the list's right and bottom edges.
struct HudPlacement {
    bool showPicker = false;
    bool showMapButton = false;
    int pickerRight = 10;
    int pickerBottom = 10;
    int mapRight = 10;
    int mapBottom = 40;
};
// hidePicker = outside an object list page in workstation mode: then the map button sits
// 100 from the bottom. In workstation mode the map button shows only outside such a page.
HudPlacement hudPlacement(bool insideObjectListPage, bool workstation, bool isSelector, bool loaded,
                          bool mapButtonWanted);

} // namespace lists
