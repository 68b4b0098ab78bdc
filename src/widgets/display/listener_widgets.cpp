/*
 * Small widgets and a helper that run functions handed to them when something happens: a frame has
 * passed, a link is clicked, a handle is dragged or a notifier changes. The fade-in builds on the
 * once-only helper: it waits for a frame, then for its delay, and then steps its opacity by a
 * chain of single timers. The builder widget replaces its whole content on each change.
 */
#include "widgets/display/listener_widgets.h"

#include "widgets/icons/icon_glyphs.h"

#include "meta/runtime/async.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

constexpr meta::Duration fadeStep{16};

} // namespace

// The flag is set when the function is booked, not when it runs, so a second call before the frame
// is dropped as well, even with another function.
void OnWidgetBuiltMiddleware::call(QObject *context, std::function<void()> onWidgetBuilt)
{
    if (m_built)
        return;
    m_built = true;
    meta::afterFrame(context, std::move(onWidgetBuilt));
}

FadeInAnimation::FadeInAnimation(QWidget *child, meta::Duration delay, meta::Duration duration, QWidget *parent)
    : QWidget(parent), m_effect(new QGraphicsOpacityEffect(this)), m_delay(delay), m_duration(duration)
{
    setObjectName(QStringLiteral("fadeInAnimation"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);
    m_middleware.call(this, [this] { m_timer = meta::runAfter(m_delay, this, [this] { start(); }); });
}

qreal FadeInAnimation::opacity() const
{
    return m_effect->opacity();
}

void FadeInAnimation::start()
{
    m_visible = true;
    m_startedAt = meta::clock().now();
    step();
}

// Progress comes from the clock, not from a count of steps, so late timers do not lengthen the
// fade. With a duration of 100 and 96 elapsed, the opacity is 0.96 and the next step comes after
// min(16, 4) = 4. A duration of zero or less goes straight to full opacity and avoids the
// division.
void FadeInAnimation::step()
{
    const qint64 elapsed = m_startedAt.msecsTo(meta::clock().now());
    const qreal progress =
        m_duration.count() <= 0 ? 1.0 : std::clamp(qreal(elapsed) / qreal(m_duration.count()), 0.0, 1.0);
    m_effect->setOpacity(progress);
    if (progress < 1.0) {
        // The last step lands on the end of the duration.
        const meta::Duration next = std::min(fadeStep, meta::Duration(m_duration.count() - elapsed));
        m_timer = meta::runAfter(next, this, [this] { step(); });
    }
}

HoverableLink::HoverableLink(std::function<void()> onTap, QWidget *parent)
    : QLabel(QStringLiteral("Don't have your account details?"), parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("hoverableLink"));
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(0xFF3375CC));
    setPalette(p);
    setHovered(false);
}

// The weight is the same in both states, so hovering changes only the underline; the constructor
// calls this to set the weight.
void HoverableLink::setHovered(bool hovered)
{
    m_hovered = hovered;
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    f.setUnderline(hovered);
    setFont(f);
}

void HoverableLink::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setHovered(true);
}

void HoverableLink::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovered(false);
}

void HoverableLink::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

DraggableResizeWidget::DraggableResizeWidget(std::function<void(int)> onDragUpdate, QWidget *parent)
    : QWidget(parent), m_onDragUpdate(std::move(onDragUpdate))
{
    setObjectName(QStringLiteral("draggableResizeWidget"));
    setFixedWidth(10);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
}

void DraggableResizeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap handle = glyphPixmap(materialIcon(QStringLiteral("drag_handle")), 20, QColor::fromRgba(0xFF000000));
    // The origin moves to the centre before the turn, so the handle rotates in place; drawing the
    // 20 pixel glyph from -10, -10 centres it there.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90);
    painter.drawPixmap(QPointF(-10, -10), handle);
}

void DraggableResizeWidget::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates, because the handle itself may move as the drag resizes its neighbours,
    // which would shift local ones.
    m_lastX = int(event->globalPosition().x());
}

void DraggableResizeWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = int(event->globalPosition().x());
    // Reports the distance since the last move, not since the press: from 100 to 104 and then 103
    // gives 4 and -1.
    const int dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0 && m_onDragUpdate)
        m_onDragUpdate(dx);
}

ChangeNotifierBuilder::ChangeNotifierBuilder(ChangeNotifier *notifier, Builder builder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setNotifier(notifier);
}

void ChangeNotifierBuilder::setNotifier(ChangeNotifier *notifier)
{
    // The content test lets the constructor's first call through even for a null notifier, so
    // there is content from the start.
    if (m_notifier == notifier && m_content)
        return;
    // Without this, the former notifier would go on causing rebuilds.
    disconnect(m_connection);
    m_notifier = notifier;
    if (notifier)
        m_connection = connect(notifier, &ChangeNotifier::changed, this, &ChangeNotifierBuilder::rebuild);
    rebuild();
}

void ChangeNotifierBuilder::rebuild()
{
    // The old content is gone before the builder runs, so a builder must make a new widget and not
    // hand back the last one.
    delete m_content;
    m_content = m_builder ? m_builder(this, m_notifier) : new QWidget(this);
    layout()->addWidget(m_content);
    ++m_builds;
}

} // namespace widgets

#include "moc_listener_widgets.cpp"
