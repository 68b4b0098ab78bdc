#pragma once

// The queries and rules behind the app drawer's entries, without widgets.

#include "meta/keys/record_key.h"
#include "query/context_query.h"
#include "widgets/icons/icon_spec.h"

#include <QCoroTask>
#include <QString>

#include <QDateTime>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;

namespace shell {

// Weeks ahead the fleet forecast looks when the system setting is not set.
inline constexpr double defaultFleetForecastWeeks = 4.0;

// The query of the "Fleet Forecast" entry: the forecast date `periodWeeks` ahead of `now`
// (whole days), as the one condition "FleetForeCastDate" of the forecast context.
query::ContextQuery buildFleetForecastQuery(std::optional<double> periodWeeks, const QDateTime &now);
// The same with the system setting FleetForecastPeriod and the clock in force.
query::ContextQuery buildFleetForecastQuery();

// One item of the system tools and the financial utilities; the title names its object type.
struct UtilityItem {
    QString title;
    widgets::IconSpec icon;
};

std::vector<UtilityItem> systemToolItems();
std::vector<UtilityItem> financialUtilityItems();

// The singleton object an item's title stands for; none for a title not in the tables.
std::optional<meta::RecordKey> utilityRecordKey(const QString &title);
// Opens the item's object titled with its title and its icon on the tab; nothing for a title
// not in the tables.
QCoro::Task<void> openUtilityItem(QWidget *context, UtilityItem item);

// The two sections of the drawer; their short names are the section entries' titles.
enum class SubMenuContext { Tools, Administration };
QString toShortString(SubMenuContext context);

// The drawer's entries, in the order they are listed.
enum class DrawerEntry {
    NewRequest,
    AssetExplorer,
    ViewManagerTree,
    ViewManager,
    Queries,
    KnowledgeBase,
    Tools,
    MapViewManager,
    FinancialUtilities,
    SystemTools,
    ImportManager,
    FleetForecast,
    Stash,
    ZirePlusConnector,
    ContextTool,
    Administration,
    AccountsAndPermissions,
    DeviceConnections,
    UserManagement,
    LinkTemplates,
    Logging,
};

// A page entry opens a page when tapped; a panel or section entry unfolds in place.
enum class DrawerEntryKind { Page, Panel, Section };

// What the entries' conditions read: the session, the settings and offline mode.
struct DrawerConditions {
    bool connected = false;
    bool offline = false;
    bool workstation = false;
    bool desktopLayout = false;
    bool mapViewPage = false;
    bool requestMode = false;
    bool hideNewRequest = false;
    bool featuresInDevelopment = false;
    bool requestEditable = false;
    bool applicationAdmin = false;
    bool organisationAdmin = false;
    bool staff = false;
    bool zirePlus = false;
    bool knowledgeBasePermitted = false;
    bool codeEditorPermitted = false;
    bool canReadResources = false;
    bool accountAndPermission = false;
    bool menuCollapsed = false;
    // The API version is the one given or newer; false without one.
    std::function<bool(std::string_view version)> apiAtLeast;
};

// The conditions of the session store, settings and offline mode in force now.
DrawerConditions currentDrawerConditions();

// An API session whose summary says IsAdmin, API 4.4.2 or newer, and not offline.
bool isAccountAndPermissionAvailable();
// Loads the system setting HideNewRequestTask (from the cache when fresh) without waiting.
void refreshSettings();

struct DrawerTab {
    DrawerEntry entry;
    // Empty while the drawer is collapsed.
    QString title;
    widgets::IconSpec icon;
    DrawerEntryKind kind = DrawerEntryKind::Page;
    std::optional<SubMenuContext> subMenuContext;
    // The unfolded panel's height as a fraction of the screen's; none: the panel's own.
    std::optional<double> heightFactor;
    // A tap first closes the drawer when it is modal.
    bool popIfModal = false;
    bool available = true;

    bool operator==(const DrawerTab &) const = default;
};

// Every entry in order, each with its availability under `conditions`.
std::vector<DrawerTab> drawerTabs(const DrawerConditions &conditions);
// The rows of the context menu: the available entries of the top level.
std::vector<DrawerTab> contextMenuRows(const std::vector<DrawerTab> &tabs);
// The available entries of a section.
std::vector<DrawerTab> sectionTabs(const std::vector<DrawerTab> &tabs, SubMenuContext context);

// Runs a page entry: closes a modal drawer first when the entry says so, then opens its page.
QCoro::Task<void> openDrawerEntry(QWidget *context, DrawerTab tab);

// The context menu's selection: the unfolded row (-1: none) and the row to reopen when the
// drawer is widened again.
class ContextMenuSelection {
public:
    int selected() const { return m_selected; }
    int remembered() const { return m_remembered; }
    // A row unfolded or folded: widens a collapsed or narrow drawer, then selects the row or
    // none.
    void expansionChanged(int row, bool unfolded);
    // The width changed: the remembered row while wide enough, else none.
    void widthChanged();

private:
    int m_selected = -1;
    int m_remembered = -1;
};

// The knowledge-base section: its panels and the rows of its editors menu.
enum class KnowledgeBasePanel { AssetTypeExplorer, Editors };
enum class KnowledgeBaseEditor {
    ActionCategory,
    Contractors,
    Codes,
    Locations,
    Organisations,
    Functions,
    ResourceLibrary,
    Hierarchies,
    AttributeEditor,
};
struct KnowledgeBaseRow {
    KnowledgeBaseEditor editor;
    QString title;
};
std::vector<KnowledgeBasePanel> knowledgeBasePanels(const DrawerConditions &conditions);
std::vector<KnowledgeBaseRow> knowledgeBaseEditors(const DrawerConditions &conditions);
// The explorer's header carries an open-in-new button (servers older than 4.3.7).
bool assetTypeExplorerOpensInNew(const DrawerConditions &conditions);
QCoro::Task<void> openKnowledgeBaseEditor(QWidget *context, KnowledgeBaseEditor editor);

} // namespace shell
