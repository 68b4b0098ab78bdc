/*
 * Marks a widget with a dynamic property that the application style sheet's role selectors match,
 * then has the style evaluate the widget afresh.
 */
#include "widgets/theme/theme_roles.h"

#include <QStyle>
#include <QWidget>

namespace widgets {

QString themeRoleName(ThemeRole role)
{
    switch (role) {
    case ThemeRole::Page: return QStringLiteral("page");
    case ThemeRole::AppBar: return QStringLiteral("appBar");
    case ThemeRole::AppBarTitle: return QStringLiteral("appBarTitle");
    case ThemeRole::Drawer: return QStringLiteral("drawer");
    case ThemeRole::Card: return QStringLiteral("card");
    case ThemeRole::ButtonBar: return QStringLiteral("buttonBar");
    case ThemeRole::Dialog: return QStringLiteral("dialog");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

void markRole(QWidget *widget, ThemeRole role)
{
    widget->setProperty("miravoltRole", themeRoleName(role));
    // Without this attribute a plain QWidget subclass would not paint the background its role rule
    // gives.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    // A widget already polished takes the new selector only when polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace widgets
