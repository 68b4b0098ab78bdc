/*
 * Describes the settings cards and finds form fields for them. settingsCards() lists the cards
 * with the form group ids behind each, and visibleSettingsCards() narrows them for users who are
 * not application admins. settingsFormGroups() flattens a form tree into one caption list per
 * top-level item. searchFields() joins the two by matching a group's form id with the ids on the
 * visible cards, and returns maps for either a clicked card or a typed query.
 */
#include "admin/system_options_rules.h"

#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/metadata/object_attribute.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace admin {

namespace {

// These titles also serve as keys: visibleSettingsCards() compares against them, so the cards must
// be built from the same constants.
const QString personalPreferences = QStringLiteral("Personal Preferences");
const QString devicePreferences = QStringLiteral("Device Preferences");

QVariantMap entry(std::initializer_list<std::pair<const char *, QString>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Walks the tree depth first and adds one caption per field, in tree order. A field without an
// attribute or caption adds an empty string; a node of neither type adds nothing.
void appendCaptions(const meta::FormTreeNode &node, QStringList &captions)
{
    if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(&node)) {
        for (const meta::Field &field : fields->items()) {
            const auto attribute = field.objectAttribute();
            const std::optional<std::string> caption = attribute ? attribute->caption() : std::nullopt;
            captions << QString::fromStdString(caption.value_or(std::string()));
        }
    } else if (const auto *group = dynamic_cast<const meta::FormTreeGroup *>(&node)) {
        for (const auto &item : group->items())
            appendCaptions(*item, captions);
    }
}

} // namespace

// The order counts beyond display: a typed search credits a group to the first visible card that
// lists it. The group ids have to equal the form ids in the tree exactly.
std::vector<SettingsCard> settingsCards(bool trimOptions)
{
    std::vector<SettingsCard> cards {
        { SettingsCardIcon::Person, personalPreferences, QStringLiteral("User preferences and profile settings"),
            { QStringLiteral("personal_preferences"), QStringLiteral("device_preferences") } },
        { SettingsCardIcon::Devices, devicePreferences, devicePreferences, { QStringLiteral("device_preferences") } },
        { SettingsCardIcon::Computer, QStringLiteral("System Options"), QStringLiteral("Assets, Reports, Documents"),
            { QStringLiteral("assets_system_options"), QStringLiteral("document_storage_system_options"),
                QStringLiteral("email_system_options"), QStringLiteral("system_options_setting"),
                QStringLiteral("map_options") } },
        { SettingsCardIcon::Build, QStringLiteral("Actions, Defects and Requests"),
            QStringLiteral("Manage Actions, Defects and Requests"),
            { QStringLiteral("action_request_settings"), QStringLiteral("actions_settings"),
                QStringLiteral("requests_settings"), QStringLiteral("miravolt_mobile_options") } },
        { SettingsCardIcon::List, QStringLiteral("User Fields"), QStringLiteral("Customize user fields"),
            { QStringLiteral("asset_user_field_labels"), QStringLiteral("other_user_field_labels") } },
        { SettingsCardIcon::Calendar, QStringLiteral("Calendar Options"), QStringLiteral("Calendar settings"),
            { QStringLiteral("calendar_options") } },
    };
    if (trimOptions)
        cards.push_back({ SettingsCardIcon::Trim, QStringLiteral("Trim Options"), QStringLiteral("Trim Options"),
            { QStringLiteral("trim_options_view"), QStringLiteral("trim_options_document_registration") } });
    cards.push_back({ SettingsCardIcon::Extensions, QStringLiteral("Extensions"), QStringLiteral("Extensions"),
        { QStringLiteral("extension_configurations") } });
    return cards;
}

std::vector<SettingsCard> visibleSettingsCards(const std::vector<SettingsCard> &cards, bool applicationAdmin)
{
    std::vector<SettingsCard> shown;
    for (const SettingsCard &card : cards)
        if (applicationAdmin || card.title == personalPreferences || card.title == devicePreferences)
            shown.push_back(card);
    return shown;
}

// A null tree or a root that is no group gives an empty result, since the cast then yields null.
std::vector<SettingsFormGroup> settingsFormGroups(const std::shared_ptr<const meta::FormTreeNode> &tree)
{
    std::vector<SettingsFormGroup> groups;
    const auto *root = dynamic_cast<const meta::FormTreeGroup *>(tree.get());
    if (!root)
        return groups;
    for (const auto &item : root->items()) {
        SettingsFormGroup group { QString::fromStdString(item->formId()), {} };
        appendCaptions(*item, group.captions);
        // Only items without any field drop out; fields lacking captions have left empty strings,
        // which keep the group.
        if (!group.captions.isEmpty())
            groups.push_back(std::move(group));
    }
    return groups;
}

QList<QVariantMap> searchFields(const std::vector<SettingsFormGroup> &groups,
    const std::vector<SettingsCard> &visibleCards, const QString &query, bool isCardClick)
{
    QList<QVariantMap> entries;
    // An empty typed query stops here, as an empty needle would be contained in every caption.
    if (groups.empty() || (query.isEmpty() && !isCardClick))
        return entries;
    if (isCardClick) {
        const auto card = std::find_if(
            visibleCards.begin(), visibleCards.end(), [&](const SettingsCard &c) { return c.title == query; });
        if (card == visibleCards.end())
            return entries;
        // Results follow the order of the groups passed in, not the order of the ids on the card.
        for (const SettingsFormGroup &group : groups) {
            if (!card->groups.contains(group.formId))
                continue;
            // The group's own entry comes first and has no caption key, which tells it from the
            // field entries; it is added even when every caption is empty.
            entries << entry({ { "groupName", group.formId }, { "cardTitle", query } });
            for (const QString &caption : group.captions)
                if (!caption.isEmpty())
                    entries << entry({ { "caption", caption }, { "cardTitle", query }, { "groupName", group.formId } });
        }
        return entries;
    }
    const QString needle = query.toLower();
    for (const SettingsFormGroup &group : groups) {
        // The first match wins: device_preferences is listed by two cards, and with both visible
        // in the order of settingsCards() its fields carry the title "Personal Preferences".
        const auto card = std::find_if(visibleCards.begin(), visibleCards.end(),
            [&](const SettingsCard &c) { return c.groups.contains(group.formId); });
        if (card == visibleCards.end())
            continue;
        // The needle is not empty here, so empty captions never match.
        for (const QString &caption : group.captions)
            if (caption.toLower().contains(needle))
                entries << entry({ { "caption", caption }, { "cardTitle", card->title }, { "formId", group.formId },
                    { "groupName", group.formId } });
    }
    return entries;
}

} // namespace admin
