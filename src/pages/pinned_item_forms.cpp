/*
 * Converts pinned items to and from the stored JSON and the server's history entries, and holds
 * the rules for sorting and offering them. One function settles the last use of an item, and both
 * writers and the sort go through it, so an item without a usable time counts as used now in all
 * three. Reading JSON is strict and gives nothing on a mismatch. Availability takes two steps: a
 * snapshot of the settings and the server version, then a test that depends on the item and that
 * snapshot.
 */
#include "pages/pinned_item_forms.h"

#include "pages/object_links.h"

#include "api/session/version_gates.h"
#include "meta/json/timestamp_json_converter.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"
#include "meta/keys/object_key_json_converter.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/date_format.h"

#include <algorithm>
#include <array>
#include <exception>

namespace pages {

using miravolt_api::ObjectType;

namespace {

// A missing text is written as null and not left out, because the reader insists on finding every
// member.
nlohmann::ordered_json nullableText(const std::optional<QString> &text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

// False means a member of the wrong kind. Null is accepted and leaves `out` untouched, so callers
// pass an empty optional. The member must exist, since at() throws otherwise.
bool readText(const nlohmann::ordered_json &json, const char *name, std::optional<QString> &out)
{
    const nlohmann::ordered_json &member = json.at(name);
    if (member.is_null())
        return true;
    if (!member.is_string())
        return false;
    out = QString::fromStdString(member.get<std::string>());
    return true;
}

} // namespace

google::protobuf::Timestamp lastUsedOf(const meta::PinnedItem &item)
{
    if (item.lastUsed) {
        google::protobuf::Timestamp stamp = meta::dateTimeToTimestamp(*item.lastUsed);
        // Only whole seconds are tested: a stamp 0.9 s after the epoch has 0 seconds and falls
        // through to the clock, while one at 1 s is kept.
        if (stamp.seconds() >= 1)
            return stamp;
    }
    return meta::dateTimeToTimestamp(meta::clock().now());
}

nlohmann::ordered_json pinnedItemToJson(const meta::PinnedItem &item)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // A null title and an empty one are kept apart: the first is written as null, the second as an
    // empty string.
    json["title"] = item.title.isNull() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(item.title.toStdString());
    json["view"] = nullableText(item.view);
    json["parameters"] = nullableText(item.parameters);
    json["objectKey"] = meta::ObjectKeyJsonConverter::toJson(item.objectKey);
    json["lastUsed"] = meta::TimestampJsonConverter::toJson(lastUsedOf(item));
    return json;
}

std::optional<meta::PinnedItem> pinnedItemFromJson(const nlohmann::ordered_json &json)
{
    // Both at() and the converters may throw on malformed input; the catch below turns that into
    // an empty result.
    try {
        static constexpr std::array members{"title", "view", "parameters", "objectKey", "lastUsed"};
        // Five members in all, and each of the five names present, leaves no room for an unknown
        // one.
        if (!json.is_object() || json.size() != members.size())
            return std::nullopt;
        for (const char *member : members)
            if (!json.contains(member))
                return std::nullopt;
        // The results of both converters are dereferenced below without a test, so null and other
        // non-objects are turned away first.
        if (!json.at("objectKey").is_object() || !json.at("lastUsed").is_object())
            return std::nullopt;
        meta::PinnedItem item;
        std::optional<QString> title;
        if (!readText(json, "title", title) || !readText(json, "view", item.view) ||
            !readText(json, "parameters", item.parameters))
            return std::nullopt;
        item.title = title.value_or(QString());
        item.objectKey = *meta::ObjectKeyJsonConverter::fromJson(json.at("objectKey"));
        item.lastUsed = meta::timestampToDateTime(*meta::TimestampJsonConverter::fromJson(json.at("lastUsed")));
        return item;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

miravolt_api::UserHistoryItem historyItemOf(const meta::PinnedItem &item)
{
    miravolt_api::UserHistoryItem history;
    miravolt_api::ItemLink *link = history.mutable_link();
    *link->mutable_objectkey() = item.objectKey;
    link->set_linkdescription(item.title.toStdString());
    if (item.parameters && !item.parameters->isEmpty())
        link->set_parameters(item.parameters->toStdString());
    *history.mutable_lastused() = lastUsedOf(item);
    return history;
}

meta::PinnedItem pinnedItemFromHistory(const miravolt_api::UserHistoryItem &history)
{
    meta::PinnedItem item;
    item.title = QString::fromStdString(history.link().linkdescription());
    item.objectKey = history.link().objectkey();
    // An unset protobuf string reads as empty, so the parameters hold a value here in either case.
    // The writer above skips empty parameters, so they are not sent back.
    item.parameters = QString::fromStdString(history.link().parameters());
    if (history.has_lastused())
        item.lastUsed = meta::timestampToDateTime(history.lastused());
    return item;
}

void sortByLastUsed(std::vector<meta::PinnedItemPtr> &items)
{
    // Times of 10.2 s and 10.9 s tie, and the stable sort leaves them in the order they had, so an
    // item just inserted at the front stays ahead of others from the same second. The pointers are
    // dereferenced, so none may be null.
    std::stable_sort(items.begin(), items.end(), [](const meta::PinnedItemPtr &a, const meta::PinnedItemPtr &b) {
        return lastUsedOf(*a).seconds() > lastUsedOf(*b).seconds();
    });
}

ItemAvailability currentItemAvailability()
{
    ItemAvailability availability;
    // A setting without a value counts as switched off.
    availability.requestMode = meta::getSetting(meta::enableRequestMode).value_or(false);
    availability.assetInspections = meta::getSetting(meta::enableAssetInspections).value_or(false);
    availability.pinnedMapViews = meta::getSetting(meta::enablePinnedOrFavouriteMapViews).value_or(false);
    availability.filtersPinned = api::equalOrNewerThanApiVersion("4.0.2");
    return availability;
}

bool isItemAvailable(const meta::PinnedItem &item, const ItemAvailability &availability)
{
    const ObjectType keyType = item.objectKey.objecttype();
    // Request mode decides alone, before the other flags are looked at. A filter is judged by the
    // type its parameters name: one that names requests passes even when filtersPinned is false,
    // and one without parameters is looked up under an empty name.
    if (availability.requestMode) {
        const ObjectType type = keyType == miravolt_api::ObjectType_Filter
                                    ? meta::objectTypeFromName(item.parameters.value_or(QString()).toStdString())
                                    : keyType;
        return type == miravolt_api::ObjectType_Request;
    }
    switch (keyType) {
    case miravolt_api::ObjectType_Asset:
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_Defect:
    case miravolt_api::ObjectType_Request:
    // The desktop types (this client is always on the desktop).
    case miravolt_api::ObjectType_StandardDefect:
    case miravolt_api::ObjectType_StandardInspection:
    case miravolt_api::ObjectType_AssetType:
    case miravolt_api::ObjectType_OrganisationUnit:
    case miravolt_api::ObjectType_Function:
    case miravolt_api::ObjectType_Hierarchy:
    case miravolt_api::ObjectType_AttributeSet:
    case miravolt_api::ObjectType_ActionCategory:
    case miravolt_api::ObjectType_Contractor:
    case miravolt_api::ObjectType_Code:
    case miravolt_api::ObjectType_Location:
    case miravolt_api::ObjectType_User:
        return true;
    case miravolt_api::ObjectType_AssetInspection:
        return availability.assetInspections;
    case miravolt_api::ObjectType_Filter:
        return availability.filtersPinned;
    case miravolt_api::ObjectType_MapView:
        return availability.pinnedMapViews;
    // A type not listed above is never offered outside request mode, so a new type has to be added
    // here.
    default:
        return false;
    }
}

std::optional<meta::PinnedItem> tryParseDeepLinkAsPinnedItem(std::string_view text)
{
    const std::optional<miravolt_api::ObjectKey> key = meta::tryParseDeepLinkForObject(text, deepLinkHost());
    // A link without an id names the root of its type, which is no object to open.
    if (!key || !meta::isExistingItem(*key))
        return std::nullopt;
    meta::PinnedItem item;
    // The last use stays unset, so the item gets its time when it is pinned.
    item.title = QString::fromStdString(meta::objectKeyString(*key));
    item.objectKey = *key;
    return item;
}

} // namespace pages
