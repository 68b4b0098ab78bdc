/*
 * Sorts one press into click, drag or pull: press() stores the start, move() turns pointer
 * positions into scroll positions, and release() forgets the press and names the outcome.
 */
#include "form/background_drag.h"

#include "widgets/display/refresh_status.h"

namespace form {

void BackgroundDrag::press(QPoint at, QPoint scroll, bool atTop)
{
    m_press = at;
    m_scroll = scroll;
    m_atTop = atTop;
    m_dragging = false;
}

std::optional<QPoint> BackgroundDrag::move(QPoint at)
{
    if (!m_press)
        return std::nullopt;
    // Once a drag has begun the distance no longer counts, so coming back near the press still
    // scrolls.
    if (!m_dragging && (at - *m_press).manhattanLength() < m_startDistance)
        return std::nullopt;
    m_dragging = true;
    return m_scroll - (at - *m_press);
}

BackgroundDrag::End BackgroundDrag::release(QPoint at)
{
    if (!m_press)
        return End::Click;
    const QPoint press = *m_press;
    m_press.reset();
    if (m_atTop && at.y() - press.y() >= widgets::pullDistance)
        return End::Pull;
    return m_dragging ? End::Drag : End::Click;
}

} // namespace form
