/*
 * Animates a row of three dots by a chain of single timers: showing the widget arms the first one,
 * and step() moves the raised dot and arms the next until hiding breaks the chain.
 */
#include "admin/profile/jumping_dots.h"

#include <QPainter>

namespace admin {

JumpingDots::JumpingDots(QColor colour, int size, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setObjectName(QStringLiteral("jumpingDots"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void JumpingDots::step()
{
    m_phase = (m_phase + 1) % 3;
    update();
    m_timer = meta::runAfter(meta::Duration(250), this, [this] { step(); });
}

void JumpingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A set m_timer means the chain is running; a second chain beside it would step the dots too
    // often. hideEvent() empties it, so the next showing starts again.
    if (!m_timer)
        m_timer = meta::runAfter(meta::Duration(250), this, [this] { step(); });
}

void JumpingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void JumpingDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    // At a width of 80 a dot is 10 wide, left is 15, and the raised dot's top edge moves from 35
    // to 25.
    const qreal dot = width() / 8.0;
    const qreal gap = dot;
    const qreal left = (width() - 3 * dot - 2 * gap) / 2;
    const qreal baseline = height() / 2.0;
    for (int i = 0; i < 3; ++i) {
        const qreal lift = i == m_phase ? dot : 0;
        painter.drawEllipse(QRectF(left + i * (dot + gap), baseline - dot / 2 - lift, dot, dot));
    }
}

} // namespace admin

#include "moc_jumping_dots.cpp"
