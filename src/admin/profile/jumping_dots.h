#pragma once

#include "meta/runtime/clock.h"

#include <QColor>
#include <QWidget>

namespace admin {

// Three dots that jump one after the other, stepping every 250 ms on meta::clock() while
// shown: the busy indicator of the photo and the organisation picture.
class JumpingDots final : public QWidget {
    Q_OBJECT
public:
    explicit JumpingDots(QColor colour = Qt::black, int size = 80, QWidget *parent = nullptr);

    // The dot that is up (0 to 2).
    int phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void step();

    QColor m_colour;
    int m_phase = 0;
    meta::Timer m_timer;
};

} // namespace admin
