#pragma once

// The rules of the explorers' action bars, without a widget: how a list of button
// descriptions splits into inline and icon buttons on the right and a menu (or one plain
// button) on the left, what pressing or choosing an entry does, which entries the asset,
// asset-type and resource bars offer, when each is enabled, and the command record each
// creation entry runs with. The bars' widgets (dynamic_explorer_action_bar.h,
// new_explorer_action_bars.h) only show what these answer.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace record {
class RecordCommandRegistry;
struct RecordCommandEntry;
} // namespace record

namespace explorers {

// One entry of an explorer bar.
struct ButtonData {
    // The caption; also the entry's key in the menu.
    QString label;
    // An inline button rather than a menu entry.
    bool inlineButton = false;
    // Asked at every build and before an icon button's action.
    std::function<bool()> enabled;
    // An icon button (the open-in-new icon, whatever the entry is).
    bool icon = false;
    // Entries that are not visible are left out entirely.
    bool visible = true;
    std::function<void(QWidget *context, const miravolt_api::ObjectHeader &header, bool isPopUpMenu)> action;
};

bool buttonEnabled(const ButtonData &button);

// Where each visible entry goes: the icon and inline buttons on the right in order; the menu
// entries on the left, as a menu of two or more, as one plain button (the first description
// of that label) when there is exactly one, or nothing.
struct DynamicBarLayout {
    enum class Secondary { None, SingleButton, Menu };
    std::vector<int> trailing;
    std::vector<int> menuEntries;
    Secondary secondary = Secondary::None;
    int singleButton = -1;
};
DynamicBarLayout dynamicBarLayout(const std::vector<ButtonData> &buttons);

// True when there is no focused header or it is a root key.
bool noUsableFocus(const std::optional<miravolt_api::ObjectHeader> &focused);

// An icon button: the action with a new empty header, when enabled at that moment.
void pressIconButton(const ButtonData &button, QWidget *context);
// An inline (or single menu) button: the action with the focused header; nothing without one.
void pressInlineButton(const ButtonData &button, QWidget *context,
                       const std::optional<miravolt_api::ObjectHeader> &focused);
// A tap on a menu entry's tile: when enabled, the action with the focused header (a new
// empty one without focus).
void tapMenuTile(const ButtonData &button, QWidget *context, const std::optional<miravolt_api::ObjectHeader> &focused);
// A menu choice (the menu's own selection, e.g. by the keyboard): the first entry of that label, unless there is no focused header or the
// no-usable-focus flag is set.
void chooseMenuEntry(const std::vector<ButtonData> &buttons, const QString &label, QWidget *context,
                     const std::optional<miravolt_api::ObjectHeader> &focused, bool noUsableFocus);

// The first registry command of the id (and the caption, when given); null when none.
const record::RecordCommandEntry *findExplorerCommand(const record::RecordCommandRegistry &registry,
                                                      std::string_view id,
                                                      std::optional<std::string_view> caption = std::nullopt);

// What the bars read of the client; tests install their own with ScopedExplorerBarEnvironment.
struct ExplorerBarEnvironment {
    std::function<bool(std::string_view version)> apiAtLeast;
    std::function<bool()> offline;
    std::function<bool()> canEditKnowledge;
    std::function<bool()> canEditResources;
    // Built anew on each call (it follows offline mode).
    std::function<record::RecordCommandRegistry()> registry;
    // The node of a key in the cached tree of its type; none when not cached.
    std::function<std::optional<miravolt_api::ObjectHeader>(const miravolt_api::ObjectKey &key)> cachedNode;
    // Runs a creation command (started, not awaited).
    std::function<void(QWidget *context, const record::RecordCommandEntry &command, meta::RecordKey key,
                       meta::Record record)>
        runCommand;
    // "Open in new": the explorer's own page.
    std::function<void(QWidget *context, QString routeName)> openOwnPage;

    static const ExplorerBarEnvironment &current();
    // Unset members take the client's own.
    static void install(ExplorerBarEnvironment environment);
};

class ScopedExplorerBarEnvironment {
public:
    explicit ScopedExplorerBarEnvironment(ExplorerBarEnvironment environment);
    ~ScopedExplorerBarEnvironment();
    ScopedExplorerBarEnvironment(const ScopedExplorerBarEnvironment &) = delete;
    ScopedExplorerBarEnvironment &operator=(const ScopedExplorerBarEnvironment &) = delete;

private:
    ExplorerBarEnvironment m_previous;
};

// The command a creation entry runs and what it runs with.
struct ExplorerCreation {
    std::string commandId;
    // Compared as well when set (assets and asset types).
    std::optional<std::string> caption;
    meta::RecordKey recordKey;
    meta::Record record;
};

// "New Asset" / "New Asset Type": the command key of (type, the header's id, 0 for the root)
// and a record holding "Permission" = 11 (edit).
ExplorerCreation knowledgeCreation(miravolt_api::ObjectType type, const miravolt_api::ObjectHeader &header);
// A resource, top level (an empty field map) or a child of the header ("Deleted" = the
// header's deleted flag); the record key is the header's own.
ExplorerCreation resourceCreation(miravolt_api::ObjectType type, const miravolt_api::ObjectHeader &header,
                                  bool topLevel);
// The command id a resource creation runs, and the one both resource entries test.
std::string resourceCreationCommandId(miravolt_api::ObjectType type, bool topLevel);
// Runs the creation's command when the registry has it; false when it has not.
bool runExplorerCreation(QWidget *context, const ExplorerCreation &creation);

bool isDeletedHeader(const miravolt_api::ObjectHeader &header);

// The enabled tests of the creation entries.
bool canCreateAsset(const std::optional<miravolt_api::ObjectHeader> &focused);
bool canCreateAssetType(const std::optional<miravolt_api::ObjectHeader> &focused);
bool canCreateResource(miravolt_api::ObjectType type, bool topLevel,
                       const std::optional<miravolt_api::ObjectHeader> &focused);

// The three bars' entries. `focused` is read by each enabled test when it is asked, so the
// bar keeps a shared holder of its focus.
using FocusHolder = std::shared_ptr<const std::optional<miravolt_api::ObjectHeader>>;
std::vector<ButtonData> assetExplorerButtons(FocusHolder focused, bool openedInOwnTab);
std::vector<ButtonData> assetTypeExplorerButtons(FocusHolder focused, bool openedInOwnTab);
std::vector<ButtonData> resourceExplorerButtons(FocusHolder focused, miravolt_api::ObjectType type);

} // namespace explorers
