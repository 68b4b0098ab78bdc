/*
 * Two separate animations drive the arrow, one for its opacity and one for a half turn, and both
 * report through changed(). update() compares the wanted state with the remembered one and starts,
 * reverses or skips each animation. paint() reads the outcome through opacity() and angle(), which
 * fall back to the resting values m_opacityTarget and m_base while nothing runs.
 */
#include "lists/datatable/sort_arrow.h"

#include "widgets/icons/icon_glyphs.h"

#include <QPainter>

#include <numbers>

namespace lists::datatable {

SortArrow::SortArrow(bool visible, std::optional<bool> up, int durationMs, QObject *parent)
    : QObject(parent), m_visible(visible), m_up(up.value_or(false)), m_opacityTarget(visible ? 1.0 : 0.0)
{
    m_opacity.setDuration(durationMs);
    m_opacity.setEasingCurve(QEasingCurve::OutCubic);
    m_opacity.setStartValue(m_opacityTarget);
    m_opacity.setEndValue(m_opacityTarget);
    m_turn.setDuration(durationMs);
    m_turn.setEasingCurve(QEasingCurve::InCubic);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(std::numbers::pi);
    // A hidden arrow needs no base angle yet: update() sets it when the arrow appears from opacity
    // 0.
    if (visible)
        m_base = m_up ? 0 : std::numbers::pi;
    connect(&m_opacity, &QVariantAnimation::valueChanged, this, &SortArrow::changed);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, &SortArrow::changed);
    // The turn has stopped by now, so angle() reads m_base alone; adding pi for a forward turn
    // keeps the angle where the turn ended. Two turns leave 2 pi, which draws like 0.
    connect(&m_turn, &QVariantAnimation::finished, this, [this] {
        // Forward: the arrow keeps its new direction from here; backward: back at the start.
        if (m_turn.direction() == QAbstractAnimation::Forward)
            m_base += std::numbers::pi;
        m_turn.setDirection(QAbstractAnimation::Forward);
        m_turn.setCurrentTime(0);
        Q_EMIT changed();
    });
}

double SortArrow::opacity() const
{
    if (m_opacity.state() == QAbstractAnimation::Running)
        return m_opacity.currentValue().toDouble();
    return m_opacityTarget;
}

double SortArrow::angle() const
{
    const double turn = m_turn.state() == QAbstractAnimation::Running ? m_turn.currentValue().toDouble() : 0.0;
    return m_base + turn;
}

void SortArrow::update(bool visible, std::optional<bool> up)
{
    const bool direction = up.value_or(m_up);
    bool reset = false;
    if (visible != m_visible) {
        // At opacity 0 the new direction is taken at once, without a turn. An arrow still fading
        // out keeps its angle and turns further down.
        if (visible && opacity() == 0.0) {
            m_turn.stop();
            m_turn.setCurrentTime(0);
            m_base = direction ? 0 : std::numbers::pi;
            reset = true;
        }
        // Read before stop() and the new target, because opacity() answers the target once nothing
        // runs. A fade-in reversed at 0.4 thus falls from 0.4 instead of jumping to 1.
        const double from = opacity();
        m_opacity.stop();
        m_opacityTarget = visible ? 1.0 : 0.0;
        m_opacity.setStartValue(from);
        m_opacity.setEndValue(m_opacityTarget);
        m_opacity.start();
        m_visible = visible;
    }
    if (direction != m_up && !reset) {
        if (m_turn.state() != QAbstractAnimation::Running) {
            m_turn.setDirection(QAbstractAnimation::Forward);
            m_turn.start();
        } else {
            // Turning already: go back the way it came.
            m_turn.setDirection(m_turn.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                   : QAbstractAnimation::Forward);
        }
    }
    m_up = direction;
    Q_EMIT changed();
}

void SortArrow::paint(QPainter *painter, const QRectF &box, const QColor &color) const
{
    const double alpha = opacity();
    if (alpha <= 0)
        return;
    static const widgets::Glyph glyph = widgets::materialIcon(QStringLiteral("arrow_upward"));
    const QPixmap pixmap = widgets::glyphPixmap(glyph, size, color);
    painter->save();
    // Multiplied, so an opacity the caller has set still counts: 0.5 with an arrow at 0.4 gives
    // 0.2.
    painter->setOpacity(painter->opacity() * alpha);
    // Rotation is about the glyph's centre: a box from (0, 0), 100 by 40, puts it at (8, 18.5).
    const QPointF centre(box.left() + size / 2.0, box.center().y() - lift);
    painter->translate(centre);
    painter->rotate(angle() * 180.0 / std::numbers::pi);
    painter->drawPixmap(QPointF(-size / 2.0, -size / 2.0), pixmap);
    painter->restore();
}

} // namespace lists::datatable

#include "moc_sort_arrow.cpp"
