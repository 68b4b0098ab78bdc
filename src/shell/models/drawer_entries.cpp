/*
 * Decides which entries the app drawer offers and what a tap on them does.
 * currentDrawerConditions() gathers session, settings and layout into one DrawerConditions;
 * drawerTabs() turns that into the ordered entries, which contextMenuRows() and sectionTabs()
 * filter for display, and openDrawerEntry() routes a tapped page entry to its page. The knowledge
 * base has its own lists under the same conditions, and the utilities are found by title. Because
 * the rules take the conditions as an argument, they can be evaluated for any state without a live
 * session.
 */
#include "shell/models/drawer_entries.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/date_format.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/system_setting.h"
#include "query/view_manager_dependencies.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/shell_hooks.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/observable_values.h"

#include <cmath>
#include <map>

namespace shell {

query::ContextQuery buildFleetForecastQuery(std::optional<double> periodWeeks, const QDateTime &now)
{
    // Fractions of a day are cut off: 1.5 weeks is 10.5 and gives 10 days, while an unset period
    // gives 4 * 7 = 28.
    const auto days = static_cast<qint64>(std::trunc(periodWeeks.value_or(defaultFleetForecastWeeks) * 7));
    // Days are added in local time, so the forecast keeps the same local time of day across a
    // daylight-saving change.
    const QDateTime forecast = now.toLocalTime().addDays(days);

    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname("FleetForeCastDate");
    *criterion.mutable_value()->mutable_datevalue() = meta::dateTimeToTimestamp(forecast);
    miravolt_api::Criteria criteria;
    criteria.set_and_(true);
    *criteria.add_items()->mutable_fields()->add_items() = criterion;

    query::ContextQuery::ContextOptions options;
    options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_FleetForecast, {.id = 1});
    // The date travels as an additional criterion beside the parameter key, whose id is fixed at
    // 1.
    options.additionalParameter = criteria;
    return query::ContextQuery::forContext("FleetForecastForForecastDate", options);
}

query::ContextQuery buildFleetForecastQuery()
{
    return buildFleetForecastQuery(meta::getSetting(&meta::SystemPreference::fleetForecastPeriod), meta::clock().now());
}

namespace {

widgets::IconSpec image(const QString &asset)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Image;
    spec.asset = asset;
    return spec;
}

// The Material mail icon.
constexpr char32_t mailIcon = 0xE158;

// The lookup is by exact title, so each title here must be spelled as in systemToolItems() or
// financialUtilityItems(). An item whose title differs, even in case, gets no key and opens
// nothing.
const std::map<QString, miravolt_api::ObjectType> &utilityTypes()
{
    using namespace miravolt_api;
    static const std::map<QString, ObjectType> types = {
        {QStringLiteral("Email Merge Editor"), ObjectType_EmailMergeEditor},
        {QStringLiteral("Expiry Date Calculator"), ObjectType_ExpiryDateCalculator},
        {QStringLiteral("Replacement Cost Modification"), ObjectType_ReplacementCostModification},
        {QStringLiteral("Batch Valuation"), ObjectType_BatchValuation},
        {QStringLiteral("Batch Indexation"), ObjectType_BatchIndexation},
        {QStringLiteral("Batch Depreciation"), ObjectType_BatchDepreciation},
        {QStringLiteral("Batch RollBack"), ObjectType_BatchRollBack},
        {QStringLiteral("Post Transactions"), ObjectType_PostTransactions},
    };
    return types;
}

} // namespace

std::vector<UtilityItem> systemToolItems()
{
    widgets::IconSpec mail;
    mail.kind = widgets::IconSpec::Kind::Glyph;
    mail.glyph = widgets::Glyph{widgets::IconFont::Material, mailIcon};
    return {{QStringLiteral("Email Merge Editor"), mail}};
}

std::vector<UtilityItem> financialUtilityItems()
{
    return {
        {QStringLiteral("Expiry Date Calculator"), image(QStringLiteral("images/icons/expiry_date_calculator.png"))},
        {QStringLiteral("Replacement Cost Modification"),
         image(QStringLiteral("images/icons/replacement_cost_modification.png"))},
        {QStringLiteral("Batch Valuation"), image(QStringLiteral("images/icons/batch_valuation.png"))},
        {QStringLiteral("Batch Indexation"), image(QStringLiteral("images/icons/batch_indexation.png"))},
        {QStringLiteral("Batch Depreciation"), image(QStringLiteral("images/icons/batch_depreciation.png"))},
        {QStringLiteral("Batch RollBack"), image(QStringLiteral("images/icons/batch_rollback.png"))},
        {QStringLiteral("Post Transactions"), image(QStringLiteral("images/icons/post_transactions.png"))},
    };
}

// Resolves the title to its object type and builds the fixed key of that type: "Batch Valuation"
// becomes ObjectType_BatchValuation with id 1, "Email Merge Editor" its type with the string " ".
// An unknown title is not an error; it gives none, which openUtilityItem() takes as nothing to do.
std::optional<meta::RecordKey> utilityRecordKey(const QString &title)
{
    const auto found = utilityTypes().find(title);
    if (found == utilityTypes().end())
        return std::nullopt;
    // The e-mail merge editor is keyed by one blank, the financial utilities by id 1.
    const miravolt_api::ObjectKey key = found->second == miravolt_api::ObjectType_EmailMergeEditor
                                            ? meta::objectKeyFor(found->second, {.stringValue = " "})
                                            : meta::objectKeyFor(found->second, {.id = 1});
    return meta::RecordKey(meta::RecordType::Object, key);
}

// The item is taken by value, so the coroutine owns its title and icon while it is suspended, even
// if the list the item came from is gone by then.
QCoro::Task<void> openUtilityItem(QWidget *context, UtilityItem item)
{
    const std::optional<meta::RecordKey> key = utilityRecordKey(item.title);
    if (!key)
        co_return;
    Routes::ObjectOptions options;
    options.tabIcon = item.icon;
    QCoro::Task<void> shown = Routes::showObject(context, item.title, *key, std::move(options));
    co_await std::move(shown);
}

QString toShortString(SubMenuContext context)
{
    // Anything other than Tools reads as Administration, so a new section needs its own case here.
    return context == SubMenuContext::Tools ? QStringLiteral("Tools") : QStringLiteral("Administration");
}

bool isAccountAndPermissionAvailable()
{
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    // The tests run left to right and the session and its summary are checked for null before use;
    // without either the answer is false.
    return session && session->summary() && session->summary()->isadmin() && session->equalOrNewerThan("4.4.2") &&
           !ShellHooks::current().offlineModeActive();
}

void refreshSettings()
{
    // The lambda captures nothing, and must stay so: the closure is a temporary that is gone after
    // this statement, while its coroutine may still be waiting for the setting.
    runDetached([]() -> QCoro::Task<void> {
        QCoro::Task<meta::SettingPtr<bool>> loading =
            meta::SystemSetting<bool>::load(meta::SystemPreference::hideNewRequestTask(), false);
        co_await std::move(loading);
    }());
}

// Takes a snapshot, so the flags do not follow later changes; a caller asks again to see them.
// Settings that are unset count as false, and without an API session requests are not editable.
// The exception is apiAtLeast, which asks for the current API version each time it is called.
DrawerConditions currentDrawerConditions()
{
    const api::SessionModel model = api::sessionStore().model();
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    DrawerConditions c;
    c.connected = model.status() == api::SessionStatus::connected;
    c.offline = ShellHooks::current().offlineModeActive();
    c.workstation = widgets::workstationMode().value();
    c.desktopLayout = DeviceScaffold::forWorkstation();
    c.mapViewPage = meta::getSetting(&meta::enableMapViewPage).value_or(false);
    c.requestMode = meta::getSetting(&meta::enableRequestMode).value_or(false);
    c.hideNewRequest = meta::getSetting(&meta::SystemPreference::hideNewRequestTask).value_or(false);
    c.featuresInDevelopment = model.enableFeaturesInDevelopment();
    c.requestEditable = session && session->requestPermission() == miravolt_api::Permission_Edit;
    c.applicationAdmin = api::isApplicationAdmin();
    c.organisationAdmin = api::isOrganisationAdmin();
    c.staff = model.isMiravoltStaff();
    c.zirePlus = api::isZirePlusConfigured();
    c.knowledgeBasePermitted = api::isKnowledgeBasePermitted();
    c.codeEditorPermitted = api::isCodeEditorPermitted();
    c.canReadResources = api::canReadResources();
    c.accountAndPermission = isAccountAndPermissionAvailable();
    c.menuCollapsed = widgets::isMenuCollapsed().value();
    c.apiAtLeast = [](std::string_view version) { return api::equalOrNewerThanApiVersion(version); };
    return c;
}

namespace {

widgets::IconSpec glyphIcon(widgets::Glyph glyph, std::optional<int> size = std::nullopt)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Glyph;
    spec.glyph = glyph;
    spec.size = size;
    return spec;
}

// Size is 20 unless given; passing std::nullopt leaves the spec without a size.
widgets::IconSpec awesome(char32_t codePoint, std::optional<int> size = 20,
                          widgets::FontAwesomeStyle style = widgets::FontAwesomeStyle::Solid)
{
    return glyphIcon(widgets::fontAwesomeGlyph(codePoint, style), size);
}

widgets::IconSpec materialCode(char32_t codePoint, std::optional<int> size = std::nullopt)
{
    return glyphIcon(widgets::Glyph{widgets::IconFont::Material, codePoint}, size);
}

widgets::IconSpec sizedImage(const QString &asset, std::optional<int> size = std::nullopt)
{
    widgets::IconSpec spec = image(asset);
    spec.size = size;
    return spec;
}

// Material code points of the drawer's icons.
constexpr char32_t removeRedEyeIcon = 0xE417;
constexpr char32_t searchIcon = 0xE8B6;
constexpr char32_t folderOpenIcon = 0xE2C8;
constexpr char32_t filterListIcon = 0xE152;
constexpr char32_t devicesOtherIcon = 0xE337;
constexpr char32_t addLinkIcon = 0xE178;

} // namespace

// Lists the entries in display order and marks the unavailable ones instead of dropping them, so
// the filters below can rely on both order and flag. Queries is the exception and is missing
// altogether before API 4.4.2, so a position in this list does not identify an entry. Titles do
// not either: they are empty in a collapsed menu and two entries share "View Manager". Use the
// entry value for that.
std::vector<DrawerTab> drawerTabs(const DrawerConditions &c)
{
    // An empty apiAtLeast counts as an old server: each "at least" test fails, and the negated one
    // for ViewManager passes.
    const auto api = [&c](std::string_view version) { return c.apiAtLeast && c.apiAtLeast(version); };
    // A collapsed menu shows icons only, hence the empty titles.
    const auto title = [&c](const char *text) { return c.menuCollapsed ? QString() : QString::fromUtf8(text); };
    using K = DrawerEntryKind;
    using S = SubMenuContext;
    // Stash and the ZIRE+ connector stand at the top level only in the desktop layout before
    // workstation mode is on.
    const std::optional<S> stashLevel =
        c.workstation || !c.desktopLayout ? std::optional<S>(S::Tools) : std::nullopt;

    std::vector<DrawerTab> tabs;
    const auto add = [&tabs](DrawerTab tab) { tabs.push_back(std::move(tab)); };
    // The braces fill DrawerTab by position: entry, title, icon, kind, section, height factor,
    // popIfModal, available. An empty section puts the entry at the top level, and an empty height
    // factor leaves the panel its own height. The two flags at the end are both bool, so swapping
    // them would still compile.
    add({DrawerEntry::NewRequest, title("New Request"), awesome(0xF059), K::Page, {}, {}, true,
         c.connected && !c.hideNewRequest && c.requestEditable});
    add({DrawerEntry::AssetExplorer, title("Asset Explorer"), awesome(0xF0E8), K::Panel, {}, 0.6, false, c.connected});
    // This entry and the next exclude each other by version, so only one "View Manager" is
    // available at a time: a 4.3.7 server gets ViewManagerTree, a 4.3.6 server ViewManager.
    add({DrawerEntry::ViewManagerTree, title("View Manager"), materialCode(removeRedEyeIcon, 20), K::Panel, {}, 0.6,
         false, c.connected && api("4.3.7")});
    add({DrawerEntry::ViewManager, title("View Manager"), materialCode(removeRedEyeIcon, 20), K::Panel, {}, 0.6, false,
         c.connected && !api("4.3.7")});
    if (api("4.4.2"))
        add({DrawerEntry::Queries, title("Queries"), materialCode(searchIcon, 20), K::Panel, {}, 0.6, false,
             c.connected});
    // Any one of the three permissions is enough. The test is for offline mode, not for a
    // connected session as in the panels above.
    add({DrawerEntry::KnowledgeBase, title("Knowledge Base"), sizedImage(QStringLiteral("images/icons/type.png"), 20),
         K::Panel, {}, 0.6, false,
         (c.knowledgeBasePermitted || c.codeEditorPermitted || c.canReadResources) && !c.offline});
    // A section's availability covers only its own header row. The entries inside carry their own
    // conditions and do not repeat the workstation test.
    add({DrawerEntry::Tools, title("Tools"), awesome(0xF0AD), K::Section, {}, {}, false, c.connected && c.workstation});
    add({DrawerEntry::MapViewManager, title("Map View Manager"), awesome(0xF5A0), K::Page, S::Tools, {}, true,
         api("4.1.9") && c.desktopLayout && c.mapViewPage && !c.requestMode && !c.offline});
    add({DrawerEntry::FinancialUtilities, title("Financial Utilities"), awesome(0x24), K::Panel, S::Tools, {}, false,
         api("4.4.2") && c.applicationAdmin});
    add({DrawerEntry::SystemTools, title("System Tools"), awesome(0xF0AD), K::Panel, S::Tools, {}, false,
         c.applicationAdmin && api("4.4.2")});
    add({DrawerEntry::ImportManager, title("Import Manager"), materialCode(folderOpenIcon), K::Page, S::Tools, {}, true,
         !c.offline});
    add({DrawerEntry::FleetForecast, title("Fleet Forecast"), awesome(0xF0D1, 18), K::Page, S::Tools, {}, false,
         api("4.2.6") && !c.offline});
    // Stash is the one entry that is available under all conditions, offline included; only its
    // level varies.
    add({DrawerEntry::Stash, title("Stash"), image(QStringLiteral("images/icons/stash.svg")), K::Page, stashLevel, {},
         true, true});
    add({DrawerEntry::ZirePlusConnector, title("ZIRE+ Connector"), image(QStringLiteral("images/icons/zire-logo.png")),
         K::Page, stashLevel, {}, true, api("4.2.6") && c.zirePlus && !c.offline});
    add({DrawerEntry::ContextTool, title("Context Tool"), materialCode(filterListIcon), K::Page, S::Tools, {}, false,
         c.featuresInDevelopment && !c.offline});
    add({DrawerEntry::Administration, title("Administration"), awesome(0xF013), K::Section, {}, {}, false, !c.offline});
    add({DrawerEntry::AccountsAndPermissions, title("Accounts and Permissions"),
         image(QStringLiteral("images/icons/account_permissions.png")), K::Page, S::Administration, {}, true,
         c.accountAndPermission});
    add({DrawerEntry::DeviceConnections, title("Device Connections"), materialCode(devicesOtherIcon), K::Page,
         S::Administration, {}, true, (c.applicationAdmin || c.staff) && !c.offline});
    add({DrawerEntry::UserManagement, title("User Management"),
         image(QStringLiteral("images/product-manager-icon-256.png")), K::Page, S::Administration, {}, true,
         (c.organisationAdmin || c.staff) && !c.offline});
    add({DrawerEntry::LinkTemplates, title("Link Templates"), materialCode(addLinkIcon), K::Page, S::Administration,
         {}, true, api("4.1.9") && c.applicationAdmin && !c.offline});
    add({DrawerEntry::Logging, title("Logging"), awesome(0xF022, std::nullopt, widgets::FontAwesomeStyle::Regular),
         K::Page, S::Administration, {}, true, !c.offline});
    return tabs;
}

// Keeps the top-level entries, those without a section, in the order of drawerTabs(). The Tools
// and Administration headers are themselves top-level, so they appear here, while their contents
// come from sectionTabs().
std::vector<DrawerTab> contextMenuRows(const std::vector<DrawerTab> &tabs)
{
    std::vector<DrawerTab> rows;
    for (const DrawerTab &tab : tabs)
        if (!tab.subMenuContext && tab.available)
            rows.push_back(tab);
    return rows;
}

// An empty section never equals a given one, so top-level entries drop out without a separate
// test. Whether the section's header is available is not looked at: with workstation mode off and
// a phone layout, Tools is unavailable, yet asking for its tabs still returns Stash.
std::vector<DrawerTab> sectionTabs(const std::vector<DrawerTab> &tabs, SubMenuContext context)
{
    std::vector<DrawerTab> section;
    for (const DrawerTab &tab : tabs)
        if (tab.subMenuContext == context && tab.available)
            section.push_back(tab);
    return section;
}

namespace {

// A widget and its ancestors, nearest first.
std::vector<QPointer<QWidget>> ancestry(QWidget *from)
{
    // QPointer turns null when its widget is deleted, so the chain can be kept across a wait and
    // then searched for survivors.
    std::vector<QPointer<QWidget>> chain;
    for (QWidget *above = from; above; above = above->parentWidget())
        chain.emplace_back(above);
    return chain;
}

// The nearest of them still alive and still in the window (a panel the drawer replaced may
// live on, taken out of it).
QWidget *nearestLeft(const std::vector<QPointer<QWidget>> &chain)
{
    // The last link is the outermost ancestor, the one without a parent. Once it is deleted this
    // is null, which no living widget's window() equals, so the result is null too. A widget taken
    // out of the window reports a different window() and is passed over.
    const QWidget *window = chain.empty() ? nullptr : chain.back().data();
    for (const QPointer<QWidget> &widget : chain)
        if (widget && widget->window() == window)
            return widget.data();
    return nullptr;
}

} // namespace

// Closes the modal drawer if the entry asks for it, picks a widget that is still there, and awaits
// the page's route from that widget. The tab is taken by value because closing the drawer may
// destroy the row that held it.
QCoro::Task<void> openDrawerEntry(QWidget *context, DrawerTab tab)
{
    // Closing a modal drawer may delete the row: open the page from the window then.
    QPointer<QWidget> at = context;
    // Read before the drawer closes, since `context` may dangle afterwards. From then on only
    // `at`, which turns null with the row, and this window are used.
    QWidget *window = context->window();
    if (tab.popIfModal && DeviceScaffold::isModal(context))
        widgets::handleCloseNavigation(context);
    QWidget *target = at ? at.data() : window;
    switch (tab.entry) {
    case DrawerEntry::NewRequest: {
        Routes::ObjectOptions options;
        options.replace = false;
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Request));
        QCoro::Task<void> shown = Routes::showObject(target, QStringLiteral("New Request"), key, std::move(options));
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::MapViewManager: {
        QCoro::Task<void> shown = Routes::showMapView(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::ImportManager: {
        QCoro::Task<void> shown = Routes::showImport(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::FleetForecast: {
        // The query is built at the tap, so the forecast date counts from that moment and uses the
        // period setting in force then.
        QCoro::Task<void> shown = Routes::showFleetForecastPage(target, buildFleetForecastQuery());
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::Stash: {
        QCoro::Task<void> shown = Routes::showStash(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::ZirePlusConnector: {
        QCoro::Task<void> shown = Routes::showZIREPlusConnectorPage(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::ContextTool: {
        QCoro::Task<void> shown = Routes::showContextTool(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::AccountsAndPermissions: {
        // The explorer starts on the fresh tree: a clear that ran after it had begun loading would
        // drop its answers with the old tree.
        const std::vector<QPointer<QWidget>> chain = ancestry(target);
        co_await query::ViewManagerDependencies::current().clearUserHierarchy();
        // Meanwhile the drawer may have built its panel again: the nearest widget left opens it.
        QWidget *shownFrom = nearestLeft(chain);
        // Null means the window itself went away during the wait, so there is nowhere left to open
        // the editor.
        if (!shownFrom)
            co_return;
        QCoro::Task<void> shown = Routes::showUserAccountsEditor(shownFrom);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::DeviceConnections: {
        QCoro::Task<void> shown = Routes::showDeviceConnections(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::UserManagement: {
        QCoro::Task<void> shown = Routes::showServicesAdministrationPage(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::LinkTemplates: {
        QCoro::Task<void> shown = Routes::showLinkManagementPage(target);
        co_await std::move(shown);
        break;
    }
    case DrawerEntry::Logging: {
        QCoro::Task<void> shown = Routes::showLogFile(target);
        co_await std::move(shown);
        break;
    }
    // This also catches any page entry added to the enum without a case: its tap would do nothing,
    // and the default keeps the compiler from warning about it.
    default:
        // Panels and sections unfold in place.
        break;
    }
}

// Unfolding makes the row both selected and remembered; folding sets both to -1, so a later
// widening does not reopen a row the user closed. The drawer is widened for folding as well, and a
// width of exactly 200 still counts as narrow here, unlike in widthChanged().
void ContextMenuSelection::expansionChanged(int row, bool unfolded)
{
    if (widgets::isMenuCollapsed().value() || !(widgets::menuListWidth().value() > 200.0))
        widgets::expandMenu();
    // Assigned after the widening, so that the new row stands even if the width change leads to
    // widthChanged(), which would bring back the row remembered before.
    m_selected = m_remembered = unfolded ? row : -1;
}

// Only the selection changes; the remembered row survives a narrow spell. With row 3 unfolded,
// collapsing the menu gives selected -1 and remembered 3, and widening it to 200 or more selects 3
// again.
void ContextMenuSelection::widthChanged()
{
    const bool wide = !widgets::isMenuCollapsed().value() && widgets::menuListWidth().value() >= 200.0;
    m_selected = wide ? m_remembered : -1;
}

// The two panels depend on different things: the explorer on version and permission, the editors
// on being online. Offline, a permitted user on 4.3.4 gets the explorer alone; online without the
// permission, only the editors remain. The result may be empty.
std::vector<KnowledgeBasePanel> knowledgeBasePanels(const DrawerConditions &c)
{
    std::vector<KnowledgeBasePanel> panels;
    if (c.apiAtLeast && c.apiAtLeast("4.3.4") && c.knowledgeBasePermitted)
        panels.push_back(KnowledgeBasePanel::AssetTypeExplorer);
    if (!c.offline)
        panels.push_back(KnowledgeBasePanel::Editors);
    return panels;
}

// Unlike drawerTabs(), this leaves unavailable rows out, so positions shift with version and
// permissions and a row is identified by its editor value. On a 4.3.7 server with only the
// knowledge-base permission the rows are Action Category, Contractors, Locations and Attribute
// Editor.
std::vector<KnowledgeBaseRow> knowledgeBaseEditors(const DrawerConditions &c)
{
    const auto api = [&c](std::string_view version) { return c.apiAtLeast && c.apiAtLeast(version); };
    const bool kb = c.knowledgeBasePermitted;
    std::vector<KnowledgeBaseRow> rows;
    const auto add = [&rows](bool shown, KnowledgeBaseEditor editor, const char *title) {
        if (shown)
            rows.push_back({editor, QString::fromUtf8(title)});
    };
    add(api("4.3.4") && kb, KnowledgeBaseEditor::ActionCategory, "Action Category");
    add(api("4.3.4") && kb, KnowledgeBaseEditor::Contractors, "Contractors");
    add(api("4.2.9") && c.codeEditorPermitted, KnowledgeBaseEditor::Codes, "Codes");
    add(api("4.3.7") && kb, KnowledgeBaseEditor::Locations, "Locations");
    add(api("4.3.8") && kb, KnowledgeBaseEditor::Organisations, "Organisations");
    add(api("4.3.8") && kb, KnowledgeBaseEditor::Functions, "Functions");
    // Depends on the resource right alone, with no version test.
    add(c.canReadResources, KnowledgeBaseEditor::ResourceLibrary, "Resource Library");
    add(api("4.3.0") && kb && api("4.3.10"), KnowledgeBaseEditor::Hierarchies, "Hierarchies");
    // The only row that asks for no permission, just for the version.
    add(api("4.3.0"), KnowledgeBaseEditor::AttributeEditor, "Attribute Editor");
    return rows;
}

bool assetTypeExplorerOpensInNew(const DrawerConditions &c)
{
    // Without apiAtLeast the server counts as old and the button is shown.
    return !(c.apiAtLeast && c.apiAtLeast("4.3.7"));
}

namespace {

// An already finished task, for editors without a page: a caller can await it like any other.
QCoro::Task<void> nothingToOpen()
{
    co_return;
}

} // namespace

// Not a coroutine itself: it hands the route's task on to the caller, who awaits it. The switch
// has no default, so a compiler that warns about unhandled enum values can point out a new editor
// missing here.
QCoro::Task<void> openKnowledgeBaseEditor(QWidget *context, KnowledgeBaseEditor editor)
{
    switch (editor) {
    case KnowledgeBaseEditor::ActionCategory:
        return Routes::showActionCategoryEditor(context);
    case KnowledgeBaseEditor::Contractors:
        return Routes::showContractorEditor(context);
    case KnowledgeBaseEditor::Codes:
        return Routes::showCodeEditor(context);
    case KnowledgeBaseEditor::Locations:
        return Routes::locationsObjectHierarchyEditorView(context);
    case KnowledgeBaseEditor::Organisations:
        return Routes::organisationUnitsObjectHierarchyEditorView(context);
    case KnowledgeBaseEditor::Functions:
        return Routes::functionsObjectHierarchyEditorView(context);
    case KnowledgeBaseEditor::ResourceLibrary:
        // The library opens on one fixed resource key, id 1, not on a chosen resource.
        return Routes::showResourceLibraryEditor(
            context, meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Resource, {.id = 1})));
    case KnowledgeBaseEditor::Hierarchies:
        return Routes::hierarchiesObjectHierarchyEditorView(context);
    case KnowledgeBaseEditor::AttributeEditor:
        // Unfolds in place.
        break;
    }
    return nothingToOpen();
}

} // namespace shell
