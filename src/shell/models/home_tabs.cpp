/*
 * Builds the home page's tab list from two tests, offline and request mode, and keeps a tab
 * controller of matching size. Settings and network signals lead to refresh(), which rebuilds the
 * list, stops if the kinds are the same, and otherwise carries the current kind over to a new
 * controller. The index lives in the controller and the kinds in m_tabs, so the two have to be
 * replaced together.
 */
#include "shell/models/home_tabs.h"

#include "api/network/network_status.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/views/shell_hooks.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/tabs/tab_controller.h"

#include <algorithm>

namespace shell {

namespace {

widgets::IconSpec tabGlyphIcon(widgets::Glyph glyph)
{
    widgets::IconSpec spec;
    spec.kind = widgets::IconSpec::Kind::Glyph;
    spec.glyph = glyph;
    return spec;
}

widgets::IconSpec fontAwesome(char32_t codePoint)
{
    return tabGlyphIcon(widgets::fontAwesomeGlyph(codePoint));
}

widgets::IconSpec material(const QString &name)
{
    return tabGlyphIcon(widgets::materialIcon(name));
}

} // namespace

// Dashboard and Views are unconditional, so the list is never empty. With both flags false there
// are seven tabs; offline alone leaves Dashboard, Views, AssetExplorer and Map; both flags
// together leave just the first two.
std::vector<HomeTab> availableHomeTabs(bool offline, bool requestMode)
{
    std::vector<HomeTab> tabs;
    tabs.push_back({HomeTabKind::Dashboard, fontAwesome(0xF015)});
    tabs.push_back({HomeTabKind::Views, material(QStringLiteral("visibility"))});
    if (!requestMode)
        tabs.push_back({HomeTabKind::AssetExplorer, fontAwesome(0xF0E8)});
    if (!offline) {
        tabs.push_back({HomeTabKind::RecentItems, fontAwesome(0xF1DA)});
        tabs.push_back({HomeTabKind::Find, material(QStringLiteral("search"))});
        tabs.push_back({HomeTabKind::Barcode, fontAwesome(0xF02A)});
    }
    if (!requestMode)
        tabs.push_back({HomeTabKind::Map, fontAwesome(0xF041), true});
    return tabs;
}

QString homeTabPageName(HomeTabKind kind)
{
    switch (kind) {
    case HomeTabKind::Dashboard:
        return QStringLiteral("Dashboard");
    case HomeTabKind::Views:
        return QStringLiteral("ViewManager");
    case HomeTabKind::AssetExplorer:
        return QStringLiteral("AssetExplorer");
    case HomeTabKind::RecentItems:
        return QStringLiteral("RecentItems");
    case HomeTabKind::Find:
        return QStringLiteral("FindTool");
    case HomeTabKind::Barcode:
        return QStringLiteral("BarcodeFindField");
    case HomeTabKind::Map:
        return QStringLiteral("MapViewPage");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

HomeTabsModel::HomeTabsModel(QObject *parent, Test offline, Test requestMode)
    : QObject(parent), m_offline(offline ? std::move(offline) : Test([] { return ShellHooks::current().offlineModeActive(); })),
      m_requestMode(requestMode ? std::move(requestMode)
                                : Test([] { return meta::getSetting(&meta::enableRequestMode).value_or(false); }))
{
    // The list comes before the controller, which takes its tab count from m_tabs.
    m_tabs = availableHomeTabs(m_offline(), m_requestMode());
    makeController(0);
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, &HomeTabsModel::refresh);
    connect(&api::networkStatus(), &api::NetworkStatus::networkAvailableChanged, this, &HomeTabsModel::refresh);
    connect(&api::networkStatus(), &api::NetworkStatus::connectionChanged, this, &HomeTabsModel::refresh);
}

HomeTabsModel::~HomeTabsModel() = default;

const HomeTab *HomeTabsModel::current() const
{
    if (!m_controller || m_tabs.empty())
        return nullptr;
    return &m_tabs[std::size_t(std::clamp(m_controller->index(), 0, int(m_tabs.size()) - 1))];
}

void HomeTabsModel::refresh()
{
    std::vector<HomeTab> tabs = availableHomeTabs(m_offline(), m_requestMode());
    // Icons are left out of the comparison because availableHomeTabs() fixes them per kind. Lists
    // of different length compare unequal.
    const auto sameKinds = [](const std::vector<HomeTab> &a, const std::vector<HomeTab> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const HomeTab &x, const HomeTab &y) { return x.kind == y.kind; });
    };
    if (sameKinds(tabs, m_tabs))
        return;
    // The kind is copied out first, since current() points into m_tabs, which the next statement
    // replaces.
    const std::optional<HomeTabKind> kept = current() ? std::optional(current()->kind) : std::nullopt;
    m_tabs = std::move(tabs);
    // Index 0 stands when the kept kind is gone. With Find current at index 4, turning request
    // mode on removes AssetExplorer and Find is found at 3; going offline removes Find and the
    // Dashboard becomes current.
    int index = 0;
    for (std::size_t i = 0; kept && i < m_tabs.size(); ++i)
        if (m_tabs[i].kind == *kept)
            index = int(i);
    makeController(index);
    Q_EMIT tabsChanged();
}

// The old controller is deleted on a later event loop pass, so a caller still inside one of its
// signals does not lose it midway.
void HomeTabsModel::makeController(int index)
{
    if (m_controller)
        m_controller->deleteLater();
    m_controller = new widgets::TabController(int(m_tabs.size()), index, this);
    connect(m_controller, &widgets::TabController::changed, this, &HomeTabsModel::currentChanged);
}

} // namespace shell

#include "moc_home_tabs.cpp"
