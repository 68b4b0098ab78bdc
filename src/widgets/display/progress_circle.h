#pragma once

#include "meta/runtime/clock.h"

#include <QColor>
#include <QWidget>

namespace widgets {

// An indeterminate circular progress indicator: an arc turning on the clock in force.
class ProgressCircle final : public QWidget {
    Q_OBJECT
public:
    ProgressCircle(int size, qreal strokeWidth, QColor color = QColor(), QWidget *parent = nullptr);
    ~ProgressCircle() override;

    QSize sizeHint() const override { return {m_size, m_size}; }
    // The arc's start in degrees: it moves on by 30 every 50 ms while the circle shows.
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleFrame();

    int m_size;
    qreal m_stroke;
    QColor m_color;
    int m_angle = 0;
    meta::Timer m_frame;
};

// A progress circle centred over a white background at 70 % opacity.
QWidget *indicator(QWidget *parent = nullptr);

} // namespace widgets
