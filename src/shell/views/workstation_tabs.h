#pragma once

// The desktop tabs of the workstation layout: the shared tab view drawing the page navigation
// controller's tabs. A press focuses a tab, a drag exchanges two, a close button asks the
// controller; the controller keeps the pages, which go back to it with the view.

#include "shell/models/page_navigation_controller.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace widgets {
class TabView;
struct Tab;
} // namespace widgets

namespace shell {

// The tab view's record of a controller tab; closing it asks the controller.
widgets::Tab viewTab(const Tab &tab, PageNavigationController *controller);

class WorkstationTabView final : public QWidget {
    Q_OBJECT

public:
    explicit WorkstationTabView(PageNavigationController *controller, QWidget *parent = nullptr);
    ~WorkstationTabView() override;

    widgets::TabView *tabView() const { return m_view; }

private:
    void sync();

    QPointer<PageNavigationController> m_controller;
    widgets::TabView *m_view;
};

} // namespace shell
