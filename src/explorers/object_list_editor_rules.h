#pragma once

// The rules of the two-pane editor pages (the object list editor and the object hierarchy
// editor) that their widgets only show: the left pane's width for the run, what the right pane
// of a list editor shows, which new-item control its bar gets, and how a saved account
// reloads the user tree. Widget-free.

#include "explorers/hierarchy_store.h"
#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace widgets {
class ObservableReal;
}

namespace explorers {

// A pane starts 404 wide; a drag keeps it within 230 to 700. Never saved.
inline constexpr double editorPaneStartWidth = 404.0;
inline constexpr double editorPaneMinimumWidth = 230.0;
inline constexpr double editorPaneMaximumWidth = 700.0;

// The width of the left pane of every object list editor, and of every hierarchy editor, for
// the run (two separate values).
widgets::ObservableReal &objectListEditorDrawerWidth();
widgets::ObservableReal &objectHierarchyEditorDrawerWidth();
// The old width plus the drag, clamped to 230..700.
double draggedEditorPaneWidth(double width, double dx);

// The captions and callbacks of a list editor's new-item control, in order.
using EditorActions = std::vector<std::pair<QString, std::function<void()>>>;

enum class NewItemControl {
    // No bar at all (and so no Refresh): no actions, or none given.
    None,
    // One action: a button captioned with it.
    Button,
    // Two or more: a menu button listing them.
    Menu,
};
NewItemControl newItemControlFor(const std::optional<EditorActions> &actions);

// What the right pane of a list editor shows.
struct EditorDetails {
    enum class Kind { Fixed, SelectAnItem, ObjectPage };
    Kind kind = Kind::SelectAnItem;
    // The object page's record (an object record, type parameter "").
    std::optional<meta::RecordKey> recordKey;
    // A user or group: the page is not opened again after a save, and a save reloads the
    // user tree.
    bool account = false;
};
EditorDetails chooseEditorDetails(bool hasFixedDetails, const miravolt_api::RecordKey &current);

// The users and groups.
bool isAccountObjectType(miravolt_api::ObjectType type);

// The load after an account was saved: the user tree from its root (User, 0), purging, with
// inactive items, siblings in the workstation layout; `onLoaded` makes the loaded key current
// in the hierarchy focus.
LoadHierarchyParameters accountReloadParameters(bool workstation);

} // namespace explorers
