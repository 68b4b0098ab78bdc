/*
 * An event filter on the application object waits for a paint event in the given window, then
 * removes itself, queues the work and deletes itself.
 */
#include "app/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace app {

namespace {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget &window, std::function<void()> work)
        : QObject(QCoreApplication::instance()), m_window(&window), m_work(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_window
            && static_cast<QWidget *>(watched)->window() == m_window) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The timer's context is the application, not this watch, so deleting the watch below
            // cannot cancel the queued work.
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(m_work));
            deleteLater();
        }
        // The event is only observed: returning true would keep the paint from its widget.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_work;
};

} // namespace

void runAfterFirstPaint(QWidget &window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}

} // namespace app
