#pragma once

// The tab list of an object page and the choice of its first tab: which fixed tabs the object
// type and the server allow, which tabs of the object view builder a form configuration hides,
// and which tab the current object asks for. Widget-free; the page turns the entries into tab
// pages.

#include "meta/keys/record_key.h"
#include "meta/values/loose_value.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Message;
}
namespace meta {
class Record;
}

namespace pages {

// The tab ids the page's own tabs use.
namespace tab_ids {
inline constexpr const char *attributeSet = "attribute_set";
inline constexpr const char *completionDetails = "completion_details";
inline constexpr const char *assetValuation = "asset_valuation";
inline constexpr const char *inspectionForm = "inspection_form";
inline constexpr const char *workForm = "work_form";
inline constexpr const char *requestForm = "request_form";
inline constexpr const char *inspectionInterval = "std_inspection_interval";
inline constexpr const char *formConfiguration = "form_configuration";
} // namespace tab_ids

// A tab made elsewhere (the object view builder's, or one the opener gives).
struct NamedTab {
    std::string id;
    std::string title;
};

enum class TabContent {
    // The record form without a tab.
    PrimaryForm,
    // The record form restricted to `formTabId`.
    FormTab,
    // The valuation form tab, or the asset's transactions while the list is expanded.
    Valuation,
    // The builder's tab at `sourceIndex`.
    Builder,
    // The opener's tab at `sourceIndex`.
    Opener,
};

enum class TabIcon { Information, AttributeSet, Completed, Valuation, Inspection, WorkOrder, Request, Timer, Settings, Given };

struct TabEntry {
    std::string id;
    std::string title;
    TabContent content = TabContent::PrimaryForm;
    std::string formTabId;
    bool preview = false;
    TabIcon icon = TabIcon::Information;
    int sourceIndex = -1;

    friend bool operator==(const TabEntry &, const TabEntry &) = default;
};

// What the gates read of the record.
struct TabRecordValues {
    std::optional<std::int64_t> attributeId;
    // The record's "Permission" holds Edit or ReadOnly.
    bool permissionViewable = false;
    bool valuationAsset = false;
    bool valItem = false;
    // The ExcludeTabs of the record's "FormConfiguration"; none when it holds no form
    // configuration.
    std::optional<std::vector<std::string>> excludedTabs;
    std::vector<std::string> lockStatuses;
};
TabRecordValues tabRecordValues(const meta::Record &record, const std::vector<std::string> &lockStatuses);

// A field value as an integer: an integer, or the number of an enumeration member; none
// otherwise.
std::optional<std::int64_t> integerFieldValue(const meta::LooseValue &value);

// The ExcludeTabs of a FormConfig or FormConfigAction message; none for any other message.
std::optional<std::vector<std::string>> excludedTabsOf(const google::protobuf::Message &message);

// One of the lock's status texts contains `text`, case ignored.
bool lockHasStatus(const std::vector<std::string> &statuses, std::string_view text);

struct TabSetInputs {
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    std::function<bool(std::string_view)> apiAtLeast;
    // The registered form's name and the name of its top item.
    std::string primaryId;
    std::string primaryTitle;
    bool previewDialog = false;
    bool isDesktop = true;
    TabRecordValues record;
    bool showCompletionDetailsTab = false;
    bool applicationAdmin = false;
    miravolt_api::Permission sessionValuationPermission = miravolt_api::Permission_NotSet;
    // A preview's form configuration: given, and the tabs it excludes.
    bool hasPreviewFormConfig = false;
    std::vector<std::string> previewExcludedTabs;
    std::vector<NamedTab> builderTabs;
    std::vector<NamedTab> openerTabs;
};

// The ordered tab list: exactly the opener's tabs when there are any; else the fixed tabs whose
// gates hold, the builder's tabs a form configuration does not hide, and the form
// configuration tab of a standard action last.
std::vector<TabEntry> assembleTabs(const TabSetInputs &inputs);

// Whether a form configuration (the preview's, else the record's) leaves the tab titled `title`.
bool shouldIncludeTab(const TabSetInputs &inputs, const std::string &title);

// Whether the tab `tabId` is the one to show for `recordKey`, given the id the opener asked
// for: the tracker's last key of the record's type can ask for the documents or a resource tab.
struct CurrentObjectKeys {
    std::optional<meta::RecordKey> current;
    std::optional<meta::RecordKey> lastOfType;
};
bool selectTabMatches(const CurrentObjectKeys &keys, const std::optional<std::string> &view, const std::string &tabId);

// The first matching tab's index; none when no tab matches.
std::optional<int> selectedTabIndex(const CurrentObjectKeys &keys, const std::optional<std::string> &view,
                                    const std::vector<std::string> &tabIds);

} // namespace pages
