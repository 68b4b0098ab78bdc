/*
 * Filters the viewport's mouse events: a left press at the scroll top stores its y, and the next
 * release of any button compares its own y with that, clears it and may emit the signal.
 */
#include "jobs/pages/pull_gesture.h"

#include "widgets/display/refresh_status.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

namespace jobs_pages {

PullGesture::PullGesture(QAbstractScrollArea *area)
    : QObject(area->viewport()), m_area(area)
{
    area->viewport()->installEventFilter(this);
}

bool PullGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_area->verticalScrollBar()->value() == 0)
            m_pressY = int(mouse->position().y());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool pulled = m_pressY && int(mouse->position().y()) - *m_pressY >= widgets::pullDistance;
        // Cleared before the signal goes out, so a press counts for one release at most.
        m_pressY.reset();
        if (pulled) {
            // The local bool hides the signal of the same name, so the call needs this->.
            Q_EMIT this->pulled();
            return true; // a pull is no click on what lies under its end
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace jobs_pages

#include "moc_pull_gesture.cpp"
