#pragma once

// Subtrees that show their children under a copy of the theme in force with some overrides.

#include "widgets/theme/theme_data.h"

#include <QWidget>

namespace widgets {

// The overrides of applyTheme on `theme`: the hover colour, no splash, the highlight colour,
// the visible scrollbars (unless `hideScrollBarTheme`) and the data-table texts.
ThemeData applyThemeOverrides(ThemeData theme, bool hideScrollBarTheme);

// `theme` with the hover colour hoveredItemColor.
ThemeData withBlueHover(ThemeData theme);

// `child` under applyThemeOverrides of the theme in force at `parent`. The data grids wrap
// their tables in it.
QWidget *applyTheme(QWidget *child, bool hideScrollBarTheme = false, QWidget *parent = nullptr);

// Shows its child under a copy of the theme in force whose hover colour is hoveredItemColor.
class WithBlueHoverTheme final : public QWidget {
    Q_OBJECT
public:
    explicit WithBlueHoverTheme(QWidget *child, QWidget *parent = nullptr);
};

} // namespace widgets
