/*
 * Drives a number along an easing curve with a chain of one-shot timers. Each step computes
 * progress from the clock time since the start, so a late step catches up instead of lengthening
 * the move. A held timer is what marks the animation as running; stopping or jumping drops it
 * without emitting finished().
 */
#include "widgets/display/clock_animation.h"

#include <QPointF>

#include <algorithm>

namespace widgets {

namespace {

constexpr meta::Duration frame{16};

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
    return curve;
}

} // namespace

namespace curves {

QEasingCurve ease()
{
    return bezier({0.25, 0.1}, {0.25, 1.0});
}

QEasingCurve easeInOut()
{
    return bezier({0.42, 0.0}, {0.58, 1.0});
}

QEasingCurve legacy()
{
    return bezier({0.4, 0.0}, {0.2, 1.0});
}

} // namespace curves

ClockAnimation::ClockAnimation(QObject *parent) : QObject(parent) {}

void ClockAnimation::animateTo(qreal to, meta::Duration duration, QEasingCurve curve)
{
    stop();
    // Nothing to animate still counts as a completed move, so finished() is emitted before this
    // call returns.
    if (duration.count() <= 0 || to == m_value) {
        setValue(to);
        Q_EMIT finished();
        return;
    }
    m_from = m_value;
    m_to = to;
    m_duration = duration;
    m_curve = std::move(curve);
    m_startedAt = meta::clock().now();
    m_timer = meta::runAfter(std::min(frame, m_duration), this, [this] { step(); });
}

void ClockAnimation::jumpTo(qreal value)
{
    stop();
    setValue(value);
}

void ClockAnimation::stop()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void ClockAnimation::step()
{
    const qint64 elapsed = m_startedAt.msecsTo(meta::clock().now());
    const qreal progress = std::clamp(qreal(elapsed) / qreal(m_duration.count()), 0.0, 1.0);
    if (progress >= 1.0) {
        // Cleared before the signals, so a slot sees the animation as ended and can start a new
        // one without its timer being lost.
        m_timer.reset();
        setValue(m_to);
        Q_EMIT finished();
        return;
    }
    // Armed before the value is published, so a slot that calls stop() cancels the next step too.
    // At 96 of 100 ms the wait is 4, not 16, which lands the last step on the end.
    m_timer = meta::runAfter(std::min(frame, meta::Duration(m_duration.count() - elapsed)), this, [this] { step(); });
    setValue(m_from + (m_to - m_from) * m_curve.valueForProgress(progress));
}

void ClockAnimation::setValue(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace widgets

#include "moc_clock_animation.cpp"
