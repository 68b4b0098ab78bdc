#pragma once

// Where the theme in force at a widget comes from: the nearest override on the widget or one
// of its ancestors, else the theme installed for the application, else the application theme
// of the brand flag in force.

#include "widgets/theme/theme_data.h"

class QWidget;

namespace widgets {

ThemeData themeAt(const QWidget *widget);

// The theme installed for the application (set by installTheme).
ThemeData installedTheme();
void setInstalledTheme(const ThemeData &theme);
// Back to no installed theme (tests).
void clearInstalledTheme();

// Makes `theme` the theme in force at `widget` and below, until the widget goes.
void overrideTheme(QWidget *widget, const ThemeData &theme);

} // namespace widgets
