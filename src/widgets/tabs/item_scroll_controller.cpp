/*
 * Holds an animated offset between 0 and the maximum extent and turns requests for items into
 * offsets. The owner passes extents in through setExtents(); moves go through moveTo(), which
 * clamps them, and listeners hear of new offsets, counts and extents through the one signal
 * changed().
 */
#include "widgets/tabs/item_scroll_controller.h"

#include "widgets/display/clock_animation.h"

#include <algorithm>

namespace widgets {

ItemScrollController::ItemScrollController(int itemCount, meta::Duration duration, QEasingCurve curve, QObject *parent)
    : QObject(parent), m_itemCount(itemCount), m_duration(duration), m_curve(std::move(curve)),
      m_offset(new ClockAnimation(this))
{
    connect(m_offset, &ClockAnimation::valueChanged, this, &ItemScrollController::changed);
}

void ItemScrollController::setItemCount(int count)
{
    if (count == m_itemCount)
        return;
    m_itemCount = count;
    Q_EMIT changed();
}

void ItemScrollController::setExtents(qreal visibleExtent, qreal maxExtent)
{
    const qreal max = std::max<qreal>(0, maxExtent);
    // The first call passes even with extents of 0, since it has to set m_laidOut.
    if (m_laidOut && visibleExtent == m_visible && max == m_max)
        return;
    m_laidOut = true;
    m_visible = visibleExtent;
    m_max = max;
    // The target counts too, or a running move would end beyond a list that has shrunk.
    if (m_offset->value() > m_max || m_offset->target() > m_max)
        m_offset->jumpTo(m_max);
    Q_EMIT changed();
}

qreal ItemScrollController::offset() const
{
    return m_offset->value();
}

qreal ItemScrollController::step() const
{
    if (m_itemCount < 1 || !m_laidOut)
        return 0;
    // A visible 300 and a maximum of 500 with 8 items give a step of 100.
    return (m_visible + m_max) / m_itemCount;
}

bool ItemScrollController::atStart() const
{
    return offset() <= 0;
}

bool ItemScrollController::atEnd() const
{
    return offset() >= m_max;
}

qreal ItemScrollController::clamped(qreal offset) const
{
    return std::clamp<qreal>(offset, 0, m_max);
}

qreal ItemScrollController::base() const
{
    // Presses that follow each other faster than the animation add up.
    return m_offset->target();
}

void ItemScrollController::forward(bool animated)
{
    moveTo(base() + step(), animated);
}

void ItemScrollController::backward(bool animated)
{
    moveTo(base() - step(), animated);
}

void ItemScrollController::moveTo(qreal offset, bool animated)
{
    const qreal to = clamped(offset);
    if (animated)
        m_offset->animateTo(to, m_duration, m_curve);
    else
        m_offset->jumpTo(to);
}

void ItemScrollController::makeItemVisible(int index)
{
    const qreal current = base();
    // With a step of 100 and a visible 300, item 4 spans 400 to 500: from offset 0 the move goes
    // to 200, from 500 back to 400, and from 300 nothing moves.
    const qreal end = (index + 1) * step() - m_visible;
    const qreal start = index * step();
    if (end > current)
        moveTo(end, true);
    else if (start < current)
        moveTo(start, true);
}

} // namespace widgets

#include "moc_item_scroll_controller.cpp"
