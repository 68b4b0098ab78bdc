#pragma once

// A value moving from one number to another over a duration along an easing curve, stepped on
// meta::clock() (about 60 steps a second, the last one on the end of the duration), so that
// tests move it with the fake clock. Without a display: the owners read `value()` on
// `valueChanged`.

#include "meta/runtime/clock.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QObject>

namespace widgets {

namespace curves {
// The cubic Bézier curves of the animations: ease (0.25, 0.1)–(0.25, 1), ease in-out
// (0.42, 0)–(0.58, 1) and the standard "legacy" curve (0.4, 0)–(0.2, 1).
QEasingCurve ease();
QEasingCurve easeInOut();
QEasingCurve legacy();
} // namespace curves

class ClockAnimation final : public QObject {
    Q_OBJECT
public:
    explicit ClockAnimation(QObject *parent = nullptr);

    qreal value() const { return m_value; }
    bool running() const { return bool(m_timer); }
    // Where the running animation ends (the value when none runs).
    qreal target() const { return running() ? m_to : m_value; }

    // Moves from the current value to `to`; a zero duration jumps. Replaces a running move.
    void animateTo(qreal to, meta::Duration duration, QEasingCurve curve);
    // Sets the value at once and stops any move.
    void jumpTo(qreal value);
    void stop();

Q_SIGNALS:
    void valueChanged(qreal value);
    void finished();

private:
    void step();
    void setValue(qreal value);

    qreal m_value = 0;
    qreal m_from = 0;
    qreal m_to = 0;
    meta::Duration m_duration{0};
    QEasingCurve m_curve;
    QDateTime m_startedAt;
    meta::Timer m_timer;
};

} // namespace widgets
