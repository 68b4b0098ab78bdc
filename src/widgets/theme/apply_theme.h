#pragma once

// Subtrees that show their children under a copy of the theme in force with some overrides.

#include "widgets/theme/theme_data.h"

#include <QWidget>

#include <functional>

namespace widgets {

// The overrides of applyTheme on `theme`: the hover colour, no splash, the highlight colour,
// the visible scrollbars (unless `hideScrollBarTheme`) and the data-table texts.
ThemeData applyThemeOverrides(ThemeData theme, bool hideScrollBarTheme);

// `theme` with the hover colour hoveredItemColor.
ThemeData withBlueHover(ThemeData theme);

// `child` under applyThemeOverrides of the theme in force at `parent`. The data grids wrap
// their tables in it.
QWidget *applyTheme(QWidget *child, bool hideScrollBarTheme = false, QWidget *parent = nullptr);

// The same container with the child `make` builds inside it: a child made elsewhere and moved
// in is styled a second time, its whole subtree.
QWidget *applyTheme(const std::function<QWidget *(QWidget *container)> &make, bool hideScrollBarTheme,
                    QWidget *parent);

// Shows its child under a copy of the theme in force whose hover colour is hoveredItemColor.
class WithBlueHoverTheme final : public QWidget {
    Q_OBJECT
public:
    explicit WithBlueHoverTheme(QWidget *child, QWidget *parent = nullptr);
};

} // namespace widgets
