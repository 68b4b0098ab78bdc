#pragma once

// A scroll position that moves by whole items: the step is the whole scrollable length (the
// visible extent plus the maximum scroll extent) divided by the item count. Widget-free: the
// tab strip hands it the extents of its scroll area and follows its offset.

#include "meta/runtime/clock.h"

#include <QEasingCurve>
#include <QObject>

namespace widgets {

class ClockAnimation;

class ItemScrollController final : public QObject {
    Q_OBJECT
public:
    ItemScrollController(int itemCount, meta::Duration duration, QEasingCurve curve, QObject *parent = nullptr);

    int itemCount() const { return m_itemCount; }
    void setItemCount(int count);

    // The list was laid out: its visible extent and how far it scrolls.
    void setExtents(qreal visibleExtent, qreal maxExtent);
    bool laidOut() const { return m_laidOut; }
    qreal visibleExtent() const { return m_visible; }
    qreal maxExtent() const { return m_max; }

    qreal offset() const;
    // Where the running move ends (the offset when none runs).
    qreal targetOffset() const { return base(); }
    // 0 when the list is not laid out or holds no items.
    qreal step() const;
    bool atStart() const;
    bool atEnd() const;

    // One step on from where a running move ends, clamped to the extent.
    void forward(bool animated);
    void backward(bool animated);
    void moveTo(qreal offset, bool animated);
    // Scrolls (animated) just far enough that item `index` is fully visible.
    void makeItemVisible(int index);

Q_SIGNALS:
    void changed();

private:
    qreal clamped(qreal offset) const;
    qreal base() const;

    int m_itemCount;
    meta::Duration m_duration;
    QEasingCurve m_curve;
    bool m_laidOut = false;
    qreal m_visible = 0;
    qreal m_max = 0;
    ClockAnimation *m_offset;
};

} // namespace widgets
