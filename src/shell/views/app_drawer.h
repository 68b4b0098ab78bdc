#pragma once

// The app drawer: in a wide window the desktop drawer holding the complete drawer content (the
// context menu of entries and the collapse control) once connected; in a narrow window a modal
// panel holding the navigation panel menu. Also the drawer's sections: Tools, Administration,
// the knowledge base, the system tools and the financial utilities.

#include "shell/models/drawer_entries.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace shell {

class ContextMenuRow;

// What an unfolded panel of the drawer is built from; equal, the panel built stays. A section
// (Tools, Administration): its entries; the fixed utility lists: nothing. A tree panel follows
// the settings it shows by itself (its rows, its action bar) and takes the rest as it is made:
// the refresh flag (which keys the trees), the layout, the connection, whether the user
// administers the application (the tree's buttons), the API version and the organisation whose
// root a tree hides. The knowledge base: its panels, its editors and its header's open-in-new
// button.
struct DrawerPanelSource {
    std::vector<DrawerTab> tabs;
    QStringList madeFrom;

    bool operator==(const DrawerPanelSource &) const = default;
};

class AppDrawer final : public QWidget {
    Q_OBJECT
public:
    AppDrawer(bool desktop, QWidget *parent = nullptr);

    bool desktop() const { return m_desktop; }

private:
    bool m_desktop;
};

// The context menu of the drawer's entries: page rows open a page, panel rows unfold their
// panel (at most one at a time), section rows unfold their section.
class DrawerContextMenu final : public QWidget {
    Q_OBJECT
public:
    explicit DrawerContextMenu(QWidget *parent = nullptr);

    // The entries listed now, in order.
    const std::vector<DrawerTab> &rows() const { return m_rows; }
    const ContextMenuSelection &selection() const { return m_selection; }
    // The row of an entry; null when it is not listed.
    ContextMenuRow *row(DrawerEntry entry) const;
    // The unfolded panel; null while none is.
    QWidget *openPanel() const { return m_openPanel; }
    // Taps the row of the entry (tests and keyboard).
    void tap(DrawerEntry entry);
    bool overflowing() const { return m_overflowing; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *panelFor(const DrawerTab &tab, QWidget *parent);
    // What the unfolded panel of `tab` is built from now, under `tabs`.
    static DrawerPanelSource panelContent(const DrawerTab &tab, const std::vector<DrawerTab> &tabs);
    void checkOverflow();

    std::vector<DrawerTab> m_rows;
    // What the rows were built for besides the rows themselves.
    bool m_builtCollapsed = false;
    bool m_builtArrows = false;
    int m_builtSelected = -1;
    std::optional<DrawerPanelSource> m_builtPanel;
    ContextMenuSelection m_selection;
    QScrollArea *m_area;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_openPanel;
    bool m_overflowing = false;
};

// One row of the drawer's lists: icon, title (one line, elided) and, for a panel, the unfold
// arrow; light blue while hovered.
class ContextMenuRow final : public QWidget {
    Q_OBJECT
public:
    ContextMenuRow(const widgets::IconSpec &icon, const QString &title, bool highlighted,
                   std::optional<bool> arrowUp, QWidget *parent = nullptr);

    QString title() const;
    // Whether the unfold arrow shows.
    bool hasArrow() const { return m_arrow != nullptr; }
    bool arrowUp() const { return m_arrowUp; }
    // A trailing widget after the title (the open-in-new button).
    void addTrailing(QWidget *widget);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *m_title;
    QWidget *m_arrow = nullptr;
    bool m_arrowUp = false;
    QHBoxLayout *m_row;
};

// The bottom row of the drawer content: "Collapse Menu" while wide, the expand square while
// collapsed.
class CollapseExpandListTile final : public QWidget {
    Q_OBJECT
public:
    explicit CollapseExpandListTile(QWidget *parent = nullptr);
    bool collapseRow() const { return m_collapseRow; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    bool m_collapseRow = true;
    QWidget *m_content = nullptr;
};

class CompleteAppDrawerContent final : public QWidget {
    Q_OBJECT
public:
    explicit CompleteAppDrawerContent(QWidget *parent = nullptr);

    DrawerContextMenu *contextMenu() const { return m_menu; }
    CollapseExpandListTile *collapseControl() const { return m_control; }

private:
    void follow();

    DrawerContextMenu *m_menu;
    CollapseExpandListTile *m_control;
};

// An accordion of a section's panel entries: one open at a time.
class SubmenuExpandedViews final : public QWidget {
    Q_OBJECT
public:
    explicit SubmenuExpandedViews(std::vector<DrawerTab> panels, QWidget *parent = nullptr);

    std::optional<int> openIndex() const { return m_open; }
    ContextMenuRow *header(int index) const;
    void tapHeader(int index);

private:
    void rebuild();

    std::vector<DrawerTab> m_panels;
    std::optional<int> m_open;
    QVBoxLayout *m_column;
    QWidget *m_list = nullptr;
};

// The panel of "Tools" or "Administration": its panel entries as an accordion, then its page
// entries as rows.
class SectionPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SectionPanel(SubMenuContext context, QWidget *parent = nullptr);

    SubmenuExpandedViews *accordion() const { return m_accordion; }
    // The titles of the page rows, in order.
    QStringList pageRowTitles() const;
    // The rows below the accordion, in order.
    const std::vector<ContextMenuRow *> &pageRows() const { return m_pageRows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Tools column's scroll view is as tall as the column, up to half the screen.
    void fitScrollHeight();

    SubmenuExpandedViews *m_accordion = nullptr;
    std::vector<ContextMenuRow *> m_pageRows;
    QWidget *m_inner = nullptr;
    QWidget *m_scroll = nullptr;
};

class KnowledgeBaseSection final : public QWidget {
    Q_OBJECT
public:
    // `insideDrawer`: the explorer's panel is half the screen high, else 0.8 of it.
    explicit KnowledgeBaseSection(bool insideDrawer = true, QWidget *parent = nullptr);

    const std::vector<KnowledgeBasePanel> &panels() const { return m_panels; }
    std::optional<int> openIndex() const { return m_open; }
    ContextMenuRow *header(int index) const;
    void tapHeader(int index);
    // The open panel's body; null while none is open.
    QWidget *openBody() const { return m_body; }
    // The titles of the editors menu, while the editors panel is open.
    QStringList editorTitles() const;
    // The open-in-new button of the explorer's header; null without one.
    QWidget *openInNewButton() const { return m_openInNew; }
    void unfoldAttributeEditor();

private:
    void rebuild();
    QWidget *editorsMenu(QWidget *parent);

    bool m_insideDrawer;
    std::vector<KnowledgeBasePanel> m_panels;
    std::optional<int> m_open;
    bool m_attributesOpen = false;
    QVBoxLayout *m_column;
    QWidget *m_list = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_openInNew;
    std::vector<ContextMenuRow *> m_headers;
    std::vector<ContextMenuRow *> m_editorRows;
};

// The rows of the system tools or the financial utilities; a tap opens the item's object.
class UtilityList final : public QWidget {
    Q_OBJECT
public:
    UtilityList(std::vector<UtilityItem> items, bool scrolling, QWidget *parent = nullptr);
    const std::vector<UtilityItem> &items() const { return m_items; }
    ContextMenuRow *row(int index) const { return m_rows.at(std::size_t(index)); }

private:
    std::vector<UtilityItem> m_items;
    std::vector<ContextMenuRow *> m_rows;
};

QWidget *systemTools(QWidget *parent);
QWidget *financialUtilities(QWidget *parent);

} // namespace shell
