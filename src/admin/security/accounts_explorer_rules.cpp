/*
 * Holds the pane's decisions as free functions that take what they need as arguments, so they run
 * without a widget. The only effect on shared state is delayed: the callback packed into the load
 * parameters sets the focus when the load ends.
 */
#include "admin/security/accounts_explorer_rules.h"

#include "meta/keys/object_key.h"
#include "meta/values/record_value.h"
#include "record/current_object.h"

namespace admin {

miravolt_api::ObjectKey userHierarchyRootKey()
{
    // Dereferenced untested: the user type must have a root key.
    return *meta::rootObjectKeyForType(miravolt_api::ObjectType_User);
}

miravolt_api::ObjectKey accountsStartKey(const record::CurrentObject &focus)
{
    if (const std::optional<meta::RecordKey> last = focus.lastByType(miravolt_api::ObjectType_User))
        return last->objectKey();
    return userHierarchyRootKey();
}

explorers::LoadHierarchyParameters accountsLoad(const miravolt_api::ObjectKey &node, record::CurrentObject &focus)
{
    explorers::LoadHierarchyParameters parameters;
    parameters.objectKey = userHierarchyRootKey();
    parameters.nodeKey = node;
    parameters.purgeExisting = false;
    parameters.includeFiles = false;
    parameters.includeInactiveItems = true;
    // Captures the focus by reference, so it must outlive the load.
    parameters.onLoaded = [&focus](const miravolt_api::ObjectKey &loaded) {
        focus.setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, loaded));
    };
    return parameters;
}

bool accountSelectable(const miravolt_api::ObjectKey &key)
{
    // An id of 0 or less is refused.
    return meta::getValidFilterId(key) > 0;
}

bool selectionNeedsUser(const miravolt_api::ObjectKey &key)
{
    return meta::isRootObjectKey(key);
}

explorers::ExplorerCreation accountCreation(bool isGroupRecord)
{
    const std::string id = isGroupRecord ? "new_group" : "new_user";
    const miravolt_api::ObjectKey key =
        meta::objectKeyFor(isGroupRecord ? miravolt_api::ObjectType_Group : miravolt_api::ObjectType_User, {.id = 0});
    meta::RecordKey recordKey(meta::RecordType::Command, key, std::nullopt, std::nullopt, id);
    // Copies the key, which must happen before the return statement moves it away.
    meta::Record record(recordKey, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(), ""), meta::Revision());
    return explorers::ExplorerCreation{id, std::nullopt, std::move(recordKey), std::move(record)};
}

std::optional<MenuButtonHoverLook> menuButtonHoverLook(bool newBrandTheme, bool hovered)
{
    if (!newBrandTheme || !hovered)
        return std::nullopt;
    // Opaque light grey, with a black shadow at about a quarter strength, 2 pixels down and with
    // blur radius 4.
    return MenuButtonHoverLook{0xFFF2F2F2u, 0x40000000u, 2, 4};
}

} // namespace admin
