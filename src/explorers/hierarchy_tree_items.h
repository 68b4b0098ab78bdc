#pragma once

// The rows of a hierarchy browser, drawn by two delegates over its row model: the wide row
// (indented, with the turning expand arrow, the object-type icon, the name, hover and
// selection) and the narrow row (icon, name, and the red tick on the focused row or an arrow:
// back on ancestors, onward on the others; the organisation root as "Go Back"). What each row
// shows comes from the browser's state; the delegates only paint it and answer the geometry
// the browser hit-tests its taps with.

#include <QRect>
#include <QStyledItemDelegate>

namespace explorers {

class HierarchyBrowserState;
struct HierarchyBrowserRow;

// Where the parts of a wide row lie within its rectangle.
struct WideRowGeometry {
    QRect content;
    QRect expander;
    // Empty unless the rows carry check boxes.
    QRect check;
    QRect icon;
    QRect name;
};

class WideTreeItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int iconSize = 15;
    static constexpr int checkSize = 16;
    static constexpr int statusHeight = 56;
    static constexpr int spacerHeight = 30;

    explicit WideTreeItemDelegate(const HierarchyBrowserState *state, QObject *parent = nullptr);

    WideRowGeometry geometry(const QRect &rect, const HierarchyBrowserRow &row) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const HierarchyBrowserState *m_state;
};

class NarrowTreeItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int iconSize = 16;
    static constexpr int tickSize = 20;

    explicit NarrowTreeItemDelegate(const HierarchyBrowserState *state, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The turn of the busy tick (degrees); the browser moves it on while its tree loads.
    void setTickRotation(double degrees) { m_tickRotation = degrees; }

private:
    const HierarchyBrowserState *m_state;
    double m_tickRotation = 0;
};

} // namespace explorers
