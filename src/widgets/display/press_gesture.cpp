/*
 * Tells taps from long presses by filtering the target's left-button events. A press starts a
 * timer; if it fires first, longPressed goes out while the button is still down and the release
 * emits no tap. Both events are consumed, so the target's own handlers do not get them.
 */
#include "widgets/display/press_gesture.h"

#include <QMouseEvent>
#include <QWidget>

namespace widgets {

// The target is also the parent, so it deletes the gesture with itself.
PressGesture::PressGesture(QWidget *target) : QObject(target), m_target(target)
{
    target->installEventFilter(this);
}

bool PressGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_longPressed = false;
        m_hold = meta::runAfter(longPressDelay, this, [this] {
            m_longPressed = true;
            Q_EMIT longPressed();
        });
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        if (m_hold)
            m_hold->cancel();
        m_hold.reset();
        if (!m_longPressed && m_target->rect().contains(e->position().toPoint()))
            Q_EMIT tapped();
        m_longPressed = false;
        return true;
    }
    return false;
}

} // namespace widgets

#include "moc_press_gesture.cpp"
