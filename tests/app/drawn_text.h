#pragma once

// Whether a widget shows something drawn in dark ink (a rendered page's text), every second
// pixel looked at.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace end_to_end_testing {

inline bool showsDarkInk(QWidget *widget)
{
    const QImage drawn = widget->grab().toImage();
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width(); x += 2)
            if (qGray(drawn.pixel(x, y)) < 80)
                return true;
    return false;
}

} // namespace end_to_end_testing
