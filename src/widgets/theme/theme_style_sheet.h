#pragma once

// The style sheets generated from a theme: the application's one, and the part a subtree
// under applyTheme sets on top of it.

#include "widgets/theme/theme_data.h"

#include <QString>

namespace widgets {

// "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor &color);

// The application style sheet: roles, menus, dialogs, scrollbars and, when set, tables.
QString applicationStyleSheet(const ThemeData &theme);

// The scrollbar rules of a theme.
QString scrollbarStyleSheet(const ScrollbarTheme &scrollbar);

// The table rules of a theme (empty without table settings).
QString dataTableStyleSheet(const ThemeData &theme);

// The hover rules of a theme's hover colour.
QString hoverStyleSheet(const ThemeData &theme);

} // namespace widgets
