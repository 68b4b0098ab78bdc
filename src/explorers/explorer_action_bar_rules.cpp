/*
 * Decides what the explorer bars offer and do. The three button-list functions build ButtonData
 * entries whose enabled tests read a shared focus holder and whose actions build an
 * ExplorerCreation and pass it to runExplorerCreation. That function looks the command up in a
 * fresh registry and starts it. dynamicBarLayout sorts the entries into places, and the press
 * functions apply the focus and enabled rules of each kind of button. What is read from or started
 * in the client goes through one shared, replaceable ExplorerBarEnvironment, so installing another
 * one changes the answers of entries already built.
 */
#include "explorers/explorer_action_bar_rules.h"

#include "api/helpers/offline_mode.h"
#include "api/session/version_gates.h"
#include "explorers/explorers.h"
#include "explorers/hierarchy_store.h"
#include "meta/keys/object_key.h"
#include "meta/values/boolean_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/record_value.h"
#include "query/context_query.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "shell/start_up.h"

#include <QString>
#include <QWidget>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

namespace {

// The command ids of the creation entries.
constexpr const char *explorerNewAssetId = "new_asset";
constexpr const char *explorerNewAssetCaption = "New Asset";
constexpr const char *explorerNewAssetTypeId = "new_asset_type";
constexpr const char *explorerNewAssetTypeCaption = "New Asset Type";

// Fills only the members left empty, so a caller may replace a single function, say offline, and
// keep the client's own for the rest. Afterwards each member can be called without a null check.
ExplorerBarEnvironment withClientBarDefaults(ExplorerBarEnvironment e)
{
    if (!e.apiAtLeast)
        e.apiAtLeast = [](std::string_view version) { return api::equalOrNewerThanApiVersion(version); };
    if (!e.offline)
        e.offline = [] { return api::offlineModeActive(); };
    if (!e.canEditKnowledge)
        e.canEditKnowledge = [] { return api::canEditKnowledge(); };
    if (!e.canEditResources)
        e.canEditResources = [] { return api::canEditResources(); };
    if (!e.registry)
        e.registry = [] { return record::recordCommandRegistry(); };
    // Gives nothing both when no tree is cached for the key and when the cached tree lacks it. The
    // node is returned as a copy, so the result does not depend on the tree staying alive.
    if (!e.cachedNode)
        e.cachedNode = [](const ObjectKey &key) -> std::optional<ObjectHeader> {
            const std::optional<CachedHierarchy> tree = hierarchyStore().getHierarchy(key);
            if (!tree)
                return std::nullopt;
            if (const record::HeaderPtr node = tree->hierarchy.get(key))
                return *node;
            return std::nullopt;
        };
    if (!e.runCommand)
        e.runCommand = [](QWidget *context, const record::RecordCommandEntry &command, meta::RecordKey key,
                          meta::Record record) {
            record::CallerParameters parameters{.recordKey = std::move(key), .record = std::move(record)};
            parameters.context = context;
            shell::runDetached(record::runCommand(command, context, std::move(parameters), nullptr));
        };
    if (!e.openOwnPage)
        e.openOwnPage = &showExplorerPage;
    return e;
}

// The one environment the bars share, built with the client's defaults on first use rather than at
// program start. The reference is mutable so that install can overwrite the object in place.
ExplorerBarEnvironment &installedBarEnvironment()
{
    static ExplorerBarEnvironment environment = withClientBarDefaults({});
    return environment;
}

const ExplorerBarEnvironment &barEnvironment()
{
    return ExplorerBarEnvironment::current();
}

bool barHasFocus(const std::optional<ObjectHeader> &focused)
{
    return focused.has_value();
}

} // namespace

// Refers to the live object, not a snapshot: after an install the same reference reads the new
// functions. Copy it to keep the old ones.
const ExplorerBarEnvironment &ExplorerBarEnvironment::current()
{
    return installedBarEnvironment();
}

// Replaces the environment as a whole. A member left unset goes back to the client's default, not
// to what an earlier install put there.
void ExplorerBarEnvironment::install(ExplorerBarEnvironment environment)
{
    installedBarEnvironment() = withClientBarDefaults(std::move(environment));
}

// The current environment is copied before the new one is installed; the other way round there
// would be nothing to restore. Nested scopes must end in reverse order, or an outer environment
// would be restored too early.
ScopedExplorerBarEnvironment::ScopedExplorerBarEnvironment(ExplorerBarEnvironment environment)
    : m_previous(ExplorerBarEnvironment::current())
{
    ExplorerBarEnvironment::install(std::move(environment));
}

ScopedExplorerBarEnvironment::~ScopedExplorerBarEnvironment()
{
    ExplorerBarEnvironment::install(std::move(m_previous));
}

// An entry without a test counts as enabled.
bool buttonEnabled(const ButtonData &button)
{
    return button.enabled ? button.enabled() : true;
}

// Splits by index, so callers must look the results up in the same unchanged list. For example,
// with A inline, B and D plain and C hidden, trailing is {0}, menuEntries is {1, 3} and secondary
// is Menu. If D were hidden too, menuEntries would be {1} and B would become the single button
// with singleButton 1.
DynamicBarLayout dynamicBarLayout(const std::vector<ButtonData> &buttons)
{
    DynamicBarLayout layout;
    for (int i = 0; i < int(buttons.size()); ++i) {
        const ButtonData &button = buttons[std::size_t(i)];
        if (!button.visible)
            continue;
        if (button.icon || button.inlineButton)
            layout.trailing.push_back(i);
        else
            layout.menuEntries.push_back(i);
    }
    if (layout.menuEntries.size() >= 2) {
        layout.secondary = DynamicBarLayout::Secondary::Menu;
    } else if (layout.menuEntries.size() == 1) {
        // singleButton is set only in this case and is -1 otherwise, so secondary must be checked
        // before using it as an index. It is found by label over the whole list, so the lowest
        // index with that label wins.
        layout.secondary = DynamicBarLayout::Secondary::SingleButton;
        const QString &label = buttons[std::size_t(layout.menuEntries.front())].label;
        for (int i = 0; i < int(buttons.size()); ++i)
            if (buttons[std::size_t(i)].label == label) {
                layout.singleButton = i;
                break;
            }
    }
    return layout;
}

bool noUsableFocus(const std::optional<ObjectHeader> &focused)
{
    return !focused || meta::isRootObjectKey(focused->objectkey());
}

// The enabled test is asked at the click because the icon button is not rebuilt when the answer
// changes. The action gets a default header, so it must not rely on a focus.
void pressIconButton(const ButtonData &button, QWidget *context)
{
    if (button.action && buttonEnabled(button))
        button.action(context, ObjectHeader(), false);
}

// Does not ask the enabled test; the bar did so when it built the button and left the callback
// empty if it failed.
void pressInlineButton(const ButtonData &button, QWidget *context, const std::optional<ObjectHeader> &focused)
{
    if (button.action && focused)
        button.action(context, *focused, false);
}

// Unlike an inline button, a tile still runs its action without a focus, so the action must cope
// with a default header.
void tapMenuTile(const ButtonData &button, QWidget *context, const std::optional<ObjectHeader> &focused)
{
    if (button.action && buttonEnabled(button))
        button.action(context, focused.value_or(ObjectHeader()), false);
}

// Stops at the first entry with the label, whether or not its action ran, so a later duplicate is
// not tried. It is the one press function that passes true for isPopUpMenu, which lets an action
// tell a menu choice from a click.
void chooseMenuEntry(const std::vector<ButtonData> &buttons, const QString &label, QWidget *context,
                     const std::optional<ObjectHeader> &focused, bool noUsableFocusFlag)
{
    for (const ButtonData &button : buttons) {
        if (button.label != label)
            continue;
        if (button.action && focused && !noUsableFocusFlag)
            button.action(context, *focused, true);
        return;
    }
}

// The result points into the registry's entries, so the registry must outlive it. With a caption
// given, a command without a view cannot match, and of two commands sharing an id only the one
// with that caption is found.
const record::RecordCommandEntry *findExplorerCommand(const record::RecordCommandRegistry &registry, std::string_view id,
                                                      std::optional<std::string_view> caption)
{
    for (const record::RecordCommandEntry &entry : registry.entries()) {
        if (entry.id != id)
            continue;
        if (caption && (!entry.view || entry.view->caption() != *caption))
            continue;
        return &entry;
    }
    return nullptr;
}

// Any type other than Asset is treated as an asset type. The parent key combines the given type
// with the header's number, not the header's own key: for Asset and a header with id 57 it is the
// Asset key 57, and the command is new_asset.
ExplorerCreation knowledgeCreation(ObjectType type, const ObjectHeader &header)
{
    const bool asset = type == miravolt_api::ObjectType_Asset;
    const std::string id = asset ? explorerNewAssetId : explorerNewAssetTypeId;
    // The parent of the object to create: the focused node, 0 for the root.
    const ObjectKey parent = meta::objectKeyFor(type, {.id = header.objectkey().int32value()});
    meta::RecordKey key(meta::RecordType::Command, parent, std::nullopt, std::nullopt, id);
    std::vector<meta::RecordFieldMap::Entry> fields;
    fields.emplace_back("Permission", std::make_shared<const meta::EnumerationValue>(11));
    // The record takes a copy of the key, which is moved only in the return below, so the creation
    // and its record carry the same key.
    meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""),
                        meta::Revision());
    return ExplorerCreation{id, asset ? explorerNewAssetCaption : explorerNewAssetTypeCaption, std::move(key), std::move(record)};
}

// Types without a case of their own fall through to labour. That includes ResourceC at top level,
// which has no command of its own; canCreateResource refuses that pair and resourceExplorerButtons
// hides it.
std::string resourceCreationCommandId(ObjectType type, bool topLevel)
{
    if (topLevel) {
        switch (type) {
        case miravolt_api::ObjectType_ResourceE: return "new_top_level_equipment_command";
        case miravolt_api::ObjectType_ResourceM: return "new_top_level_material_command";
        default: return "new_top_level_labour_command";
        }
    }
    switch (type) {
    case miravolt_api::ObjectType_ResourceE: return "new_equipment_command";
    case miravolt_api::ObjectType_ResourceM: return "new_material_command";
    case miravolt_api::ObjectType_ResourceC: return "new_contractor_rate_command";
    default: return "new_labour_command";
    }
}

// The flag arrives as text and is compared without regard to case: "True" and "true" count as
// deleted, any other status, an empty one included, does not.
bool isDeletedHeader(const ObjectHeader &header)
{
    return QString::fromStdString(header.status()).toLower() == QLatin1String("true");
}

// The caption stays unset, so runExplorerCreation finds the command by id alone. For ResourceM
// under a parent that is not deleted, the command is new_material_command and the record holds
// "Deleted" = false.
ExplorerCreation resourceCreation(ObjectType type, const ObjectHeader &header, bool topLevel)
{
    const std::string id = resourceCreationCommandId(type, topLevel);
    meta::RecordKey key(meta::RecordType::Command, header.objectkey(), std::nullopt, std::nullopt, id);
    std::vector<meta::RecordFieldMap::Entry> fields;
    if (!topLevel)
        fields.emplace_back("Deleted", std::make_shared<const meta::BooleanValue>(isDeletedHeader(header)));
    meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""),
                        meta::Revision());
    return ExplorerCreation{id, std::nullopt, std::move(key), std::move(record)};
}

bool runExplorerCreation(QWidget *context, const ExplorerCreation &creation)
{
    // The registry comes by value and is kept in a local, because the command found below points
    // into it and would dangle if the registry were a temporary.
    const record::RecordCommandRegistry registry = barEnvironment().registry();
    const record::RecordCommandEntry *command =
        findExplorerCommand(registry, creation.commandId,
                            creation.caption ? std::optional<std::string_view>(*creation.caption) : std::nullopt);
    if (!command)
        return false;
    // The creation is const, so key and record are copied here and the same creation can be run
    // again.
    barEnvironment().runCommand(context, *command, creation.recordKey, creation.record);
    return true;
}

// The version and focus tests come first, so the registry is built only when they pass. The found
// pointer is compared with null inside the same expression, while the temporary registry still
// exists.
bool canCreateAsset(const std::optional<ObjectHeader> &focused)
{
    if (!barEnvironment().apiAtLeast("4.0.2") || !barHasFocus(focused))
        return false;
    return findExplorerCommand(barEnvironment().registry(), explorerNewAssetId, explorerNewAssetCaption) != nullptr;
}

// Asks for a newer API than assets do, 4.3.7 against 4.0.2, and for the right to edit knowledge as
// well.
bool canCreateAssetType(const std::optional<ObjectHeader> &focused)
{
    if (!barEnvironment().apiAtLeast("4.3.7") || !barEnvironment().canEditKnowledge() || !barHasFocus(focused))
        return false;
    return findExplorerCommand(barEnvironment().registry(), explorerNewAssetTypeId, explorerNewAssetTypeCaption) != nullptr;
}

// A child needs a parent that is neither deleted nor the root, while a top-level entry needs only
// some focus. The registry test uses the top-level id for both: a ResourceC child is tested with
// new_top_level_labour_command, though its action runs new_contractor_rate_command.
bool canCreateResource(ObjectType type, bool topLevel, const std::optional<ObjectHeader> &focused)
{
    if (!focused)
        return false;
    if (topLevel && type == miravolt_api::ObjectType_ResourceC)
        return false;
    if (!topLevel && (isDeletedHeader(*focused) || meta::isRootObjectKey(focused->objectkey())))
        return false;
    // Both entries look for the top-level command of the type.
    if (!findExplorerCommand(barEnvironment().registry(), resourceCreationCommandId(type, true)))
        return false;
    return barEnvironment().canEditResources();
}

namespace {

// "New Asset" or "New Asset Type" as the one menu entry, and "Open in new" as an icon.
std::vector<ButtonData> knowledgeExplorerButtons(ObjectType type, const char *caption, std::function<bool()> canCreate,
                                                 QString ownPage, bool openedInOwnTab)
{
    // Visibility is fixed when the list is built, while the enabled test is a function asked
    // later, so going offline needs a new list but a moved focus does not. The creation entry is
    // neither icon nor inline, so as the only one of its kind it becomes a plain button on the
    // left.
    return {
        ButtonData{.label = QString::fromLatin1(caption),
                   .enabled = std::move(canCreate),
                   .visible = !barEnvironment().offline(),
                   .action = [type](QWidget *context, const ObjectHeader &header, bool) {
                       // The result is dropped, so a command missing from the registry at this
                       // moment means the press does nothing.
                       runExplorerCreation(context, knowledgeCreation(type, header));
                   }},
        ButtonData{.label = QStringLiteral("Open in new"),
                   .enabled = [] { return true; },
                   .icon = true,
                   .visible = !openedInOwnTab,
                   .action = [ownPage](QWidget *context, const ObjectHeader &, bool) { barEnvironment().openOwnPage(context, ownPage); }},
    };
}

} // namespace

// The test captures the shared holder, not the header, and so sees the focus of the moment it is
// asked. The holder itself must not be null; an empty optional inside it means no focus.
std::vector<ButtonData> assetExplorerButtons(FocusHolder focused, bool openedInOwnTab)
{
    return knowledgeExplorerButtons(
        miravolt_api::ObjectType_Asset, explorerNewAssetCaption, [focused] { return canCreateAsset(*focused); },
        QStringLiteral("Asset Explorer"), openedInOwnTab);
}

std::vector<ButtonData> assetTypeExplorerButtons(FocusHolder focused, bool openedInOwnTab)
{
    return knowledgeExplorerButtons(
        miravolt_api::ObjectType_AssetType, explorerNewAssetTypeCaption, [focused] { return canCreateAssetType(*focused); },
        QStringLiteral("Asset Type Explorer"), openedInOwnTab);
}

// Online, equipment, material and labour types show both entries and so get a menu; ResourceC
// shows only the child entry, which becomes a plain button. Offline neither is visible and the
// left side stays empty.
std::vector<ButtonData> resourceExplorerButtons(FocusHolder focused, ObjectType type)
{
    const bool offline = barEnvironment().offline();
    const QString context =
        QString::fromStdString(query::ContextQuery::selectContextForObjectType(type).value_or(std::string()));
    // Makes the action for either entry. Type and level are captured by value because the actions
    // outlive this call, while the header comes from the bar at the press.
    const auto create = [type](bool topLevel) {
        return [type, topLevel](QWidget *context, const ObjectHeader &header, bool) {
            runExplorerCreation(context, resourceCreation(type, header, topLevel));
        };
    };
    return {
        ButtonData{.label = QStringLiteral("Top Level ") + context,
                   .enabled = [focused, type] { return canCreateResource(type, true, *focused); },
                   .visible = !offline && type != miravolt_api::ObjectType_ResourceC,
                   .action = create(true)},
        ButtonData{.label = context,
                   .enabled = [focused, type] { return canCreateResource(type, false, *focused); },
                   .visible = !offline,
                   .action = create(false)},
    };
}

} // namespace explorers
