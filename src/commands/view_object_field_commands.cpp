// The View commands of key fields: they open the page of the asset, action or inspection the
// field's key names.
#include "commands/command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_menu_support.h"

#include "meta/records/field_state.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace commands {

namespace {

using namespace field_menu;

// The one test behind both offering and running these commands: the key must hold an integer of at
// least 1. 42 passes; 0, a negative number and a string key give none.
std::optional<miravolt_api::ObjectKey> viewedKey(const meta::FieldState &state)
{
    std::optional<miravolt_api::ObjectKey> key = objectKeyOf(state.currentValue());
    if (!key || key->key_value_case() != miravolt_api::ObjectKey::kInt32Value || key->int32value() < 1)
        return std::nullopt;
    return key;
}

// Asks for the class of the value as well as for a usable key. A null value fails the cast, so it
// answers false.
template <typename ValueClass> bool holdsViewableKeyOf(const meta::FieldState &state)
{
    return dynamic_cast<const ValueClass *>(state.currentValue().get()) && viewedKey(state);
}

void showViewed(QObject *context, meta::FieldState &state, const std::string &title)
{
    // Read again at the tap rather than kept from the availability test, since the value may have
    // changed in between.
    const std::optional<miravolt_api::ObjectKey> key = viewedKey(state);
    if (!key)
        return;
    // The title prefix must end in a blank: "Asset " and key 42 give "Asset 42".
    ObjectRouteRequest request { .title = title + std::to_string(key->int32value()),
        .key = meta::RecordKey(meta::RecordType::Object, *key, std::nullopt, std::nullopt, "") };
    // Not awaited: the menu's callback returns while the page is being shown.
    static_cast<void>(CommandDependencies::current().showObject(context, std::move(request)));
}

// Gives all the commands here the caption "View"; they differ by id, attributes, test and title
// prefix. The prefix moves into the callback, which needs it at each run.
FieldCommand viewCommand(std::string id, std::vector<AttributePtr> attributes,
    std::function<bool(const meta::FieldState &)> available, std::string title)
{
    return field_menu::menuCommand(std::move(id), "View", std::move(attributes), std::move(available),
        [title = std::move(title)](QObject *context, meta::FieldState &state) { showViewed(context, state, title); });
}

} // namespace

FieldCommand newViewAssetCommand()
{
    // The asset type of an asset is offered on desktop layouts only; the layout is asked at
    // each test, as the fixed rows outlive a change of layout.
    const auto available = [](const meta::FieldState &state) {
        // Comparing the path alone is enough, because just one of the attributes below is named
        // TypeID.
        if (pathOf(state) == "TypeID" && !CommandDependencies::current().isDesktop())
            return false;
        return holdsViewableKeyOf<meta::HierarchyValue>(state);
    };
    return viewCommand("view_object",
        { attributeOf(miravolt_api::ObjectType_AssetType, "ParentID"),
            attributeOf(miravolt_api::ObjectType_Asset, "ParentID"),
            attributeOf(miravolt_api::ObjectType_Action, "AssetID"),
            attributeOf(miravolt_api::ObjectType_Defect, "AssetID"),
            attributeOf(miravolt_api::ObjectType_AssetInspection, "AssetID"),
            attributeOf(miravolt_api::ObjectType_Asset, "SplitAssetID"),
            attributeOf(miravolt_api::ObjectType_Asset, "TypeID") },
        available, "Asset ");
}

FieldCommand newViewMasterActionCommand()
{
    // Both fields must hold a KeyValue; a hierarchy value with the same key is not offered, unless
    // its class derives from KeyValue.
    return viewCommand("view_master_action",
        { attributeOf(miravolt_api::ObjectType_Action, "ParentID"),
            attributeOf(miravolt_api::ObjectType_Action, "StdActionID") },
        holdsViewableKeyOf<meta::KeyValue>, "Action ");
}

FieldCommand newViewPreviousActionCommand()
{
    return viewCommand("view_previous_action", { attributeOf(miravolt_api::ObjectType_Action, "PreviousAction") },
        holdsViewableKeyOf<meta::KeyValue>, "Action ");
}

FieldCommand newViewAssetInspectionCommand()
{
    // Unlike the other commands it sets no condition on the value's class: a key that viewedKey
    // accepts is enough.
    return viewCommand(
        "view_asset_inspection", { attributeOf(miravolt_api::ObjectType_Request, "AssetInspectionID") },
        [](const meta::FieldState &state) { return viewedKey(state).has_value(); }, "Inspection ");
}

} // namespace commands
