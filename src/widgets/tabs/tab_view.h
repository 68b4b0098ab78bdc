#pragma once

// The desktop tab view of the workstation layout: a 40-pixel strip with the fixed home tab, a
// scrolling, reorderable list of the other tabs, backward and forward buttons and the "Close
// All Tabs" menu, and below it the body showing the current tab's page. The owner hands it the
// tabs and the current index; the view only asks the owner to select (`onChanged`) or to
// exchange two tabs (`onReorder`) and never changes the current index itself.

#include "widgets/tabs/tab.h"

#include "meta/runtime/clock.h"

#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QToolButton;

namespace widgets {

class ClockAnimation;
class ItemScrollController;

// Fills the whole rectangle of the current tab with one colour, straight corners.
class TabPainter {
public:
    explicit TabPainter(QColor color) : m_color(std::move(color)) {}
    QColor color() const { return m_color; }
    void paint(QPainter &painter, const QRectF &rect) const;
    bool shouldRepaint(const TabPainter &old) const { return old.m_color != m_color; }

private:
    QColor m_color;
};

// The header of one tab: icon, title (weight 600) and a 32 × 24 close button with the title as
// tool tip. White with the grey overlay when selected, its bottom edge open; otherwise light
// grey (light blue under the mouse) with a bottom line in the primary colour.
class TabHeader final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> press;
        std::function<void()> close;
        // A drag starting on the header (global x of the press, then of every move), and its end.
        std::function<void(int globalX)> dragStart;
        std::function<void(int globalX)> dragMove;
        std::function<void()> dragEnd;
    };

    TabHeader(const Tab &tab, Actions actions, QWidget *parent = nullptr);

    // Pops every route but the first of the navigator the header lies in (a new tab closes
    // what was open over the pages).
    static void popToFirstRoute(QWidget *context);

    void setTab(const Tab &tab);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QString text() const { return m_text; }
    bool hovered() const { return m_hovered; }
    // The fill the header paints now.
    QColor fillColor() const;
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutParts();

    Actions m_actions;
    QWidget *m_icon = nullptr;
    QString m_text;
    QRect m_textRect;
    QToolButton *m_close;
    // What the header shows now, so that an unchanged tab draws nothing again.
    Glyph m_closeGlyph;
    QColor m_closeColor;
    bool m_drawn = false;
    std::optional<IconSpec> m_iconSpec;
    bool m_selected = false;
    bool m_hovered = false;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
};

// One page per tab, only the current one shown (the others hidden, so out of the focus
// chain); pages stay alive while their tab is open.
class TabBody final : public QStackedWidget {
    Q_OBJECT
public:
    explicit TabBody(QWidget *parent = nullptr);

    // Takes the tabs' pages (adding new ones, letting go of closed ones) and shows the current.
    void update(int currentIndex, const std::vector<Tab> &tabs, bool tabsChanged);
    // Shows the current tab's page, the pages being those of the last update.
    void showCurrent(int currentIndex, const std::vector<Tab> &tabs, bool tabsChanged);
    bool tabsChanged() const { return m_tabsChanged; }

private:
    bool m_tabsChanged = false;
};

class TabView final : public QWidget {
    Q_OBJECT
public:
    explicit TabView(QWidget *parent = nullptr);
    ~TabView() override;

    // The owner's tabs (tab 0 the home tab) and the current index.
    void setTabs(std::vector<Tab> tabs, int currentIndex);
    void setOnChanged(std::function<void(int index)> onChanged) { m_onChanged = std::move(onChanged); }
    void setOnReorder(std::function<void(int from, int to)> onReorder) { m_onReorder = std::move(onReorder); }

    const std::vector<Tab> &tabs() const { return m_tabs; }
    int currentIndex() const { return m_currentIndex; }

    // Closes tab `index`: runs its `onClosed` and holds every tab at its width for a while.
    void close(int index);

    ItemScrollController *scrollController() const { return m_scroll; }
    std::optional<qreal> closingWidth() const { return m_closingWidth; }
    qreal preferredTabWidth() const { return m_preferredWidth; }
    bool dragging() const { return m_dragging; }
    bool tabsChanged() const { return m_tabsChanged; }
    bool scrolling() const { return bool(m_scrollingTimer); }
    TabHeader *header(int index) const;
    // Whether the divider after tab `index` is drawn.
    bool hasDivider(int index) const;
    // The box of tab `index` (its header and divider), in the strip's list or the home slot.
    QWidget *item(int index) const;
    TabBody *body() const { return m_body; }
    QWidget *strip() const;
    QWidget *backwardButton() const;
    QWidget *forwardButton() const;
    QToolButton *closeAllButton() const { return m_closeAll; }

    void startScrollingTimer(bool forward);
    void endScrollingTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Item;
    class ScrollButton;
    class Strip;

    void rebuild();
    // Restyles the header of tab `index` and those dividers that depend on it being current.
    void restyleAround(int index);
    int indexOfKey(quint64 key) const;
    void scrollTick(bool forward);
    void relayout();
    void placeItems();
    void updateButtons();
    void select(int index);
    void closeCurrent();
    void closeAllTabs();
    void selectDigit(int digit);
    void dragStart(int index, int globalX);
    void dragMove(int globalX);
    void dragEnd();
    void changeDraggingState(bool dragging);

    std::vector<Tab> m_tabs;
    int m_currentIndex = 0;
    std::function<void(int)> m_onChanged;
    std::function<void(int, int)> m_onReorder;

    Strip *m_strip;
    QWidget *m_tabArea;
    QScrollArea *m_scrollArea;
    QWidget *m_list;
    ScrollButton *m_backward;
    ScrollButton *m_forward;
    QToolButton *m_closeAll;
    TabBody *m_body;
    ItemScrollController *m_scroll;
    // The item of each tab, by the tab's key.
    std::map<quint64, Item *> m_items;

    qreal m_preferredWidth = 120;
    std::optional<qreal> m_closingWidth;
    meta::Timer m_closeTimer;
    meta::Timer m_scrollingTimer;
    bool m_dragging = false;
    bool m_tabsChanged = false;
    // The dragged list position, its item's left edge and where the drag's mouse started.
    int m_dragFrom = -1;
    qreal m_dragLeft = 0;
    qreal m_dragStartLeft = 0;
    int m_dragGrabX = 0;
    int m_dragSlot = -1;
};

} // namespace widgets
