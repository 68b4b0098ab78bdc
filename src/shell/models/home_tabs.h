#pragma once

// The tools of the home page: which tabs it offers (by offline mode and request mode), their
// icons, and the tab controller of the narrow layout. When the availability changes while the
// page shows, the controller is made anew with the new count; the current tab stays current
// when it is still offered, else the first tab is.

#include "widgets/icons/icon_spec.h"
#include "widgets/tabs/tab_controller.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace shell {

enum class HomeTabKind { Dashboard, Views, AssetExplorer, RecentItems, Find, Barcode, Map };

struct HomeTab {
    HomeTabKind kind;
    widgets::IconSpec icon;
    // The map tab shows its end drawer.
    bool shouldShowEndDrawer = false;
};

// The tabs in their order, those not available left out.
std::vector<HomeTab> availableHomeTabs(bool offline, bool requestMode);

// The name of a tab's page ("Dashboard", "ViewManager", …).
QString homeTabPageName(HomeTabKind kind);

class HomeTabsModel final : public QObject {
    Q_OBJECT

public:
    using Test = std::function<bool()>;

    // Default tests: the shell's offline mode and the setting enableRequestMode. The model
    // evaluates them again when the settings or the network change, and on `refresh`.
    explicit HomeTabsModel(QObject *parent = nullptr, Test offline = {}, Test requestMode = {});
    ~HomeTabsModel() override;

    const std::vector<HomeTab> &tabs() const { return m_tabs; }
    widgets::TabController *controller() const { return m_controller; }
    // The current tab, or none without tabs.
    const HomeTab *current() const;

    void refresh();

Q_SIGNALS:
    // A new list of tabs and a new controller.
    void tabsChanged();
    // The controller's index moved.
    void currentChanged();

private:
    void makeController(int index);

    Test m_offline;
    Test m_requestMode;
    std::vector<HomeTab> m_tabs;
    QPointer<widgets::TabController> m_controller;
};

} // namespace shell
