#pragma once

// The parts of a screen the application style sheet styles by role: a screen marks its bars
// and panels with markRole and takes their colours and metrics from the theme.

#include <QString>

class QWidget;

namespace widgets {

enum class ThemeRole { Page, AppBar, AppBarTitle, Drawer, Card, ButtonBar, Dialog };

// The value of the "miravoltRole" property for a role ("appBar", "buttonBar", …).
QString themeRoleName(ThemeRole role);

// Sets the widget's role and lets the style sheet paint its background.
void markRole(QWidget *widget, ThemeRole role);

} // namespace widgets
