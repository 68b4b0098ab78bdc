#pragma once

// Installs a theme for the whole application: its palette and font, one style sheet generated
// from it and a proxy style for the metrics (icon size, scrollbar extent). Installing again
// replaces everything.

#include "widgets/theme/theme_data.h"

#include <QFont>
#include <QPalette>
#include <QProxyStyle>

namespace widgets {

// The metrics of a theme on top of the platform's style.
class MiravoltStyle final : public QProxyStyle {
public:
    explicit MiravoltStyle(const ThemeData &theme);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    int m_iconSize;
    int m_scrollbarExtent;
};

QPalette paletteFor(const ThemeData &theme);
QFont fontFor(const ThemeData &theme);

void installTheme(const ThemeData &theme);

} // namespace widgets
