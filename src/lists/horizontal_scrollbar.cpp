/*
 * Lays a draggable thumb over the bottom edge of a content widget and keeps it in step with a
 * scroll bar. Changes of range or width refresh the thumb's metrics, changes of value move it, and
 * dragging it sets the value in turn. The position arithmetic is left to m_thumb, while this code
 * feeds it and places the widget.
 */
#include "lists/horizontal_scrollbar.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace lists {

namespace {

// The 60 × 9 thumb: a raised rectangle with corners of radius 7.
class ThumbWidget final : public QWidget {
public:
    explicit ThumbWidget(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("horizontalThumb"));
        setFixedSize(int(HorizontalThumb::thumbWidth), int(HorizontalThumb::thumbHeight));
        setCursor(Qt::OpenHandCursor);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(4);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 60));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFBDBDBD));
        painter.drawRoundedRect(rect(), 7, 7);
    }
};

} // namespace

HorizontalScrollbar::HorizontalScrollbar(QWidget *content, QScrollBar *horizontal, QWidget *parent)
    : QWidget(parent), m_content(content), m_horizontal(horizontal), m_thumbWidget(new ThumbWidget(this))
{
    setObjectName(QStringLiteral("HorizontalScrollbar"));
    content->setParent(this);
    m_thumbWidget->installEventFilter(this);
    // The thumb was created before the content became a child, so it would otherwise lie beneath
    // it.
    m_thumbWidget->raise();
    m_lastValue = horizontal->value();
    connect(horizontal, &QScrollBar::rangeChanged, this, [this] { updateMetrics(); });
    connect(horizontal, &QScrollBar::valueChanged, this, [this](int value) {
        // The signal carries the new value, but the thumb needs the distance: from 100 to 130 it
        // is told 30.
        const int delta = value - m_lastValue;
        m_lastValue = value;
        if (delta != 0)
            m_thumb.scrolledBy(delta);
        place();
    });
    updateMetrics();
}

void HorizontalScrollbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    updateMetrics();
}

void HorizontalScrollbar::updateMetrics()
{
    if (!m_horizontal)
        return;
    // The width is part of the metrics, which is why a resize has to come through here as well as
    // a change of range.
    m_thumb.setMetrics(m_horizontal->maximum(), width(), m_horizontal->minimum());
    place();
}

void HorizontalScrollbar::place()
{
    // The thumb shows only when there is something to scroll, m_thumb agrees at the current value,
    // and the view is at least as wide as the thumb.
    const bool shown = m_horizontal && m_horizontal->maximum() > m_horizontal->minimum() &&
                       m_thumb.visible(m_horizontal->value()) && width() >= HorizontalThumb::thumbWidth;
    m_thumbWidget->setVisible(shown);
    m_thumbWidget->move(int(m_thumb.thumbOffset()), height() - int(HorizontalThumb::thumbHeight));
    m_thumbWidget->raise();
}

bool HorizontalScrollbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_thumbWidget || !m_horizontal)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_thumb.startDrag();
        // Global coordinates are used because the thumb moves under the pointer, which would shift
        // positions measured within it.
        m_dragX = static_cast<QMouseEvent *>(event)->globalPosition().x();
        return true;
    case QEvent::MouseMove:
        if (m_thumb.dragging()) {
            const double x = static_cast<QMouseEvent *>(event)->globalPosition().x();
            // Each move passes just the step since the previous one, so m_dragX has to advance
            // every time.
            const double offset = m_thumb.dragBy(x - m_dragX, m_horizontal->value());
            m_dragX = x;
            // Adding 0.5 before the cut rounds to the nearest value, as scroll offsets are not
            // negative here: 41.6 becomes 42 and 41.4 becomes 41.
            m_horizontal->setValue(int(offset + 0.5));
            m_lastValue = m_horizontal->value();
            // A step too small to change the rounded value emits no valueChanged, so the thumb is
            // placed here as well.
            place();
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_thumb.endDrag();
        return true;
    default: return QWidget::eventFilter(watched, event);
    }
}

} // namespace lists

#include "moc_horizontal_scrollbar.cpp"
