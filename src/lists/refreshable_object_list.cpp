/*
 * Wraps a content widget and runs a given coroutine to reload it. A short timer and the first
 * frame after showing both lead to startRefresh, which lets just the first of them through. F5 and
 * a downward drag call refresh directly and so can reload repeatedly. Drags are seen by an event
 * filter on the viewports of the content's scroll areas.
 */
#include "lists/refreshable_object_list.h"

#include "meta/log/logging_client.h"
#include "meta/results/exception_text.h"
#include "meta/runtime/async.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

namespace lists {

RefreshableObjectList::RefreshableObjectList(RefreshFunction refreshFunction, QWidget *parent)
    : QWidget(parent), m_refresh(std::move(refreshFunction)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("RefreshableObjectList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is in this widget or one of its children, so other lists in the
    // window keep their own.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { this->refresh(); });
    meta::runAfter(meta::Duration(firstRefreshMs), this, [this] { startRefresh(); });
}

void RefreshableObjectList::startRefresh()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void RefreshableObjectList::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // Hiding takes the old content off the screen at once, while deleteLater lets it finish an
    // event handler that may have caused the replacement.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    m_layout->addWidget(content);
    followDrags(content);
}

void RefreshableObjectList::followDrags(QWidget *part)
{
    // findChildren leaves out the part itself, hence the separate check below. Scroll areas added
    // later need another call.
    for (QAbstractScrollArea *area : part->findChildren<QAbstractScrollArea *>())
        area->viewport()->installEventFilter(this);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(part))
        area->viewport()->installEventFilter(this);
}

QCoro::Task<void> RefreshableObjectList::refresh()
{
    if (!m_refresh)
        co_return;
    // The callers in this class drop the returned task, so a failure has to be caught here to be
    // noticed.
    try {
        co_await m_refresh();
    } catch (...) {
        meta::debugLog().debug("refresh failed: " + meta::exceptionText(std::current_exception()));
    }
}

void RefreshableObjectList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    meta::afterFrame(this, [this] { startRefresh(); });
}

bool RefreshableObjectList::eventFilter(QObject *watched, QEvent *event)
{
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!area)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press counts just when the area is scrolled to its top; -1 marks one that cannot start
        // a refresh.
        m_pressY = area->verticalScrollBar()->value() == area->verticalScrollBar()->minimum()
                       ? int(static_cast<QMouseEvent *>(event)->position().y())
                       : -1;
        break;
    case QEvent::MouseButtonRelease:
        // A press at 10 refreshes when released at 70 or lower on the screen, but not at 69.
        if (m_pressY >= 0 && static_cast<QMouseEvent *>(event)->position().y() - m_pressY >= dragDistance)
            refresh();
        m_pressY = -1;
        break;
    default: break;
    }
    // The event is passed on, so the content still handles its own clicks.
    return QWidget::eventFilter(watched, event);
}

} // namespace lists

#include "moc_refreshable_object_list.cpp"
