#pragma once

// The home page. In the workstation layout it is the body of the home tab and shows the
// dashboard; in the narrow layout it is the main screen: the tabbed app bar, the pages of the
// home tabs (the user cannot swipe between them), the modal app drawer, the end drawer of the
// map tab and the bottom bar of the home tabs.

#include "shell/models/home_tabs.h"
#include "widgets/appbars/app_bar_hooks.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace widgets {
class AppBarForTabView;
class TabController;
} // namespace widgets

namespace shell {

// How long after the home page is made the pending offline-download jobs are checked.
inline constexpr std::chrono::seconds pendingOfflineJobsDelay{15};

// The app-bar actions of a home tab: none unless a tab's page brings its own builder.
class TabAppBarBuilders : public widgets::TabAppBarBuildersBase {
    Q_OBJECT
public:
    using TabAppBarBuildersBase::TabAppBarBuildersBase;
    QList<QWidget *> buildActionBar(QWidget *context) override;
};

// Handed down to the pages of the narrow home page: the map page installs its end-drawer
// content through `setDrawer`. Found with meta::find<DrawerControllerInherited>.
class DrawerControllerInherited final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setDrawer(QWidget *panel);
    QWidget *drawer() const { return m_drawer; }

Q_SIGNALS:
    void drawerChanged();

private:
    QPointer<QWidget> m_drawer;
};

// The icon-only bar of the home tabs under the narrow home page.
class BottomTabBar final : public QWidget {
    Q_OBJECT
public:
    BottomTabBar(std::vector<widgets::IconSpec> icons, widgets::TabController *controller, QWidget *parent = nullptr);

    int count() const { return int(m_icons.size()); }
    // The colour an icon is drawn in: the primary colour when selected, else a muted blue.
    QColor iconColor(int index) const;
    QRect tabRect(int index) const;
    QRect indicatorRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<widgets::IconSpec> m_icons;
    QPointer<widgets::TabController> m_controller;
};

// The barcode tab: its prompt centred on the page; a tap anywhere starts the scan.
class BarcodeFindPage final : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeFindPage(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The first time the tab is shown it scans once, right after that frame.
    void showEvent(QShowEvent *event) override;

private:
    void scan();
    bool m_scannedOnShow = false;
};

class SearchPage final : public QWidget {
    Q_OBJECT

public:
    explicit SearchPage(QWidget *parent = nullptr, std::unique_ptr<HomeTabsModel> model = nullptr);
    ~SearchPage() override;

    HomeTabsModel *model() const { return m_model.get(); }
    bool narrowLayout() const { return m_narrow; }

    // The narrow layout's parts (null in the workstation layout).
    widgets::AppBarForTabView *appBar() const;
    QStackedWidget *tabPages() const;
    BottomTabBar *bottomBar() const { return m_bottomBar; }
    DrawerControllerInherited *drawerController() const { return m_drawerController; }
    // The modal app drawer's panel (hidden until opened).
    QWidget *appDrawer() const { return m_appDrawer; }
    void openAppDrawer();
    // The end drawer installed now: the drawer panel while the current tab shows it, else null.
    QWidget *endDrawer() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void buildNarrow();
    void buildWorkstation();
    void showCurrentTab();
    void updateEndDrawer();
    void placeOverlays();

    std::unique_ptr<HomeTabsModel> m_model;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    bool m_narrow = true;
    QPointer<widgets::AppBarForTabView> m_appBar;
    QPointer<QStackedWidget> m_pages;
    QPointer<BottomTabBar> m_bottomBar;
    DrawerControllerInherited *m_drawerController;
    std::vector<std::unique_ptr<TabAppBarBuilders>> m_builders;
    QPointer<QWidget> m_appDrawer;
    QPointer<QWidget> m_endDrawerSlot;
};

} // namespace shell
