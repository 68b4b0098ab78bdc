/*
 * Decides which tabs an object page has, in which order, and which of them opens first.
 * tabRecordValues reduces a record to the few values the gates need, assembleTabs combines them
 * with the session, server and opener inputs into a list of entries, and selectedTabIndex then
 * looks through tab ids for the one the current object asks for. The functions keep no state
 * between calls. An entry only describes its tab; for tabs made elsewhere it holds an index into
 * the list they came from.
 */
#include "pages/tab_set.h"

#include "meta/records/record.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QString>

#include <algorithm>

namespace pages {

using miravolt_api::ObjectType;

namespace {

bool flagOf(const meta::LooseValue &value)
{
    // A value that is not a bool, a missing one included, counts as false.
    const auto *flag = std::get_if<bool>(&value);
    return flag && *flag;
}

// Takes the widest integer because it serves both the record's loosely typed permission and the
// session's Permission value.
bool viewable(std::int64_t permission)
{
    return permission == miravolt_api::Permission_Edit || permission == miravolt_api::Permission_ReadOnly;
}

TabEntry formTab(std::string id, std::string title, bool preview, TabIcon icon)
{
    // The id fills both the tab id and formTabId, so it is copied; moving it into the first would
    // leave the second with a moved-from string.
    TabEntry entry{id, std::move(title), TabContent::FormTab, id, preview, icon};
    return entry;
}

} // namespace

std::optional<std::int64_t> integerFieldValue(const meta::LooseValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    // An enumeration value without a descriptor gives none, and number() is not called on it.
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value))
        return member->descriptor ? std::optional<std::int64_t>(member->number()) : std::nullopt;
    return std::nullopt;
}

std::optional<std::vector<std::string>> excludedTabsOf(const google::protobuf::Message &message)
{
    const std::string &name = message.GetDescriptor()->name();
    // Compares the short message name without its package. Other messages give none, which differs
    // from the empty list of a form configuration that excludes nothing.
    if (name != "FormConfig" && name != "FormConfigAction")
        return std::nullopt;
    const google::protobuf::FieldDescriptor *field = message.GetDescriptor()->FindFieldByName("ExcludeTabs");
    std::vector<std::string> excluded;
    // The field's shape is checked first because protobuf reflection treats reading a field as the
    // wrong type as a fatal error.
    if (!field || !field->is_repeated() || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING)
        return excluded;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        excluded.push_back(reflection->GetRepeatedString(message, field, i));
    return excluded;
}

TabRecordValues tabRecordValues(const meta::Record &record, const std::vector<std::string> &lockStatuses)
{
    TabRecordValues values;
    // The attribute set an asset type uses is an object key of the set, or its id.
    const meta::LooseValue attributeId = record["AttributeID"];
    values.attributeId = integerFieldValue(attributeId);
    // integerFieldValue gives none for a message, so an object key is unpacked here. A null or
    // different message fails the cast and leaves the id unset.
    if (const auto *message = std::get_if<meta::WireMessage>(&attributeId))
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            values.attributeId = key->int32value();
    const std::optional<std::int64_t> permission = integerFieldValue(record["Permission"]);
    values.permissionViewable = permission && viewable(*permission);
    values.valuationAsset = flagOf(record["ValuationAsset"]);
    values.valItem = flagOf(record["ValItem"]);
    const meta::LooseValue configuration = record["FormConfiguration"];
    // The second condition tests the held message for null before it is dereferenced.
    if (const auto *message = std::get_if<meta::WireMessage>(&configuration); message && *message)
        values.excludedTabs = excludedTabsOf(**message);
    values.lockStatuses = lockStatuses;
    return values;
}

bool lockHasStatus(const std::vector<std::string> &statuses, std::string_view text)
{
    // Compared as QString so that case is ignored beyond ASCII too. The text may stand anywhere in
    // a status: "Work completed" matches "Completed".
    const QString wanted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::any_of(statuses.begin(), statuses.end(), [&](const std::string &status) {
        return QString::fromStdString(status).contains(wanted, Qt::CaseInsensitive);
    });
}

// A preview looks only at its own configuration: without one it keeps every tab, even if the
// record excludes some. Titles are compared exactly, case included, so renaming a tab changes
// whether an existing exclusion finds it.
bool shouldIncludeTab(const TabSetInputs &inputs, const std::string &title)
{
    const std::vector<std::string> *excluded = nullptr;
    if (inputs.previewDialog) {
        if (!inputs.hasPreviewFormConfig)
            return true;
        excluded = &inputs.previewExcludedTabs;
    } else {
        if (!inputs.record.excludedTabs)
            return true;
        excluded = &*inputs.record.excludedTabs;
    }
    return std::find(excluded->begin(), excluded->end(), title) == excluded->end();
}

std::vector<TabEntry> assembleTabs(const TabSetInputs &inputs)
{
    std::vector<TabEntry> tabs;
    if (!inputs.openerTabs.empty()) {
        // The opener's tabs replace the whole list, so none of the version, permission or
        // exclusion gates below apply to them.
        for (std::size_t i = 0; i < inputs.openerTabs.size(); ++i) {
            const NamedTab &given = inputs.openerTabs[i];
            tabs.push_back({given.id, given.title, TabContent::Opener, {}, false, TabIcon::Given, static_cast<int>(i)});
        }
        return tabs;
    }
    // An unset apiAtLeast counts as a server too old for each gated tab; calling an empty
    // std::function would throw.
    const auto api = [&](std::string_view version) { return inputs.apiAtLeast && inputs.apiAtLeast(version); };
    const ObjectType type = inputs.type;
    const bool preview = inputs.previewDialog;
    const TabRecordValues &record = inputs.record;

    // Added without a gate, so from here on the result has at least one entry and the primary form
    // comes first.
    tabs.push_back({inputs.primaryId, inputs.primaryTitle, TabContent::PrimaryForm, {}, preview,
                    type == miravolt_api::ObjectType_StandardInspection ? TabIcon::AttributeSet : TabIcon::Information});
    // A standard defect gets this tab whatever its attribute id. An asset type needs an id above
    // 0: an unset id becomes 0 and fails, 7 passes.
    if (api("4.3.4") && (type == miravolt_api::ObjectType_StandardDefect ||
                         (type == miravolt_api::ObjectType_AssetType && record.attributeId.value_or(0) > 0)))
        tabs.push_back(formTab(tab_ids::attributeSet,
                               type == miravolt_api::ObjectType_StandardDefect ? "User Fields" : "Attribute Set", preview,
                               TabIcon::AttributeSet));
    // Either a completed lock status or the explicit flag is enough, but both still need the type
    // and the server version.
    if (type == miravolt_api::ObjectType_Action && api("4.1.20") &&
        (lockHasStatus(record.lockStatuses, "Completed") || inputs.showCompletionDetailsTab))
        tabs.push_back(formTab(tab_ids::completionDetails, "Completion Details", preview, TabIcon::Completed));
    // An application administrator may stand in for the record's permission, but not for the
    // session's valuation permission, which is needed in either case. One of the two valuation
    // flags must be set as well.
    if (type == miravolt_api::ObjectType_Asset && api("4.3.4") && inputs.isDesktop &&
        (record.permissionViewable || inputs.applicationAdmin) && (record.valuationAsset || record.valItem) &&
        viewable(inputs.sessionValuationPermission))
        tabs.push_back({tab_ids::assetValuation, "Valuation", TabContent::Valuation, tab_ids::assetValuation, false,
                        TabIcon::Valuation});
    // Here the record's own permission is required; being an application administrator does not
    // replace it.
    if (type == miravolt_api::ObjectType_Asset && api("4.3.10") && inputs.isDesktop && record.permissionViewable)
        tabs.push_back(formTab(tab_ids::inspectionForm, "Inspections", false, TabIcon::Inspection));
    if (type == miravolt_api::ObjectType_EmailMergeEditor) {
        tabs.push_back(formTab(tab_ids::workForm, "Work Order", false, TabIcon::WorkOrder));
        tabs.push_back(formTab(tab_ids::requestForm, "Request Reassignment", false, TabIcon::Request));
    }
    if (type == miravolt_api::ObjectType_StandardInspection && api("4.4.3"))
        tabs.push_back(formTab(tab_ids::inspectionInterval, "Interval", preview, TabIcon::Timer));

    // Only actions and defects on a new enough server have builder tabs filtered. For other types
    // an exclusion list has no effect.
    const bool configured = api("4.2.9") && (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect);
    for (std::size_t i = 0; i < inputs.builderTabs.size(); ++i) {
        const NamedTab &built = inputs.builderTabs[i];
        if (configured && !shouldIncludeTab(inputs, built.title))
            continue;
        // The index counts the unfiltered builder list. With three builder tabs and the second
        // excluded, the two entries carry 0 and 2, so each still leads to its own tab in
        // builderTabs.
        tabs.push_back({built.id, built.title, TabContent::Builder, {}, preview, TabIcon::Given, static_cast<int>(i)});
    }
    if (type == miravolt_api::ObjectType_StandardAction && api("4.2.9"))
        tabs.push_back(formTab(tab_ids::formConfiguration, "Form Configuration", false, TabIcon::Settings));
    return tabs;
}

bool selectTabMatches(const CurrentObjectKeys &keys, const std::optional<std::string> &view, const std::string &tabId)
{
    const bool viewMatches = view && *view == tabId;
    if (!keys.lastOfType)
        return viewMatches;
    const meta::RecordKey &last = *keys.lastOfType;
    // A missing key and a key without a second part both give None, so two such keys count as
    // equal.
    const auto secondType = [](const std::optional<meta::RecordKey> &key) {
        return key && key->objectKey2() ? key->objectKey2()->objecttype() : miravolt_api::ObjectType_None;
    };
    // For a resource, the last key counts only while the current key has the same second type. If
    // the last one is ResourceL and the current key has no second part, None differs from
    // ResourceL and the opener's choice decides.
    if (last.objectKey().objecttype() == miravolt_api::ObjectType_Resource &&
        secondType(keys.current) != secondType(keys.lastOfType))
        return viewMatches;
    // A listed type overrides the opener's choice: with ResourceM last and "Documents" asked for,
    // only "Materials" matches. The ids are literals, so a tab must carry exactly that id to be
    // found.
    switch (secondType(keys.lastOfType)) {
    case miravolt_api::ObjectType_DiaryEntry:
    case miravolt_api::ObjectType_Document:
        return tabId == "Documents";
    case miravolt_api::ObjectType_ResourceL:
        return tabId == "Labour";
    case miravolt_api::ObjectType_ResourceM:
        return tabId == "Materials";
    case miravolt_api::ObjectType_ResourceE:
        return tabId == "Equipment";
    case miravolt_api::ObjectType_ResourceC:
        return tabId == "Contractor";
    default:
        return viewMatches;
    }
}

std::optional<int> selectedTabIndex(const CurrentObjectKeys &keys, const std::optional<std::string> &view,
                                    const std::vector<std::string> &tabIds)
{
    // The position is returned as found, so tabIds has to be in the same order as the tabs it will
    // select from. If several match, the earliest wins.
    for (std::size_t i = 0; i < tabIds.size(); ++i)
        if (selectTabMatches(keys, view, tabIds[i]))
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace pages
