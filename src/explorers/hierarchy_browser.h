#pragma once

// The lazily loaded tree list of one hierarchy: a QListView over the browser state's row
// model, drawn by the wide or the narrow row delegate, with the grey text over an empty tree.
// The pointer's gestures go back to the state: a press and release is a tap (on the expand
// arrow of a wide row, the arrow's tap), a press held for 500 ms a long press; hovering marks
// one row and one arrow; a wide row's tooltip shows 20 pixels above it. F5 loads the focused
// branch again (the desktop's stand-in for pulling the list down).

#include "explorers/hierarchy_browser_state.h"

#include "meta/runtime/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;

namespace explorers {

class NarrowTreeItemDelegate;
class WideTreeItemDelegate;

class HierarchyBrowser final : public QWidget {
    Q_OBJECT

public:
    explicit HierarchyBrowser(HierarchyBrowserOptions options, QWidget *parent = nullptr);
    ~HierarchyBrowser() override;

    HierarchyBrowserState *state() const { return m_state; }
    QListView *view() const { return m_view; }
    QLabel *emptyTreeLabel() const { return m_emptyText; }

    // A key of the owner's focus stream.
    void followFocusKey(const miravolt_api::ObjectKey &key) { m_state->followFocusKey(key); }

    // The rectangle of a row, and of a wide row's expand arrow, in the view's viewport.
    QRect rowRect(int row) const;
    QRect expanderRect(int row) const;
    // A wide row's check box (empty without check boxes).
    QRect checkRect(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshShown();
    int rowAt(const QPoint &position) const;
    void pointerMoved(const QPoint &position);
    void pressed(const QPoint &position);
    void released(const QPoint &position);
    bool showTooltip(const QPoint &position);
    void scheduleTickFrame();

    HierarchyBrowserState *m_state;
    QListView *m_view;
    QLabel *m_emptyText;
    WideTreeItemDelegate *m_wide = nullptr;
    NarrowTreeItemDelegate *m_narrow = nullptr;
    int m_pressedRow = -1;
    bool m_longPressed = false;
    meta::Timer m_longPress;
    meta::Timer m_tickFrame;
    QDateTime m_busySince;
};

} // namespace explorers
