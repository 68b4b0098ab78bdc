#pragma once

// The frames around the drawer entries: the desktop drawer beside the content (collapsible,
// resizable by its strip), the short navigation panel menu, the end drawer of task groups that
// opens while the pointer rests on it, the drawer button of pages with a drawer, and the
// expansion panel list the drawer sections are built on.

#include "shell/models/drawer_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace widgets {
class IconButton;
class ObservableFlag;
} // namespace widgets

namespace shell {

// A list with its scroll bar always shown: 12 pixels, a grey thumb, a white track.
QScrollArea *scrollingList(QWidget *content, QWidget *parent);

// The handle that resizes the desktop drawer: 10 pixels wide, the resize-column cursor.
class DrawerResizeStrip final : public QWidget {
    Q_OBJECT
public:
    explicit DrawerResizeStrip(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    double m_lastX = 0;
};

class DesktopDrawer final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int drawerWidth READ drawerWidth WRITE setDrawerWidth)
public:
    explicit DesktopDrawer(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    DrawerResizeStrip *resizeStrip() const { return m_strip; }
    int drawerWidth() const { return width(); }
    void setDrawerWidth(int width);
    // Ends a running width animation at its end value (tests).
    void finishAnimation();

private:
    void follow();

    QWidget *m_child;
    DrawerResizeStrip *m_strip;
    QPropertyAnimation *m_animation;
};

class NavigationPanelMenu final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationPanelMenu(QWidget *parent = nullptr);

    // The rows shown now, in order (dividers included).
    const std::vector<NavigationMenuRow> &rows() const { return m_rows; }
    // The button of a row; null for a divider or a row not shown.
    QWidget *rowWidget(NavigationMenuItem item) const;

private:
    void rebuild();
    void run(const NavigationMenuRow &row);

    std::vector<NavigationMenuRow> m_rows;
    QVBoxLayout *m_list;
    QWidget *m_content = nullptr;
};

class EndDrawer final : public QWidget {
    Q_OBJECT
public:
    // `subGroupViews` empty: no "Assets" section.
    EndDrawer(std::vector<QWidget *> taskViews, std::vector<QWidget *> subGroupViews = {}, QWidget *parent = nullptr);

    EndDrawerHover *hover() const { return m_hover; }
    bool collapsed() const;
    // The section headers shown ("Tasks", "Assets").
    QList<QWidget *> sectionHeaders() const;
    QWidget *collapseControl() const { return m_control; }
    CollapseControl collapseControlKind() const { return m_controlKind; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *sectionHeader(const QString &title, bool subGroup, QWidget *parent);

    std::vector<QPointer<QWidget>> m_taskViews;
    std::vector<QPointer<QWidget>> m_subGroupViews;
    EndDrawerHover *m_hover;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QWidget *m_control = nullptr;
    CollapseControl m_controlKind = CollapseControl::None;
};

// The menu button of a page with a drawer: on a dark-blue rounded box while `open` is set.
class DrawerButton final : public QWidget {
    Q_OBJECT
public:
    // `toggle` opens or closes the page's drawer; without one the press does nothing.
    DrawerButton(widgets::ObservableFlag *open, std::function<void()> toggle, QWidget *parent = nullptr);

    widgets::IconButton *button() const { return m_button; }
    bool boxShown() const;

private:
    void follow();

    QPointer<widgets::ObservableFlag> m_open;
    widgets::IconButton *m_button;
};

struct CustomExpansionPanel {
    std::function<QWidget *(QWidget *parent, bool isOpen)> headerBuilder;
    std::function<QWidget *(QWidget *parent)> body;
    bool isOpen = false;
    QColor background = Qt::white;
};

// Panels with a header each; a tap on a header reports the panel's index and the negation of
// its open state. The list keeps no open state: its owner builds it again with the panels.
class ExpansionPanelList final : public QWidget {
    Q_OBJECT
public:
    using ExpansionCallback = std::function<void(int index, bool isOpen)>;
    ExpansionPanelList(std::vector<CustomExpansionPanel> panels, ExpansionCallback onExpansion,
                       QColor dividerColor = QColor(0xE0, 0xE0, 0xE0), QWidget *parent = nullptr);

    QWidget *header(int index) const;
    // The body shown for a panel; null while closed.
    QWidget *body(int index) const;

private:
    std::vector<QWidget *> m_headers;
    std::vector<QWidget *> m_bodies;
};

} // namespace shell
