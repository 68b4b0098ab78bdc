#pragma once

// Taps and long presses on a widget: a press held for half a second is a long press (timed
// on the clock in force), a shorter one released inside the widget a tap.

#include "meta/runtime/clock.h"

#include <QObject>

class QWidget;

namespace widgets {

inline constexpr meta::Duration longPressDelay{500};

class PressGesture final : public QObject {
    Q_OBJECT
public:
    explicit PressGesture(QWidget *target);

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_target;
    meta::Timer m_hold;
    bool m_longPressed = false;
};

} // namespace widgets
