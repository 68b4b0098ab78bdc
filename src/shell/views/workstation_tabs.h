#pragma once

// The desktop tabs of the workstation layout over the page navigation controller: a strip of
// tab headers and one body that keeps every tab's page. A new header closes every route above
// the first of the nearest navigator; a focus change shows the focused page at once and builds
// no page anew; hidden pages take no focus.

#include "shell/models/page_navigation_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace widgets {
class IconButton;
}

namespace shell {

// The widest a tab header grows, and the narrowest it shrinks to.
inline constexpr int tabHeaderMaxWidth = 240;
inline constexpr int tabHeaderMinWidth = 120;

// Pops every route above the first of the nearest navigator of `context`.
void closeAllPopups(QWidget *context);

class TabHeader final : public QAbstractButton {
    Q_OBJECT

public:
    TabHeader(const Tab &tab, bool selected, QWidget *parent);

    quint64 key() const { return m_key; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void setTitle(const QString &title);
    widgets::IconButton *closeButton() const { return m_close; }
    // The background in force (selected, hovered, pressed or plain).
    QColor background() const;

Q_SIGNALS:
    void closeRequested(quint64 key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    quint64 m_key;
    bool m_selected;
    bool m_hovered = false;
    QString m_rawTitle;
    QLabel *m_title;
    widgets::IconButton *m_close;
};

class TabBody final : public QStackedWidget {
    Q_OBJECT

public:
    explicit TabBody(QWidget *parent = nullptr);
    // Gives the pages back to the controller, which owns them.
    ~TabBody() override;

    // Keeps exactly the tabs' pages and shows the focused one; `reordered`: a tab was moved.
    void sync(const std::vector<Tab> &tabs, int focused, bool reordered);
};

class WorkstationTabView final : public QWidget {
    Q_OBJECT

public:
    explicit WorkstationTabView(PageNavigationController *controller, QWidget *parent = nullptr);

    QWidget *strip() const { return m_strip; }
    TabBody *body() const { return m_body; }
    QList<TabHeader *> headers() const;
    // Moves a tab (not the home tab) to a new place, as a drag does.
    void moveTab(int from, int to);
    bool reordered() const { return m_reordered; }

private:
    void sync();

    QPointer<PageNavigationController> m_controller;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_stripRow;
    TabBody *m_body;
    bool m_reordered = false;
};

} // namespace shell
