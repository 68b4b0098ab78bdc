#pragma once

// The rules of the hierarchy browser and its rows that need no state: texts, titles, which
// buttons a picker offers, tooltips, insets, names and icons of rows, the look of the expand
// arrow and of narrow rows, and what a single tap on a wide row does. Widget-free.

#include "record/hierarchy_list_view.h"
#include "widgets/icons/icon_spec.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class ObjectHeader;
}

namespace explorers {

// The 15 types whose trees may hide a root row named like the organisation.
const std::vector<miravolt_api::ObjectType> &objectTypeListToHideOrganisationNode();

// "View " and the type's name: "View Asset", "View AttributeSet".
QString viewObjectActionId(miravolt_api::ObjectType type);
// The types whose picker may offer the view action.
bool viewableObject(miravolt_api::ObjectType type);
// The pickers without a search box: assets, asset types, document folders.
bool searchViewHiddenForObjectSelectorDialog(miravolt_api::ObjectType type);
// The given title, else the type's name followed by " Selector" ("AssetType Selector").
QString hierarchySelectorTitle(const std::optional<QString> &title, miravolt_api::ObjectType type);
// The picker's default select test: a node that is no root and has an id, or a valid filter
// id, of 1 or more.
bool defaultSelectEnabled(const miravolt_api::ObjectHeader &header);
// The picker offers "Clear" in place of "Select" for such a node; an asset never counts.
bool selectionCountsAsEmpty(const miravolt_api::ObjectHeader &header, bool insideObjectListEditor);

// The tree is empty: "No facilities are available for your use.\n\n Contact …".
QString noFacilitiesText();
inline const char *const loadingText = "Loading ...";
inline const char *const noChildrenText = "no children";
inline const char *const goBackText = "Go Back";
inline const char *const notDownloadedText = "It hasn't been downloaded yet.";

// The node's Status, lower-cased, is "true".
bool isDeletedNode(const miravolt_api::ObjectHeader &header);
// A root row the browser hides: a type of the list above, named like the organisation
// (none never matches), while the organisation root is not to be shown.
bool hidesOrganisationRoot(const miravolt_api::ObjectHeader &header, const std::optional<std::string> &organisationName,
                           bool shouldShowOrganizationRoot);

// The tooltip of a wide row; empty for none.
QString treeItemTooltip(const miravolt_api::ObjectHeader &header);

// The left inset of a wide row in workstation mode (before clamping at 0).
int workstationLeftInset(miravolt_api::ObjectType type, int depth, bool inDialog, bool shouldShowOrganizationRoot);
// The insets of a wide row: in workstation mode the left inset above (at least 0) and 5
// around; otherwise depth × 25 + 5, 16, 7, 16.
QMargins wideRowInsets(miravolt_api::ObjectType type, int depth, bool workstation, bool inDialog,
                       bool shouldShowOrganizationRoot);
// 15, 5, 20, 5 in workstation mode, else 16, 16, 20, 16.
QMargins narrowRowInsets(bool workstation);

// The name a row shows: the node's name, or for the root of a resource library its context
// name ("Labour", "Equipment", "Material", "Contractor").
QString treeItemName(const miravolt_api::ObjectHeader &header);
// The type whose icon a row shows: the one of the header's context, else the key's.
miravolt_api::ObjectType treeItemIconType(const miravolt_api::ObjectHeader &header);
// The icon of a row at `size`: the header's icon data when it describes one, else the icon of
// its type (new objects too, until the font of the new-object glyph ships); with
// `ignoreContext` the type of the node's key even when the header names a context.
widgets::IconSpec treeItemIcon(const miravolt_api::ObjectHeader &header, int size, bool ignoreContext = false);

// The expand arrow of a wide row.
struct ExpanderLook {
    enum class Kind { Blank, StillArrow, TurningArrow };
    Kind kind = Kind::TurningArrow;
    // Radians, clockwise: 0 points right, π/2 down.
    double angle = 0;
    QColor color;
};
inline constexpr double arrowDown = 1.5707963267948966;
inline constexpr int expanderSize = 17;

// Roots never, folders never; else a leaf of a complete tree, or a node the server said has
// no children.
bool hideArrowIcon(const miravolt_api::ObjectHeader &header, const record::HierarchyListView &listView);
ExpanderLook::Kind expanderKind(const miravolt_api::ObjectHeader &header, const record::HierarchyListView &listView,
                                bool apiAtLeast431);
// Light blue accent when selected, black under the pointer, the focused text colour when
// expanded, else black45 (white60 in dark).
QColor expanderColor(bool selected, bool arrowHovered, bool expanded, bool dark, const QColor &focusedTextColor);

// The name of a narrow row: grey (black45, white60 in dark) on an ancestor row that is not
// selected while a node other than the root has the focus; else the focused text colour.
QColor narrowNameColor(bool isBefore, bool selected, bool rootSelected, bool dark, const QColor &focusedTextColor);
// What closes a narrow row: the red tick on the selected row (busy while loading), a left
// arrow (black38) on ancestor rows, a right arrow on the others.
enum class NarrowTrailing { Tick, BusyTick, LeftArrow, RightArrow };
NarrowTrailing narrowTrailing(bool selected, bool loading, bool isBefore);

// The background of a decorated row: light blue when selected, the hover colour when hovered.
QColor selectionDecorationColor(bool hovered, bool selected, bool dark, const QColor &hoveredItemColor);
// The border of a selected row: grey 0xFFEEEEEE.
QColor selectionBorderColor();

// What a single tap on a wide row does once its 200 ms have passed.
struct SingleTapPlan {
    enum class Kind {
        Nothing,
        // The object list editor shows `editorKey` (after the frame).
        EditorRecordKey,
        // Offline: the stash entry of the node opens, if there is one.
        OpenStashed,
        // A saved view: its list, or the map view when its path says "MapViews".
        ShowView,
        // A query: the filter builder with `filterId`.
        ShowQueryFilter,
        // Offline, and the node is not downloaded: the information, nothing opens.
        OpenIfDownloaded,
        OpenObject,
    };
    Kind kind = Kind::Nothing;
    miravolt_api::RecordKey editorKey;
    std::int64_t filterId = 0;
    bool mapView = false;
};
// `navigating`: the browser is no picker; `mounted`: the row is still shown.
SingleTapPlan singleTapPlan(const miravolt_api::ObjectHeader &header, bool navigating, bool mounted, bool offline);

} // namespace explorers
