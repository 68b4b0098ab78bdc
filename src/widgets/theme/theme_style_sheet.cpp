/*
 * Turns theme data into Qt style sheet text, keeping no state between calls. applicationStyleSheet
 * writes the role, dialog and menu rules itself and appends the hover, scrollbar and table parts,
 * which can also be asked for alone. The role selectors must use the same names as themeRoleName
 * gives; a name that differs matches no widget and raises no error.
 */
#include "widgets/theme/theme_style_sheet.h"

namespace widgets {

namespace {

QString px(int v)
{
    return QString::number(v) + QStringLiteral("px");
}

// The text ends with a semicolon so that a caller can put more declarations after it. The
// arguments are filled in one after another, which works because no inserted text contains a %
// marker of its own.
QString font(const TextStyle &s)
{
    return QStringLiteral("font-size: %1; font-weight: %2; color: %3;").arg(px(s.pixelSize)).arg(s.weight).arg(cssColor(s.color));
}

} // namespace

// Alpha goes out on QColor's scale of 0 to 255, not the 0 to 1 of web CSS: QColor(158, 158, 158,
// 77) gives "rgba(158, 158, 158, 77)".
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString scrollbarStyleSheet(const ScrollbarTheme &s)
{
    QString css;
    css += QStringLiteral("QScrollBar:vertical { width: %1; margin: 0px; background: transparent; border: none; }\n")
               .arg(px(s.thickness));
    css += QStringLiteral("QScrollBar:horizontal { height: %1; margin: 0px; background: transparent; border: none; }\n")
               .arg(px(s.thickness));
    // The minimum of 20px keeps the handle large enough to grab when the content is very long. The
    // trackBorder colour outlines the handle, since the bar itself is drawn without a border.
    css += QStringLiteral("QScrollBar::handle { background: %1; border: 1px solid %2; border-radius: %3; min-height: 20px; "
                          "min-width: 20px; }\n")
               .arg(cssColor(s.thumb), cssColor(s.trackBorder), px(s.radius));
    // Zero size removes the arrow buttons at both ends.
    css += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }\n");
    css += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n");
    return css;
}

QString dataTableStyleSheet(const ThemeData &t)
{
    if (!t.dataTable)
        return {};
    const DataTableTheme &d = *t.dataTable;
    QString css;
    css += QStringLiteral("QTableView { %1 gridline-color: transparent; }\n").arg(font(d.rowText));
    css += QStringLiteral("QHeaderView::section { %1 padding-left: %2; border: none; background: transparent; }\n")
               .arg(font(d.headingText), px(d.horizontalMargin));
    return css;
}

QString hoverStyleSheet(const ThemeData &t)
{
    const QString hover = cssColor(t.hoverColor);
    QString css;
    css += QStringLiteral("QMenu::item:selected { background: %1; color: black; }\n").arg(hover);
    css += QStringLiteral("QAbstractItemView::item:hover { background: %1; }\n").arg(hover);
    // This rule has to follow the hover rule: both are equally specific, so the later one wins and
    // a selected item keeps its highlight under the mouse.
    css += QStringLiteral("QAbstractItemView::item:selected { background: %1; color: black; }\n").arg(cssColor(t.highlightColor));
    return css;
}

QString applicationStyleSheet(const ThemeData &t)
{
    QString css;
    css += QStringLiteral("[miravoltRole=\"page\"] { background: %1; }\n").arg(cssColor(t.scaffoldBackground));
    // The same value as minimum and maximum fixes the bar's height; one argument fills both places
    // of %2.
    css += QStringLiteral("[miravoltRole=\"appBar\"] { background: %1; min-height: %2; max-height: %2; }\n")
               .arg(cssColor(t.appBar.background), px(t.appBar.toolbarHeight));
    css += QStringLiteral("QLabel[miravoltRole=\"appBarTitle\"] { background: transparent; %1 }\n").arg(font(t.appBar.title));
    css += QStringLiteral("[miravoltRole=\"drawer\"] { background: %1; }\n").arg(cssColor(t.drawer.background));
    css += QStringLiteral("[miravoltRole=\"card\"] { background: %1; border-radius: %2; }\n")
               .arg(cssColor(t.card.background), px(t.card.radius));
    // These colours are constants, so the button bar stays white with a grey line whatever the
    // theme.
    css += QStringLiteral("[miravoltRole=\"buttonBar\"] { background: rgba(255, 255, 255, 255); "
                          "border: 1px solid rgba(158, 158, 158, 77); }\n");
    css += QStringLiteral("QDialog, [miravoltRole=\"dialog\"] { background: %1; border-radius: %2; }\n")
               .arg(cssColor(t.dialog.background), px(t.dialog.radius));
    // A popup menu lies over the page in a frame of its own, so that it never merges into a
    // white page or drawer beneath.
    css += QStringLiteral("QMenu { background: %1; border: 1px solid rgba(0, 0, 0, 51); border-radius: %2; padding: 4px 0px; }\n")
               .arg(cssColor(t.popupMenu.background), px(t.popupMenu.radius));
    css += hoverStyleSheet(t);
    css += scrollbarStyleSheet(t.scrollbar);
    css += dataTableStyleSheet(t);
    return css;
}

} // namespace widgets
