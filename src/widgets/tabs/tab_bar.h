#pragma once

// The secondary tab bar of object pages, record scaffolds, logbook readings and editors,
// over a `TabController`. Two looks, chosen by the device setting "change sub tab with text":
// icon tabs over a title bar naming the current page, or icon-and-title tabs that wrap to
// further rows. Each look lays out horizontally or, turned a quarter turn clockwise,
// vertically. Also the frames that put a controller, the bar and the pages together.

#include "widgets/tabs/tab_bar_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;

namespace widgets {

class TabController;

using WidgetFactory = std::function<QWidget *(QWidget *parent)>;

struct TabPage {
    // Handed to the change check ("form_configuration", "std_inspection_interval").
    QString id;
    // Shown in the icon look's title bar while the page is current.
    WidgetFactory titleWidget;
    WidgetFactory icon;
    // The label of the icon-and-title look.
    QString title;
    WidgetFactory contentBuilder;
    // A tap does not select the page.
    bool disabled = false;
};

// Asked with the page's id before a tab changes; the change goes ahead on true.
using BeforeTabChange = std::function<QCoro::Task<bool>(QString id)>;
using TabSelected = std::function<void(const TabPage &page)>;

// The shared start of both looks: the pages, the controller and the tap rule.
class TabBarBase : public QWidget {
    Q_OBJECT
public:
    TabBarBase(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange,
               TabSelected onTabSelected, bool vertical, QWidget *parent);

    const std::vector<TabPage> &pages() const { return m_pages; }
    TabController *controller() const { return m_controller; }
    bool vertical() const { return m_vertical; }
    int currentIndex() const;

    // A tap on the tab of page `index`: asks the check, then selects an enabled page.
    QCoro::Task<void> tap(int index);
    // Shows the controller's current page.
    virtual void rebuild() = 0;

protected:
    std::vector<TabPage> m_pages;
    QPointer<TabController> m_controller;
    BeforeTabChange m_onBeforeTabChange;
    TabSelected m_onTabSelected;
    bool m_vertical;
};

// Icon tabs in a scrollable row over the title bar.
class TabBarWithIcon final : public TabBarBase {
    Q_OBJECT
public:
    TabBarWithIcon(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange,
                   TabSelected onTabSelected, bool vertical, QWidget *parent = nullptr);

    // The tab of page `index`.
    QWidget *tab(int index) const;
    QWidget *titleBar() const { return m_titleBar; }
    // The title widget shown now.
    QWidget *titleWidget() const { return m_title; }
    void rebuild() override;
    // As long as its tabs, as high as the tabs and the title bar.
    QSize sizeHint() const override;

private:
    QWidget *m_row;
    QWidget *m_titleBar;
    QWidget *m_title = nullptr;
    std::vector<QWidget *> m_tabs;
};

// Icon-and-title tabs, 35 high, in a wrapping row above a bottom line.
class TabBarWithIconAndText final : public TabBarBase {
    Q_OBJECT
public:
    TabBarWithIconAndText(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange,
                          TabSelected onTabSelected, bool vertical, QWidget *parent = nullptr);

    QWidget *tab(int index) const;
    // Where the bottom line sits: the measured row height − 1.
    int bottomLineY() const;
    void rebuild() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_line;
    class WidgetSize *m_size;
    QWidget *m_row;
    std::vector<QWidget *> m_tabs;
    int m_builds = 0;
};

// Publishes the height of its child in the shared row height, one frame after every rebuild
// but the first (35 when the child has no size).
class WidgetSize final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetSize(QWidget *child, QWidget *parent = nullptr);
    // The parent rebuilt.
    void rebuilt();
    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    std::optional<QSize> m_measured;
};

// Shows its inner widget turned a quarter turn clockwise and hands it the mouse.
class QuarterTurn final : public QWidget {
    Q_OBJECT
public:
    explicit QuarterTurn(QWidget *inner, QWidget *parent = nullptr);
    QWidget *inner() const { return m_inner; }
    QSize sizeHint() const override;
    // A point of the inner widget, in this widget's coordinates.
    QPoint fromInner(QPoint point) const;
    QPoint toInner(QPoint point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void forward(QEvent *event);

    QWidget *m_inner;
    QPointer<QWidget> m_hovered;
    QPointer<QWidget> m_grabbed;
    bool m_forwarding = false;
};

// The bar over a set of sub-pages: follows its controller and takes the look the setting asks for.
class TabBar2 final : public QWidget {
    Q_OBJECT
public:
    TabBar2(std::vector<TabPage> pages, TabController *controller, BeforeTabChange onBeforeTabChange = {},
            bool vertical = false, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The look shown now.
    TabBarBase *bar() const { return m_bar; }
    void goToPage(const TabPage &page);

private:
    void rebuild();

    std::vector<TabPage> m_pages;
    QPointer<TabController> m_controller;
    BeforeTabChange m_onBeforeTabChange;
    bool m_vertical;
    bool m_withText = false;
    TabBarBase *m_bar = nullptr;
    QWidget *m_holder = nullptr;
};

// A tab controller of `length` pages starting at `initialIndex` (0 when negative), handed to
// `builder`, which builds the content with it.
class WithTabController final : public QWidget {
    Q_OBJECT
public:
    WithTabController(int length, int initialIndex, std::function<QWidget *(QWidget *parent, TabController *)> builder,
                      QWidget *parent = nullptr);
    TabController *controller() const { return m_controller; }

private:
    TabController *m_controller;
};

// A horizontal bar over the pages, starting at page 0; each page gets the offered height less 48.
// A horizontal drag over a page of more than half its width swipes to the page beside it.
class TabViewBasedOnTabPage final : public QWidget {
    Q_OBJECT
public:
    explicit TabViewBasedOnTabPage(std::vector<TabPage> pages, QWidget *parent = nullptr);
    TabController *controller() const;
    QStackedWidget *pageView() const { return m_pageView; }
    TabBar2 *bar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WithTabController *m_frame;
    std::optional<int> m_swipeFrom;
    TabBar2 *m_bar = nullptr;
    QStackedWidget *m_pageView = nullptr;
};

} // namespace widgets
