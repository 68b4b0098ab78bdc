#pragma once

// The rules of the "User Accounts" editor's left pane, without a widget: where the explorer
// starts loading the user hierarchy, what it may select, what a selection result does, what
// "Refresh" loads, and the command record "New User" and "New Group" run with.

#include "explorers/explorer_action_bar_rules.h"
#include "explorers/hierarchy_store.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>
#include <optional>

namespace record {
class CurrentObject;
}

namespace admin {

// The root of the user hierarchy (the key whose text is "/").
miravolt_api::ObjectKey userHierarchyRootKey();

// The node the explorer loads first: the user last made current in the focus, else the root.
miravolt_api::ObjectKey accountsStartKey(const record::CurrentObject &focus);

// The load of one branch of the user hierarchy (the root as tree key, inactive items, no
// purge, no files); when it ends the node becomes the current record of `focus`.
explorers::LoadHierarchyParameters accountsLoad(const miravolt_api::ObjectKey &node, record::CurrentObject &focus);

// Users and groups can be selected, folders and the root cannot.
bool accountSelectable(const miravolt_api::ObjectKey &key);

// A selection result on the root asks for a user: the snack bar "Select User".
bool selectionNeedsUser(const miravolt_api::ObjectKey &key);

// "New User" / "New Group": the command "new_user" / "new_group" on a command record of an
// ObjectType_User / ObjectType_Group key with id 0, with an empty record.
explorers::ExplorerCreation accountCreation(bool isGroupRecord);

// The menu button's hover look under the new brand theme: the round area's colour and
// shadow while hovered; none without the theme or the pointer.
struct MenuButtonHoverLook {
    unsigned background = 0;
    unsigned shadowColor = 0;
    int shadowOffsetY = 0;
    int shadowBlur = 0;
};
std::optional<MenuButtonHoverLook> menuButtonHoverLook(bool newBrandTheme, bool hovered);

} // namespace admin
