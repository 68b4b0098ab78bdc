#pragma once

// The app bar of the home page's tabbed layout: the brand's logo, the connectivity group
// (the "Non-Production" indicator and the switch-database button) and the current tab's
// actions.

#include "widgets/appbars/app_bar_rules.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace widgets {

class IconButton;
class TabAppBarBuildersBase;
class TabController;

class AppBarForTabView final : public QWidget {
    Q_OBJECT
public:
    // One builder per tab, in tab order. The bar is 56 pixels high.
    AppBarForTabView(TabController *tabs, std::vector<TabAppBarBuildersBase *> builders, QWidget *parent = nullptr);

    const ConnectivityGroup &connectivity() const { return m_group; }
    IconButton *switchButton() const { return m_switchButton; }
    // The widgets after the connectivity group, from the current tab's builder.
    QList<QWidget *> tabActions() const { return m_tabActions; }
    int buildCount() const { return m_builds; }

private:
    // Rebuilds after the current event; several requests make one rebuild.
    void scheduleRebuild();
    void rebuild();
    QWidget *buildConnectivityGroup(QWidget *parent);

    QPointer<TabController> m_tabs;
    std::vector<QPointer<TabAppBarBuildersBase>> m_builders;
    QHBoxLayout *m_row;
    QWidget *m_actions = nullptr;
    IconButton *m_switchButton = nullptr;
    QList<QWidget *> m_tabActions;
    ConnectivityGroup m_group;
    bool m_rebuildPending = false;
    int m_builds = 0;
};

} // namespace widgets
